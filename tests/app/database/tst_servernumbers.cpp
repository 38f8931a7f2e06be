/*
 * Sends numbers too large for their fields through the conversion helper, the table models, the
 * notification listing time and the presence controller, and checks that they end as 0 or the
 * caller's fallback. conversion tests the helper alone; storedNumbers passes whole JSON answers to
 * the model method a row names and reads the table back with SQL. The last two functions call
 * their singletons directly. All of them share one database, so each row's select looks for a
 * marker of its own, such as s1 or u1.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ekglobal.h"
#include "ekjsonnumber.h"
#include "ektestgui.h"
#include "modelanswers.h"
#include "notificationtablemodel.h"
#include "onlinestatcontroller.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

using EKSDK_NAMESPACE::EkJsonNumber;

// Numbers in the server's answers as the table models store them: a JSON number is a double, and
// one beyond the column's integer type (1e300, 4e10 for an int) is refused as the field's value,
// never cast; a large number that fits (a file of 40 GB) stays as it is.
class TestServerNumbers : public QObject
{
    Q_OBJECT

private:
    // Returns the columns of the first row found, joined with "|", as in "0|0". A failed query or
    // one without a row gives an empty string, which no row expects, so it shows up as a mismatch.
    static QString column(const QString &sql)
    {
        // Uses CDatabase's own connection, so the select reads the database that CDatabase's
        // models belong to.
        QSqlQuery query(CDatabase::getInstance()->connection());
        QStringList values;
        if (query.exec(sql) && query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
        }
        return values.join(QLatin1Char('|'));
    }

private slots:
    void initTestCase()
    {
        EKSDK_NAMESPACE::EkGlobal::getInstance()->initGlobalContext(QStringLiteral("test"));
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId(QStringLiteral("1001"));
    }

    // Each value is tried as an int and as id text. The two differ in range: an id may go beyond
    // an int, and a refused one becomes "0".
    void conversion_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("asInt"); // -1: none
        QTest::addColumn<QString>("asId");
        QTest::newRow("1e300") << QVariant(1e300) << -1 << "0";
        QTest::newRow("-1e300") << QVariant(-1e300) << -1 << "0";
        // Above the int limit of 2147483647 but well within 64 bits: refused as an int, kept as an
        // id and written in plain digits, without an exponent.
        QTest::newRow("4e10") << QVariant(4e10) << -1 << "40000000000";
        // One more than the largest qint64. That maximum itself rounds up to 2^63 as a double, so
        // a plain "not greater than the maximum" test would let this value through.
        QTest::newRow("2^63") << QVariant(9223372036854775808.0) << -1 << "0";
        // The fraction is cut off, not rounded: 7.9 gives 7.
        QTest::newRow("fraction") << QVariant(7.9) << 7 << "7";
        QTest::newRow("text") << QVariant(QStringLiteral("12")) << 12 << "12";
        QTest::newRow("text of 4e10") << QVariant(QStringLiteral("40000000000")) << -1 << "40000000000";
        QTest::newRow("text, no number") << QVariant(QStringLiteral("x")) << -1 << "0";
        // Cast to a signed type this would become -1, which asInt cannot tell from the fallback;
        // the id text "0" shows that it was refused.
        QTest::newRow("unsigned beyond qint64") << QVariant(Q_UINT64_C(18446744073709551615)) << -1 << "0";
        QTest::newRow("stored integer") << QVariant(qlonglong(42)) << 42 << "42";
        QTest::newRow("true") << QVariant(true) << 1 << "1";
        QTest::newRow("null") << QVariant() << -1 << "0";
    }

    void conversion()
    {
        QFETCH(QVariant, value);
        QFETCH(int, asInt);
        QFETCH(QString, asId);
        // The fallback is -1 rather than 0 so that a refusal can be told from a real zero; no row
        // expects -1 as a converted value.
        QCOMPARE(EkJsonNumber::toInt(value, -1), asInt);
        QCOMPARE(EkJsonNumber::idText(value), asId);
    }

    // table and method select the model method, answer is the JSON given to it, and stored is the
    // text column() must return for select, in the select's column order.
    void storedNumbers_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("stored");
        // The three plain fields become 0. The ids in warn are joined with ";": 4e10 is kept as an
        // id and 1e300 turns into 0, giving "40000000000;0".
        QTest::newRow("calendar entry")
            << "calendar"
            << "updateCalendar" << QByteArray(R"({"getdate":"2017-01-18 10:00:00","data":[{"schedule":"s1","edittype":0,
                "createekid":1e300,"sharetype":4e10,"status":-1e300,"warn":[{"id":4e10},{"id":1e300}]}]})")
            << "select createekid, sharetype, editstatus, warn from calendar where msgid = 's1'"
            << "0|0|0|40000000000;0";
        QTest::newRow("system notice")
            << "systemnotification"
            << "updateSystemNotification"
            << QByteArray(R"({"datajson":{"type":2,"data":[{"createekid":1e300,"usertype":4e10,"edittype":0,
                "jobid":-1e300,"sname":"n"}]}})")
            << "select createekid, objectid, usertype from systemnotification where caption = 'n'"
            << "0|0|0";
        // orderid is held to the int range, so 4e10 is stored as 0 here although it would fit in
        // 64 bits.
        QTest::newRow("customer") << "orgcrmuser"
                                  << "updateCrmUserInfo"
                                  << QByteArray(
                                         R"({"data":[{"userid":"u1","createekid":1e300,"orderid":4e10,"usertype":1}]})")
                                  << "select createekid, orderid from orgcrmuser where crmuserid = 'u1'"
                                  << "0|0";
        QTest::newRow("customer share") << "orgcrmshareuser"
                                        << "updateOrgCrmShareUserInfo"
                                        << QByteArray(R"({"userid":"c1","data":[{"ekid":1e300,"sharetype":4e10}]})")
                                        << "select shareekid, sharetype from orgcrmshareuser where crmuserid = 'c1'"
                                        << "0|0";
        // Here the id itself, txtid 4e10, is stored as 0, unlike the ids in the calendar's warn
        // list.
        QTest::newRow("notification")
            << "notification"
            << "updateNotifications"
            << QByteArray(R"({"orgid":"1001","lasttime":1e300,"jsondata":{"notify":[{"txtid":4e10,"msgtype":1e300,
                "status":0,"sendekid":"2","msg":"m"}]}})")
            << "select msgid, msgtype from notification where msg = 'm'"
            << "0|0";
        // The account number 4e10 fits in 64 bits and is kept, while the diary number 1e300 is
        // refused: one answer can hold both cases.
        QTest::newRow("diary comment")
            << "diaryrefer"
            << "updateDiaryRefers"
            << QByteArray(R"({"orgid":1001,"ekid":4e10,"diaryid":1e300,"referlist":[{"phone":"1","refer":"r"}]})")
            << "select diaryekid, diaryid from diaryrefer where refercontent = 'r'"
            << "40000000000|0";
        // 4e10 bytes do not fit in 32 bits, so this row fails if the size is ever narrowed to an
        // int.
        QTest::newRow("shared file of 40 GB")
            << "fileshare"
            << "updateFileShare"
            << QByteArray(R"({"data":[{"md5":"m1","id":"1001","sharetype":1,"shareekid":1e300,"filesize":4e10,
                "filename":"a.txt","edittype":0}]})")
            << "select filesize, shareekid from fileshare where md5 = 'm1'"
            << "40000000000|0";
    }

    void storedNumbers()
    {
        QFETCH(QString, table);
        QFETCH(QString, method);
        QFETCH(QByteArray, answer);
        QFETCH(QString, select);
        QFETCH(QString, stored);
        const int index = ModelAnswers::indexOf(table, method);
        // Stops a row whose table and method are not in the list before the index is used in at()
        // below.
        QVERIFY(index >= 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
        // A slip in a row's raw JSON is reported with the parser's error instead of as a wrong
        // stored value.
        QVERIFY2(!document.isNull(), qPrintable(error.errorString()));
        QVERIFY(ModelAnswers::store(ModelAnswers::answers().at(index), document));
        QCOMPARE(column(select), stored);
    }

    // The newest listing time, kept from an answer, asks for what changed since: a time beyond
    // every date asks from the start.
    void notificationListingTime()
    {
        auto *notifications
            = static_cast<NotificationTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("notification")));
        // Built as a map, without going through JSON; lasttime is a double here too, as it is in a
        // parsed answer.
        notifications->updateNotifications(QVariantMap { { "orgid", "1001" }, { "lasttime", 1e300 },
            { "jsondata",
                QVariantMap { { "notify", QVariantList { QVariantMap { { "txtid", 9 }, { "msg", "t" } } } } } } });
        QCOMPARE(notifications->getLastTime(), 0.0);
    }

    // A presence push naming an account beyond every account number names none.
    void presenceOfAnImpossibleAccount()
    {
        OnlineStatController *presence = OnlineStatController::getInstance();
        QSignalSpy changes(presence, &OnlineStatController::userOnlineStatusChange);
        // Called directly in place of a push from the server; the user list travels as raw JSON
        // bytes under "json".
        presence->slot_onRecvUserStatus(
            QVariantMap { { "json", QByteArray(R"({"type":1,"userlist":[{"ekid":1e300,"status":1}]})") } });
        // The change is still announced once, within the call, but for account "0" instead of a
        // number cast from 1e300.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toString(), QStringLiteral("0"));
    }
};

EK_TEST_MAIN(TestServerNumbers)
#include "tst_servernumbers.moc"
