/*
 * Checks how directory queries travel over HTTP and how their answers are read. EnterpriseHttp
 * builds an address from the host in DataManager and the GUID and port in the settings file, so a
 * network test starts a small service on this machine, writes its port there, sends through the
 * dispatcher and waits for the dispatcher's signal. The reading tests skip the network: they give
 * one body to different readers, as flat text, as a JSON document or in streamed pieces, and
 * demand the same page. Others check size limits, retries and answers that break off.
 */
#include "ekpaths.h"
#include "ekreplylimit.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekutils.h"
#include "directorypagestream.h"
#include "directoryrecords.h"
#include "directoryretries.h"
#include "enterprisehttp.h"
#include "flatjson.h"
#include "organisationtestsupport.h"
#include "protocol_e_getdept_http.h"
#include "protocol_e_getemp_http.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace EKSDK_NAMESPACE;

using OrganisationTestSupport::dispatcher;
using OrganisationTestSupport::logText;

namespace {

// An invalid value removes the key, which is how rows ask for the default; an empty text is valid
// and is stored as such. The QSettings object lives only for the call, since its destructor writes
// pending changes to the file, where the code under test looks them up.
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
    // No port is given to listen(), so the system picks a free one and port() tells which. Tests
    // write that number to orghttp/port before they send. The service runs on the test's thread
    // and answers only while an event loop runs, so a test has to wait with a spy or a QTRY macro.
    TinyHttpService()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TinyHttpService::accept);
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

    QByteArray body;
    // The length the answer's head claims, when not the body's: an answer cut short.
    qint64 claimedLength = -1;
    // Written again and again after the body, with no length in the head, for as long as the
    // client reads: an endless answer. The bytes written so far.
    QByteArray endless;
    // Set to the body's size at each answer, then raised by writeMore(). It counts bytes handed to
    // the socket, not bytes the client took.
    qint64 served = 0;
    // Requests left unanswered are listed too, so the size is the number of tries the service saw.
    QList<QByteArray> targets;
    // The next this many requests are read and their connections closed without an answer.
    int unanswered = 0;

signals:
    void requested();

private:
    void accept()
    {
        // Takes all connections that are pending. Each socket gets its own buffer on the heap,
        // because a request may come in several reads; the buffer has to last until the
        // disconnected handler frees it.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *received = new QByteArray;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                if (!received->contains("\r\n\r\n"))
                    return;
                // The request line is split at its spaces and the second word kept: "GET
                // /getorgdept?TYPE=1 HTTP/1.1" gives "/getorgdept?TYPE=1". Percent escapes stay as
                // they were sent, so tests can check the encoding.
                targets << received->left(received->indexOf("\r\n")).split(' ').value(1);
                if (unanswered > 0) {
                    --unanswered;
                    socket->disconnectFromHost();
                    return;
                }
                // An endless answer gets no length, so only the end of the connection could finish
                // it. Otherwise a claimed length of -1 stands for the body's true size, and a
                // larger claim is sent as it is: the connection then closes after fewer bytes than
                // promised.
                const QByteArray length = endless.isEmpty()
                    ? "Content-Length: " + QByteArray::number(claimedLength < 0 ? body.size() : claimedLength) + "\r\n"
                    : QByteArray();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + length
                    + "Connection: close\r\n\r\n" + body);
                served = body.size();
                if (endless.isEmpty()) {
                    socket->disconnectFromHost();
                } else {
                    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { writeMore(socket); });
                    writeMore(socket);
                }
                emit requested();
            });
            connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
                delete received;
                socket->deleteLater();
            });
        }
    }

    // A few chunks ahead of what the client read; never past 1 GiB, however long it reads.
    void writeMore(QTcpSocket *socket)
    {
        // With chunks of 64 KiB, writing stops once 256 KiB wait in the socket and goes on at the
        // next bytesWritten. served thus stays close to what the client side took, and an aborted
        // connection ends the writing because no more such signals come.
        while (socket->bytesToWrite() < 4 * endless.size() && served < (qint64(1) << 30)) {
            socket->write(endless);
            served += endless.size();
        }
    }

    QTcpServer m_server;
};

// The query is taken out fully encoded, because QUrlQuery splits at & and =: decoded first, a
// value's %26 would become a separator and one parameter would fall into two.
QUrlQuery queryOf(const QByteArray &target)
{
    return QUrlQuery(QUrl::fromEncoded(target).query(QUrl::FullyEncoded));
}

// Turns a refusal by pageOf() into a map with the single key none, so that tests compare one kind
// of value and a refusal differs from an empty page.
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

// A value with its type and, for a text, whether it is null: what a stored row keeps (a null text
// is stored as NULL, an empty one as '').
QString described(const QVariant &value)
{
    // Flat records read as their list of maps.
    if (value.userType() >= QMetaType::User && value.canConvert<QVariantList>())
        return described(QVariant(value.toList()));
    // QVariantMap iterates in key order, so equal maps give equal texts however they were filled.
    // A map with orgid 7 becomes {orgid=int:7}.
    if (value.type() == QVariant::Map) {
        QStringList members;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            members << it.key() + QLatin1Char('=') + described(it.value());
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    if (value.type() == QVariant::List) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << described(item);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // QString() == "" is true, so a plain comparison of maps would not see this difference; the
    // text form does. It is tested before the general case, which would print both as "QString:".
    if (value.type() == QVariant::String && value.toString().isNull())
        return QStringLiteral("QString(null)");
    // Seventeen significant digits tell any two doubles apart, so dates that differ in the last
    // bit give different texts.
    if (value.type() == QVariant::Double)
        return QStringLiteral("double:") + QString::number(value.toDouble(), 'g', 17);
    return QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString();
}

// The same JSON with one more member the text reader refuses (an escaped key): read with
// QJsonDocument, as before the text reader.
QByteArray readByDocument(const QByteArray &body)
{
    // Only the first object gets the member, which is enough, as the text reader then refuses the
    // whole text. That object must have a member already, because the insertion ends in a comma.
    // Text without a brace stays as it is.
    QByteArray changed = body;
    const int brace = changed.indexOf('{');
    return brace < 0 ? changed : changed.insert(brace + 1, "\"\\u0078\":0,");
}

// Employee members, each as they travel inside an employee object, and whether the text reader
// takes them (else QJsonDocument reads the whole text).
void addEmployeeMembers()
{
    // The second column says which reader must take the text, not whether the text is good: a row
    // marked false may be valid JSON, such as a fraction, or no JSON at all. When the members
    // stand in a page, both ways have to end in the same result.
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<bool>("readFromText");
    QTest::newRow("every member") << QByteArray("\"ekid\":1001,\"deptno\":\"4\",\"userid\":\"u1\",\"name\":\"Wang\","
                                                "\"phone\":\"138\",\"tel\":\"\",\"job\":\"dev\",\"usertype\":1,"
                                                "\"edittype\":0,\"address\":\"\",\"email\":\"a@b\",\"company\":\"c\","
                                                "\"signed\":\"s\",\"order\":3")
                                  << true;
    QTest::newRow("Chinese and beyond the first plane")
        << QByteArray("\"name\":\"\xe5\xbc\xa0\xe4\xbc\x9f\",\"company\":\"\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbe\"")
        << true;
    QTest::newRow("empty, missing and null texts") << QByteArray("\"tel\":\"\",\"phone\":null,\"userid\":\"x\"") << true;
    QTest::newRow("no text where a text belongs")
        << QByteArray("\"name\":5,\"tel\":true,\"deptno\":false,\"job\":-3,\"signed\":null") << true;
    // 99999999999 does not fit a 32-bit int, whose largest value is 2147483647, so the two readers
    // must also agree on what such a number becomes.
    QTest::newRow("numbers") << QByteArray("\"ekid\":-7,\"order\":0,\"usertype\":-0,\"edittype\":99999999999") << true;
    // Fifteen digits are the most the text reader takes. Whole numbers up to 2^53 =
    // 9007199254740992 are exact in a double, and 999999999999999 lies below that. With sixteen
    // digits this no longer holds for every number, and the row further down expects a refusal.
    QTest::newRow("fifteen digits") << QByteArray("\"ekid\":123456789012345,\"order\":-999999999999999") << true;
    QTest::newRow("numbers as texts") << QByteArray("\"ekid\":\"1001\",\"order\":\"3\",\"usertype\":\"1\"") << true;
    // QJsonDocument keeps the last copy of a repeated key here, the first in the larger object.
    QTest::newRow("a key twice") << QByteArray("\"name\":\"a\",\"ekid\":1,\"name\":\"b\",\"ekid\":\"2\"") << false;
    QTest::newRow("a key twice among seventeen")
        << QByteArray("\"name\":\"v0\",\"t\":\"v1\",\"f\":\"v2\",\"company\":\"v3\",\"q\":\"v4\",\"tel\":\"v5\","
                      "\"userid\":\"v6\",\"edittype\":\"v7\",\"m\":\"v8\",\"g\":\"v9\",\"h\":\"v10\",\"c\":\"v11\","
                      "\"r\":\"v12\",\"l\":\"v13\",\"address\":\"v14\",\"o\":\"v15\",\"name\":\"v16\"")
        << false;
    QTest::newRow("white space") << QByteArray(" \"ekid\" :\t1 ,\r\n\"name\" : \"n\" ") << true;
    QTest::newRow("no members") << QByteArray() << true;
    QTest::newRow("an escape") << QByteArray("\"name\":\"a\\\"b\",\"tel\":\"\\u5f20\"") << false;
    // The literal is split because a hex escape takes all hex digits that follow: \x01b would be
    // one character. The byte order mark row is split before its a for the same reason.
    QTest::newRow("a control character") << QByteArray("\"name\":\"a\x01" "b\"") << false;
    QTest::newRow("a fraction") << QByteArray("\"order\":1.5") << false;
    QTest::newRow("an exponent") << QByteArray("\"order\":1e3") << false;
    QTest::newRow("sixteen digits") << QByteArray("\"ekid\":1234567890123456") << false;
    QTest::newRow("a leading zero") << QByteArray("\"ekid\":01") << false;
    QTest::newRow("a nested object") << QByteArray("\"address\":{\"x\":1},\"name\":\"n\"") << false;
    QTest::newRow("a nested array") << QByteArray("\"address\":[1],\"name\":\"n\"") << false;
    // This and the next two rows are malformed UTF-8. The text reader must turn them down rather
    // than pass the bytes on, so that the result is what QJsonDocument makes of them.
    QTest::newRow("an overlong form") << QByteArray("\"name\":\"\xc0\x80\"") << false;
    QTest::newRow("a surrogate") << QByteArray("\"name\":\"\xed\xa0\x80\"") << false;
    QTest::newRow("a cut sequence") << QByteArray("\"name\":\"\xe5\xbc\"") << false;
    QTest::newRow("a byte order mark") << QByteArray("\"name\":\"\xef\xbb\xbf" "a\"") << false;
    QTest::newRow("a key with an escape") << QByteArray("\"na\\u006de\":\"n\"") << false;
    QTest::newRow("no value") << QByteArray("\"name\":") << false;
    QTest::newRow("a word that is no literal") << QByteArray("\"tel\":nul") << false;
}

// A list of employees longer than a part, each with every member.
QByteArray longEmployeeBody(int count)
{
    QByteArray list;
    // The values follow from the index: employee 8 gets ekid 20008, deptno "1" (8 % 7), userid
    // "u8" and order 8. Distinct values let a comparison show a lost, doubled or swapped entry.
    for (int i = 0; i < count; ++i) {
        list += (i ? "," : "") + QByteArray("{\"ekid\":") + QByteArray::number(20000 + i) + ",\"deptno\":\""
            + QByteArray::number(i % 7) + "\",\"userid\":\"u" + QByteArray::number(i)
            + "\",\"name\":\"\xe5\xbc\xa0" + QByteArray::number(i) + "\",\"job\":\"dev\",\"order\":"
            + QByteArray::number(i) + ",\"edittype\":0}";
    }
    // The members that judge the page stand before the list, so a stream has met them before the
    // first employee.
    return "{\"Senddate\":\"" + QByteArray(kSendDate) + "\",\"orgid\":7,\"status\":100,\"success\":true,\"user\":["
        + list + "]}";
}

// An employee answer read by the stream in pieces of that size, its parts joined again: the
// page the whole answer gives; {"none": true} when the stream reports nothing. The parts count.
QVariantMap streamedEmployees(const QByteArray &body, int piece, int *parts = nullptr)
{
    // piece must be at least 1, or the loop would not advance; mid() shortens the last piece by
    // itself. Parts leave feed() while the text comes in, and the entries left over come with
    // finish().
    DirectoryPageStream stream(QStringLiteral("user"), QStringLiteral("emplist"), Protocol_E_getEmp_Http::entries());
    QVariantList entries;
    int handed = 0;
    for (int at = 0; at < body.size(); at += piece) {
        for (const QVariantMap &part : stream.feed(body.mid(at, piece))) {
            // A part has to say that more follows. If it does not, a map of another shape is
            // returned, so that the caller's comparison fails and shows the offending part.
            if (!part.value(QStringLiteral("more")).toBool())
                return { { QStringLiteral("a part without more"), part } };
            entries += part.value(QStringLiteral("emplist")).toList();
            ++handed;
        }
    }
    if (parts)
        *parts = handed;
    QVariantMap page;
    if (!stream.finish(&page))
        return { { QStringLiteral("none"), true } };
    // When the stream takes its parts back, the collected entries count for nothing and the last
    // page stands alone. take() removes the mark as well, since the page read from the whole
    // answer has none and the two are compared.
    if (page.take(QStringLiteral("partsDropped")).toBool())
        return page;
    // The parts go before the leftover entries, which keeps the answer's order. A page without a
    // list stays without one, as in the whole answer.
    if (page.contains(QStringLiteral("emplist")))
        page.insert(QStringLiteral("emplist"), entries + page.value(QStringLiteral("emplist")).toList());
    return page;
}

} // namespace

// The tests reach their service through the settings file and DataManager, which outlast a single
// test. cleanup() therefore removes both settings after each test function and each data row, so a
// test that needs the service has to write its port again.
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
    void employeePagesReadFromTextAsByDocument_data();
    void employeePagesReadFromTextAsByDocument();
    void pagesReadFromTextAsByDocument_data();
    void pagesReadFromTextAsByDocument();
    void employeeMembersReadFromTextAsByDocument_data();
    void employeeMembersReadFromTextAsByDocument();
    void employeeAnswersReadAsTheyCome_data();
    void employeeAnswersReadAsTheyCome();
    void longEmployeeAnswerComesInParts();
    void employeeAnswerCutShortDropsItsParts();
    void answersPastTheirBoundAreAborted_data();
    void answersPastTheirBoundAreAborted();
    void unansweredQueriesAreAskedAgain_data();
    void unansweredQueriesAreAskedAgain();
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
    // Cut to 16 bits, 70000 would wrap to 70000 - 65536 = 4464 and the query would go to a wrong
    // port, so a value out of range has to fall back to 2339. 0 and a text that is no number fall
    // back too.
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
    // Mixes characters that could break out of a value: & and = would start another parameter, +
    // may be read as a space, and %41 as the letter A. They have to travel as %26, %3D, %2B and
    // %2541. The caller's own guid, in small letters, must vanish, leaving the built-in GUID in
    // front as the only one.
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
    // The value is decoded when the query is split: a%26b becomes a&b and is encoded once on the
    // way out. Kept as it stood, it would leave as a%2526b.
    QTest::newRow("already encoded value") << "TYPE=1&PARAM=a%26b" << true << "TYPE=1&PARAM=a%26b";
    // A doubled key is refused rather than resolved, since it is open which of two ORGIDs a server
    // would take. Keys are compared without regard to case, hence the row below.
    QTest::newRow("a second ORGID smuggled in") << "TYPE=1&ORGID=5&DEPTNO=12&ORGID=9" << false << QString();
    QTest::newRow("a second key in another case") << "TYPE=1&type=2" << false << QString();
}

void TestEnterpriseHttp::composedQueries()
{
    QFETCH(QString, query);
    QFETCH(bool, accepted);
    QFETCH(QString, encoded);
    // The log goes on growing from row to row, so the count is taken before the call and compared
    // as a difference: one more line for a refused query, none for an accepted one.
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
    // The page's parentno comes from its entry, not from the answer's outer members, while the
    // entry's lastdate comes from the outer Senddate.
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
    // Pasted into a query unencoded, this would add a second ORGID and a second EKID, and the
    // lists of values compared below would hold two items each.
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
    // An empty list gives no parentno, as there is no last entry to take it from.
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
    // This query names ORGID twice and must not leave. The well-formed one after it gives the test
    // something to wait for, and the targets then show what the service received.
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
    // An empty body is the one row here where pageOf() itself returns false; text that is no JSON
    // still gives a page, with result -1.
    QTest::newRow("empty body") << QByteArray() << QVariantMap { { QStringLiteral("none"), true } };
    const QVariantMap notServed { { QStringLiteral("result"), -1 } };
    QTest::newRow("not JSON") << QByteArray("<html>") << notServed;
    QTest::newRow("no success") << QByteArray("{\"status\":100}") << notServed;
    QTest::newRow("success false") << QByteArray("{\"success\":false,\"status\":100}") << notServed;
    // A status other than 100 becomes the result and brings only the message along; orgid is left
    // out.
    QTest::newRow("other status") << QByteArray("{\"success\":true,\"status\":101,\"orgid\":7,\"message\":\"busy\"}")
                                  << QVariantMap { { QStringLiteral("result"), 101 },
                                         { QStringLiteral("message"), "busy" } };
    QTest::newRow("empty list") << QByteArray("{\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"2017-01-18 "
                                              "10:30:00\",\"dept\":[]}")
                                << QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("orgid"), 7 },
                                       { QStringLiteral("deptlist"), QVariantList() } };
    // Shows the defaults of an entry: missing texts are empty and missing numbers 0. order is
    // wrapped into extra as indented JSON, and lastdate is the page's date. The second entry
    // differs in three members: its parentno, edittype given as 2, and order, which is missing and
    // so becomes 0.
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
    // The 5 is read like an object without members, so the fields take their defaults. Without
    // Senddate lastdate is 0, and without orgid the page has 0.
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
    // ekid comes as a number and is kept as a text, job is renamed to post, and order becomes the
    // plain text "3", without the JSON wrapping that departments have. The last employee's deptno
    // becomes the page's parentno.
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

void TestEnterpriseHttp::employeePagesReadFromTextAsByDocument_data()
{
    addEmployeeMembers();
}

void TestEnterpriseHttp::employeePagesReadFromTextAsByDocument()
{
    QFETCH(QByteArray, members);
    QFETCH(bool, readFromText);
    // The members under test stand on both sides of a plain employee, so something carried over
    // from one object to the next would show.
    const QByteArray body = "{\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"" + QByteArray(kSendDate)
        + "\",\"user\":[{" + members + "},{\"deptno\":\"9\"},{" + members + "}]}";
    QCOMPARE(FlatJsonPage().read(body, QStringLiteral("user")), readFromText);
    // Without this check the altered body might also be read from text, and the comparison below
    // would set a reader against itself.
    QVERIFY(!FlatJsonPage().read(readByDocument(body), QStringLiteral("user")));
    QCOMPARE(described(pageOfEmployees(body)), described(pageOfEmployees(readByDocument(body))));
    // Two failed pages would compare equal as well. For valid JSON the plain employee with deptno
    // 9 must therefore be in the result.
    if (QJsonDocument::fromJson(body).isObject())
        QVERIFY(described(pageOfEmployees(body)).contains(QStringLiteral("deptno=QString:9")));
}

void TestEnterpriseHttp::pagesReadFromTextAsByDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readFromText");
    const QByteArray served = "\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"" + QByteArray(kSendDate) + "\",";
    QTest::newRow("departments") << "{" + served + "\"dept\":[{\"parentno\":\"10\",\"deptno\":\"11\",\"name\":\"\xe7\xa0\x94\","
                                                   "\"order\":3,\"usercount\":12,\"subdeptcount\":2,\"edittype\":1}]}"
                                 << true;
    QTest::newRow("empty list") << "{" + served + "\"dept\":[]}" << true;
    QTest::newRow("no list") << "{" + served.chopped(1) + "}" << true;
    QTest::newRow("an empty department") << "{" + served + "\"dept\":[{}]}" << true;
    QTest::newRow("other status") << QByteArray("{\"success\":true,\"status\":101,\"message\":\"busy\"}") << true;
    QTest::newRow("message not a text") << QByteArray("{\"success\":true,\"status\":101,\"message\":7}") << true;
    QTest::newRow("success false") << QByteArray("{\"success\":false,\"status\":100,\"dept\":[]}") << true;
    QTest::newRow("success a text") << QByteArray("{\"success\":\"true\",\"status\":100,\"dept\":[]}") << true;
    QTest::newRow("no date") << QByteArray("{\"success\":true,\"status\":100,\"dept\":[{\"parentno\":\"1\"}]}") << true;
    QTest::newRow("a date in another form") << QByteArray("{\"success\":true,\"status\":100,\"Senddate\":\"18.01.2017\","
                                                          "\"dept\":[{\"parentno\":\"1\"}]}")
                                            << true;
    QTest::newRow("status as a text") << QByteArray("{\"success\":true,\"status\":\"100\",\"dept\":[]}") << true;
    // Rows from here on expect the text reader to refuse: a list that is doubled, is no array or
    // holds something other than objects, a nested member, or text that is not one complete
    // object.
    QTest::newRow("list twice") << "{" + served + "\"dept\":[{\"parentno\":\"1\"}],\"dept\":[]}" << false;
    QTest::newRow("list then a text under its key") << "{" + served + "\"dept\":[{\"parentno\":\"1\"}],\"dept\":\"x\"}"
                                                     << false;
    QTest::newRow("list not an array") << "{" + served + "\"dept\":{\"parentno\":\"1\"}}" << false;
    QTest::newRow("list a text") << "{" + served + "\"dept\":\"x\"}" << false;
    QTest::newRow("list a number") << "{" + served + "\"dept\":1}" << false;
    QTest::newRow("list null") << "{" + served + "\"dept\":null}" << false;
    QTest::newRow("list false") << "{" + served + "\"dept\":false}" << false;
    QTest::newRow("element not an object") << "{" + served + "\"dept\":[5]}" << false;
    QTest::newRow("a nested message") << QByteArray("{\"success\":true,\"status\":101,\"message\":{\"a\":1}}") << false;
    QTest::newRow("something after the object") << "{" + served + "\"dept\":[]}x" << false;
    // The zero byte is added as a separate array because a QByteArray made from a literal ends at
    // its first zero, and the row would then test the plain body.
    QTest::newRow("a zero byte after the object") << QByteArray("{\"success\":true,\"status\":100,\"dept\":[]}") + QByteArray(1, '\0')
                                                  << false;
    QTest::newRow("cut short") << "{" + served + "\"dept\":[{\"parentno\":\"1\"}" << false;
    QTest::newRow("not an object") << QByteArray("[{\"success\":true}]") << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << false;
}

void TestEnterpriseHttp::pagesReadFromTextAsByDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readFromText);
    QCOMPARE(FlatJsonPage().read(body, QStringLiteral("dept")), readFromText);
    QCOMPARE(described(pageOfDepartments(body)), described(pageOfDepartments(readByDocument(body))));
}

void TestEnterpriseHttp::employeeMembersReadFromTextAsByDocument_data()
{
    addEmployeeMembers();
}

// The members of an employee of a TCP download, which travel as JSON text.
void TestEnterpriseHttp::employeeMembersReadFromTextAsByDocument()
{
    QFETCH(QByteArray, members);
    QFETCH(bool, readFromText);
    const QByteArray text = "{" + members + "}";
    FlatJsonObject fromText;
    QCOMPARE(fromText.read(text), readFromText);
    if (!readFromText)
        return;
    const QJsonObject fromDocument = QJsonDocument::fromJson(text).object();
    // fromJson() gives an empty document for text it cannot read, and a comparison with that would
    // prove little; only the row without members may be empty.
    QVERIFY(!fromDocument.isEmpty() || members.isEmpty());
    QVariantMap expected;
    QVariantMap record;
    DirectoryRecords::putEmployeeJson(fromDocument, expected);
    DirectoryRecords::putEmployeeJson(fromText, record);
    QCOMPARE(described(record), described(expected));
    QCOMPARE(described(DirectoryRecords::employeeFromJson(fromText, true)),
        described(DirectoryRecords::employeeFromJson(fromDocument, true)));
    // Compares the raw values too, which shows a difference in a member that the record functions
    // above do not use.
    for (const QString &key : fromDocument.keys())
        QCOMPARE(fromText.value(key), fromDocument.value(key));
}

void TestEnterpriseHttp::answersPastTheirBoundAreAborted_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("endless"); // empty: the head claims a body of claimed bytes
    QTest::addColumn<qint64>("claimed");
    QTest::addColumn<qint64>("bound");
    const QByteArray listed = "{\"success\":true,\"status\":100,\"orgid\":7,";
    // The body stops inside an open text and the endless bytes prolong that text, so the entry is
    // not completed. Departments are bounded by their whole list. Employees are handed on in
    // parts, so the bound that applies to this kind of answer is that of a single entry.
    QTest::newRow("departments without end") << "getorgdept" << listed + "\"dept\":[{\"name\":\""
                                             << QByteArray(64 * 1024, 'a') << qint64(-1) << EkReplyLimit::DepartmentListBytes;
    QTest::newRow("an employee without end") << "getorguser" << listed + "\"user\":[{\"name\":\""
                                             << QByteArray(64 * 1024, 'a') << qint64(-1) << EkReplyLimit::DirectoryEntryBytes;
    QTest::newRow("members before the list without end")
        << "getorguser" << QByteArray("{\"success\":true,\"message\":\"") << QByteArray(64 * 1024, 'a') << qint64(-1)
        << EkReplyLimit::DirectoryEntryBytes;
    // Here only the length in the head is too large; the bytes sent are few. qint64(6) comes first
    // so that the product 6442450944 is worked out in 64 bits; an int ends at 2147483647.
    QTest::newRow("employees said to be 6 GB") << "getorguser" << listed << QByteArray() << qint64(6) * 1024 * 1024 * 1024
                                               << EkReplyLimit::EmployeeListBytes;
    QTest::newRow("a search without end") << "searchcustomer" << QByteArray("{\"status\":100,\"type\":2,\"customer\":[\"")
                                          << QByteArray(64 * 1024, 'c') << qint64(-1) << EkReplyLimit::SearchBytes;
}

// A service (or anyone on the plain-HTTP path) that answers with no end, or says it will send
// gigabytes: the answer is aborted past the bound of its kind, the reader hears it failed
// (result -1, the search of its own type), and one log line says so.
void TestEnterpriseHttp::answersPastTheirBoundAreAborted()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, endless);
    QFETCH(qint64, claimed);
    QFETCH(qint64, bound);
    TinyHttpService service;
    service.body = body;
    service.endless = endless;
    service.claimedLength = claimed;
    writeSetting(QStringLiteral("orghttp/port"), service.port());
    // Only text added after this point is searched, because earlier rows have left their own
    // aborted lines in the log.
    const QString logBefore = logText();
    const bool search = path == QLatin1String("searchcustomer");
    QSignalSpy answers(dispatcher(),
        path == QLatin1String("getorgdept") ? &Protocol_Enterprise::recvDept
            : search                        ? &Protocol_Enterprise::recvOrgCrmSearchUserInfo
                                            : &Protocol_Enterprise::recvEmp);
    if (path == QLatin1String("getorgdept"))
        dispatcher()->getDeptHttp(QStringLiteral("TYPE=1&EKID=101&ORGID=7&PAGELIMIT=200"));
    else if (search)
        dispatcher()->getOrgCrmSearchUserHttp(QStringLiteral("TYPE=2&EKID=101&ORGID=7&PAGE=0&PAGELIMIT=20&PARAM=x"));
    else
        dispatcher()->getEmpHttp(QStringLiteral("TYPE=1&EKID=101&ORGID=7&PAGELIMIT=200"));
    QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 30000);
    const QVariantMap answer = answers.last().at(0).toMap();
    QCOMPARE(answer.value(QStringLiteral("result")), QVariant(-1));
    if (search)
        QCOMPARE(answer.value(QStringLiteral("type")), QVariant(2));
    else
        QCOMPARE(answer.value(QStringLiteral("tooLarge")), QVariant(true));
    // What was taken in stays near the bound: the library reads at most twice as far ahead, and
    // the system's buffers of the connection hold some megabytes more.
    QVERIFY2(service.served < 2 * bound + 16 * 1024 * 1024, qPrintable(QString::number(service.served)));
    // The log line is waited for first and the number of answers checked afterwards, so a second
    // signal given by then would be seen.
    QTRY_COMPARE(logText().mid(logBefore.size()).count(QStringLiteral("aborted")), 1);
    QCOMPARE(answers.size(), 1);
}

void TestEnterpriseHttp::unansweredQueriesAreAskedAgain_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("unanswered");
    // The access manager itself sends a request again once when its connection closes first.
    for (const char *path : { "getorgdept", "getorguser" }) {
        // With as many closed requests as there are retries, the last try can still succeed. 1000
        // is meant to outlast the tries, so that row expects the failure page.
        QTest::addRow("%s, the first requests closed unanswered", path) << path << DirectoryRetries::Retries;
        QTest::addRow("%s, every request closed unanswered", path) << path << 1000;
    }
}

// A service that closes the connections of a directory query without a byte of an answer (as
// under a burst of first connections): the query is asked again until it is answered, and when no
// try brings an answer the reader hears that the service was not reached, once.
void TestEnterpriseHttp::unansweredQueriesAreAskedAgain()
{
    QFETCH(QString, path);
    QFETCH(int, unanswered);
    const double scale = EkTimings::scale();
    // The scale holds for the whole process, so the guard puts the old one back even when a
    // failing check leaves the function early.
    EkTimings::setScale(0.02);
    const auto restore = qScopeGuard([scale] { EkTimings::setScale(scale); });
    const bool departments = path == QLatin1String("getorgdept");
    TinyHttpService service;
    service.unanswered = unanswered;
    service.body = "{\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"2017-01-18 10:30:00\","
        + QByteArray(departments ? "\"dept\":[{\"deptno\":\"3\",\"name\":\"x\"}]}" : "\"user\":[{\"ekid\":10003,\"deptno\":\"3\"}]}");
    writeSetting(QStringLiteral("orghttp/port"), service.port());
    QSignalSpy answers(dispatcher(), departments ? &Protocol_Enterprise::recvDept : &Protocol_Enterprise::recvEmp);
    const QString query = QStringLiteral("TYPE=1&EKID=101&ORGID=7&PAGELIMIT=200");
    if (departments)
        dispatcher()->getDeptHttp(query);
    else
        dispatcher()->getEmpHttp(query);
    QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 20000);
    const bool answered = unanswered <= DirectoryRetries::Retries;
    // One signal is expected whatever the number of tries: the failed ones in between are not
    // reported.
    QCOMPARE(answers.size(), 1);
    const QVariantMap page = answers.at(0).at(0).toMap();
    if (answered) {
        QCOMPARE(page.value(QStringLiteral("result")), QVariant(100));
        QCOMPARE(page.value(departments ? QStringLiteral("deptlist") : QStringLiteral("emplist")).toList().size(), 1);
    } else {
        // unreached sets this failure apart from an answer that came but was not served, whose
        // page is result -1 alone.
        QCOMPARE(page, (QVariantMap { { QStringLiteral("result"), -1 }, { QStringLiteral("unreached"), true } }));
    }
    // Every try asked the same query.
    QCOMPARE(QSet<QByteArray>(service.targets.begin(), service.targets.end()).size(), 1);
    // With Retries requests closed, at least Retries + 1 must have come; with 1000 the minimum is
    // 1 + Retries as well. More are allowed, since the access manager repeats requests on its own.
    QVERIFY2(service.targets.size() >= qMin(unanswered + 1, 1 + DirectoryRetries::Retries),
        qPrintable(QString::number(service.targets.size())));
}

// The tests defined further down still belong to the run: main and moc's code rest on the class
// declaration above, not on the place of the definitions.
EK_TEST_GUILESS_MAIN(TestEnterpriseHttp)
#include "tst_enterprisehttp.moc"

void TestEnterpriseHttp::employeeAnswersReadAsTheyCome_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("pieces");
    // Piece 1 puts a cut between any two bytes, also inside a UTF-8 character, an escape or a
    // literal. 1 << 20 is longer than the bodies it is used with and so gives the answer in one
    // piece.
    const QList<int> small { 1, 7, 100, 1 << 20 };
    const QByteArray served = "\"success\":true,\"status\":100,\"orgid\":7,\"Senddate\":\"" + QByteArray(kSendDate) + "\",";
    // Kinds of members inside an answer (as the text reader takes them and as it does not).
    const QList<QByteArray> kinds { "\"ekid\":1001,\"deptno\":\"4\",\"name\":\"\xe5\xbc\xa0\xe4\xbc\x9f\",\"order\":3",
        "\"tel\":\"\",\"phone\":null,\"userid\":\"x\"", "\"name\":5,\"tel\":true,\"job\":-3,\"signed\":null",
        "\"name\":\"a\",\"ekid\":1,\"name\":\"b\"", " \"ekid\" :\t1 ,\r\n\"name\" : \"n\" ", "",
        "\"name\":\"a\\\"b\",\"tel\":\"\\u5f20\"", "\"order\":1.5", "\"address\":{\"x\":[1,\"}\"]},\"name\":\"n\"",
        "\"name\":\"\xc0\x80\"", "\"na\\u006de\":\"n\"", "\"name\":", "\"tel\":nul" };
    // Each kind stands before and after a plain employee. One of them has a closing brace inside a
    // text within a nested object, which must not be taken for the employee's end.
    for (int i = 0; i < kinds.size(); ++i) {
        QTest::newRow(qPrintable(QStringLiteral("members %1").arg(i)))
            << "{" + served + "\"user\":[{" + kinds.at(i) + "},{\"deptno\":\"9\"},{" + kinds.at(i) + "}]}" << small;
    }
    QTest::newRow("empty list") << "{" + served + "\"user\":[]}" << small;
    QTest::newRow("no list") << "{" + served.chopped(1) + "}" << small;
    // With the list first, the stream meets employees before it knows success, status or date,
    // though the entries need that date for their lastdate.
    QTest::newRow("list first") << "{\"user\":[{\"deptno\":\"1\"}]," + served.chopped(1) + "}" << small;
    QTest::newRow("other status") << QByteArray("{\"success\":true,\"status\":101,\"message\":\"busy\",\"user\":[]}") << small;
    QTest::newRow("success false") << QByteArray("{\"success\":false,\"status\":100,\"user\":[{\"deptno\":\"1\"}]}") << small;
    QTest::newRow("a nested member before the list")
        << "{\"x\":{\"a\":[1,{}]}," + served + "\"user\":[{\"deptno\":\"1\"}]}" << small;
    QTest::newRow("list twice") << "{" + served + "\"user\":[{\"deptno\":\"1\"}],\"user\":[]}" << small;
    QTest::newRow("a member after the list") << "{" + served + "\"user\":[{\"deptno\":\"1\"}],\"status\":101}" << small;
    QTest::newRow("element not an object") << "{" + served + "\"user\":[{\"deptno\":\"1\"},5]}" << small;
    QTest::newRow("something after the object") << "{" + served + "\"user\":[{\"deptno\":\"1\"}]}x" << small;
    QTest::newRow("cut short") << "{" + served + "\"user\":[{\"deptno\":\"1\"}" << small;
    QTest::newRow("not JSON") << QByteArray("<html>") << small;
    QTest::newRow("empty") << QByteArray() << small;
    // Two full parts and 17 entries more, so parts have been handed out before the end is reached.
    // The rows after the first spoil the answer only then, when the stream can no longer withhold
    // them: it has to mark them as dropped if the whole answer gives a page without them.
    const QByteArray parts = longEmployeeBody(DirectoryPageStream::PartEntries * 2 + 17);
    const QList<int> large { 997, 1 << 16, 1 << 24 };
    QTest::newRow("parts") << parts << large;
    QTest::newRow("parts, then a member after the list") << parts.chopped(1) + ",\"status\":101}" << large;
    // An employee here takes some 90 bytes or a little more, so the 300 bytes cut off lie within
    // the last 17 entries, after both full parts.
    QTest::newRow("parts, then no JSON") << parts.left(parts.size() - 300) + "}x{" << large;
    QTest::newRow("parts, then cut short") << parts.left(parts.size() - 300) << large;
    QTest::newRow("parts, then something after the object") << parts + " x" << large;
}

// Read as it comes, in pieces of any size: the page of the whole answer, its entries in order.
void TestEnterpriseHttp::employeeAnswersReadAsTheyCome()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, pieces);
    // The page read from the complete answer is the measure. It does not depend on where the text
    // is cut, so one value serves all piece sizes.
    const QString whole = described(pageOfEmployees(body));
    for (const int piece : pieces)
        QCOMPARE(described(streamedEmployees(body, piece)), whole);
}

// A long list is handed on in parts while it comes: the first before the answer's end.
void TestEnterpriseHttp::longEmployeeAnswerComesInParts()
{
    const QByteArray body = longEmployeeBody(DirectoryPageStream::PartEntries * 3 + 5);
    DirectoryPageStream stream(QStringLiteral("user"), QStringLiteral("emplist"), Protocol_E_getEmp_Http::entries());
    // Half of the 3 * PartEntries + 5 entries is about one and a half parts, so the first part is
    // complete although the rest of the answer has not been fed.
    const QList<QVariantMap> early = stream.feed(body.left(body.size() / 2));
    QVERIFY(!early.isEmpty());
    QCOMPARE(early.first().value(QStringLiteral("emplist")).toList().size(), DirectoryPageStream::PartEntries);
    QCOMPARE(early.first().value(QStringLiteral("more")), QVariant(true));
    int parts = 0;
    const QVariantMap page = streamedEmployees(body, 1 << 16, &parts);
    QCOMPARE(parts, 3);
    QCOMPARE(page.value(QStringLiteral("emplist")).toList().size(), DirectoryPageStream::PartEntries * 3 + 5);

    // Over HTTP: the parts, then the last page, its entries and the parts' those of the answer.
    TinyHttpService service;
    service.body = body;
    writeSetting(QStringLiteral("orghttp/port"), service.port());
    QSignalSpy employees(dispatcher(), &Protocol_Enterprise::recvEmp);
    dispatcher()->getEmpHttp(QStringLiteral("TYPE=1&EKID=101&ORGID=7&PAGELIMIT=200"));
    QTRY_VERIFY(!employees.isEmpty() && !employees.last().at(0).toMap().contains(QStringLiteral("more")));
    QVariantList entries;
    for (int i = 0; i < employees.size(); ++i) {
        const QVariantMap part = employees.at(i).at(0).toMap();
        QCOMPARE(part.value(QStringLiteral("more")).toBool(), i + 1 < employees.size());
        QCOMPARE(part.value(QStringLiteral("result")), QVariant(100));
        entries += part.value(QStringLiteral("emplist")).toList();
    }
    QVERIFY(employees.size() >= 2);
    QCOMPARE(described(entries), described(pageOfEmployees(body).value(QStringLiteral("emplist"))));
}

// An answer that breaks off after its first parts: its last page drops them and is not served.
void TestEnterpriseHttp::employeeAnswerCutShortDropsItsParts()
{
    TinyHttpService service;
    const QByteArray body = longEmployeeBody(DirectoryPageStream::PartEntries * 2 + 5);
    // Three quarters of 2 * PartEntries + 5 entries is about one and a half parts, so one part is
    // complete when the text ends. The head still claims the full length, which lets the client
    // tell that the answer broke off.
    service.body = body.left(body.size() * 3 / 4);
    service.claimedLength = body.size();
    writeSetting(QStringLiteral("orghttp/port"), service.port());
    QSignalSpy employees(dispatcher(), &Protocol_Enterprise::recvEmp);
    dispatcher()->getEmpHttp(QStringLiteral("TYPE=1&EKID=101&ORGID=7&PAGELIMIT=200"));
    QTRY_VERIFY(!employees.isEmpty() && !employees.last().at(0).toMap().contains(QStringLiteral("more")));
    // At least one part has gone out before the last page, so result -1 alone would not be enough:
    // partsDropped tells the receiver that those parts no longer count.
    QVERIFY(employees.size() >= 2);
    const QVariantMap last = employees.last().at(0).toMap();
    QCOMPARE(last.value(QStringLiteral("partsDropped")), QVariant(true));
    QCOMPARE(last.value(QStringLiteral("result")), QVariant(-1));
}
