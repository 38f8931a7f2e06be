#include "cardmsgtablemodel.h"
#include "testscene.h"
#include "cdatabase.h"
#include "chatcontrollerwidget.h"
#include "datamanager.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "ekmessage.h"
#include "ektestgui.h"
#include "harness.h"
#include "mapmsgtablemodel.h"
#include "messagelistcontroller.h"
#include "msgbaselistmodel.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "receiveburststeps.h"
#include "sdkdatamanager.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>

using EKSDK_NAMESPACE::EkMessage;
using EKSDK_NAMESPACE::EkMessageArgs;

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001; // the program under test
const quint32 kBob = 10002;   // peer 0
const quint32 kLina = 10003;  // never logged in
const int kWaitMs = 20000;

ChatControllerWidget *chat()
{
    return ChatControllerWidget::getInstance();
}

// One stored record of the program by message uuid; empty when there is none.
QVariantMap record(const QString &uuid)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare("select id, send, read, ekid, content, msgstate, sign, msgtype from msgrecord where msgid = ?");
    query.addBindValue(QUuid(uuid).toString());
    QVariantMap row;
    if (query.exec() && query.next()) {
        for (const char *column : { "id", "send", "read", "ekid", "content", "msgstate", "sign", "msgtype" })
            row.insert(QLatin1String(column), query.value(QLatin1String(column)));
    }
    return row;
}

using ProgramSteps::count;

QJsonObject message(quint32 to, int type, const QString &text, const QStringList &extra = {}, int sign = 0)
{
    return { { "contact", QJsonObject { { "ekid", double(to) }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", type }, { "sign", sign },
        { "extraList", QJsonArray::fromStringList(extra) } };
}

// Accepts a delivery state of that status for that message.
std::function<bool(const QJsonArray &)> status(const QString &uuid, int code)
{
    return OrgSteps::with({ { "uuid", uuid }, { "status", code } });
}

} // namespace

// The chat controller of the widget interface in this process, logged in as 张伟 (A) against the
// stand-in; 王芳 (B) is a test peer, and a second peer is 张伟 logged in on another device.
class TestChatControllerWidget : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;
    PeerProcess *m_aliceElsewhere = nullptr;

    // B's message, as A stored it; waits until it is there.
    QVariantMap fromBob(const QJsonObject &sent)
    {
        const QString uuid = sent.value("uuid").toString();
        if (!OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { sent }).isEmpty())
            return {};
        if (!QTest::qWaitFor([&uuid] { return !record(uuid).isEmpty(); }, kWaitMs))
            return {};
        return record(uuid);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(2, { "--seed-password", kPassword }, Harness::realTimings()), qPrintable(m_harness.errorText()));
        m_bob = &m_harness.peer(0);
        m_aliceElsewhere = &m_harness.peer(1);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);

        chat();
        const QVariantMap answer = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword);
        QVERIFY(answer.contains("result"));
        QCOMPARE(answer.value("result").toInt(), 0);
        // The directory names the colleagues.
        QTRY_VERIFY_WITH_TIMEOUT(count("select count(*) from emp where ekid = '10002'") == 1, kWaitMs);
    }

    void historyIsImportedOnceWithOneRefreshPerRun()
    {
        // A to B, B to A (a card), A to 李娜, B to A (a location): peers B, B, 李娜, B.
        chat()->sendMsg(QString::number(kBob), "历史一");
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "历史一" } })));
        const QVariantMap card = fromBob(message(kAlice, 255, "赵六:男:经理:ACME:北京:13800010004"));
        QCOMPARE(card.value("content").toString(), QString("[赵六的名片]"));
        chat()->sendMsg(QString::number(kLina), "给李娜");
        // Kept for her: an offline message, state 4.
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where ekid = '10003' and msgstate = 4"), 1, kWaitMs);
        fromBob(message(kAlice, 5, "北京站", { "39.9029", "116.4270" }));

        // A new installation: nothing stored yet.
        for (const char *table : { "msgrecord", "cardmsg", "mapmsg" })
            QSqlQuery(CDatabase::getInstance()->connection()).exec(QString("delete from %1").arg(table));
        QStringList refreshes;
        for (quint32 peer : { kBob, kLina }) {
            connect(chat()->getModel(QString::number(peer)), &MsgBaseListModel::sigUpdateList, this,
                [&refreshes, peer] { refreshes << QString::number(peer); });
        }
        // The second time every entry is stored: only the last entry's peer is refreshed.
        const QList<QStringList> expected { { "10002", "10003", "10002" }, { "10002" } };
        for (const QStringList &peers : expected) {
            refreshes.clear();
            chat()->getRoamMessage({ { "toekid", "0" }, { "count", "4" } });
            QTRY_COMPARE_WITH_TIMEOUT(refreshes.size(), peers.size(), kWaitMs);
            QCOMPARE(refreshes, peers);
            QCOMPARE(count("select count(*) from msgrecord"), 4);
            QCOMPARE(count("select count(*) from msgrecord where send = 1"), 2);
            QCOMPARE(count("select count(*) from cardmsg where category = 1 and company = 'ACME'"), 1);
            QCOMPARE(count("select count(*) from mapmsg where address = '北京站' and latitude = '39.9029' "
                           "and longitude = '116.4270'"), 1);
        }
        disconnect(chat()->getModel(QString::number(kBob)), nullptr, this, nullptr);
        disconnect(chat()->getModel(QString::number(kLina)), nullptr, this, nullptr);
    }

    void sentTextFollowsTheDeliveryStates()
    {
        QSignalSpy added(chat()->getModel(QString::number(kBob)), &MsgBaseListModel::sigAddItemToList);
        chat()->sendMsg(QString::number(kBob), "你好，王芳", 0, {}, QUuid(), QString(), 1);
        QCOMPARE(added.size(), 1);
        const QString uuid = added.first().first().toString();
        QCOMPARE(record(uuid).value("msgstate").toInt(), 0);
        QCOMPARE(record(uuid).value("sign").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(record(uuid).value("msgstate").toInt(), 2, kWaitMs);

        const QJsonObject got = OrgSteps::firstObject(
            m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "uuid", uuid } })));
        QCOMPARE(got.value("sign").toInt(), 1);
        const QString device = got.value("msgid").toString();
        EK_CALL(*m_bob, "EkMessage.sendCCReply", { double(kAlice), 0, uuid, device });
        QTRY_COMPARE_WITH_TIMEOUT(record(uuid).value("msgstate").toInt(), 1, kWaitMs);
        QCOMPARE(record(uuid).value("sign").toInt(), 1);
        EK_CALL(*m_bob, "EkMessage.sendCCReply", { double(kAlice), 2, uuid, device });
        QTRY_COMPARE_WITH_TIMEOUT(record(uuid).value("sign").toInt(), 2, kWaitMs);
        QCOMPARE(record(uuid).value("msgstate").toInt(), 1);
    }

    void receiptOfAnotherAccountChangesNothing()
    {
        const QString uuid = QUuid::createUuid().toString();
        QVERIFY(chat()->addSendMsgRecord("给王芳", QString::number(kBob), QUuid(uuid), 0, 4, true, 1) > 0);
        EKSDK_NAMESPACE::EkMessageStatusArgs read;
        read.status = 10;
        read.contact = EKSDK_NAMESPACE::EkContact(kLina);
        read.uuid = QUuid(uuid);
        chat()->slot_onGetMessageStatus(read);
        QCoreApplication::processEvents();
        QCOMPARE(record(uuid).value("sign").toInt(), 1);
        QCOMPARE(record(uuid).value("msgstate").toInt(), 4);
        read.contact = EKSDK_NAMESPACE::EkContact(kBob);
        chat()->slot_onGetMessageStatus(read);
        QCoreApplication::processEvents();
        QCOMPARE(record(uuid).value("sign").toInt(), 2);
    }

    // A pass of delivery reports changes the rows of the open chat that it names, reading as
    // much however long the chat (it read again all the chat had loaded).
    void reportPassReadsAsMuchHoweverLongTheChat() { ReceiveBurstSteps::checkReportPassReadsAlike(chat(), 30801); }

    // A conversation nobody shows keeps no records loaded however many arrive after its history
    // did: the history's arrival made its chat model, which then took in every text that came.
    void unshownConversationKeepsNoRecordsLoaded_data()
    {
        QTest::addColumn<quint32>("peerEkid");
        QTest::addColumn<int>("texts");
        QTest::newRow("twenty") << 30901u << 20;
        QTest::newRow("two hundred") << 30902u << 200;
    }

    void unshownConversationKeepsNoRecordsLoaded()
    {
        QFETCH(quint32, peerEkid);
        QFETCH(int, texts);
        const QString peer = QString::number(peerEkid);
        chat()->slot_onGetRoamMsgTreadFinished(peer);
        for (const EkMessageArgs &args : ReceiveBurstSteps::burst(peerEkid, texts, peerEkid + 100, 0, false))
            chat()->slot_onGetMessage(args);
        // Stored a share a turn, each share told to the chat model once committed.
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where ekid = ?", { peer }), texts, kWaitMs);
        QCOMPARE(chat()->loadedRecords(peer), 0);
    }

    // A late report of the library never lowers what a sent record reached, here as in the QML
    // controller: giving up (6) after the lost connection timed the record out (7) keeps it.
    void lateReportsKeepTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<int>("expectedSign");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("timed out, library gives up") << 7 << 0 << 6 << 7 << 0 << true;
        QTest::newRow("timed out, server receipt") << 7 << 0 << 2 << 2 << 0 << true;
        QTest::newRow("acknowledged, late server receipt") << 1 << 0 << 2 << 1 << 0 << true;
        QTest::newRow("read, late peer receipt") << 1 << 2 << 1 << 1 << 2 << true;
        // Given up after the last resend while the session is up: the service never answered.
        QTest::newRow("sending, library gives up") << 0 << 0 << 6 << 7 << 0 << true;
        QTest::newRow("sending, not logged in") << 0 << 0 << 6 << 6 << 0 << false;
    }

    void lateReportsKeepTheState()
    {
        QFETCH(int, state);
        QFETCH(int, sign);
        QFETCH(int, status);
        QFETCH(int, expectedState);
        QFETCH(int, expectedSign);
        QFETCH(bool, loggedIn);
        auto *session = EKSDK_NAMESPACE::DataManager::getInstance();
        const int loginState = session->loginState;
        const auto restore = qScopeGuard([session, loginState] { session->loginState = loginState; });
        if (!loggedIn)
            session->loginState = 2;
        const QString uuid = QUuid::createUuid().toString();
        QVERIFY(chat()->addSendMsgRecord("迟到的状态", QString::number(kBob), QUuid(uuid), 0, state, true, sign) > 0);
        count("update msgrecord set sign = ? where msgid = ?", { sign, uuid });
        EKSDK_NAMESPACE::EkMessageStatusArgs report;
        report.status = status;
        report.time = 46000.5;
        report.contact = EKSDK_NAMESPACE::EkContact(kBob);
        report.uuid = QUuid(uuid);
        chat()->slot_onGetMessageStatus(report);
        QCoreApplication::processEvents();
        QCOMPARE(record(uuid).value("msgstate").toInt(), expectedState);
        QCOMPARE(record(uuid).value("sign").toInt(), expectedSign);
    }

    void longTextGoesAsTwoMessages()
    {
        // The cut falls inside a character outside the basic plane: it moves before it.
        const QString text = QString(899, QChar(u'长')) + QString::fromUtf8("😀") + "尾";
        const int before = count("select count(*) from msgrecord where ekid = '10002' and send = 1");
        chat()->sendMsg(QString::number(kBob), text);
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10002' and send = 1"), before + 2);
        const QJsonObject first = OrgSteps::firstObject(m_bob->waitForSignal(
            "EkMessage.onGetMessage", [](const QJsonArray &a) { return a.first()["msg"].toString().size() == 899; }));
        const QJsonObject second = OrgSteps::firstObject(m_bob->waitForSignal(
            "EkMessage.onGetMessage", [](const QJsonArray &a) { return a.first()["msg"].toString().endsWith("尾"); }));
        QCOMPARE(first.value("msg").toString() + second.value("msg").toString(), text);
        QVERIFY(first.value("uuid") != second.value("uuid"));
    }

    void duplicateIsAcknowledgedAgainButStoredOnce()
    {
        const QJsonObject sent = message(kAlice, 0, "只存一次");
        const QString uuid = sent.value("uuid").toString();
        const QVariantMap stored = fromBob(sent);
        QCOMPARE(stored.value("send").toInt(), 0);
        QCOMPARE(stored.value("msgstate").toInt(), 1);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", status(uuid, 1)));

        // The same message arrives again.
        EkMessageArgs again;
        again.contact = EKSDK_NAMESPACE::EkContact(kBob);
        again.uuid = QUuid(uuid);
        again.msg = "只存一次";
        again.toEkid = QString::number(kAlice);
        emit EkMessage::getInstance()->onGetMessage(again);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", status(uuid, 1)));
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { QUuid(uuid).toString() }), 1);
    }

    void ownMessageFromAnotherDeviceIsStoredAsSentAndRead()
    {
        QCOMPARE(OrgSteps::logIn(*m_aliceElsewhere, "zhangwei", kPassword).value("result").toInt(-1), 0);
        const QJsonObject place = message(kBob, 5, "别处的位置", { "1", "2" });
        EK_CALL(*m_aliceElsewhere, "EkMessage.sendMessage", { place });
        const QJsonObject text = message(kBob, 0, "我在手机上发的");
        EK_CALL(*m_aliceElsewhere, "EkMessage.sendMessage", { text });
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "uuid", text.value("uuid") } })));
        QTRY_VERIFY_WITH_TIMEOUT(!record(text.value("uuid").toString()).isEmpty(), kWaitMs);
        const QVariantMap copy = record(text.value("uuid").toString());
        QCOMPARE(copy.value("send").toInt(), 1);
        QCOMPARE(copy.value("read").toInt(), 1);
        QCOMPARE(copy.value("msgstate").toInt(), 1);
        QCOMPARE(copy.value("ekid").toString(), QString::number(kBob));
        QCOMPARE(copy.value("content").toString(), QString("我在手机上发的"));
        // Copies of anything but a text leave no trace.
        QVERIFY(record(place.value("uuid").toString()).isEmpty());

        // A text to himself from the other device is a received one, marked with that device.
        const QJsonObject note = message(kAlice, 0, "记得带电脑");
        EK_CALL(*m_aliceElsewhere, "EkMessage.sendMessage", { note });
        QTRY_VERIFY_WITH_TIMEOUT(!record(note.value("uuid").toString()).isEmpty(), kWaitMs);
        const QVariantMap own = record(note.value("uuid").toString());
        QCOMPARE(own.value("send").toInt(), 0);
        QCOMPARE(own.value("ekid").toString(), QString::number(kAlice));
        QVERIFY2(own.value("content").toString().startsWith("记得带电脑 [来自"), qPrintable(own.value("content").toString()));
    }

    void shakeAndCardArriveWithTheirContents()
    {
        QSignalSpy shakes(chat(), &ChatControllerWidget::shakeWindow);
        const QVariantMap shake = fromBob(message(kAlice, 7, "抖"));
        QCOMPARE(shake.value("content").toString(), QString("[王芳发来抖动窗口]"));
        QCOMPARE(shake.value("read").toInt(), 1);
        QTRY_COMPARE(shakes.size(), 1);
        QCOMPARE(shakes.first().at(0).toString(), QString::number(kBob));
        QCOMPARE(shakes.first().at(1).toString(), QString("王芳"));

        const QVariantMap card = fromBob(message(kAlice, 255, "钱七:女:顾问:Beta:上海:13900000007"));
        QCOMPARE(card.value("content").toString(), QString("[钱七的名片]"));
        auto *cards = static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel("cardmsg"));
        const QVariantMap stored = cards->getCardMsg(card.value("id").toInt(), CardMsgTableModel::ReceivedCategory);
        QCOMPARE(stored.value("company").toString(), QString("Beta"));
        QCOMPARE(stored.value("phone").toString(), QString("13900000007"));
        QCOMPARE(stored.value("ekid").toString(), QString("0"));
    }

    // A burst from two colleagues handled in one pass: after the pass each conversation shows its
    // newest text (of one millisecond, the one stored last) with every text counted unread, and
    // the unread list agrees; the texts of a chat that is shown arrive read.
    void burstInOnePassLeavesNewestAndUnread_data() { ReceiveBurstSteps::addRows(); }

    void burstInOnePassLeavesNewestAndUnread() { ReceiveBurstSteps::checkBurstRow<QWidget>(chat()); }

    // A backlog handed over in one pass is stored a bounded number of texts a turn, in order.
    void backlogIsStoredOverTurns() { ReceiveBurstSteps::checkBacklogStoredOverTurns(chat(), 21101); }

    // The delivery states of a burst of sent texts refresh the conversation's rows once.
    void receiptsOfABurstRefreshTheListsOnce() { ReceiveBurstSteps::checkReceiptsRefreshOnce(chat(), 20601); }

    // Texts by the dozen from a colleague not in the directory ask the service for his details
    // once: each asked again (a backlog of thousands asked thousands of times, and every answer
    // refreshed the conversation lists).
    void unknownSendersDetailsAreAskedForOnce()
    {
        const QRegularExpression asked("^employee details ekid=10001 of 20801: not found");
        const int before = m_harness.server().countLogLines(asked);
        for (int pass = 0; pass < 2; ++pass) {
            for (const EkMessageArgs &args : ReceiveBurstSteps::burst(20801, 10, 20802, 0, false))
                chat()->slot_onGetMessage(args);
            QCoreApplication::processEvents();
        }
        QCOMPARE(count("select count(*) from msgrecord where ekid = '20801'"), 20);
        QVERIFY(m_harness.server().waitForLog(asked, before + 1, kWaitMs));
        // The requests leave in order: whatever else was asked reached the service before a text
        // sent after them reaches 王芳.
        chat()->sendMsg(QString::number(kBob), "问完了", 0, {}, QUuid(), QString(), 0);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "问完了" } })));
        QCOMPARE(m_harness.server().countLogLines(asked), before + 1);
    }

    void lostHeartbeatTimesOutSendingRecords()
    {
        const QString peer = QString::number(kBob);
        const QString uuid = QUuid::createUuid().toString();
        // A text whose acknowledgement never came.
        QVERIFY(chat()->addSendMsgRecord("没有回音", peer, QUuid(uuid), 0, 0, true, 0) > 0);
        chat()->getModel(peer)->refresh();
        QSignalSpy lost(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat);
        QVERIFY(ProgramSteps::muteOwnHeartbeats(m_harness.server()));
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty() && lost.last().first().toInt() == 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(record(uuid).value("msgstate").toInt(), 7, kWaitMs);
        m_harness.server().control("unmute-heartbeat");
    }
};

EK_TEST_MAIN(TestChatControllerWidget)
#include "tst_chatcontrollerwidget.moc"
