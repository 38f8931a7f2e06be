#include "cdatabase.h"
#include "chatcontroller.h"
#include "chatrecordrules.h"
#include "datamanager.h"
#include "ekglobal.h"
#include "ekmessage.h"
#include "ekpaths.h"
#include "ektestgui.h"
#include "messagelistcontroller.h"
#include "msghistorylistmodel.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "programsteps.h"
#include "receiveburststeps.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QWindow>

using EKSDK_NAMESPACE::EkMessageArgs;
using EKSDK_NAMESPACE::EkMessageStatusArgs;
using R = MsgRecordTableModel;

namespace {

const QString kPeer = QStringLiteral("10002");

ChatController *chat()
{
    return ChatController::getInstance();
}

using ProgramSteps::count;

int stateOf(const QUuid &uuid)
{
    return count("select msgstate from msgrecord where msgid = ?", { uuid.toString() });
}

EkMessageStatusArgs report(const QUuid &uuid, int status, quint32 from = 10002)
{
    EkMessageStatusArgs args;
    args.status = status;
    args.contact = EKSDK_NAMESPACE::EkContact(from);
    args.uuid = uuid;
    args.time = 46000.5;
    return args;
}

// A report handed to the controller, and the pass of the event loop it came in ended.
void reportInPass(const EkMessageStatusArgs &args)
{
    chat()->slot_onGetMessageStatus(args);
    QCoreApplication::processEvents();
}

EkMessageArgs received(int type, const QString &text, const QStringList &extra = {}, quint32 from = 10002)
{
    EkMessageArgs args;
    args.contact = EKSDK_NAMESPACE::EkContact(from);
    args.uuid = QUuid::createUuid();
    args.msgid = QUuid::createUuid().toString();
    args.type = type;
    args.msg = text;
    args.extraList = extra;
    args.toEkid = QStringLiteral("10001");
    args.sendDate = QDateTime::currentDateTime();
    return args;
}

} // namespace

// The QML chat controller's own rules without a session (not logged in: every send reports 6).
class TestChatController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Utils::getInstance()->writeConfig("showwidget", "model", false);
        EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext("test");
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("insert into emp(loginekid, orgid, userid, ekid, name) values "
                           "('10001', '1001', 'wangfang', '10002', '王芳')"));
        QVERIFY(query.exec("insert into emp(loginekid, orgid, userid, ekid, name) values "
                           "('10001', '1001', 'noname', '10009', '')"));
    }

    // Reports of the library against the state a sent record reached: nothing lowers it.
    void receiptsNeverLowerAState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<int>("expectedSign");
        QTest::newRow("sending, handed over") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("sending, server receipt") << 0 << 0 << 2 << 2 << 0;
        QTest::newRow("sending, offline receipt") << 0 << 0 << 4 << 4 << 0;
        QTest::newRow("server receipt, peer receipt") << 2 << 0 << 1 << 1 << 0;
        QTest::newRow("offline, read") << 4 << 1 << 10 << 1 << 2;
        QTest::newRow("acknowledged, late server receipt") << 1 << 0 << 2 << 1 << 0;
        QTest::newRow("acknowledged, late offline receipt") << 1 << 0 << 4 << 1 << 0;
        QTest::newRow("read, late peer receipt") << 1 << 2 << 1 << 1 << 2;
        QTest::newRow("read, late type-1 receipt") << 1 << 2 << 9 << 1 << 2;
        QTest::newRow("timed out, server receipt") << 7 << 0 << 2 << 2 << 0;
        QTest::newRow("timed out, library gives up") << 7 << 0 << 6 << 7 << 0;
        QTest::newRow("failed, not logged in") << 3 << 0 << 6 << 6 << 0;
        QTest::newRow("server receipt, not logged in") << 2 << 0 << 6 << 2 << 0;
    }

    void receiptsNeverLowerAState()
    {
        QFETCH(int, state);
        QFETCH(int, sign);
        QFETCH(int, status);
        QFETCH(int, expectedState);
        QFETCH(int, expectedSign);
        const QUuid uuid = QUuid::createUuid();
        QVERIFY(chat()->addSendMsgRecord("状态", kPeer, uuid, 0, state, true, sign) > 0);
        count("update msgrecord set sign = ? where msgid = ?", { sign, uuid.toString() });
        reportInPass(report(uuid, status));
        QCOMPARE(stateOf(uuid), expectedState);
        QCOMPARE(count("select sign from msgrecord where msgid = ?", { uuid.toString() }), expectedSign);
    }

    // Only the conversation of the account that sent the receipt changes.
    void receiptOfAnotherPeerChangesNothing()
    {
        const QUuid uuid = QUuid::createUuid();
        QVERIFY(chat()->addSendMsgRecord("给王芳", kPeer, uuid, 0, 2, true, 1) > 0);
        reportInPass(report(uuid, 10, 10003));
        QCOMPARE(count("select sign from msgrecord where msgid = ?", { uuid.toString() }), 1);
        reportInPass(report(uuid, 10, 0));
        QCOMPARE(stateOf(uuid), 2);
        reportInPass(report(uuid, 4));
        QCOMPARE(stateOf(uuid), 4);
        QCOMPARE(count("select count(*) from msgrecord where msgid = ? and datetime like '2025-12-09%'",
                     { uuid.toString() }),
            1);
    }

    void textsLeaveInPiecesNotSplittingPairs()
    {
        QSignalSpy statuses(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::onGetMessageStatus);
        // 899 letters, then a character outside the basic plane: the first piece stops before it.
        const QString text = QString(899, QLatin1Char('a')) + QString::fromUcs4(U"😀") + QString(100, QLatin1Char('b'));
        const QUuid first = QUuid::createUuid();
        chat()->sendMsg(kPeer, text, 0, {}, first);
        QCoreApplication::processEvents();
        QCOMPARE(statuses.size(), 2);
        QCOMPARE(statuses.at(0).first().value<EkMessageStatusArgs>().uuid, first);
        QVERIFY(statuses.at(1).first().value<EkMessageStatusArgs>().uuid != first);
        QCOMPARE(count("select length(content) from msgrecord where msgid = ?", { first.toString() }), 899);
        // Not logged in: every piece is stored as not sent.
        QCOMPARE(stateOf(first), 6);

        statuses.clear();
        chat()->sendMsg("800", "建议");
        chat()->sendMsg(kPeer, "");
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(count("select count(*) from msgrecord where content = '建议'"), 0);
    }

    void fileNoticesStoreAFileStateOnly()
    {
        const QUuid uuid = QUuid::createUuid();
        QVERIFY(chat()->addSendMsgRecord("a.txt", kPeer, uuid, 3, 0, true, 0) > 0);
        QCOMPARE(stateOf(uuid), -1);
        QCOMPARE(chat()->addSendMsgRecord("a.txt", kPeer, uuid, 3, 0, true, 0), -1);
    }

    void modelsPerPeerAndKind()
    {
        auto *chatModel = qobject_cast<MsgRecordListModel *>(chat()->getModel(kPeer));
        QVERIFY(chatModel);
        QAbstractItemModelTester tester(chatModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(chat()->getModel(kPeer, 2), chat()->getModel(kPeer, 1));
        QVERIFY(qobject_cast<MsgHistoryListModel *>(chat()->getModel(kPeer, 1)));
        QSignalSpy reset(chat(), &ChatController::signal_chatmsgmodelchanged);
        chat()->updateModel(kPeer, 0);
        QCOMPARE(reset.size(), 1);
        chat()->updateModel(kPeer, 1);
        QCOMPARE(reset.size(), 1);
        QVERIFY(!chat()->hasMoreRecord("10077"));
        chat()->getMoreRecord("10077");
        QObject *history = chat()->getModel(kPeer, 1);
        QSignalSpy gone(chatModel, &QObject::destroyed);
        chat()->delModel(kPeer);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(chat()->getModel(kPeer, 1), history);
    }

    void receivedMessagesAreStoredOnceAndTyped()
    {
        EkMessageArgs place = received(5, "<b>北京站</b>", { "39.9029", "116.4270" });
        chat()->slot_onGetMessage(place);
        chat()->slot_onGetMessage(place);
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { place.uuid.toString() }), 1);
        QCOMPARE(count("select count(*) from mapmsg where address = '<b>北京站</b>'"), 1);

        EkMessageArgs card = received(255, "赵六:男:经理:ACME:北京:13800010004");
        chat()->slot_onGetMessage(card);
        QCOMPARE(count("select category from cardmsg where name = '赵六'"), 1);

        QSignalSpy shakes(chat(), &ChatController::shakeWindow);
        chat()->slot_onGetMessage(received(7, "抖动窗口"));
        QCOMPARE(shakes.size(), 1);
        QCOMPARE(shakes.first().at(1).toString(), QString("王芳"));
    }

    // A burst from two colleagues handled in one pass: after the pass each conversation shows its
    // newest text (of one millisecond, the one stored last) with every text counted unread, and
    // the unread list agrees; the texts of a chat that is shown arrive read.
    void burstInOnePassLeavesNewestAndUnread_data() { ReceiveBurstSteps::addRows(); }

    void burstInOnePassLeavesNewestAndUnread() { ReceiveBurstSteps::checkBurstRow<QWindow>(chat()); }

    // A backlog handed over in one pass is stored a bounded number of texts a turn, in order.
    void backlogIsStoredOverTurns() { ReceiveBurstSteps::checkBacklogStoredOverTurns(chat(), 21001); }

    // The delivery states of a burst of sent texts refresh the conversation's rows once (they
    // rebuilt both lists each).
    void receiptsOfABurstRefreshTheListsOnce() { ReceiveBurstSteps::checkReceiptsRefreshOnce(chat(), 20701); }

    // A loaded chat takes the texts of a burst in when the pass ends, as rows inserted, newest
    // first; nothing is read again (it reloaded all it had loaded once a pass).
    void loadedChatTakesABurstInAsRows()
    {
        auto *model = qobject_cast<MsgRecordListModel *>(chat()->getModel("20501"));
        QVERIFY(model);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy told(model, &MsgBaseListModel::sigAddItemsToList);
        for (const EkMessageArgs &args : ReceiveBurstSteps::burst(20501, 5, 20502, 5, false))
            chat()->slot_onGetMessage(args);
        QCOMPARE(inserted.size(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->index(0, 0).data(MsgBaseListModel::ContentRole).toString(), QString("20501 5"));
        QCOMPARE(model->index(4, 0).data(MsgBaseListModel::ContentRole).toString(), QString("20501 1"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().toStringList().size(), 5);
    }

    // A pass of delivery reports changes the rows of the open chat that it names, reading as
    // much however long the chat (it read again all the chat had loaded).
    void reportPassReadsAsMuchHoweverLongTheChat() { ReceiveBurstSteps::checkReportPassReadsAlike(chat(), 30901); }

    // The reports of one pass land together when it ends, each on the record as the ones before
    // it left it: a burst's texts all reach the peer's receipt with the server's time, a read
    // receipt before a late server receipt keeps the read state, and a record no chat has loaded
    // (this peer's chat shows only its first page) gets its states as one that is loaded.
    void reportsOfAPassLandInOrder()
    {
        const QString peer = QStringLiteral("10009");
        auto *model = qobject_cast<MsgRecordListModel *>(chat()->getModel(peer));
        QVERIFY(model);
        QList<QUuid> burst;
        for (int i = 0; i < 40; ++i) {
            burst << QUuid::createUuid();
            QVERIFY(chat()->addSendMsgRecord(QStringLiteral("一批 %1").arg(i), peer, burst.last(), 0, 0, true, 1) > 0);
        }
        const QUuid unloaded = burst.first();
        count("update msgrecord set datetime = '2020-01-01T00:00:00' where msgid = ?", { unloaded.toString() });
        chat()->updateModel(peer, 0);
        QCoreApplication::processEvents();
        QVERIFY(model->rowCount() < 40);
        const QUuid readEarly = burst.last();
        for (const QUuid &uuid : qAsConst(burst)) {
            if (uuid == readEarly)
                chat()->slot_onGetMessageStatus(report(uuid, 10, 10009));
            chat()->slot_onGetMessageStatus(report(uuid, 2, 10009));
            chat()->slot_onGetMessageStatus(report(uuid, 1, 10009));
        }
        // Nothing before the pass ends.
        QCOMPARE(count("select count(*) from msgrecord where ekid = ? and msgstate = 0", { peer }), 40);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(count("select count(*) from msgrecord where ekid = ? and msgstate = 1 and sign = 1 and datetime "
                       "like '2025-12-09%'", { peer }),
            39);
        QCOMPARE(stateOf(readEarly), 1);
        QCOMPARE(count("select sign from msgrecord where msgid = ?", { readEarly.toString() }), 2);
        QCOMPARE(count("select count(*) from msgrecord where msgid = ? and datetime like '2025-12-09%'",
                     { readEarly.toString() }),
            0);
        QCOMPARE(stateOf(unloaded), 1);
        // The loaded rows changed in place.
        QCOMPARE(reset.size(), 0);
        QVERIFY(model->rowCount() > 0);
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->index(row, 0).data(MsgBaseListModel::MsgStateRole).toInt(), 1);
    }

    // The reports of a just-sent text come in one pass: sent (0), then the server's receipt with
    // its time, earlier than any loaded record's. The loaded copy learns the earlier time before
    // the chat is told: a reload told first read the rows from the loaded earliest time on and left
    // the record out, so the chat lost its newest text.
    void recordWhoseTimeMovesBackStaysInTheChat()
    {
        const QString peer = QStringLiteral("10010");
        auto *model = qobject_cast<MsgRecordListModel *>(chat()->getModel(peer));
        QVERIFY(model);
        QList<QUuid> sent;
        for (int i = 0; i < 3; ++i) {
            sent << QUuid::createUuid();
            QVERIFY(chat()->addSendMsgRecord(QStringLiteral("回执 %1").arg(i), peer, sent.last(), 0, 0, true, 1) > 0);
        }
        chat()->updateModel(peer, 0);
        QCoreApplication::processEvents();
        const auto shownState = [model](const QUuid &uuid) {
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (index.data(MsgBaseListModel::MsgIdRole).toString() == uuid.toString())
                    return index.data(MsgBaseListModel::MsgStateRole).toInt();
            }
            return -1;
        };
        QCOMPARE(shownState(sent.last()), 0);
        // A view that reads the rows again as soon as it is told of one, as the widget list does.
        const QMetaObject::Connection rereads
            = connect(model, &MsgBaseListModel::sigUpdateItem, model, [model] { model->refresh(); });
        const auto disconnect = qScopeGuard([rereads] { QObject::disconnect(rereads); });
        chat()->slot_onGetMessageStatus(report(sent.last(), 0, 10010));
        chat()->slot_onGetMessageStatus(report(sent.last(), 2, 10010));
        QCoreApplication::processEvents();
        QTRY_COMPARE(stateOf(sent.last()), 2);
        // The reloads the reports asked for come after them.
        QTRY_COMPARE(shownState(sent.last()), 2);
        QCoreApplication::processEvents();
        QCOMPARE(shownState(sent.last()), 2);
        QCOMPARE(shownState(sent.first()), 0);
    }

    // A resend in the pass that brought reports of the record: they land first, as they came
    // before it, and the resend's own report after (not logged in: 6).
    void resendAfterReportsOfThePass()
    {
        const QUuid uuid = QUuid::createUuid();
        const int id = chat()->addSendMsgRecord("重发", kPeer, uuid, 0, 0, true, 0);
        QVERIFY(id > 0);
        chat()->slot_onGetMessageStatus(report(uuid, 2));
        chat()->reSendMsg(id);
        QCoreApplication::processEvents();
        QCOMPARE(stateOf(uuid), 6);
    }

    // Names are looked up once per pass: a colleague renamed in the directory meanwhile is named
    // anew in the next pass.
    void renamedColleagueIsNamedAnewNextPass()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("insert into emp(loginekid, orgid, userid, ekid, name) values "
                           "('10001', '1001', 'zhaomin', '10008', '赵敏')"));
        QSignalSpy shakes(chat(), &ChatController::shakeWindow);
        chat()->slot_onGetMessage(received(7, "抖动窗口", {}, 10008));
        QVERIFY(query.exec("update emp set name = '赵敏敏' where ekid = '10008'"));
        QCoreApplication::processEvents();
        chat()->slot_onGetMessage(received(7, "抖动窗口", {}, 10008));
        QCOMPARE(shakes.size(), 2);
        QCOMPARE(shakes.at(0).at(1).toString(), QString("赵敏"));
        QCOMPARE(shakes.at(1).at(1).toString(), QString("赵敏敏"));
    }

    // The texts of a pass are stored together when it ends, for the account of the moment they
    // came and once each; a message of another kind in the pass goes after the texts before it.
    void textsOfAPassLandTogether()
    {
        QList<EkMessageArgs> texts;
        for (int i = 0; i < 30; ++i)
            texts << received(0, QStringLiteral("同一批 %1").arg(i), {}, 10009);
        for (const EkMessageArgs &text : qAsConst(texts))
            chat()->slot_onGetMessage(text);
        chat()->slot_onGetMessage(texts.first());
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10077));
        const auto back = qScopeGuard([] { DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001)); });
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10009' and content like '同一批%'"), 0);
        const EkMessageArgs place = received(5, "后到的位置", { "39.9", "116.4" }, 10009);
        chat()->slot_onGetMessage(place);
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10009' and content like '同一批%' and "
                       "loginekid = '10001' and orgid = '1001'"),
            30);
        QVERIFY(count("select id from msgrecord where msgid = ?", { place.uuid.toString() })
            > count("select max(id) from msgrecord where content like '同一批%'"));
        QCoreApplication::processEvents();
        QCOMPARE(count("select count(*) from msgrecord where content like '同一批%'"), 30);
    }

    // Opening a message that asks for a receipt marks it read (and answers its sender).
    void readingAReceiptMessage()
    {
        EkMessageArgs asking = received(0, "请回执");
        asking.sign = 1;
        chat()->slot_onGetMessage(asking);
        QCoreApplication::processEvents();
        const int id = count("select id from msgrecord where msgid = ?", { asking.uuid.toString() });
        QVERIFY(id > 0);
        QCOMPARE(count("select sign from msgrecord where id = ?", { id }), 1);
        QSignalSpy reset(static_cast<QAbstractItemModel *>(chat()->getModel(kPeer)), &QAbstractItemModel::modelReset);
        chat()->readMsgByMsgid(id);
        QCOMPARE(count("select sign from msgrecord where id = ?", { id }), 2);
        QCOMPARE(reset.size(), 1);
    }

    // The question names the colleague, or his account number when the directory has no name.
    void remoteDesktopQuestion_data()
    {
        QTest::addColumn<quint32>("from");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("question");
        QTest::newRow("control") << 10002u << "require" << "王芳正在申请控制您的电脑，是否同意？";
        QTest::newRow("help") << 10002u << "vnchelp" << "王芳希望得到您远程协助，是否同意？";
        QTest::newRow("nameless") << 10009u << "require" << "10009正在申请控制您的电脑，是否同意？";
        QTest::newRow("agree asks nothing") << 10002u << "agree" << "";
    }

    void remoteDesktopQuestion()
    {
        QFETCH(quint32, from);
        QFETCH(QString, command);
        QFETCH(QString, question);
        QStringList asked;
        chat()->setQuestion([&asked](const QString &title, const QString &text) {
            asked << title + "|" + text;
            return int(QMessageBox::Cancel);
        });
        QSignalSpy commands(chat(), &ChatController::vncCmd);
        chat()->slot_onGetMessage(received(9, "[远程]", { command, "127.0.0.1", "5900" }, from));
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.first().first().toMap().value("cmd").toString(), command);
        QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList { "提示|" + question });
        chat()->setQuestion({});
    }

    void mapsUseNumbersAndTheSettings()
    {
        Utils::getInstance()->writeConfig("staticHost", "map", "http://127.0.0.1:9");
        const QUrl url(chat()->getMapImage("39.9029", "116.4270"));
        QCOMPARE(url.host(), QString("127.0.0.1"));
        QCOMPARE(url.path(), QString("/v3/staticmap"));
        QCOMPARE(QUrlQuery(url).queryItemValue("location"), QString("116.4270,39.9029"));
        QVERIFY(chat()->getMapImage("39.9/../../x", "116.4").isEmpty());
        QVERIFY(chat()->getMapImage("1e1", "116.4").isEmpty());
        QVERIFY(chat()->mapImageFile("91", "10").isEmpty());
        QCOMPARE(chat()->mapImageFile("39.9029", "116.4270"), chat()->getMapImageDir() + "/39.9029116.4270.png");

        const QString page = chat()->writeMapPage("<script>alert(1)</script>&", "39.9029", "116.4270");
        QVERIFY(page.startsWith(chat()->getMapImageDir()));
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;&amp;"));
        QVERIFY(!html.contains("<script>alert"));
        QVERIFY(chat()->writeMapPage("x", "north", "116").isEmpty());
    }

    // A group send from a task thread reaches the chat model on the GUI thread.
    void groupSendFromATaskThread()
    {
        auto *model = static_cast<MsgRecordListModel *>(chat()->getModel("10003"));
        QSignalSpy added(model, &MsgBaseListModel::sigAddItemToList);
        const QUuid uuid = QUuid::createUuid();
        QThread *task = QThread::create([uuid] {
            chat()->sendGroupMsg(QVariantMap { { "msgcontent", "群发" }, { "msgtype", 0 }, { "msgid", uuid } },
                { "10003", "10004" });
        });
        task->start();
        QTRY_COMPARE(added.size(), 1);
        task->wait();
        delete task;
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { uuid.toString() }), 2);
    }
};

EK_TEST_MAIN(TestChatController)

#include "tst_chatcontroller.moc"
