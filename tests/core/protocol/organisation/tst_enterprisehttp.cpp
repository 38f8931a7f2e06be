#include "ekpaths.h"
#include "ektest.h"
#include "ekutils.h"
#include "enterprisehttp.h"
#include "organisationtestsupport.h"
#include "protocol_e_getdept_http.h"
#include "protocol_e_getemp_http.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace EKSDK_NAMESPACE;

using OrganisationTestSupport::dispatcher;
using OrganisationTestSupport::logText;

namespace {

void writeSetting(const QString &key, const QVariant &value)
{
    QSettings settings(DataManager::getConfigureFileDir(), QSettings::IniFormat);
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
}

// A one-page HTTP service on 127.0.0.1: every GET is kept (its target, as sent) and answered
// with the body set, then the connection is closed.
class TinyHttpService : public QObject
{
    Q_OBJECT
public:
    TinyHttpService()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TinyHttpService::accept);
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

    QByteArray body;
    QList<QByteArray> targets;

signals:
    void requested();

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *received = new QByteArray;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                if (!received->contains("\r\n\r\n"))
                    return;
                targets << received->left(received->indexOf("\r\n")).split(' ').value(1);
                const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                socket->write(reply);
                socket->disconnectFromHost();
                emit requested();
            });
            connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
                delete received;
                socket->deleteLater();
            });
        }
    }

    QTcpServer m_server;
};

QUrlQuery queryOf(const QByteArray &target)
{
    return QUrlQuery(QUrl::fromEncoded(target).query(QUrl::FullyEncoded));
}

QVariantMap pageOfDepartments(const QByteArray &body)
{
    QVariantMap page;
    return Protocol_E_getDept_Http::pageOf(body, &page) ? page : QVariantMap { { QStringLiteral("none"), true } };
}

QVariantMap pageOfEmployees(const QByteArray &body)
{
    QVariantMap page;
    return Protocol_E_getEmp_Http::pageOf(body, &page) ? page : QVariantMap { { QStringLiteral("none"), true } };
}

const char kSendDate[] = "2017-01-18 10:30:00";

double sendDate()
{
    return EkUtils::datetimeToDouble(
        QDateTime::fromString(QLatin1String(kSendDate), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

} // namespace

class TestEnterpriseHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void settings_data();
    void settings();
    void hostileValuesStayOneValue();
    void composedQueries_data();
    void composedQueries();

    void departmentPageOverHttp();
    void employeePageWithHostileValues();
    void queryNamingAKeyTwiceIsNotSent();

    void departmentReplies_data();
    void departmentReplies();
    void employeeReply();
};

void TestEnterpriseHttp::initTestCase()
{
    QVERIFY(dispatcher());
    DataManager::getInstance()->subServerHost = QStringLiteral("127.0.0.1");
}

void TestEnterpriseHttp::cleanup()
{
    writeSetting(QStringLiteral("orghttp/guid"), QVariant());
    writeSetting(QStringLiteral("orghttp/port"), QVariant());
}

void TestEnterpriseHttp::settings_data()
{
    QTest::addColumn<QVariant>("guid");
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QString>("usedGuid");
    QTest::addColumn<int>("usedPort");
    const QString builtIn = QStringLiteral("9B2E5A10-E8C4-4F6D-B95A-C3E1D0F7A2B6");
    QTest::newRow("defaults") << QVariant() << QVariant() << builtIn << 2339;
    QTest::newRow("configured") << QVariant("0000AAAA-0000-0000-0000-000000000001") << QVariant("12345")
                                << "0000AAAA-0000-0000-0000-000000000001" << 12345;
    QTest::newRow("empty GUID, port 0") << QVariant("") << QVariant("0") << builtIn << 2339;
    QTest::newRow("port out of range") << QVariant() << QVariant("70000") << builtIn << 2339;
    QTest::newRow("port not a number") << QVariant() << QVariant("http") << builtIn << 2339;
}

void TestEnterpriseHttp::settings()
{
    QFETCH(QVariant, guid);
    QFETCH(QVariant, port);
    QFETCH(QString, usedGuid);
    QFETCH(int, usedPort);
    QCOMPARE(EnterpriseHttp::builtInGuid(), QStringLiteral("9B2E5A10-E8C4-4F6D-B95A-C3E1D0F7A2B6"));
    writeSetting(QStringLiteral("orghttp/guid"), guid);
    writeSetting(QStringLiteral("orghttp/port"), port);
    QCOMPARE(EnterpriseHttp::guid(), usedGuid);
    QCOMPARE(int(EnterpriseHttp::port()), usedPort);
    const QUrl url = EnterpriseHttp::url(QStringLiteral("getorgdept"), {});
    QCOMPARE(url.toString(QUrl::FullyEncoded),
        QStringLiteral("http://127.0.0.1:%1/getorgdept?GUID=%2").arg(usedPort).arg(usedGuid));
}

void TestEnterpriseHttp::hostileValuesStayOneValue()
{
    const QString hostile = QStringLiteral("x&ORGID=9=y+z %41&GUID=0");
    const QUrl url = EnterpriseHttp::url(QStringLiteral("getorguser"),
        { { QStringLiteral("TYPE"), QStringLiteral("1") }, { QStringLiteral("ORGID"), QStringLiteral("5") },
            { QStringLiteral("guid"), QStringLiteral("mine") }, { QStringLiteral("PARAM"), hostile } });
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded),
        (QList<QPair<QString, QString>> { { QStringLiteral("GUID"), EnterpriseHttp::builtInGuid() },
            { QStringLiteral("TYPE"), QStringLiteral("1") }, { QStringLiteral("ORGID"), QStringLiteral("5") },
            { QStringLiteral("PARAM"), hostile } }));
    QVERIFY(
        url.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("PARAM=x%26ORGID%3D9%3Dy%2Bz%20%2541%26GUID%3D0")));
}

void TestEnterpriseHttp::composedQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("page of a department") << "TYPE=1&EKID=101&ORGID=5&DEPTNO=12&PAGELIMIT=200&PAGE=2" << true
                                          << "TYPE=1&EKID=101&ORGID=5&DEPTNO=12&PAGELIMIT=200&PAGE=2";
    QTest::newRow("a date with a space") << "TYPE=2&EKID=&ORGID=5&PAGELIMIT=200&DATETIME=2017-01-18 10:30:00" << true
                                         << "TYPE=2&EKID=&ORGID=5&PAGELIMIT=200&DATETIME=2017-01-18%2010%3A30%3A00";
    QTest::newRow("already encoded value") << "TYPE=1&PARAM=a%26b" << true << "TYPE=1&PARAM=a%26b";
    QTest::newRow("a second ORGID smuggled in") << "TYPE=1&ORGID=5&DEPTNO=12&ORGID=9" << false << QString();
    QTest::newRow("a second key in another case") << "TYPE=1&type=2" << false << QString();
}

void TestEnterpriseHttp::composedQueries()
{
    QFETCH(QString, query);
    QFETCH(bool, accepted);
    QFETCH(QString, encoded);
    const int refusals = logText().count(QStringLiteral("twice; not sent"));
    EnterpriseHttp::Parameters parameters;
    QCOMPARE(EnterpriseHttp::splitQuery(query, &parameters, QStringLiteral("Test::query")), accepted);
    QCOMPARE(logText().count(QStringLiteral("twice; not sent")), refusals + (accepted ? 0 : 1));
    if (accepted) {
        const QUrl url = EnterpriseHttp::url(QStringLiteral("getorgdept"), parameters);
        QCOMPARE(
            url.query(QUrl::FullyEncoded), QStringLiteral("GUID=%1&%2").arg(EnterpriseHttp::builtInGuid(), encoded));
    }
}

void TestEnterpriseHttp::departmentPageOverHttp()
{
    TinyHttpService service;
    service.body
        = "{\"success\":true,\"status\":100,\"orgid\":5,\"Senddate\":\"2017-01-18 10:30:00\","
          "\"dept\":[{\"deptno\":\"12\",\"parentno\":\"2\",\"name\":\"客户端组\",\"order\":1,\"usercount\":3}]}";
    writeSetting(QStringLiteral("orghttp/port"), service.port());
    writeSetting(QStringLiteral("orghttp/guid"), QStringLiteral("0000AAAA-0000-0000-0000-000000000001"));
    QSignalSpy departments(dispatcher(), &Protocol_Enterprise::recvDept);
    dispatcher()->getDeptHttp(QStringLiteral("TYPE=1&EKID=101&ORGID=5&DEPTNO=12&PAGELIMIT=200&PAGE=2"));
    QVERIFY(departments.wait(5000));
    QCOMPARE(service.targets,
        QList<QByteArray> { "/getorgdept?GUID=0000AAAA-0000-0000-0000-000000000001&TYPE=1&EKID=101&ORGID=5&DEPTNO=12"
                            "&PAGELIMIT=200&PAGE=2" });
    const QVariantMap page = departments.at(0).at(0).toMap();
    QCOMPARE(page.value(QStringLiteral("result")), QVariant(100));
    QCOMPARE(page.value(QStringLiteral("orgid")), QVariant(5));
    QCOMPARE(page.value(QStringLiteral("parentno")), QVariant("2"));
    const QVariantMap entry = page.value(QStringLiteral("deptlist")).toList().value(0).toMap();
    QCOMPARE(entry.value(QStringLiteral("name")), QVariant(QStringLiteral("客户端组")));
    QCOMPARE(entry.value(QStringLiteral("lastdate")).toDouble(), sendDate());
}

void TestEnterpriseHttp::employeePageWithHostileValues()
{
    TinyHttpService service;
    service.body = "{\"success\":true,\"status\":100,\"orgid\":5,\"user\":[]}";
    writeSetting(QStringLiteral("orghttp/port"), service.port());
    QSignalSpy employees(dispatcher(), &Protocol_Enterprise::recvEmp);
    const QString department = QStringLiteral("2&ORGID=9&EKID=1");
    dispatcher()->getEmpHttp(EnterpriseHttp::Parameters { { QStringLiteral("TYPE"), QStringLiteral("1") },
        { QStringLiteral("EKID"), QStringLiteral("101") }, { QStringLiteral("ORGID"), QStringLiteral("5") },
        { QStringLiteral("DEPTNO"), department },
        { QStringLiteral("DATETIME"), QStringLiteral("2017-01-18 10:30:00") } });
    QVERIFY(employees.wait(5000));
    QCOMPARE(service.targets.size(), 1);
    QVERIFY(service.targets.at(0).startsWith("/getorguser?GUID="));
    // The service reads one organisation, one account, and the department and date whole.
    const QUrlQuery query = queryOf(service.targets.at(0));
    QCOMPARE(query.allQueryItemValues(QStringLiteral("ORGID")), QStringList { QStringLiteral("5") });
    QCOMPARE(query.allQueryItemValues(QStringLiteral("EKID")), QStringList { QStringLiteral("101") });
    QCOMPARE(query.queryItemValue(QStringLiteral("DEPTNO"), QUrl::FullyDecoded), department);
    QVERIFY(service.targets.at(0).contains("DATETIME=2017-01-18%2010%3A30%3A00"));
    QCOMPARE(employees.at(0).at(0).toMap(),
        (QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("orgid"), 5 },
            { QStringLiteral("emplist"), QVariantList() } }));
}

void TestEnterpriseHttp::queryNamingAKeyTwiceIsNotSent()
{
    TinyHttpService service;
    service.body = "{\"success\":false}";
    writeSetting(QStringLiteral("orghttp/port"), service.port());
    QSignalSpy departments(dispatcher(), &Protocol_Enterprise::recvDept);
    dispatcher()->getDeptHttp(QStringLiteral("TYPE=1&ORGID=5&DEPTNO=x&ORGID=9"));
    dispatcher()->getDeptHttp(QStringLiteral("TYPE=1&ORGID=5&DEPTNO=x"));
    QVERIFY(departments.wait(5000));
    // Only the second query reached the service.
    QCOMPARE(service.targets.size(), 1);
    QVERIFY(service.targets.at(0).endsWith("&TYPE=1&ORGID=5&DEPTNO=x"));
    QCOMPARE(departments.at(0).at(0).toMap(), (QVariantMap { { QStringLiteral("result"), -1 } }));
}

void TestEnterpriseHttp::departmentReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("empty body") << QByteArray() << QVariantMap { { QStringLiteral("none"), true } };
    const QVariantMap notServed { { QStringLiteral("result"), -1 } };
    QTest::newRow("not JSON") << QByteArray("<html>") << notServed;
    QTest::newRow("no success") << QByteArray("{\"status\":100}") << notServed;
    QTest::newRow("success false") << QByteArray("{\"success\":false,\"status\":100}") << notServed;
    QTest::newRow("other status") << QByteArray("{\"success\":true,\"status\":101,\"orgid\":7,\"message\":\"busy\"}")
                                  << QVariantMap { { QStringLiteral("result"), 101 },
                                         { QStringLiteral("message"), "busy" } };
    QTest::newRow("empty list") << QByteArray("{\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"2017-01-18 "
                                              "10:30:00\",\"dept\":[]}")
                                << QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("orgid"), 7 },
                                       { QStringLiteral("deptlist"), QVariantList() } };
    const QVariantMap ten { { QStringLiteral("edittype"), 0 }, { QStringLiteral("name"), QString() },
        { QStringLiteral("parentno"), "10" }, { QStringLiteral("deptno"), QString() },
        { QStringLiteral("extra"), QByteArray("{\n    \"order\": 3\n}\n") }, { QStringLiteral("usercount"), 0 },
        { QStringLiteral("subdeptcount"), 0 }, { QStringLiteral("lastdate"), sendDate() } };
    QVariantMap eleven = ten;
    eleven.insert(QStringLiteral("parentno"), "11");
    eleven.insert(QStringLiteral("edittype"), 2);
    eleven.insert(QStringLiteral("extra"), QByteArray("{\n    \"order\": 0\n}\n"));
    QTest::newRow("the page's department is the last one's parent")
        << QByteArray("{\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"2017-01-18 10:30:00\","
                      "\"dept\":[{\"parentno\":\"10\",\"order\":3},{\"parentno\":\"11\",\"edittype\":2}]}")
        << QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("orgid"), 7 },
               { QStringLiteral("deptlist"), QVariantList { ten, eleven } }, { QStringLiteral("parentno"), "11" } };
    QVariantMap undated = ten;
    undated.insert(QStringLiteral("lastdate"), 0.0);
    undated.insert(QStringLiteral("parentno"), QString());
    undated.insert(QStringLiteral("extra"), QByteArray("{\n    \"order\": 0\n}\n"));
    QTest::newRow("element not an object, no date")
        << QByteArray("{\"success\":true,\"status\":100,\"dept\":[5]}")
        << QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("orgid"), 0 },
               { QStringLiteral("deptlist"), QVariantList { undated } }, { QStringLiteral("parentno"), QString() } };
}

void TestEnterpriseHttp::departmentReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariantMap, expected);
    QCOMPARE(pageOfDepartments(body), expected);
}

void TestEnterpriseHttp::employeeReply()
{
    const QVariantMap page = pageOfEmployees("{\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"2017-01-18 "
                                             "10:30:00\",\"user\":[{\"ekid\":1001,\"job\":\"dev\",\"order\":3,"
                                             "\"deptno\":\"4\"}]}");
    const QVariantMap entry { { QStringLiteral("ekid"), "1001" }, { QStringLiteral("deptno"), "4" },
        { QStringLiteral("userid"), QString() }, { QStringLiteral("name"), QString() },
        { QStringLiteral("phone"), QString() }, { QStringLiteral("tel"), QString() }, { QStringLiteral("post"), "dev" },
        { QStringLiteral("usertype"), 0 }, { QStringLiteral("edittype"), 0 }, { QStringLiteral("address"), QString() },
        { QStringLiteral("email"), QString() }, { QStringLiteral("company"), QString() },
        { QStringLiteral("signed"), QString() }, { QStringLiteral("extra"), "3" },
        { QStringLiteral("lastdate"), sendDate() } };
    QCOMPARE(page,
        (QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("orgid"), 7 },
            { QStringLiteral("emplist"), QVariantList { entry } }, { QStringLiteral("parentno"), "4" } }));
}

EK_TEST_GUILESS_MAIN(TestEnterpriseHttp)
#include "tst_enterprisehttp.moc"
