#pragma once

#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "programsteps.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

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

} // namespace ReceiveBurstSteps
