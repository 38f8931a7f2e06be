#include "authmsgtablemodel.h"
#include "cdatabase.h"
#include "circlecontrollerwidget.h"
#include "circlemention.h"
#include "datamanager.h"
#include "ekcircleroammsgthreadwidget.h"
#include "ekasynctaskmanager.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "file.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "programsteps.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

const QString kCircle = QStringLiteral("7");
using ProgramSteps::count;

CircleControllerWidget *circles()
{
    return CircleControllerWidget::getInstance();
}

bool exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// Circle 7 "Team" of organisation 1001 with the user (administrator), 王芳 and 李娜, one message
// and one cached share file.
void seedCircle()
{
    exec("delete from circle");
    exec("delete from circleuser");
    exec("delete from circlemsg");
    exec("delete from fileshare");
    exec("delete from authmsg");
    exec("insert into circle(loginekid, orgid, circleid, circlename, usertype) values ('10001', '1001', ?, 'Team', 1)",
        { kCircle });
    const QStringList members { "10001|张伟:::::13800010001|1", "10002|王芳:::::13800010002|0",
        "10003|李娜:::::13800010003|0" };
    for (const QString &member : members) {
        const QStringList parts = member.split('|');
        exec("insert into circleuser(loginekid, circleid, userekid, username, usertype) values ('10001', ?, ?, ?, ?)",
            { kCircle, parts.at(0), parts.at(1), parts.at(2).toInt() });
    }
    exec("insert into circlemsg(loginekid, msgid, send, read, circleid, ekid, msg, msgstate, orgid, nodisplay) "
         "values ('10001', ?, 0, 1, ?, '10002', 'hello', 1, '1001', 0)",
        { QUuid::createUuid().toString(), kCircle });
    exec("insert into fileshare(loginekid, orgid, roomid, sharetype, category, filename) values "
         "('10001', '1001', ?, 4, 1, 'a.txt')",
        { kCircle });
}

QVariantMap entry(const QString &circle, int type, const QString &from, const QStringList &ex)
{
    QVariantList extra;
    for (int i = 0; i < ex.size(); ++i)
        extra << QVariantMap { { QString::number(i + 1), ex.at(i) } };
    return { { "roomid", circle }, { "guid", QUuid::createUuid().toString() }, { "msgtype", type },
        { "fromekid", from }, { "sendtime", "2026-12-14T10:00:00.000" }, { "msgtxt", "0123456789abcdef" },
        { "ex", extra } };
}

} // namespace

// The widget circle controller's own rules without a session: answers that remove a circle,
// join-request answers, member removal, mention mark-up, member look-ups, an upload finishing
// while logged out, and the history import's rules.
class TestCircleControllerWidgetLocal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext("test");
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        QVERIFY(exec("insert into emp(loginekid, orgid, userid, ekid, name) values "
                     "('10001', '1001', 'zhangwei', '10001', '张伟'), ('10001', '1001', 'wangfang', '10002', '王芳')"));
        circles();
    }

    void init() { seedCircle(); }

    // The user's own leave or dissolve answer removes the circle only when its result is 0.
    void ownAnswersRemoveOnlyOnSuccess_data()
    {
        QTest::addColumn<bool>("dissolve");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left") << false << 0 << true;
        QTest::newRow("leave refused") << false << 2 << false;
        QTest::newRow("dissolved") << true << 0 << true;
        QTest::newRow("dissolve refused") << true << 2 << false;
    }

    void ownAnswersRemoveOnlyOnSuccess()
    {
        QFETCH(bool, dissolve);
        QFETCH(int, result);
        QFETCH(bool, removed);
        QSignalSpy gone(circles(), &CircleControllerWidget::recvCancelResult);
        const QVariantMap answer { { "type", 0 }, { "circleid", kCircle.toInt() }, { "ekid", "10001" },
            { "result", result } };
        if (dissolve)
            circles()->slot_onCancelResult(answer);
        else
            circles()->slot_onQuitResult(answer);
        QCOMPARE(count("select count(*) from circle where circleid = ?", { kCircle }), removed ? 0 : 1);
        QCOMPARE(count("select count(*) from circlemsg where circleid = ?", { kCircle }), removed ? 0 : 1);
        QCOMPARE(count("select count(*) from circleuser where circleid = ?", { kCircle }), removed ? 0 : 3);
        QCOMPARE(count("select count(*) from fileshare where roomid = ?", { kCircle }), removed ? 0 : 1);
        QCOMPARE(gone.size(), removed ? 1 : 0);
        QCOMPARE(
            count("select count(*) from authmsg where circleid = ? and authinfo = '你已解散群组 Team'", { kCircle }),
            dissolve && removed ? 1 : 0);
    }

    // A removal deletes the member by account number; only a notice without one falls back on the
    // whole phone field, and an empty phone deletes nothing. The share goes only with the user.
    void removalDeletesTheRemovedMemberOnly_data()
    {
        QTest::addColumn<QString>("ekid");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("shareKept");
        QTest::newRow("by account") << "10002"
                                    << "1380001" << QStringList { "10001", "10003" } << true;
        QTest::newRow("by whole phone") << "0"
                                        << "13800010003" << QStringList { "10001", "10002" } << true;
        QTest::newRow("part of a phone") << "0"
                                         << "1380001" << QStringList { "10001", "10002", "10003" } << true;
        QTest::newRow("empty phone") << "0"
                                     << "" << QStringList { "10001", "10002", "10003" } << true;
        QTest::newRow("the user") << "10001"
                                  << "13800010001" << QStringList {} << false;
    }

    void removalDeletesTheRemovedMemberOnly()
    {
        QFETCH(QString, ekid);
        QFETCH(QString, phone);
        QFETCH(QStringList, left);
        QFETCH(bool, shareKept);
        QSignalSpy closed(circles(), &CircleControllerWidget::closeCircleChatView);
        circles()->slot_onQuitResult(QVariantMap {
            { "type", 2 }, { "edittype", 2 }, { "circleid", kCircle.toInt() }, { "ekid", ekid }, { "phone", phone } });
        QStringList members;
        for (const QVariant &member : circles()->getCircleUserFromLocal(kCircle))
            members << member.toMap().value("userekid").toString();
        QCOMPARE(members, left);
        QCOMPARE(count("select count(*) from fileshare where roomid = ?", { kCircle }), shareKept ? 1 : 0);
        QCOMPARE(closed.size(), shareKept ? 0 : 1);
    }

    // An answer sent at once shows; a refusal by the service puts the request back.
    void refusedJoinAnswerPutsTheRequestBack_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::newRow("agreed") << 0 << 0 << 1;
        QTest::newRow("refused") << 1 << 0 << 2;
        QTest::newRow("agreement refused by the service") << 0 << 1 << 0;
    }

    void refusedJoinAnswerPutsTheRequestBack()
    {
        QFETCH(int, reply);
        QFETCH(int, result);
        QFETCH(int, state);
        QSignalSpy relayed(circles(), &CircleControllerWidget::applyReplyResult);
        circles()->slot_onRecvApplyRequest(QVariantMap { { "circleid", kCircle }, { "sendekid", 10003 },
            { "authinfo", "我是李娜" }, { "name", "Li" }, { "sex", "1" }, { "addr", "Beijing" } });
        const int id = count("select max(id) from authmsg");
        QCOMPARE(count("select count(*) from authmsg where id = ? and extrainfo = 'Li:1:Beijing' and authstate = 0 and "
                       "read = 0",
                     { id }),
            1);
        circles()->applyCircleReply(
            QVariantMap { { "id", id }, { "circleid", kCircle }, { "toekid", 10003 }, { "reply", reply } });
        QCOMPARE(count("select authstate from authmsg where id = ?", { id }), reply + 1);
        circles()->slot_onApplyReplyResult(QVariantMap { { "circleid", kCircle.toInt() }, { "result", result } });
        QCOMPARE(count("select authstate from authmsg where id = ?", { id }), state);
        QCOMPARE(relayed.size(), 1);
        // The join-request list shows the row; a second call gives the same model, re-read.
        auto *requests = qobject_cast<QAbstractItemModel *>(circles()->getAuthMsgModel());
        QAbstractItemModelTester tester(requests, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(circles()->getAuthMsgModel(), requests);
        QCOMPARE(requests->rowCount(), 1);
        QCOMPARE(requests->index(0, 0).data(requests->roleNames().key("authstate")).toInt(), state);
        circles()->readAuthMsg();
        QCOMPARE(circles()->getCircleAuthMsgUnRead(), 0);
    }

    // Pushes are believed only from whom may send them: a join request only for a circle the user
    // administers, a dissolve only from the circle's stored creator.
    void pushesComeOnlyFromWhomMaySendThem_data()
    {
        QTest::addColumn<bool>("dissolve");
        QTest::addColumn<int>("value"); // the user's member type, or the push's creator
        QTest::addColumn<bool>("acted");
        QTest::newRow("request to the administrator") << false << 1 << true;
        QTest::newRow("request to a plain member") << false << 0 << false;
        QTest::newRow("dissolved by the stored creator") << true << 10002 << true;
        QTest::newRow("dissolved by somebody else") << true << 10003 << false;
    }

    void pushesComeOnlyFromWhomMaySendThem()
    {
        QFETCH(bool, dissolve);
        QFETCH(int, value);
        QFETCH(bool, acted);
        exec("update circle set createekid = '10002'");
        if (!dissolve) {
            exec("update circleuser set usertype = ? where userekid = '10001'", { value });
            circles()->slot_onRecvApplyRequest(QVariantMap { { "circleid", kCircle }, { "sendekid", 10005 },
                { "authinfo", "请加我" }, { "name", "Li" }, { "sex", "1" }, { "addr", "Beijing" } });
            QCOMPARE(count("select count(*) from authmsg where ekid = '10005'"), acted ? 1 : 0);
            return;
        }
        QSignalSpy closed(circles(), &CircleControllerWidget::closeCircleChatView);
        circles()->slot_onCancelResult(
            QVariantMap { { "type", 1 }, { "circleid", kCircle.toInt() }, { "createekid", value } });
        QCOMPARE(count("select count(*) from circle where circleid = ?", { kCircle }), acted ? 0 : 1);
        QCOMPARE(count("select count(*) from circleuser where circleid = ?", { kCircle }), acted ? 0 : 3);
        QCOMPARE(closed.size(), acted ? 1 : 0);
    }

    // A join request for a circle whose stored members do not name the user its administrator
    // (none stored: made on another device) waits for the service's member list, which decides.
    void joinRequestWaitsForTheServicesMembers_data()
    {
        // A circle of each case's own: what waits for circle 7 is another test's.
        QTest::addColumn<QString>("circle");
        QTest::addColumn<int>("storedType"); // the user's stored member type; -1: no member stored
        QTest::addColumn<int>("serviceType"); // the user's type in the service's list
        QTest::addColumn<int>("storedAtOnce");
        QTest::addColumn<int>("storedAfterTheList");
        QTest::newRow("stored administrator") << "90" << 1 << 1 << 1 << 1;
        QTest::newRow("no members stored, the service's administrator") << "91" << -1 << 1 << 0 << 1;
        QTest::newRow("stored plain member, the service's administrator") << "92" << 0 << 1 << 0 << 1;
        QTest::newRow("plain member for the service too") << "93" << 0 << 0 << 0 << 0;
    }

    void joinRequestWaitsForTheServicesMembers()
    {
        QFETCH(QString, circle);
        QFETCH(int, storedType);
        QFETCH(int, serviceType);
        QFETCH(int, storedAtOnce);
        QFETCH(int, storedAfterTheList);
        if (storedType >= 0)
            exec("insert into circleuser(loginekid, circleid, userekid, username, usertype) "
                 "values ('10001', ?, '10001', '张伟:::::13800010001', ?)",
                { circle, storedType });
        circles()->slot_onRecvApplyRequest(
            QVariantMap { { "circleid", circle }, { "sendekid", 10005 }, { "authinfo", "请加我" }, { "name", "Li" } });
        const QString requests
            = QStringLiteral("select count(*) from authmsg where circleid = '%1' and ekid = '10005' and authstate = 0")
                  .arg(circle);
        QCOMPARE(count(requests), storedAtOnce);
        const auto member = [](const QString &ekid, int type) {
            return QVariantMap { { "userekid", ekid }, { "usertype", type }, { "username", ekid + ":::::" } };
        };
        // Each list is merged on a task thread of its own: the counts are read once it has ended
        // (a stored administrator is there before the list's merge, and the next list must not
        // race it), and the join request is decided when the end is told here.
        circles()->slot_onRecvCircleUser(QVariantMap { { "circleid", circle }, { "result", 0 }, { "version", 1 },
            { "circleuserlist", QVariantList { member("10001", serviceType), member("10002", 1 - serviceType) } } });
        EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->waitForTasks();
        QCOMPARE(count("select count(*) from circleuser where circleid = ?", { circle }), 2);
        QCOMPARE(count("select count(*) from circleuser where circleid = ? and userekid = '10001' and usertype = ?",
                     { circle, serviceType }),
            1);
        QTRY_COMPARE(count(requests), storedAfterTheList);
        // Decided once: a later list stores nothing more.
        circles()->slot_onRecvCircleUser(QVariantMap { { "circleid", circle }, { "result", 0 }, { "version", 2 },
            { "circleuserlist", QVariantList { member("10001", 1) } } });
        EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->waitForTasks();
        QCOMPARE(count("select count(*) from circleuser where circleid = ?", { circle }), 1);
        QCOMPARE(count(requests), storedAfterTheList);
    }

    // Mentions are coloured over escaped text: what a member typed never renders as mark-up.
    void mentionColouringEscapesTheText()
    {
        exec("update circlemsg set atuserlist = '10001:10002'");
        const int id = count("select id from circlemsg");
        const QString tag = CircleMention::openTag("#63b3ed");
        const QString text
            = tag + "@张伟 </span>和" + tag + "@王芳 </span>看 <img src=\"http://127.0.0.1:1/x\"> &lt;b&gt;";
        const QString shown = circles()->getCircleChatMsgRichText(id, text);
        QCOMPARE(shown,
            CircleMention::openTag("#a6e6a1") + "@张伟 </span>和" + CircleMention::openTag("#7ae6f5")
                + "@王芳 </span>看 &lt;img src=&quot;http://127.0.0.1:1/x&quot;&gt; &amp;lt;b&amp;gt;");
    }

    void memberLookUps()
    {
        QCOMPARE(circles()->getCircleChatUserByInputed(kCircle, "%").size(), 0);
        QCOMPARE(circles()->getCircleChatUserByInputed(kCircle, "_").size(), 0);
        QCOMPARE(circles()->getCircleChatUserByInputed(kCircle, "王").size(), 1);
        QVERIFY(circles()->isloginEkidCircleAdmin(kCircle));
        // 王芳 wrote last: first in the picker, then the other members in stored order, the user too.
        const QVariantList picker = circles()->getCircleChatUserLately(kCircle);
        QStringList order;
        for (const QVariant &member : picker)
            order << member.toMap().value("userekid").toString();
        QCOMPARE(order, (QStringList { "10002", "10001", "10003" }));
        QCOMPARE(picker.first().toMap().value("phone").toString(), QString("13800010002"));
    }

    // The library reports "not sent" (6) while logged out; a finished upload keeps that state.
    void uploadFinishingWhileLoggedOutKeepsNotSent()
    {
        const QUuid guid = QUuid::createUuid();
        const int rowId = circles()->addSendCircleMsg(QString(), kCircle, guid, 2, {});
        QVERIFY(rowId > 0);
        FileListModel *pictures = circles()->fileListModel(kCircle, 2);
        pictures->addFile(new File(4242, rowId, true, "file:///tmp/p.png", "p.png", QString(), "2026-12-14", "png",
            "1KB", 2, QVariantMap(), "0B", "0KB/s", "0.0", false, guid.toString(), 0, -1));
        QSignalSpy over(circles(), &CircleControllerWidget::downloadImageFileOver);
        EKSDK_NAMESPACE::EKFileTransferItem item;
        item.nTransferId = 4242;
        item.strRemoteName = QStringLiteral("0123456789abcdef0123456789abcdef");
        item.eMode = EKSDK_NAMESPACE::ModeUpload;
        item.eStatus = EKSDK_NAMESPACE::StatusFinished;
        item.nTotalSize = item.nTransferredSize = 1024;
        circles()->slot_onTransStatusChanged(item);
        QCOMPARE(count("select msgstate from circlemsg where id = ?", { rowId }), 6);
        QCOMPARE(pictures->rowCount(), 0);
        QCOMPARE(over.size(), 0);
    }

    // History import: a circle is refreshed when the entries turn to another and at the end; the
    // user's own media, files sent directly and short locations are not imported.
    void historyImportRules()
    {
        const QVariantList entries { entry("7", 0, "10002", {}), entry("7", 2, "10001", { "p.png", "1KB", "d", "png" }),
            entry("7", 3, "10002", { "f.txt", "1KB", "d", "txt", "0", "1" }), entry("8", 5, "10002", { "39.9" }),
            entry("8", 0, "10002", { "10001" }), entry("8", 3, "10002", { "g.txt", "1KB", "d", "txt", "0", "2" }) };
        EkCircleRoamMsgThreadWidget import;
        QSignalSpy refreshed(&import, &EkCircleRoamMsgThreadWidget::sig_updateRelatedModel);
        QSignalSpy media(&import, &EkCircleRoamMsgThreadWidget::sig_getRoamFileMsg);
        const int before = count("select count(*) from circlemsg");
        import.manageCircleRoamMsg({ { "result", 0 }, { "msglist", entries } });
        QCOMPARE(count("select count(*) from circlemsg"), before + 3);
        QCOMPARE(refreshed.size(), 2);
        QCOMPARE(refreshed.at(0).first().toString(), QString("7"));
        QCOMPARE(refreshed.at(1).first().toString(), QString("8"));
        QCOMPARE(media.size(), 1);
        const QUuid fileGuid(entries.last().toMap().value("guid").toString());
        QCOMPARE(count("select msgstate from circlemsg where msgid = ?", { fileGuid.toString() }), -1);
        const QUuid mention(entries.at(4).toMap().value("guid").toString());
        QCOMPARE(count("select atread from circlemsg where msgid = ?", { mention.toString() }), 0);
        import.manageCircleRoamMsg({ { "result", 1 }, { "msglist", entries } });
        QCOMPARE(refreshed.size(), 2);
    }
};

EK_TEST_MAIN(TestCircleControllerWidgetLocal)
#include "tst_circlecontrollerwidgetlocal.moc"
