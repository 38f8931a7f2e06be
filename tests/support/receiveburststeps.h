#pragma once

#include "cdatabase.h"
#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
#include "programsteps.h"
#include "receivedtexts.h"
#include "sqlrowcounter.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <algorithm>

// Bursts of received texts for the chat controllers of both interfaces: two colleagues' messages
// handled in one pass of the event loop, and what the conversation lists show after that pass.
namespace ReceiveBurstSteps {

// Each row's colleagues (firstEkid and the next number) have no conversation before it.
inline void addRows()
{
    QTest::addColumn<quint32>("firstEkid");
    QTest::addColumn<int>("first");       // texts from the first colleague
    QTest::addColumn<int>("second");      // texts from the second
    QTest::addColumn<bool>("sameTime");   // every text of the same millisecond
    QTest::addColumn<bool>("firstShown"); // the first colleague's chat is open and shown
    QTest::newRow("one each") << 20101u << 1 << 1 << false << false;
    QTest::newRow("fifty and three") << 20201u << 50 << 3 << false << false;
    QTest::newRow("forty of one millisecond") << 20301u << 20 << 20 << true << false;
    QTest::newRow("first chat shown") << 20401u << 30 << 2 << false << true;
}

inline EKSDK_NAMESPACE::EkMessageArgs text(quint32 from, int number, const QDateTime &at)
{
    EKSDK_NAMESPACE::EkMessageArgs args;
    args.contact = EKSDK_NAMESPACE::EkContact(from);
    args.uuid = QUuid::createUuid();
    args.msgid = QUuid::createUuid().toString();
    args.type = 0;
    args.msg = QStringLiteral("%1 %2").arg(from).arg(number);
    args.sendDate = at;
    return args;
}

// Texts "<ekid> <n>" taking turns between the two colleagues until each sent his count; a
// millisecond apart in that order, or all of one millisecond.
inline QList<EKSDK_NAMESPACE::EkMessageArgs> burst(quint32 first, int firstCount, quint32 second, int secondCount,
    bool sameTime)
{
    const QDateTime start = QDateTime::currentDateTime();
    QList<EKSDK_NAMESPACE::EkMessageArgs> texts;
    for (int i = 1; i <= qMax(firstCount, secondCount); ++i) {
        for (const auto &[from, count] : { qMakePair(first, firstCount), qMakePair(second, secondCount) }) {
            if (i <= count)
                texts << text(from, i, start.addMSecs(sameTime ? 0 : texts.size()));
        }
    }
    return texts;
}

// That colleague's row of a list ({"content", "unread"}); empty when it has none.
inline QVariantMap rowOf(MessageListModel *model, const QString &ekid)
{
    const QModelIndex row = model->indexById(ekid, 0);
    if (!row.isValid())
        return {};
    return { { QStringLiteral("content"), row.data(MessageListModel::ContentRole) },
        { QStringLiteral("unread"), row.data(MessageListModel::UnreadRole) } };
}

inline QVariantMap expectedRow(quint32 ekid, int count, bool read)
{
    return { { QStringLiteral("content"), QStringLiteral("%1 %2").arg(ekid).arg(count) },
        { QStringLiteral("unread"), read ? 0 : count } };
}

// The row's burst handed to the interface's chat controller in one pass, the first colleague's
// chat shown in a pane of the interface's kind (a widget or a window) when the row says so; then
// each conversation shows its newest text with every text counted unread, the unread list agrees,
// and the texts of the shown chat arrive read.
template <typename Pane, typename Controller>
void checkBurstRow(Controller *chat)
{
    QFETCH(quint32, firstEkid);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, sameTime);
    QFETCH(bool, firstShown);
    const quint32 secondEkid = firstEkid + 1;
    const QString firstText = QString::number(firstEkid);
    const QString secondText = QString::number(secondEkid);
    Pane pane;
    WindowManager *chats = WindowController::getInstance()->getChatWindowManager();
    const QString key = WindowController::getInstance()->chatWindowKey(firstText, QString());
    if (firstShown) {
        pane.show();
        chats->insert(key, &pane);
    }
    const auto unregister = qScopeGuard([&] { chats->remove(key, &pane); });
    for (const EKSDK_NAMESPACE::EkMessageArgs &args : burst(firstEkid, first, secondEkid, second, sameTime))
        chat->slot_onGetMessage(args);
    QCoreApplication::processEvents();
    QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where ekid in (?, ?)", { firstText, secondText }),
        first + second);
    MessageListController *lists = MessageListController::getInstance();
    QCOMPARE(rowOf(lists->model(), firstText), expectedRow(firstEkid, first, firstShown));
    QCOMPARE(rowOf(lists->model(), secondText), expectedRow(secondEkid, second, false));
    QCOMPARE(rowOf(lists->unReadModel(), firstText), firstShown ? QVariantMap() : expectedRow(firstEkid, first, false));
    QCOMPARE(rowOf(lists->unReadModel(), secondText), expectedRow(secondEkid, second, false));
}

// What a backlog from two colleagues handed to the interface's chat controller in one pass cost,
// the turns of the event loop timed by a clock of the test's: the texts each turn stored, the
// transactions, and the refreshes of the conversations' rows in the list.
struct BacklogPass
{
    QList<int> turns;
    qint64 transactions = -1;
    int refreshes = -1;
    // From the clock's first reading to its last.
    qint64 clockMs = 0;
};

// A clock that stands still: storing costs no time.
inline qint64 stillClock()
{
    return 0;
}

// A clock that moves a millisecond each time it is read: each text stored takes one.
inline qint64 tickingClock()
{
    static qint64 now = 0;
    return now++;
}

// Stores each texts from firstEkid and the next colleague (no conversation before), taking turns;
// each turn stores the oldest first, and once all are stored each conversation shows its newest
// text with all of them unread.
template <typename Controller>
BacklogPass storeBacklogPass(Controller *chat, quint32 firstEkid, int each, const ReceivedTexts::Clock &clock)
{
    const QString firstText = QString::number(firstEkid);
    const QString secondText = QString::number(firstEkid + 1);
    qint64 first = -1;
    qint64 last = -1;
    ReceivedTexts::useClock([&] {
        last = clock();
        first = first < 0 ? last : first;
        return last;
    });
    const auto steady = qScopeGuard([] { ReceivedTexts::useClock({}); });
    const QList<EKSDK_NAMESPACE::EkMessageArgs> texts = burst(firstEkid, each, firstEkid + 1, each, false);
    MessageListController *lists = MessageListController::getInstance();
    BacklogPass pass;
    SqlRowCounter begun(CDatabase::getInstance()->connection(), "BEGIN");
    QSignalSpy refreshes(lists->model(), &MessageListModel::sigUnreadMessage);
    for (const EKSDK_NAMESPACE::EkMessageArgs &args : texts)
        chat->slot_onGetMessage(args);
    const auto stored = [&] {
        return ProgramSteps::count("select count(*) from msgrecord where ekid in (?, ?)", { firstText, secondText });
    };
    for (int before = 0, now = 0; before < texts.size() && pass.turns.size() <= texts.size(); before = now) {
        QCoreApplication::processEvents();
        now = stored();
        pass.turns << now - before;
        // The oldest first: the newest stored is the text the count reached.
        const QString newest = ProgramSteps::row("select content from msgrecord where ekid in (?, ?) order by id desc limit 1",
            { firstText, secondText })
                                   .value(QStringLiteral("content"))
                                   .toString();
        if (newest != texts.at(qMax(now, 1) - 1).msg)
            return {};
    }
    // The lists' rows follow each turn's texts, the last one included.
    QCoreApplication::processEvents();
    pass.transactions = begun.attached() ? begun.statements() : -1;
    pass.refreshes = refreshes.size();
    pass.clockMs = last - first;
    if (stored() != texts.size() || rowOf(lists->model(), firstText) != expectedRow(firstEkid, each, false)
        || rowOf(lists->model(), secondText) != expectedRow(firstEkid + 1, each, false))
        return {};
    return pass;
}

// A backlog handed over in one pass is stored over turns of the event loop, each of TurnMs at most
// (the pass was stored in one turn, which the window waited for), each turn in one transaction, the
// lists' rows refreshed once every ListsEveryMs and after the last: as many as the time it takes
// asks for, however many texts (64 a turn took a transaction and a refresh for every 64).
template <typename Controller> void checkBacklogStoredOverTurns(Controller *chat, quint32 firstEkid)
{
    for (const int each : { 150, 600 }) {
        const BacklogPass free = storeBacklogPass(chat, firstEkid, each, stillClock);
        QVERIFY2(!free.turns.isEmpty(), "not stored in order, or the lists do not show it");
        QCOMPARE(free.turns, QList<int> { 2 * each });
        QCOMPARE(free.transactions, 1);
        QCOMPARE(free.refreshes, 2);
        firstEkid += 2;
        const BacklogPass timed = storeBacklogPass(chat, firstEkid, each, tickingClock);
        QVERIFY2(!timed.turns.isEmpty(), "not stored in order, or the lists do not show it");
        QCOMPARE(timed.turns.size(), 2 * each / ReceivedTexts::TurnMs);
        QCOMPARE(*std::max_element(timed.turns.begin(), timed.turns.end()), ReceivedTexts::TurnMs);
        QCOMPARE(timed.transactions, timed.turns.size());
        const QString refreshed = QStringLiteral("%1 refreshes in %2 ms").arg(timed.refreshes).arg(timed.clockMs);
        QVERIFY2(timed.refreshes >= 2 && timed.refreshes <= 2 * (timed.clockMs / ReceivedTexts::ListsEveryMs + 1),
            qPrintable(refreshed));
        firstEkid += 2;
    }
}

// The delivery states of a burst of texts sent to one colleague, handed to the interface's chat
// controller in one pass: the conversation's rows of the lists are refreshed once when the pass
// ends (each state used to refresh them, or rebuild both lists), and show the newest text.
template <typename Controller> void checkReceiptsRefreshOnce(Controller *chat, quint32 peerEkid)
{
    const QString peer = QString::number(peerEkid);
    QList<QUuid> uuids;
    for (int i = 1; i <= 20; ++i) {
        uuids << QUuid::createUuid();
        QVERIFY(chat->addSendMsgRecord(QStringLiteral("连发 %1").arg(i), peer, uuids.last(), 0, 0, true, 0) > 0);
    }
    MessageListController *lists = MessageListController::getInstance();
    lists->refreshSpecifiedMessage(peer, 0);
    QCoreApplication::processEvents();
    MessageListModel *all = lists->model();
    QVERIFY(all->indexById(peer, 0).isValid());
    QSignalSpy changed(all, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(all, &QAbstractItemModel::modelReset);
    for (const QUuid &uuid : qAsConst(uuids)) {
        EKSDK_NAMESPACE::EkMessageStatusArgs report;
        report.status = 2;
        report.time = 46000.5;
        report.contact = EKSDK_NAMESPACE::EkContact(peerEkid);
        report.uuid = uuid;
        chat->slot_onGetMessageStatus(report);
    }
    QCOMPARE(changed.size() + reset.size(), 0);
    // The reports land when the pass ends; the lists' refresh follows them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(reset.size(), 0);
    // One refresh: a change of each of its four roles at most.
    QVERIFY2(changed.size() <= 4, qPrintable(QString::number(changed.size())));
    QCOMPARE(all->indexById(peer, 0).data(MessageListModel::ContentRole).toString(), QStringLiteral("连发 20"));
    QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where ekid = ? and msgstate = 2", { peer }), 20);
}


// What one pass of delivery reports costs the open chat of a conversation whose chat loaded
// `length` sent texts: the records read from the database (rows and SQLite's steps), and the
// chat's own rows, which change in place (no reset; a row whose time the report moved back moves).
struct ReportPass
{
    qint64 rows = -1;
    qint64 steps = -1;
    // The rows changed in place, each reported one shows its state, in the order a reload gives.
    bool inPlace = false;
};

template <typename Controller>
ReportPass reportPassOn(Controller *chat, quint32 peerEkid, int length, int reported)
{
    const QString peer = QString::number(peerEkid);
    // A colleague of the directory, as those one writes to are.
    ProgramSteps::count("insert into emp(loginekid, orgid, userid, ekid, name) values (?, ?, ?, ?, ?)",
        { MessageStore::ownEkid(), MessageStore::orgId(), QStringLiteral("colleague") + peer, peer,
            QStringLiteral("同事") + peer });
    QList<QUuid> uuids;
    for (int i = 1; i <= length; ++i) {
        uuids << QUuid::createUuid();
        if (chat->addSendMsgRecord(QStringLiteral("长对话 %1").arg(i), peer, uuids.last(), 0, 0, true, 0) <= 0)
            return {};
    }
    auto *model = qobject_cast<MsgBaseListModel *>(chat->getModel(peer, 0));
    if (!model)
        return {};
    model->refresh();
    model->getMoreRecords(0, length);
    if (model->rowCount() != length)
        return {};
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // What the records' storing left to do is done before the counting starts.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    SqlRowCounter reads(CDatabase::getInstance()->connection(), "select");
    // The newest ones, as the service's receipts of a burst come.
    for (int i = length - reported; i < length; ++i) {
        EKSDK_NAMESPACE::EkMessageStatusArgs report;
        report.status = 2;
        report.time = 46000.5;
        report.contact = EKSDK_NAMESPACE::EkContact(peerEkid);
        report.uuid = uuids.at(i);
        chat->slot_onGetMessageStatus(report);
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ReportPass pass { reads.rows(), reads.steps(), false };
    if (!reads.attached())
        return {};
    const bool changedInPlace = reset.isEmpty() && changed.size() >= reported;
    // Each reported row shows its state; the rows stay in the order a reload gives.
    QStringList shown;
    int delivered = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        shown << index.data(MsgBaseListModel::MsgIdRole).toString();
        delivered += index.data(MsgBaseListModel::MsgStateRole).toInt() == 2;
    }
    model->refresh();
    QStringList reloaded;
    for (int row = 0; row < model->rowCount(); ++row)
        reloaded << model->index(row, 0).data(MsgBaseListModel::MsgIdRole).toString();
    pass.inPlace = changedInPlace && delivered == reported && shown == reloaded;
    return pass;
}

// A pass of reports reads as much in a long conversation as in a short one: the open chat used
// to read again all it had loaded after each pass.
template <typename Controller> void checkReportPassReadsAlike(Controller *chat, quint32 firstPeer)
{
    const int reported = 10;
    const ReportPass shortOne = reportPassOn(chat, firstPeer, 30, reported);
    const ReportPass longOne = reportPassOn(chat, firstPeer + 1, 600, reported);
    QVERIFY2(shortOne.steps > 0 && longOne.steps > 0, "a conversation was not loaded whole, or nothing was counted");
    const QString counted = QStringLiteral("rows %1 and %2, steps %3 and %4 at 30 and 600 texts")
                                .arg(shortOne.rows).arg(longOne.rows).arg(shortOne.steps).arg(longOne.steps);
    QVERIFY2(longOne.rows == shortOne.rows, qPrintable(counted));
    QVERIFY2(longOne.steps <= 2 * shortOne.steps, qPrintable(counted));
    QVERIFY2(shortOne.inPlace && longOne.inPlace, "the chat was reset, or a row shows no state or stands out of order");
}

} // namespace ReceiveBurstSteps
