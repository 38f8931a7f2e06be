/*
 * Tests the call controller's texts, records and signals, and the location map's file names,
 * addresses and pages. The functions work on shared singletons: the controller, the database and
 * the configuration, with the account set once at the start. Results are read back from the
 * msgrecord table or caught with signal spies and desktop catchers. Settings outlive the function
 * that writes them, so the order matters: the test that replaces the map hosts comes after the one
 * that expects the default place page.
 */
#include "callcontroller.h"
#include "cdatabase.h"
#include "chatcontrollerwidget.h"
#include "chatrecordrules.h"
#include "core.h"
#include "datamanager.h"
#include "desktopcatcher.h"
#include "ekcall.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "locationmap.h"
#include "msgbaselistmodel.h"
#include "programsteps.h"
#include "utils.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrlQuery>

namespace {

// The text form of account 10002, which the call commands below pass as a number.
const QString kPeer = QStringLiteral("10002");

CallController *calls()
{
    return CallController::getInstance();
}

// Gives the row as column name to value. A missing row or a failed query gives an empty map, which
// the message type check of the caller then catches.
QVariantMap recordRow(int id)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare("select * from msgrecord where id = ?");
    query.addBindValue(id);
    QVariantMap row;
    if (query.exec() && query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            row.insert(query.record().fieldName(i), query.value(i));
    }
    return row;
}

EKSDK_NAMESPACE::EkCallArgs command(quint32 from, int cmd)
{
    return EKSDK_NAMESPACE::EkCallArgs(nullptr, EKSDK_NAMESPACE::EkContact(from), cmd);
}

} // namespace

// The call controller's rules without a session (durations, call records, the signal shape of
// each interface) and the location map shared by both chat controllers.
class TestCallController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext("test");
        // Qt Test runs this slot before the others, so they all work under this account and
        // organisation.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
    }

    void formatTime_data()
    {
        // Hours and minutes are left out when they are zero, while the seconds stay: 3600 gives an
        // hour and 0 seconds. 3725 is 3600 + 2 * 60 + 5, so it shows all three parts.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0 << "0秒";
        QTest::newRow("under a minute") << 59 << "59秒";
        QTest::newRow("a minute") << 60 << "1分0秒";
        QTest::newRow("minutes") << 65 << "1分5秒";
        QTest::newRow("an hour, no minutes") << 3600 << "1时0秒";
        QTest::newRow("all three") << 3661 << "1时1分1秒";
        QTest::newRow("longer") << 3725 << "1时2分5秒";
    }

    void formatTime()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(calls()->formatTime(seconds), text);
    }

    void callRecordKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("content");
        // A QVariant and not an int, so that a row can expect a null column.
        QTest::addColumn<QVariant>("send");
        QTest::newRow("placed") << 0 << 65 << "呼出电话1分5秒" << QVariant(1);
        // The 30 seconds must not show up in the text of a missed call.
        QTest::newRow("missed, a duration passed all the same") << 1 << 30 << "未接电话" << QVariant(0);
        QTest::newRow("answered") << 2 << 3661 << "已接电话1时1分1秒" << QVariant(0);
        // An unknown kind is still stored, with an empty text and no direction.
        QTest::newRow("unknown kind") << 5 << 3 << "" << QVariant();
    }

    // Each record is the call's start, in the peer's conversation, and shows in its chat view.
    void callRecordKinds()
    {
        QFETCH(int, kind);
        QFETCH(int, seconds);
        QFETCH(QString, content);
        QFETCH(QVariant, send);
        // The spy needs the model before the record is added, or the signal would be missed.
        MsgBaseListModel *model = ChatControllerWidget::getInstance()->getModel(kPeer, 0);
        QSignalSpy added(model, &MsgBaseListModel::sigAddItemToList);
        // The stored time is now minus the duration, with a second of slack on both sides for
        // fractions lost in the text form. For 65 seconds the start must lie between 66 seconds
        // before this moment and 64 seconds before the later check.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-seconds - 1);
        calls()->addCallRecord(kPeer, "王芳", true, seconds, kind);
        const QVariantMap row = recordRow(calls()->lastRecordId());
        QCOMPARE(row.value("msgtype").toInt(), 11);
        QCOMPARE(row.value("msgstate").toInt(), kind);
        QCOMPARE(row.value("content").toString(), content);
        // Null is compared on its own because toInt() turns a null column into 0, which would pass
        // for an incoming call.
        QCOMPARE(row.value("send").isNull(), !send.isValid());
        if (send.isValid())
            QCOMPARE(row.value("send").toInt(), send.toInt());
        QCOMPARE(row.value("ekid").toString(), kPeer);
        const QDateTime start = QDateTime::fromString(row.value("datetime").toString(), Qt::ISODate);
        QVERIFY2(start >= before && start <= QDateTime::currentDateTime().addSecs(-seconds + 1),
            qPrintable(row.value("datetime").toString()));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().first().toString(), row.value("msgid").toString());

        // A call record is never resent as a message: the resend leaves it as it is.
        QVERIFY(ChatRecordRules::prepareResend(calls()->lastRecordId()).isEmpty());
        // Comparing the whole row catches a change in any column, not just in the state.
        QCOMPARE(recordRow(calls()->lastRecordId()), row);
    }

    // The configuration is read for every command: the signals follow the interface at once.
    void commandsTakeTheShapeOfTheInterface()
    {
        QSignalSpy invited(calls(), &CallController::recvInCallingPray);
        // Two signals share this name, so qOverload picks them by arguments: peer and command for
        // the widgets, the command alone for QML.
        QSignalSpy widgetCommands(calls(), qOverload<QString, int>(&CallController::recvAudioCmd));
        QSignalSpy qmlCommands(calls(), qOverload<int>(&CallController::recvAudioCmd));
        QSignalSpy opened(Core::getInstance(), &Core::openChatView);
        calls()->slot_onGetCallMessage(command(0, CallController::Invite));
        QCOMPARE(invited.size(), 1);
        // Caller 0 must arrive as an empty account text, not as "0".
        QCOMPARE(invited.first().first().toMap(),
            (QVariantMap { { "ekid", QString() }, { "name", Core::getInstance()->getNameByEkid(QString()) }, { "cmd", "call" } }));
        calls()->slot_onGetCallMessage(command(10002, CallController::HungUp));
        QCOMPARE(widgetCommands.size(), 1);
        QCOMPARE(widgetCommands.first(), (QVariantList { kPeer, 5 }));

        // No reload follows the write: the next command already has to take the QML shape, where
        // an invitation opens the chat view and other commands carry just their number.
        Utils::getInstance()->writeConfig("showwidget", "model", false);
        calls()->slot_onGetCallMessage(command(10002, CallController::Invite));
        calls()->slot_onGetCallMessage(command(10002, CallController::Ringing));
        // Restored before the checks, because a failing QCOMPARE leaves the function at once and
        // the later tests would run with the QML setting.
        Utils::getInstance()->writeConfig("showwidget", "model", true);
        // Still the one from before the switch: the QML invitation must not raise the widget
        // signal too.
        QCOMPARE(invited.size(), 1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(0).toString(), kPeer);
        QCOMPARE(opened.first().at(3).toBool(), true);
        QCOMPARE(qmlCommands.size(), 1);
        QCOMPARE(qmlCommands.first().first().toInt(), 7);
        // Unchanged as well, so the ringing command went out in one shape and not in both.
        QCOMPARE(widgetCommands.size(), 1);
    }

    // The call's colleague is the library's current contact: the caller of the last invitation,
    // whom the QML call window of another colleague leaves alone.
    void currentPeerIsTheLastInvitation()
    {
        auto *audio = EKSDK_NAMESPACE::Core::getInstance()->protocol<EKSDK_NAMESPACE::Protocol_audio>(
            EKSDK_NAMESPACE::Protocol::Audio);
        QVERIFY(audio);
        QSignalSpy invited(calls(), &CallController::recvInCallingPray);
        // Emitting the library's own signal, instead of calling the slot, also tests that the
        // controller is connected to it.
        emit audio->recvAudioCmd(10003, EKSDK_NAMESPACE::Protocol_audio::CmdInvite);
        QCOMPARE(invited.size(), 1);
        QCOMPARE(calls()->currentPeer(), QString("10003"));
        // A hang-up from a different account than the inviting one, so a controller that took the
        // peer from any command would fail here.
        emit audio->recvAudioCmd(10002, EKSDK_NAMESPACE::Protocol_audio::CmdHangup);
        QCOMPARE(calls()->currentPeer(), QString("10003"));
    }

    void placesAreDecimalNumbers_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        // The two texts joined without a separator, then ".png"; an empty name marks a pair that
        // must be refused.
        QTest::addColumn<QString>("cacheName");
        QTest::newRow("as stored") << "39.9" << "116.4" << "39.9116.4.png";
        QTest::newRow("south and west") << "-33.8688" << "-70.25" << "-33.8688-70.25.png";
        // The longitude limit itself is allowed: 180 passes here, while 180.5 is refused below.
        QTest::newRow("whole degrees") << "0" << "180" << "0180.png";
        // As a number this would be 10 and in range, so it is the notation that gets it refused;
        // the same holds for 0x10 below.
        QTest::newRow("an exponent") << "1e1" << "116.4" << "";
        // The texts become part of a file name, so one with path separators must not get that far.
        QTest::newRow("a path") << "39.9/../../x" << "116.4" << "";
        QTest::newRow("blank around") << " 39.9" << "116.4" << "";
        QTest::newRow("a comma") << "39,9" << "116.4" << "";
        QTest::newRow("beyond the pole") << "91" << "10" << "";
        QTest::newRow("beyond the date line") << "10" << "180.5" << "";
        QTest::newRow("hexadecimal") << "0x10" << "116.4" << "";
        QTest::newRow("empty") << "" << "116.4" << "";
    }

    // Anything but two decimal numbers in range gets no picture name, no request and no page.
    void placesAreDecimalNumbers()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(QString, cacheName);
        // The desktop's own opener, caught: the page is the program's own and asks no question.
        DesktopCatcher desktop;
        // A page left by an earlier accepted row would make the file check of a refused row fail.
        QFile::remove(LocationMap::imageDir() + "/map.html");
        const QString file = LocationMap::imageFile(latitude, longitude);
        const QUrl request = LocationMap::staticMapUrl(latitude, longitude);
        const bool shown = LocationMap::openPage("北京站", latitude, longitude);
        QCOMPARE(desktop.asked, QStringList());
        // The map service's page of the place, latitude first, goes to the browser as it is.
        DesktopCatcher browser(false, { "https" });
        // The second catcher exists by now, so this opening is recorded in browser, and the page
        // file's stays in desktop.
        const bool placeShown = LocationMap::openPlacePage(latitude, longitude);
        // The calls above ran for refused pairs too, so this branch checks that none of them left
        // a file, an address or an opened page.
        if (cacheName.isEmpty()) {
            QVERIFY(file.isEmpty());
            QVERIFY(!request.isValid());
            QVERIFY(LocationMap::imageSource(latitude, longitude).isEmpty());
            QVERIFY(!shown);
            QVERIFY(desktop.opened().isEmpty());
            QVERIFY(!QFile::exists(LocationMap::imageDir() + "/map.html"));
            QVERIFY(!LocationMap::placePageUrl(latitude, longitude).isValid());
            QVERIFY(!placeShown);
            QVERIFY(browser.opened().isEmpty());
            return;
        }
        QVERIFY(placeShown);
        QCOMPARE(browser.opened().size(), 1);
        QCOMPARE(browser.opened().first().toString(),
            "https://m.amap.com/#!poi!!q=" + latitude + "," + longitude + "&dev=0");
        QCOMPARE(file, LocationMap::imageDir() + "/" + cacheName);
        const QUrlQuery query(request);
        QCOMPARE(request.path(), QString("/v3/staticmap"));
        // Longitude comes first here, the reverse of the place page: 39.9 and 116.4 give
        // "116.4,39.9".
        QCOMPARE(query.queryItemValue("location"), longitude + "," + latitude);
        QCOMPARE(query.queryItemValue("zoom"), QString("15"));
        QCOMPARE(query.queryItemValue("size"), QString("150*150"));
        QCOMPARE(query.queryItemValue("markers"), "mid,,A:" + longitude + "," + latitude);
        QVERIFY(shown);
        // Comparing the full list also shows that the place page did not reach this catcher.
        QCOMPARE(desktop.opened(), QList<QUrl> { QUrl::fromLocalFile(LocationMap::imageDir() + "/map.html") });
    }

    // The map service is a setting: hosts with their scheme and both keys; the page escapes the
    // address and runs to its last line without a line feed.
    void theMapServiceIsASettingAndThePageEscapes()
    {
        // The three hosts differ in their port (9, 8 and 7), so an address built from the wrong
        // setting shows up.
        Utils::getInstance()->writeConfig("staticHost", "map", "http://127.0.0.1:9");
        // Unless it is encoded, this key would break apart at "&" in the query; decoded again, it
        // must come back whole.
        Utils::getInstance()->writeConfig("staticKey", "map", "k&y=1");
        Utils::getInstance()->writeConfig("scriptHost", "map", "http://127.0.0.1:8");
        Utils::getInstance()->writeConfig("scriptKey", "map", "0123abcd");
        // The trailing slash must not be doubled in the address expected below.
        Utils::getInstance()->writeConfig("placeHost", "map", "http://127.0.0.1:7/");
        QCOMPARE(LocationMap::placePageUrl("39.9", "116.4").toString(), QString("http://127.0.0.1:7/#!poi!!q=39.9,116.4&dev=0"));
        const QUrl request = LocationMap::staticMapUrl("39.9", "116.4");
        QCOMPARE(request.scheme(), QString("http"));
        QCOMPARE(request.port(), 9);
        QCOMPARE(QUrlQuery(request).queryItemValue("key", QUrl::FullyDecoded), QString("k&y=1"));
        const QString page = LocationMap::pageText("<script>alert(1)</script>&\"", "39.9", "116.4");
        // split() gives one piece more than there are line feeds, so 70 pieces mean 69 line feeds.
        QCOMPARE(page.split('\n').size(), 70);
        QVERIFY(!page.endsWith('\n'));
        QVERIFY(page.contains("<title>&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;</title>"));
        // The page has script elements of its own, so the search includes the start of the
        // address's script text.
        QVERIFY(!page.contains("<script>alert"));
        QVERIFY(page.contains("<script src=\"http://127.0.0.1:8/maps?v=1.2&key=0123abcd\"></script>"));
        QVERIFY(page.contains("center = {lng: 116.4, lat:39.9},"));
        const QString written = LocationMap::writePage("x", "39.9", "116.4");
        QCOMPARE(written, LocationMap::imageDir() + "/map.html");
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read without text mode, so line endings changed on writing would make this
        // comparison fail.
        QCOMPARE(QString::fromUtf8(file.readAll()), LocationMap::pageText("x", "39.9", "116.4"));
    }
};

EK_TEST_MAIN(TestCallController)
#include "tst_callcontroller.moc"
