/*
 * Starts a DevServer inside the test process and checks, byte by byte, how it answers organisation
 * log-ins, messages, receipts, history, contact backup, status, presence and card requests. Small
 * builders write each request with EkWireWriter, a DevTestClient sends it to the sub-server port,
 * and the answer is read back field by field with EkWireReader. Requests carry a claimed ekid that
 * often differs from the account logged in, because the server has to act for the connection's
 * account. Tests share one server and one captured log, both set up anew by init(), and most begin
 * with orgLoggedIn(), which has to succeed before other requests count. Where a request must have
 * no effect, the proof is a log line or the answer to a later request on the same connection.
 */
#include "devcontactbackupcommand.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorglogincommand.h"
#include "devroammessagecommand.h"
#include "devseed.h"
#include "devserver.h"
#include "devstate.h"
#include "devtestclient.h"
#include "ektest.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <memory>

using EKSDK_NAMESPACE::EkPackager;
using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

// init() hands this to the server as its seed password, so it opens the seeded accounts used here,
// except the newcomer, whose row logs in with DevSeed::kDefaultPassword.
const QString kPassword = QStringLiteral("seed-pw");
const quint32 kOrg = DevSeed::kOrgId;
// Alice is the organisation's administrator: the log-in answer gives her user type 0, the others
// 1, and lists her name and phone for everyone. Only her account has a contact backup, which the
// backup test relies on.
const quint32 kAlice = DevSeed::kFirstEkid;
const quint32 kBob = DevSeed::kFirstEkid + 1;
const quint32 kCarol = DevSeed::kFirstEkid + 2;
const quint32 kDeparted = DevSeed::kDepartedEkid;
const quint32 kNewcomer = DevSeed::kNewcomerEkid;
// Has to stay outside the seeded ekids: the tests expect a message to it to be dropped and a phone
// look-up of it to answer "not found".
const quint32 kUnknown = 4242;

// Frames an organisation packet: 87 at offset 0, the ekid at 1, the sub-command at 5, the body's
// length at 6 and the body from 10. The tests count on these offsets when they start a reader at 5
// or cut a request with mid(10, ...). text32 writes the length itself, so a body damaged on
// purpose still travels in a valid frame and reaches the sub-command's own parser.
QByteArray orgRequest(quint32 claimedEkid, quint8 subCommand, const QByteArray &body)
{
    return EkWireWriter().u8(87).u32(claimedEkid).u8(subCommand).text32(body).packet();
}

// The log-in JSON: the program's form has "firstlogin" and "osversion", the reconnect form not.
QJsonObject clientJson(const QString &device, bool programForm)
{
    // The platform is a number here, while the log-in answer lists it as the text "54"; the
    // comparison in the log-in test depends on that difference.
    QJsonObject json { { QStringLiteral("uuid"), device }, { QStringLiteral("platform"), 54 },
        { QStringLiteral("version"), QStringLiteral("5.6.20170118") }, { QStringLiteral("mac"), QString() },
        { QStringLiteral("name"), QStringLiteral("devbox") } };
    if (programForm) {
        json.insert(QStringLiteral("firstlogin"), 0);
        json.insert(QStringLiteral("osversion"), QStringLiteral(";0"));
    }
    return json;
}

// Claims ekid 0, since the account is not known before the log-in: the user number, phone or ekid
// text in the body names it. orgId is signed as on the wire, and callers pass unknown values such
// as 9999 or 0 to have the log-in refused.
QByteArray loginRequest(qint32 orgId, const QString &userNo, const QString &password, const QJsonObject &json)
{
    const QByteArray body = EkWireWriter()
                                .i32(orgId)
                                .u8(5)
                                .text8(userNo.toUtf8())
                                .text8(password.toUtf8())
                                .text32(QJsonDocument(json).toJson())
                                .packet();
    return orgRequest(0, DevEnterpriseCommand::OrgLogin, body);
}

// Packs the items one after another, each behind its own 32-bit length. "a" and "12" give 4+1+4+2
// = 11 bytes; messageRequest() then puts a further length before the block, so a reader can skip
// it whole. An empty list gives an empty block, not a missing field.
QByteArray extraBlock(const QStringList &items)
{
    EkWireWriter writer;
    for (const QString &item : items)
        writer.text32(item.toUtf8());
    return writer.packet();
}

// The body has neither a send time nor a device field. Both appear in the relayed message, so they
// can only come from the server and from the sender's log-in. claimedSender goes into the header
// alone and may be a lie the test tells on purpose.
QByteArray messageRequest(quint32 claimedSender, quint32 to, const QUuid &uuid, const QString &text, quint8 type = 0,
    const QStringList &extra = {}, int sign = 0)
{
    const QJsonObject json { { QStringLiteral("sign"), sign }, { QStringLiteral("uuidlist"), QJsonArray() } };
    const QByteArray body = EkWireWriter()
                                .i32(qint32(kOrg))
                                .u32(to)
                                .uuid(uuid)
                                .text32(text.toUtf8())
                                .u8(type)
                                .text32(extraBlock(extra))
                                .text16(QJsonDocument(json).toJson())
                                .packet();
    return orgRequest(claimedSender, DevEnterpriseCommand::Message, body);
}

// messageSender is who wrote the message being confirmed and so who should hear of it;
// claimedSender is who pretends to confirm it. The device goes out as text, but comes back to the
// message's sender as raw uuid bytes, see receiptsReachTheSenderAndTheHistory().
QByteArray ccReplyRequest(
    quint32 claimedSender, quint32 messageSender, quint8 type, const QUuid &uuid, const QString &device)
{
    const QByteArray body
        = EkWireWriter().i32(qint32(kOrg)).u32(messageSender).u8(type).uuid(uuid).text8(device.toLatin1()).packet();
    return orgRequest(claimedSender, DevEnterpriseCommand::CcReply, body);
}

// The header claims ekid 0, so the ekid in the answer shows which account the server took from the
// connection. The query's JSON sits behind a 16-bit length, inside the body's 32-bit one.
QByteArray historyRequest(quint8 subCommand, const QJsonObject &query)
{
    const QByteArray body = EkWireWriter().i32(qint32(kOrg)).text16(QJsonDocument(query).toJson()).packet();
    return orgRequest(0, subCommand, body);
}

// Also serves as a marker: requests on one connection are handled in the order sent, so a reaction
// to the heartbeat proves that whatever was sent before it has been dealt with. The default
// argument is evaluated at each call, which gives a new device id every time.
QByteArray heartbeat(quint32 ekid, const QString &device = QUuid::createUuid().toString())
{
    return EkWireWriter().u8(44).u32(ekid).u32(kOrg).text8(device.toLatin1()).packet();
}

// The users go out as one text joined with ':', each named by phone or by ekid;
// statusAndPhoneLookUp() mixes both in one request.
QByteArray statusRequest(const QStringList &users)
{
    return EkWireWriter().u8(12).u32(kAlice).u8(2).text32(users.join(QLatin1Char(':')).toUtf8()).packet();
}

QByteArray cardRequest(quint32 owner, quint8 kind)
{
    return EkWireWriter().u8(81).u32(owner).u8(kind).i32(0).packet();
}

// The payload is length-prefixed bytes, so the same request carries a text card or a picture. The
// kind is not checked here, which lets a test send one the server refuses.
QByteArray saveCardRequest(quint32 claimedEkid, quint8 kind, const QByteArray &payload)
{
    return EkWireWriter().u8(82).u32(claimedEkid).u8(kind).text32(payload).packet();
}

// Builds the kind 1 message, whose tail is a text. Kinds 2 and 3 have other tails, a single byte
// or a caption with the card, and the tests that need them write them out in full.
QByteArray cardExchangeRequest(quint32 claimedSender, quint32 receiver, qint32 msgId, const QString &offered)
{
    return EkWireWriter().u8(83).u32(claimedSender).u32(receiver).u8(1).i32(msgId).text8(offered.toUtf8()).packet();
}

// A message as the stand-in passes it on, sub-command 20.
struct Relayed
{
    quint32 sender = 0;
    quint32 to = 0;
    QUuid uuid;
    QString text;
    quint8 type = 0;
    double sendDate = 0;
    QStringList extra;
    QString device;
    QJsonObject json;
    bool whole = false; // the length field matched and nothing was left over
};

// Reads in wire order and keeps each check in a variable of its own. Joining the reads with &&
// would skip the later ones after a mismatch and shift the fields that follow. Callers check
// "whole" first; without it the other fields may come from a damaged packet.
Relayed readRelayed(const QByteArray &payload)
{
    Relayed relayed;
    EkWireReader reader(payload);
    const bool header = reader.u8() == 87;
    relayed.sender = reader.u32();
    const bool sub = reader.u8() == DevEnterpriseCommand::Message;
    const qint32 rest = reader.i32();
    // Has to be compared right after the length is read, while the reader still stands at the
    // start of the body.
    const bool length = rest == reader.remaining();
    relayed.to = reader.u32();
    relayed.uuid = reader.uuid();
    relayed.text = QString::fromUtf8(reader.text32());
    relayed.type = reader.u8();
    relayed.sendDate = reader.f64();
    EkWireReader block(reader.text32());
    // Each item has its own length, so the block needs no item count. failed() is tested as well,
    // so that a length reaching past the block ends the loop.
    while (!block.atEnd() && !block.failed())
        relayed.extra.append(QString::fromUtf8(block.text32()));
    relayed.device = QString::fromUtf8(reader.text8());
    relayed.json = QJsonDocument::fromJson(reader.text16()).object();
    relayed.whole = header && sub && length && reader.atEnd() && !reader.failed() && !block.failed();
    return relayed;
}

// The service's receipt, sub-command 17.
struct Receipt
{
    quint32 sender = 0;
    quint32 to = 0;
    quint8 type = 0xFF;
    quint8 subtype = 0xFF;
    double sendDate = 0;
    QUuid uuid;
    bool whole = false;
};

// Works like readRelayed(): reads in wire order, compares the length before the body is touched,
// and gathers the checks in "whole". The tests see subtype 1 for a message passed on at once and 0
// for one kept until the receiver logs in.
Receipt readReceipt(const QByteArray &payload)
{
    Receipt receipt;
    EkWireReader reader(payload);
    const bool header = reader.u8() == 87;
    receipt.sender = reader.u32();
    const bool sub = reader.u8() == DevEnterpriseCommand::Reply;
    const qint32 rest = reader.i32();
    const bool length = rest == reader.remaining();
    receipt.to = reader.u32();
    receipt.type = reader.u8();
    receipt.subtype = reader.u8();
    receipt.sendDate = reader.f64();
    receipt.uuid = reader.uuid();
    receipt.whole = header && sub && length && reader.atEnd() && !reader.failed();
    return receipt;
}

// The JSON of a history answer; ekid and orgid from its header.
struct History
{
    quint32 ekid = 0;
    quint32 orgId = 0;
    QJsonObject json;
    bool whole = false;
};

// Unlike a message or a receipt, this answer has no body length after the sub-command: the
// organisation follows directly, then the JSON behind a 16-bit length. JSON that does not parse
// leaves an empty object and does not clear "whole", so the tests check "result" with a default of
// -1 too.
History readHistory(const QByteArray &payload, quint8 subCommand = DevEnterpriseCommand::RoamMessage)
{
    History history;
    EkWireReader reader(payload);
    const bool header = reader.u8() == 87;
    history.ekid = reader.u32();
    const bool sub = reader.u8() == subCommand;
    history.orgId = reader.u32();
    history.json = QJsonDocument::fromJson(reader.text16()).object();
    history.whole = header && sub && reader.atEnd() && !reader.failed();
    return history;
}

// Keeps the order of the answer, so comparing the list checks order, completeness and duplicates
// in one go. A missing "msg" gives an empty list, the same as an empty history.
QStringList guidsOf(const History &history)
{
    QStringList guids;
    for (const QJsonValue &entry : history.json.value(QStringLiteral("msg")).toArray())
        guids.append(entry.toObject().value(QStringLiteral("guid")).toString());
    return guids;
}

// The same conversion to a double as the send dates on the wire are compared in, so a test can
// bracket the server's time between two calls.
double now()
{
    return EkUtils::datetimeToDouble(QDateTime::currentDateTime());
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so no
// message, card or session carries over from one to the next through the server object. A function
// ending in _data supplies the rows for the one named like it without the ending.
class TestDevOrgCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void orgLoginChecksEmployeeAndPassword_data();
    void orgLoginChecksEmployeeAndPassword();
    void messageGoesOutAsTheConnectionsAccount();
    void messageToAnAbsentAccountWaitsForItsLogin();
    void receiptsReachTheSenderAndTheHistory();
    void historyIsTheConversationInOrder();
    void historyAnswerFitsOneFrame();
    void contactBackupComesInPieces();
    void statusAndPhoneLookUp();
    void presenceNoticesFollowAnAccountsConnections();
    void cardsAreSavedFetchedAndPassedOn();
    void requestsOfAClientNotLoggedInAreDropped_data();
    void requestsOfAClientNotLoggedInAreDropped();
    void malformedRequestsAreDropped_data();
    void malformedRequestsAreDropped();

private:
    // A connection to the sub-server logged in to the organisation as that account.
    std::unique_ptr<DevTestClient> orgLoggedIn(quint32 ekid, const QString &device = QString());
    // Compares whole lines, so the expected text has to be the complete line with its numbers
    // filled in. For part of a line, search log() instead.
    bool logHas(const QString &line) const { return m_log.contains(line); }
    // Gives up after five seconds. A line logged earlier in the same test satisfies it at once, so
    // it shows that something happened, not that it happened since the last request.
    bool waitForLog(const QString &line) const
    {
        return EkTest::waitUntil([&] { return logHas(line); }, 5000);
    }
    QString log() const { return m_log.join(QLatin1Char('\n')); }

    // Owned here and destroyed in cleanup() while the log sink still points at this object.
    std::unique_ptr<DevServer> m_server;
    QStringList m_log;
};

// The sink goes in before the server is made, so that lines from its construction and start are
// caught as well. m_log is cleared first, because the test object lives through all tests and old
// lines would satisfy waitForLog().
void TestDevOrgCommands::init()
{
    m_log.clear();
    DevLog::setSink([this](const QString &line) { m_log.append(line); });
    DevServerSettings settings;
    // Fixed ports could collide with another server on the same machine. The clients therefore ask
    // subPort() for the port, which is known only after listen().
    settings.useFreePorts();
    settings.seedPassword = kPassword;
    settings.dataFolder = EkTest::TestEnvironment::home() + QStringLiteral("/devserver");
    m_server = std::make_unique<DevServer>(settings);
    QString error;
    // A failure here makes Qt Test skip the test function, so the tests need not check the server
    // again.
    QVERIFY2(m_server->listen(&error), qPrintable(error));
}

// The server goes first, since it may still log while it closes its sessions. Then the sink is
// removed, because it holds a pointer to this object.
void TestDevOrgCommands::cleanup()
{
    m_server.reset();
    DevLog::setSink({});
}

// Returns null on failure instead of checking with QVERIFY, because that macro contains a plain
// "return;" and works only in a void function. Callers have to check the pointer before using it.
// The log-in answer must be the very first packet, so anything the server sent ahead of it counts
// as a failure too.
std::unique_ptr<DevTestClient> TestDevOrgCommands::orgLoggedIn(quint32 ekid, const QString &device)
{
    auto client = std::make_unique<DevTestClient>(m_server->subPort());
    if (!client->connected())
        return nullptr;
    const QString deviceId = device.isEmpty() ? QUuid::createUuid().toString() : device;
    client->send(loginRequest(qint32(kOrg), DevSeed::userNoOf(ekid), kPassword, clientJson(deviceId, true)));
    EkWireReader reader(client->next());
    // The && chain reads the fields from left to right: command, ekid, sub-command, result. A
    // result other than 0 is a refused log-in.
    const bool ok = reader.u8() == 87 && reader.u32() == ekid && reader.u8() == 12 && reader.u8() == 0;
    // The file server's announcement that follows every log-in; the tests read what comes after.
    return ok && !client->take(126).isNull() ? std::move(client) : nullptr;
}

// The casts to int and the 0u are needed: the row's << matches each value's type against the
// column's, and an enum value or a signed 0 would not fit.
void TestDevOrgCommands::orgLoginChecksEmployeeAndPassword_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("result"); // -1: no answer
    QTest::addColumn<quint32>("ekid");
    QTest::addColumn<QString>("device"); // the device the answer lists

    const QString device = QStringLiteral("{6f1c1b2e-8a53-4a52-9d0e-4d1f7d3f2a10}");
    const QJsonObject program = clientJson(device, true);
    const QJsonObject reconnect = clientJson(device, false);
    const QString wrong = kPassword + QLatin1Char('x');
    using R = DevOrgLoginCommand;
    QTest::newRow("user number, program's form")
        << loginRequest(qint32(kOrg), QStringLiteral("zhangwei"), kPassword, program) << 0 << kAlice << device;
    QTest::newRow("phone, reconnect form")
        << loginRequest(qint32(kOrg), DevSeed::phoneOf(kBob), kPassword, reconnect) << 0 << kBob << device;
    QTest::newRow("ekid text") << loginRequest(qint32(kOrg), QString::number(kCarol), kPassword, program) << 0 << kCarol
                               << device;
    // The JSON is only a description of the device, so the log-in succeeds without it. The answer
    // still lists one device, with empty texts for uuid, name and platform.
    QTest::newRow("JSON that does not parse") << orgRequest(
        0, 12, EkWireWriter().i32(qint32(kOrg)).u8(5).text8("lina").text8(kPassword.toUtf8()).text32("][").packet())
                                              << 0 << kCarol << QString();
    // The right password, but still the default one: the log-in succeeds, and the answer's
    // "editpass" is expected to be 1 for this account alone.
    QTest::newRow("still on the organisation's default password")
        << loginRequest(qint32(kOrg), QStringLiteral("zhaomin"), QLatin1String(DevSeed::kDefaultPassword), program) << 0
        << kNewcomer << device;
    // The header of the refusal names the account that was found, although the session stays
    // logged out. With an unknown user or organisation there is none to name, and it holds 0.
    QTest::newRow("wrong password") << loginRequest(qint32(kOrg), QStringLiteral("zhangwei"), wrong, program)
                                    << int(R::WrongPassword) << kAlice << QString();
    QTest::newRow("unknown user") << loginRequest(qint32(kOrg), QStringLiteral("nobody"), kPassword, program)
                                  << int(R::UnknownAccount) << 0u << QString();
    QTest::newRow("no user") << loginRequest(qint32(kOrg), QString(), kPassword, program) << int(R::UnknownAccount)
                             << 0u << QString();
    QTest::newRow("user of the organisation, organisation unknown") << loginRequest(9999, QStringLiteral("zhangwei"),
        kPassword, program) << int(R::UnknownOrganisation) << 0u << QString();
    QTest::newRow("organisation 0") << loginRequest(0, QStringLiteral("zhangwei"), kPassword, reconnect)
                                    << int(R::UnknownOrganisation) << 0u << QString();
    // Together with the next row this fixes the order of the checks: the password comes first, so
    // a departed employee is told "failed" only with the right one and "wrong password" otherwise.
    QTest::newRow("departed employee") << loginRequest(qint32(kOrg), QStringLiteral("chenjing"), kPassword, program)
                                       << int(R::Failed) << kDeparted << QString();
    QTest::newRow("departed employee, wrong password") << loginRequest(qint32(kOrg), QStringLiteral("chenjing"), wrong,
        program) << int(R::WrongPassword) << kDeparted << QString();
    // 10 bytes of header, 4 of organisation, 1 more and 9 for the user number make 24, so 26 bytes
    // end after the password's length and its first letter. The header still promises the full
    // body, so the frame itself is refused before the log-in is parsed.
    QTest::newRow("cut in the password")
        << loginRequest(qint32(kOrg), QStringLiteral("zhangwei"), kPassword, program).left(26) << -1 << 0u << QString();
}

// Follows one raw log-in through three outcomes: no answer at all, a refusal that ends after the
// result byte, or a full answer whose fields are read to the last byte. It does not use
// orgLoggedIn(), which would hide the refusals.
void TestDevOrgCommands::orgLoginChecksEmployeeAndPassword()
{
    QFETCH(QByteArray, request);
    QFETCH(int, result);
    QFETCH(quint32, ekid);
    QFETCH(QString, device);
    DevTestClient client(m_server->subPort());
    QVERIFY(client.connected());
    client.send(request);

    // Silence cannot be waited for, so a heartbeat follows the cut request. Once its line is in
    // the log the request has been handled, and the checks below can look without waiting. The
    // line also shows that the connection is still not logged in.
    if (result < 0) {
        client.send(heartbeat(kAlice));
        QVERIFY(waitForLog(QStringLiteral("heartbeat on a connection not logged in, not answered")));
        QVERIFY2(logHas(QStringLiteral("malformed organisation request, dropped")), qPrintable(log()));
        QVERIFY(client.received.isEmpty());
        return;
    }
    EkWireReader reader(client.next());
    QCOMPARE(reader.u8(), quint8(87));
    QCOMPARE(reader.u32(), ekid);
    QCOMPARE(reader.u8(), quint8(12));
    QCOMPARE(int(reader.u8()), result);
    // The client just made holds the only connection, so the first session is its own.
    DevSession *session = m_server->sessions().first();
    QCOMPARE(session->account(), result == 0 ? ekid : 0u);
    if (result != 0) {
        // A refusal has nothing after the result: no organisation, no address, no JSON.
        QVERIFY(reader.atEnd() && !reader.failed());
        QCOMPARE(session->organisation(), 0u);
        return;
    }
    QCOMPARE(session->organisation(), kOrg);
    QCOMPARE(int(reader.u8()), ekid == kAlice ? 0 : 1); // the administrator has user type 0
    QCOMPARE(reader.i32(), qint32(kOrg));
    QCOMPARE(reader.i32(), 1); // directory version
    QCOMPARE(QString::fromUtf8(reader.text8()), QStringLiteral("Ekvo 演示企业"));
    QCOMPARE(QString::fromUtf8(reader.text8()), QStringLiteral("Ekvo"));
    QCOMPARE(reader.u8(), quint8(0)); // server type
    QCOMPARE(reader.text8(), QByteArray("127.0.0.1"));
    QCOMPARE(reader.i32(), qint32(m_server->subPort()));
    QCOMPARE(reader.text16(), QByteArray()); // key address
    // One administrator as name and phone around an empty middle field. It is Alice's entry
    // whoever logs in.
    QCOMPARE(QString::fromUtf8(reader.text32()), QStringLiteral("张伟::%1").arg(DevSeed::phoneOf(kAlice)));
    const QJsonObject json = QJsonDocument::fromJson(reader.text16()).object();
    QVERIFY(reader.atEnd() && !reader.failed());
    QCOMPARE(json.value(QStringLiteral("phone")).toString(), DevSeed::phoneOf(ekid));
    // The default of -1 keeps a missing "editpass" from passing as 0.
    QCOMPARE(json.value(QStringLiteral("editpass")).toInt(-1), ekid == kNewcomer ? 1 : 0);
    QCOMPARE(json.value(QStringLiteral("orgmsgid")).toString(), QStringLiteral("0"));
    const QJsonArray devices = json.value(QStringLiteral("uuidlist")).toArray();
    QCOMPARE(devices.size(), 1);
    // The row with unparsable JSON has an empty device, and then name and platform are expected
    // empty too.
    const bool named = !device.isEmpty();
    const QJsonObject expected { { QStringLiteral("uuid"), device },
        { QStringLiteral("name"), named ? QStringLiteral("devbox") : QString() },
        { QStringLiteral("platform"), named ? QStringLiteral("54") : QString() } };
    QCOMPARE(devices.at(0).toObject(), expected);
}

// Follows one message through relay, echo, receipt, resend and confirmation. The order of the
// next() calls is part of the test: each takes the connection's next packet, so an extra packet
// anywhere makes a later comparison fail.
void TestDevOrgCommands::messageGoesOutAsTheConnectionsAccount()
{
    const QString aliceDevice = QUuid::createUuid().toString();
    auto alice = orgLoggedIn(kAlice, aliceDevice);
    auto aliceElsewhere = orgLoggedIn(kAlice);
    auto carol = orgLoggedIn(kCarol);
    QVERIFY(alice && aliceElsewhere && carol);
    // Her first connection is told of her second device first: the device notice (25) and, as
    // both are desktop clients, the notice of the log-in elsewhere (61).
    QCOMPARE(quint8(alice->next().at(5)), quint8(25));
    // Both notices have to be taken here, or the first next() after Alice's message would return
    // one of them instead of her receipt.
    QCOMPARE(quint8(alice->next().at(5)), quint8(61));

    // Alice names Bob as the sender; the service knows better.
    const QUuid uuid = QUuid::createUuid();
    const QStringList extra
        = { QStringLiteral("a"), QStringLiteral("12"), QStringLiteral("/p/1"), QStringLiteral("png") };
    // The request carries no time, so the relayed send date is the server's own and has to lie
    // between this moment and the check.
    const double before = now();
    alice->send(messageRequest(kBob, kCarol, uuid, QStringLiteral("看这个"), 2, extra, 1));
    const Relayed relayed = readRelayed(carol->next());
    QVERIFY(relayed.whole);
    QCOMPARE(relayed.sender, kAlice);
    QCOMPARE(relayed.to, kCarol);
    QCOMPARE(relayed.uuid, uuid);
    QCOMPARE(relayed.text, QStringLiteral("看这个"));
    QCOMPARE(relayed.type, quint8(2));
    QVERIFY(relayed.sendDate >= before && relayed.sendDate <= now());
    QCOMPARE(relayed.extra, extra);
    // The device Alice gave at her log-in; her request did not name one.
    QCOMPARE(relayed.device, aliceDevice);
    QCOMPARE(relayed.json.value(QStringLiteral("sign")).toInt(), 1);

    // Her other connection sees what she sent; the sending one gets the receipt.
    const Relayed echo = readRelayed(aliceElsewhere->next());
    QVERIFY(echo.whole);
    QCOMPARE(echo.sender, kAlice);
    QCOMPARE(echo.uuid, uuid);
    const Receipt receipt = readReceipt(alice->next());
    QVERIFY(receipt.whole);
    QCOMPARE(receipt.sender, kAlice);
    QCOMPARE(receipt.to, kCarol);
    QCOMPARE(receipt.type, quint8(0));
    QCOMPARE(receipt.subtype, quint8(1)); // passed on
    // The sender and the receiver get the same time, so both sides file the message under one
    // date.
    QCOMPARE(receipt.sendDate, relayed.sendDate);
    QCOMPARE(receipt.uuid, uuid);

    // A resend before Carol's client confirmed the message: acknowledged again and passed on
    // again, since the first relay may have been lost.
    alice->send(messageRequest(kAlice, kCarol, uuid, QStringLiteral("看这个"), 2, extra, 1));
    const Receipt again = readReceipt(alice->next());
    QCOMPARE(again.uuid, uuid);
    // The resend keeps the time of the first sending: the server found the message by its uuid and
    // did not store it as new.
    QCOMPARE(again.sendDate, receipt.sendDate);
    QCOMPARE(readRelayed(carol->next()).uuid, uuid);
    // Confirmed: a resend is acknowledged, not passed on; the next thing Carol gets is the next
    // message.
    carol->send(ccReplyRequest(kCarol, kAlice, 0, uuid, aliceDevice));
    QCOMPARE(EkWireReader(alice->next(), 5).u8(), quint8(18));
    QCOMPARE(EkWireReader(aliceElsewhere->next(), 5).u8(), quint8(18));
    // The uuid is known and confirmed by now. Alice gets her receipt again, so her client can stop
    // resending, while Carol must get nothing.
    alice->send(messageRequest(kAlice, kCarol, uuid, QStringLiteral("看这个"), 2, extra, 1));
    QCOMPARE(readReceipt(alice->next()).uuid, uuid);
    const QUuid next = QUuid::createUuid();
    alice->send(messageRequest(kAlice, kCarol, next, QStringLiteral("下一条")));
    QCOMPARE(readRelayed(carol->next()).uuid, next);
    QCOMPARE(readReceipt(alice->next()).uuid, next);
    // After the echo and the receipt, this is the third packet on Alice's other connection.
    // Neither of the two resends was echoed to it, or one would turn up here.
    QCOMPARE(readRelayed(aliceElsewhere->next()).uuid, next);
    // Four sends, but only two uuids: the three with the same uuid are stored as one message.
    QCOMPARE(m_server->state().conversation(kAlice, kCarol).size(), 2);

    // To an unknown account: dropped without a receipt.
    alice->send(messageRequest(kAlice, kUnknown, QUuid::createUuid(), QStringLiteral("nobody")));
    QVERIFY(waitForLog(QStringLiteral("organisation message to unknown ekid=%1, dropped").arg(kUnknown)));
    // The log line comes after the message was handled, so the lists can be checked at once. Both
    // are empty: no receipt for Alice and nothing for Carol.
    QVERIFY(alice->received.isEmpty() && carol->received.isEmpty());
}

// Bob has no connection while Alice writes, so the receipts say "kept" and the messages have to
// come out at his log-in. Two messages are sent to check their order as well.
void TestDevOrgCommands::messageToAnAbsentAccountWaitsForItsLogin()
{
    auto alice = orgLoggedIn(kAlice);
    QVERIFY(alice);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    alice->send(messageRequest(kAlice, kBob, first, QStringLiteral("first")));
    alice->send(messageRequest(kAlice, kBob, second, QStringLiteral("second")));
    // The receipts come back in the order of sending, one for each message.
    for (const QUuid &uuid : { first, second }) {
        const Receipt receipt = readReceipt(alice->next());
        QCOMPARE(receipt.uuid, uuid);
        QCOMPARE(receipt.subtype, quint8(0)); // kept
    }

    // Bob's log-in answer comes first, then what was kept, in order, once.
    auto bob = orgLoggedIn(kBob);
    QVERIFY(bob);
    QCOMPARE(readRelayed(bob->next()).uuid, first);
    QCOMPARE(readRelayed(bob->next()).uuid, second);
    auto again = orgLoggedIn(kBob);
    QVERIFY(again);
    // Bob's first connection took both messages, although he sent no receipt for them. A further
    // log-in does not bring them again.
    QVERIFY(again->received.isEmpty());
}

// Covers the way back: the receiver confirms, the server passes the receipt on under the true
// name, and the stored message changes its status.
void TestDevOrgCommands::receiptsReachTheSenderAndTheHistory()
{
    const QString aliceDevice = QUuid::createUuid().toString();
    auto alice = orgLoggedIn(kAlice, aliceDevice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);
    const QUuid uuid = QUuid::createUuid();
    alice->send(messageRequest(kAlice, kBob, uuid, QStringLiteral("读了吗")));
    QCOMPARE(readRelayed(bob->next()).uuid, uuid);
    QCOMPARE(readReceipt(alice->next()).uuid, uuid);

    // Bob's receipt names Carol as its sender; Alice reads Bob, with the device her message came from.
    bob->send(ccReplyRequest(kCarol, kAlice, 2, uuid, aliceDevice));
    EkWireReader reader(alice->next());
    QCOMPARE(reader.u8(), quint8(87));
    QCOMPARE(reader.u32(), kBob);
    QCOMPARE(reader.u8(), quint8(18));
    const qint32 rest = reader.i32();
    // rest was read just before, so what remains must be exactly the body.
    QCOMPARE(rest, reader.remaining());
    QCOMPARE(reader.u32(), kOrg);
    QCOMPARE(reader.u32(), kAlice);
    QCOMPARE(reader.u8(), quint8(2));
    QCOMPARE(reader.uuid(), uuid);
    // Sent as text of 38 characters with braces, it arrives as the 16 bytes of the uuid behind a
    // length byte.
    QCOMPARE(reader.text8(), QUuid(aliceDevice).toRfc4122());
    QVERIFY(reader.atEnd() && !reader.failed());

    // A receipt whose device text is no uuid carries no device.
    bob->send(ccReplyRequest(kBob, kAlice, 0, uuid, QStringLiteral("phone")));
    // Starts at the device field: 10 bytes of header, 4 of organisation, 4 of ekid, 1 of type and
    // 16 of uuid make 35. Its length is 0 here, and nothing follows.
    EkWireReader plain(alice->next(), 35);
    QCOMPARE(plain.text8(), QByteArray());
    QVERIFY(plain.atEnd() && !plain.failed());

    // Read stays read although the "arrived" receipt came after it.
    const QList<DevChatMessage> stored = m_server->state().conversation(kAlice, kBob);
    QCOMPARE(stored.size(), 1);
    // The receipts came as type 2 (read), then type 0 (arrived). The status may only rise, so the
    // late one changes nothing although it was passed on to Alice.
    QCOMPARE(stored.first().status, int(DevChatMessage::Read));
    QVERIFY(bob->received.isEmpty());
}

// Builds a small history of four messages, then reads it with different queries. Each message's
// receipt and relay are taken before the next is sent, which fixes the stored order and leaves no
// old packets in front of the history answers.
void TestDevOrgCommands::historyIsTheConversationInOrder()
{
    const QString aliceDevice = QUuid::createUuid().toString();
    const QString bobDevice = QUuid::createUuid().toString();
    auto alice = orgLoggedIn(kAlice, aliceDevice);
    auto bob = orgLoggedIn(kBob, bobDevice);
    QVERIFY(alice && bob);

    const QUuid m1 = QUuid::createUuid();
    const QUuid m2 = QUuid::createUuid();
    const QUuid m3 = QUuid::createUuid();
    const QUuid m4 = QUuid::createUuid();
    const QStringList fileExtra
        = { QStringLiteral("报告.pdf"), QStringLiteral("2048"), QStringLiteral("/f/1"), QStringLiteral("pdf") };
    alice->send(messageRequest(kAlice, kBob, m1, QStringLiteral("一"), 0, {}, 1));
    QCOMPARE(readReceipt(alice->next()).uuid, m1);
    QCOMPARE(readRelayed(bob->next()).uuid, m1);
    alice->send(messageRequest(kAlice, kBob, m2, QStringLiteral("二"), 3, fileExtra));
    QCOMPARE(readReceipt(alice->next()).uuid, m2);
    QCOMPARE(readRelayed(bob->next()).uuid, m2);
    bob->send(messageRequest(kBob, kAlice, m3, QStringLiteral("三")));
    QCOMPARE(readReceipt(bob->next()).uuid, m3);
    QCOMPARE(readRelayed(alice->next()).uuid, m3);
    // Goes to another account, so it must be missing from the conversation with Bob and appear
    // only when all conversations are asked for. Carol is not connected, so there is a receipt but
    // no relay to read.
    alice->send(messageRequest(kAlice, kCarol, m4, QStringLiteral("四")));
    QCOMPARE(readReceipt(alice->next()).uuid, m4);
    bob->send(ccReplyRequest(kBob, kAlice, 0, m1, aliceDevice));
    bob->send(ccReplyRequest(kBob, kAlice, 2, m1, aliceDevice));
    // Takes both passed-on receipts off the connection and by that makes sure the status is up to
    // date before the history is asked for.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(EkWireReader(alice->next(), 5).u8(), quint8(18));

    alice->send(historyRequest(29,
        { { QStringLiteral("toekid"), QString::number(kBob) }, { QStringLiteral("count"), QStringLiteral("20") } }));
    const History history = readHistory(alice->next());
    QVERIFY(history.whole);
    QCOMPARE(history.ekid, kAlice);
    QCOMPARE(history.orgId, kOrg);
    QCOMPARE(history.json.value(QStringLiteral("result")).toInt(-1), 0);
    // "allcount" is what the conversation holds, "count" what this answer carries. They are equal
    // here because the limit of 20 is not reached; m4 is in neither.
    QCOMPARE(history.json.value(QStringLiteral("allcount")).toInt(), 3);
    QCOMPARE(history.json.value(QStringLiteral("count")).toInt(), 3);
    QCOMPARE(guidsOf(history), (QStringList { m1.toString(), m2.toString(), m3.toString() }));

    const QList<DevChatMessage> stored = m_server->state().conversation(kAlice, kBob);
    const QJsonArray entries = history.json.value(QStringLiteral("msg")).toArray();
    const QJsonObject first = entries.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("msgtype")).toInt(-1), 0);
    QCOMPARE(first.value(QStringLiteral("fromekid")).toString(), QString::number(kAlice));
    QCOMPARE(first.value(QStringLiteral("toekid")).toString(), QString::number(kBob));
    QCOMPARE(first.value(QStringLiteral("status")).toInt(), int(DevChatMessage::Read));
    // "uuid" is the device the message was sent from; the message's own id is "guid".
    QCOMPARE(first.value(QStringLiteral("uuid")).toString(), aliceDevice);
    QCOMPARE(first.value(QStringLiteral("sign")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("msgtxt")).toString(), QStringLiteral("一"));
    QCOMPARE(first.value(QStringLiteral("ex")).toArray(), QJsonArray());
    // The send time reads back through the ordinary variant conversion, to the millisecond.
    const QDateTime sent = first.value(QStringLiteral("sendtime")).toVariant().toDateTime();
    QCOMPARE(sent, EkUtils::doubleToDateTime(stored.first().sendDate));
    const QJsonObject file = entries.at(1).toObject();
    QCOMPARE(file.value(QStringLiteral("msgtype")).toInt(), 3);
    // Bob confirmed only m1, so m2 stays at the first status although it was passed on to him.
    QCOMPARE(file.value(QStringLiteral("status")).toInt(), int(DevChatMessage::Stored));
    // Each extra text by position, a map of one key ("1", "2", ...).
    const QJsonArray ex = file.value(QStringLiteral("ex")).toArray();
    QCOMPARE(ex.size(), fileExtra.size());
    for (int i = 0; i < fileExtra.size(); ++i)
        QCOMPARE(ex.at(i).toObject().value(QString::number(i + 1)).toString(), fileExtra.at(i));
    const QJsonObject reply = entries.at(2).toObject();
    QCOMPARE(reply.value(QStringLiteral("fromekid")).toString(), QString::number(kBob));
    QCOMPARE(reply.value(QStringLiteral("uuid")).toString(), bobDevice);
    // Comparing the times as text works only while the format sorts like the time itself. Equal
    // values are allowed, as two messages can fall into the same millisecond.
    QVERIFY(first.value(QStringLiteral("sendtime")).toString() <= reply.value(QStringLiteral("sendtime")).toString());

    // "toekid" 0 names every conversation; "count" and "start" page back from the newest.
    alice->send(historyRequest(29, { { QStringLiteral("toekid"), QStringLiteral("0") } }));
    QCOMPARE(guidsOf(readHistory(alice->next())),
        (QStringList { m1.toString(), m2.toString(), m3.toString(), m4.toString() }));
    alice->send(historyRequest(
        29, { { QStringLiteral("toekid"), QString::number(kBob) }, { QStringLiteral("count"), QStringLiteral("2") } }));
    // Two of three: the limit drops the oldest, and the rest still comes oldest first.
    QCOMPARE(guidsOf(readHistory(alice->next())), (QStringList { m2.toString(), m3.toString() }));
    alice->send(historyRequest(29,
        { { QStringLiteral("toekid"), QString::number(kBob) }, { QStringLiteral("count"), QStringLiteral("2") },
            { QStringLiteral("start"), QStringLiteral("1") } }));
    // "start" 1 passes over the newest, m3, and "count" 2 takes the two before it, m2 and m1,
    // given again in time order.
    QCOMPARE(guidsOf(readHistory(alice->next())), (QStringList { m1.toString(), m2.toString() }));
    bob->send(historyRequest(29, { { QStringLiteral("toekid"), QString::number(kAlice) } }));
    const History bobs = readHistory(bob->next());
    QCOMPARE(bobs.ekid, kBob);
    // The same conversation seen from the other side: the same messages in the same order, whoever
    // sent them.
    QCOMPARE(guidsOf(bobs), (QStringList { m1.toString(), m2.toString(), m3.toString() }));

    // Alice is in no circle: her circle history is empty.
    alice->send(historyRequest(30, { { QStringLiteral("roomid"), QStringLiteral("0") } }));
    const History circle = readHistory(alice->next(), DevEnterpriseCommand::CircleRoamMessage);
    QVERIFY(circle.whole);
    QCOMPARE(circle.json.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(circle.json.value(QStringLiteral("msg")).toArray(), QJsonArray());
}

// Calls the answer builder directly, without a connection, since sending a hundred long messages
// is not needed to check how it trims. An answer that is too big has to lose entries, not be cut
// in the middle.
void TestDevOrgCommands::historyAnswerFitsOneFrame()
{
    QJsonArray entries;
    for (int i = 0; i < 100; ++i) {
        DevChatMessage message;
        message.from = kAlice;
        message.to = kBob;
        message.uuid = QUuid::createUuid();
        // 100 texts of 2000 letters are 200,000 bytes before any JSON around them. The answer's
        // JSON has a 16-bit length, at most 65,535 bytes, so no more than 32 such entries can ever
        // fit.
        message.text = QString(2000, QLatin1Char('a' + i % 26));
        entries.append(DevRoamMessageCommand::entry(message));
    }
    int sent = 0;
    const QByteArray reply = DevRoamMessageCommand::answer(kAlice, 29, kOrg, entries, 100, &sent);
    QVERIFY(!reply.isNull());
    QVERIFY(reply.size() <= EkPackager::maxPayloadSize());
    QVERIFY2(sent > 20 && sent < 100, qPrintable(QString::number(sent)));
    const History history = readHistory(reply);
    QVERIFY(history.whole);
    // "count" follows what was really sent, while "allcount" stays at 100, so a client can tell
    // that there is more to ask for.
    QCOMPARE(history.json.value(QStringLiteral("count")).toInt(), sent);
    QCOMPARE(history.json.value(QStringLiteral("allcount")).toInt(), 100);
    // The newest are kept.
    const QJsonArray kept = history.json.value(QStringLiteral("msg")).toArray();
    QCOMPARE(kept.last(), entries.last());
    // Entries are dropped from the front only. If 30 were sent, the first one kept would be number
    // 70.
    QCOMPARE(kept.first(), entries.at(100 - sent));
}

// A backup too big for one frame comes as several answers to one request. The test collects them
// until the total is reached and then compares the whole list with the stored one.
void TestDevOrgCommands::contactBackupComesInPieces()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);
    alice->send(EkWireWriter().u8(61).u32(kBob).i32(0).packet());

    QStringList entries;
    int pieces = 0;
    // No piece is marked as the last; the client knows it is done when it has as many entries as
    // the total says.
    while (entries.size() < DevSeed::kBackupContacts) {
        const QByteArray piece = alice->next();
        // An empty payload means that nothing came. Stopping here keeps the loop from running on
        // when a piece is missing.
        QVERIFY2(!piece.isEmpty(), qPrintable(QStringLiteral("after %1 entries").arg(entries.size())));
        QVERIFY(piece.size() <= EkPackager::maxPayloadSize());
        EkWireReader reader(piece);
        QCOMPARE(reader.u8(), quint8(61));
        QCOMPARE(reader.u32(), kAlice); // the acting account's book, not the one named
        QCOMPARE(reader.u8(), quint8(0));
        // Each piece repeats the total of the whole book; the number after it counts this piece's
        // entries only.
        QCOMPARE(reader.i32(), DevSeed::kBackupContacts);
        const int count = reader.i32();
        const QStringList part = QString::fromUtf8(reader.text32()).split(QLatin1Char(':'));
        QVERIFY(reader.atEnd() && !reader.failed());
        // Entries are joined with ':', so an entry containing one would be split in two and show
        // up here. Splitting an empty text gives one empty item, so a piece announcing 0 entries
        // would fail as well.
        QCOMPARE(part.size(), count);
        entries += part;
        ++pieces;
    }
    QVERIFY2(pieces > 1, qPrintable(QString::number(pieces)));
    // The loop ends at the total or beyond it; this makes sure that no piece brought too many.
    QCOMPARE(entries.size(), DevSeed::kBackupContacts);
    QCOMPARE(entries.first(), DevSeed::backupEntry(0));
    QCOMPARE(entries.last(), DevSeed::backupEntry(DevSeed::kBackupContacts - 1));
    QCOMPARE(entries, m_server->state().findBackup(kAlice, DevSeed::kBackupId)->entries);

    // No backup of that id, or none at all: result 1.
    alice->send(EkWireWriter().u8(61).u32(kAlice).i32(7).packet());
    // The refusal ends after the result: no total, no count, no text.
    QCOMPARE(alice->next(), EkWireWriter().u8(61).u32(kAlice).u8(DevContactBackupCommand::NoBackup).packet());
    bob->send(EkWireWriter().u8(61).u32(kBob).i32(0).packet());
    QCOMPARE(bob->next(), EkWireWriter().u8(61).u32(kBob).u8(DevContactBackupCommand::NoBackup).packet());

    // An empty book is one piece of nothing.
    const QList<QByteArray> empty = DevContactBackupCommand::pieces(kBob, {});
    QCOMPARE(empty.size(), 1);
    QCOMPARE(empty.first(), EkWireWriter().u8(61).u32(kBob).u8(0).i32(0).i32(0).text32(QByteArray()).packet());
}

// Two look-ups in one test: the status request over Alice's connection, and the phone request over
// UDP, where an endpoint first has to be tied to an account.
void TestDevOrgCommands::statusAndPhoneLookUp()
{
    const QString aliceDevice = QUuid::createUuid().toString();
    auto alice = orgLoggedIn(kAlice, aliceDevice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);

    // Bob is on line, Carol (named by her account number) off line, unknown texts left out.
    alice->send(statusRequest(
        { DevSeed::phoneOf(kBob), QString::number(kCarol), QStringLiteral("13999999999"), DevSeed::phoneOf(kBob) }));
    // Bob's entry has status 0 and Carol's 1. Bob was named twice and is listed once, and Carol,
    // asked for by her ekid, is answered with her phone in front like Bob.
    const QByteArray status = EkWireWriter()
                                  .u8(12)
                                  .u8(0)
                                  .i32(2)
                                  .u8(0)
                                  .text32(QStringLiteral("%1:%2").arg(DevSeed::phoneOf(kBob)).arg(kBob).toUtf8())
                                  .u8(1)
                                  .text32(QStringLiteral("%1:%2").arg(DevSeed::phoneOf(kCarol)).arg(kCarol).toUtf8())
                                  .packet();
    QCOMPARE(alice->next(), status);
    alice->send(statusRequest({ QStringLiteral("13999999999") }));
    // With no known user in the request the answer still comes, with a count of 0 and nothing
    // after it.
    QCOMPARE(alice->next(), EkWireWriter().u8(12).u8(0).i32(0).packet());

    // The phone look-up comes over UDP from an endpoint a heartbeat tied to the account.
    DevTestDatagrams udp(m_server->subPort());
    const QByteArray lookUpBob = EkWireWriter().u8(13).u32(kAlice).u32(kBob).packet();
    udp.send(lookUpBob);
    // Datagrams carry no log-in. The line is waited for before the heartbeat goes out, so the
    // first look-up is surely judged without the tie.
    QVERIFY(waitForLog(QStringLiteral("phone look-up from a client not logged in, dropped")));
    udp.send(heartbeat(kAlice, aliceDevice));
    QCOMPARE(udp.next(), QByteArray(1, char(44)));
    // The very same bytes as before: only the heartbeat in between makes the difference.
    udp.send(lookUpBob);
    QCOMPARE(udp.next(), EkWireWriter().u8(13).u8(0).u32(kBob).text8(DevSeed::phoneOf(kBob).toUtf8()).packet());
    udp.send(EkWireWriter().u8(13).u32(kAlice).u32(kUnknown).packet());
    // Result 1 keeps the layout of a found phone, with ekid 0 and an empty text.
    QCOMPARE(udp.next(), EkWireWriter().u8(13).u8(1).u32(0).u8(0).packet());
    // The answers went to the UDP endpoint alone, not to Alice's connection as well.
    QVERIFY(alice->received.isEmpty());
}

// The organisation hears of an account's first connection and of its last one, not of the ones
// between.
void TestDevOrgCommands::presenceNoticesFollowAnAccountsConnections()
{
    // Flattens a notice into one line, so that a single comparison checks all its fields and a
    // failure prints them together. Missing values show up as -1 or as an empty text. The ekid is
    // turned into a whole number first, because formatting a double could give exponent form for a
    // large one.
    const auto notice = [](const QByteArray &payload) {
        EkWireReader reader(payload);
        reader.u8();
        const quint32 to = reader.u32();
        reader.u8();
        const qint32 orgId = reader.i32();
        const QJsonObject json = QJsonDocument::fromJson(reader.text16()).object();
        const QJsonObject entry = json.value(QStringLiteral("userlist")).toArray().at(0).toObject();
        QStringList platforms;
        for (const QJsonValue &client : entry.value(QStringLiteral("statussub")).toArray())
            platforms << client.toObject().value(QStringLiteral("platform")).toString();
        return QStringLiteral("to=%1 org=%2 type=%3 ekid=%4 status=%5 platforms=%6")
            .arg(to)
            .arg(orgId)
            .arg(json.value(QStringLiteral("type")).toInt(-1))
            .arg(qint64(entry.value(QStringLiteral("ekid")).toDouble()))
            .arg(entry.value(QStringLiteral("status")).toInt(-1))
            .arg(platforms.join(QLatin1Char(',')));
    };
    // Alice has to be logged in before Bob, or nobody would be there to hear of his first
    // connection.
    auto alice = orgLoggedIn(kAlice);
    QVERIFY(alice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(bob);
    QVERIFY(EkTest::waitUntil([&] { return !alice->presenceNotices.isEmpty(); }, 5000));
    QCOMPARE(notice(alice->presenceNotices.takeFirst()),
        QStringLiteral("to=%1 org=%2 type=1 ekid=%3 status=0 platforms=54").arg(kAlice).arg(kOrg).arg(kBob));

    // A second connection of Bob's, and its end: nothing new for the organisation.
    auto bobElsewhere = orgLoggedIn(kBob);
    QVERIFY(bobElsewhere);
    bobElsewhere.reset();
    QVERIFY(waitForLog(QStringLiteral("presence notice ekid=%1 status=0 told=1").arg(kBob)));
    auto carol = orgLoggedIn(kCarol);
    QVERIFY(carol);
    // The list was emptied above, so exactly one notice may be in it now. Had Bob's second
    // connection or its end caused one, it would stand here first and the next check would not
    // find Carol's ekid.
    QVERIFY(EkTest::waitUntil([&] { return alice->presenceNotices.size() == 1; }, 5000));
    QVERIFY(notice(alice->presenceNotices.takeFirst()).contains(QStringLiteral("ekid=%1 status=0").arg(kCarol)));

    // Bob's last connection goes: Alice and Carol hear it, without clients.
    bob.reset();
    // Two separate connections, so the notices can arrive at different moments; the test waits for
    // both.
    QVERIFY(EkTest::waitUntil([&] { return !alice->presenceNotices.isEmpty() && !carol->presenceNotices.isEmpty(); }, 5000));
    QCOMPARE(notice(alice->presenceNotices.takeFirst()),
        QStringLiteral("to=%1 org=%2 type=1 ekid=%3 status=1 platforms=").arg(kAlice).arg(kOrg).arg(kBob));
    QVERIFY(notice(carol->presenceNotices.takeFirst()).contains(QStringLiteral("ekid=%1 status=1").arg(kBob)));
    QVERIFY(alice->presenceNotices.isEmpty());
    // Searches the joined log, as the unwanted line may contain more than this text.
    QVERIFY(!log().contains(QStringLiteral("presence notice ekid=%1 status=1 told=0").arg(kBob)));
}

// Covers saving and fetching a card and passing card messages on. Saves and messages both name a
// false account at first, and the answers show the true one.
void TestDevOrgCommands::cardsAreSavedFetchedAndPassedOn()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);

    // Alice's save names Bob; the card is Alice's.
    const QByteArray texts = QStringLiteral("张伟:男:总经理:Ekvo:北京::010-1:zw@ekvo.cn::::::").toUtf8();
    alice->send(saveCardRequest(kBob, 0, texts));
    QCOMPARE(alice->next(), EkWireWriter().u8(82).u32(kAlice).u8(0).u8(0).packet());
    bob->send(cardRequest(kAlice, 0));
    // The saved bytes come back unchanged, with version 1 after the first save.
    QCOMPARE(bob->next(), EkWireWriter().u8(81).u32(kAlice).u8(0).u8(0).i32(1).text32(texts).packet());
    bob->send(cardRequest(kBob, 0));
    // Nothing was saved under Bob, although Alice's request named him. Result 1 comes with version
    // 0 and an empty payload, so the layout is the same as for a card that is there.
    QCOMPARE(bob->next(), EkWireWriter().u8(81).u32(kBob).u8(0).u8(1).i32(0).i32(0).packet());

    // Each save raises the version; a kind not saved yet is not there; an unknown kind is refused.
    const QByteArray picture = QByteArray::fromHex("89504e470d0a1a0a0000");
    alice->send(saveCardRequest(kAlice, 1, picture));
    QCOMPARE(alice->next(), EkWireWriter().u8(82).u32(kAlice).u8(1).u8(0).packet());
    bob->send(cardRequest(kAlice, 1));
    // Version 2, although it is the first picture: the count runs over all kinds of an account's
    // card, and the text card was save number one.
    QCOMPARE(bob->next(), EkWireWriter().u8(81).u32(kAlice).u8(1).u8(0).i32(2).text32(picture).packet());
    bob->send(cardRequest(kAlice, 2));
    QCOMPARE(bob->next(), EkWireWriter().u8(81).u32(kAlice).u8(2).u8(1).i32(0).i32(0).packet());
    alice->send(saveCardRequest(kAlice, 5, "x"));
    QCOMPARE(alice->next(), EkWireWriter().u8(82).u32(kAlice).u8(5).u8(1).packet());

    // A card message goes out as the acting account's, to an absent receiver at its log-in.
    bob->send(cardExchangeRequest(kCarol, kAlice, 77, QStringLiteral("王芳:女:上海:Ekvo")));
    // Only the sender differs from what Bob sent, his own ekid for Carol's. Everything after it is
    // passed on unchanged.
    QCOMPARE(alice->next(), cardExchangeRequest(kBob, kAlice, 77, QStringLiteral("王芳:女:上海:Ekvo")));
    const QByteArray answer = EkWireWriter().u8(83).u32(kAlice).u32(kBob).u8(2).i32(77).u8(0).packet();
    alice->send(answer);
    QCOMPARE(bob->next(), answer);
    const QByteArray card
        = EkWireWriter().u8(83).u32(kAlice).u32(kCarol).u8(3).i32(78).text8("名片").text32(texts).packet();
    alice->send(card);
    // sessions=0 shows that the message found no connection of Carol's. Waiting for it before her
    // log-in matters: otherwise she might be on line already, and the test would not cover a kept
    // message.
    QVERIFY(waitForLog(QStringLiteral("card message ekid=%1 to=%2 kind=3 sessions=0").arg(kAlice).arg(kCarol)));
    auto carol = orgLoggedIn(kCarol);
    QVERIFY(carol);
    QCOMPARE(carol->next(), card);
}

// All requests here are well formed, so the missing log-in is the only reason to drop them. The
// lines differ from row to row, which shows that each kind of request makes the check itself.
void TestDevOrgCommands::requestsOfAClientNotLoggedInAreDropped_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("message") << messageRequest(kAlice, kBob, QUuid::createUuid(), QStringLiteral("hi"))
                             << QStringLiteral("organisation message from a client not logged in, dropped");
    QTest::newRow("receipt") << ccReplyRequest(kAlice, kBob, 0, QUuid::createUuid(), QString())
                             << QStringLiteral("organisation receipt from a client not logged in, dropped");
    QTest::newRow("history") << historyRequest(29, {})
                             << QStringLiteral("history request from a client not logged in, dropped");
    QTest::newRow("circle history") << historyRequest(30, {})
                                    << QStringLiteral("circle history request from a client not logged in, dropped");
    QTest::newRow("contact backup") << EkWireWriter().u8(61).u32(kAlice).i32(0).packet()
                                    << QStringLiteral("contact backup request from a client not logged in, dropped");
    QTest::newRow("user status") << statusRequest({ DevSeed::phoneOf(kBob) })
                                 << QStringLiteral("user status request from a client not logged in, dropped");
    QTest::newRow("card") << cardRequest(kAlice, 0)
                          << QStringLiteral("card request from a client not logged in, dropped");
    QTest::newRow("card save") << saveCardRequest(kAlice, 0, "x")
                               << QStringLiteral("card save from a client not logged in, dropped");
    QTest::newRow("card message") << cardExchangeRequest(kAlice, kBob, 1, QStringLiteral("x"))
                                  << QStringLiteral("card message from a client not logged in, dropped");
}

// Bob is logged in only to be a possible receiver: his empty list at the end shows that no message
// or card from the stranger came through.
void TestDevOrgCommands::requestsOfAClientNotLoggedInAreDropped()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, logLine);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(bob);
    // A connection whose organisation log-in was refused acts for nobody.
    DevTestClient stranger(m_server->subPort());
    QVERIFY(stranger.connected());
    stranger.send(loginRequest(qint32(kOrg), QStringLiteral("zhangwei"), QStringLiteral("guess"), {}));
    // Offset 6 is the result byte of a log-in answer. Reading it also takes the answer off the
    // connection, so the list has to be empty after the request.
    QCOMPARE(int(EkWireReader(stranger.next(), 6).u8()), int(DevOrgLoginCommand::WrongPassword));
    stranger.send(request);
    QVERIFY2(waitForLog(logLine), qPrintable(log()));
    QVERIFY(stranger.received.isEmpty());
    QVERIFY(bob->received.isEmpty());
    QVERIFY(m_server->state().conversation(kAlice, 0).isEmpty());
}

// The rows fall into two groups: damage in the outer frame, reported with the general line, and a
// sound frame around a damaged body, reported by the handler of that sub-command or command.
void TestDevOrgCommands::malformedRequestsAreDropped_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("logLine");

    const QString org = QStringLiteral("malformed organisation request, dropped");
    // Ends after the sub-command, so the body's length is missing altogether.
    QTest::newRow("organisation header cut") << EkWireWriter().u8(87).u32(kAlice).u8(20).packet() << org;
    QTest::newRow("body longer than the packet")
        << EkWireWriter().u8(87).u32(kAlice).u8(20).i32(100).bytes(QByteArray(10, 'x')).packet() << org;
    QTest::newRow("negative body length") << EkWireWriter().u8(87).u32(kAlice).u8(29).i32(-1).packet() << org;
    QTest::newRow("unknown sub-command") << orgRequest(kAlice, 99, "xyz")
                                         << QStringLiteral("no handler for org sub=99, dropped");
    QTest::newRow("log-in cut in the user number")
        << orgRequest(0, 12, EkWireWriter().i32(qint32(kOrg)).u8(5).u8(40).bytes("abc").packet())
        << QStringLiteral("malformed organisation log-in, dropped");
    const QByteArray message = messageRequest(kAlice, kBob, QUuid::createUuid(), QStringLiteral("hello"));
    // mid(10, 30) takes off the old header and keeps 4+4+16 bytes of fields, the text's 4 length
    // bytes and 2 of the 5 letters. orgRequest() then writes a matching header, so only the
    // message's own parser can notice.
    QTest::newRow("message cut in its text")
        << orgRequest(kAlice, 20, message.mid(10, 30)) << QStringLiteral("malformed organisation message, dropped");
    // The item claims 50 bytes and has 3, but the block around it gets its true length of 7. The
    // message as a whole therefore reads well, and only reading the block item by item finds the
    // damage.
    const QByteArray badBlock = EkWireWriter().i32(50).bytes("abc").packet();
    QTest::newRow("message extra item past its block") << orgRequest(kAlice, 20,
        EkWireWriter()
            .i32(qint32(kOrg))
            .u32(kBob)
            .uuid(QUuid::createUuid())
            .text32("x")
            .u8(3)
            .text32(badBlock)
            .text16("{}")
            .packet()) << QStringLiteral("malformed organisation message, dropped");
    // 5 bytes stand where the uuid needs 16.
    QTest::newRow("receipt cut in the uuid")
        << orgRequest(kAlice, 18, EkWireWriter().i32(qint32(kOrg)).u32(kBob).u8(0).bytes("12345").packet())
        << QStringLiteral("malformed organisation receipt, dropped");
    QTest::newRow("history JSON past the body")
        << orgRequest(kAlice, 29, EkWireWriter().i32(qint32(kOrg)).u16(500).bytes("{}").packet())
        << QStringLiteral("malformed history request, dropped");
    // The backup id is a 32-bit number; only half of it is sent.
    QTest::newRow("contact backup cut") << EkWireWriter().u8(61).u32(kAlice).u16(0).packet()
                                        << QStringLiteral("malformed contact backup request, dropped");
    // A signed length can be negative, so checking it only against the bytes that are left would
    // let this one pass.
    QTest::newRow("user status negative length") << EkWireWriter().u8(12).u32(kAlice).u8(2).i32(-5).packet()
                                                 << QStringLiteral("malformed user status request, dropped");
    QTest::newRow("card request cut") << EkWireWriter().u8(81).u32(kBob).packet()
                                      << QStringLiteral("malformed card request, dropped");
    QTest::newRow("card save past the packet") << EkWireWriter().u8(82).u32(kAlice).u8(0).i32(9).bytes("ab").packet()
                                               << QStringLiteral("malformed card save, dropped");
    QTest::newRow("card message cut in its caption")
        << EkWireWriter().u8(83).u32(kAlice).u32(kBob).u8(0).i32(1).u8(40).bytes("abc").packet()
        << QStringLiteral("malformed card message, dropped");
    // Kind 2 needs one more byte after the message's number; the packet stops right before it.
    QTest::newRow("card answer without its byte") << EkWireWriter().u8(83).u32(kAlice).u32(kBob).u8(2).i32(1).packet()
                                                  << QStringLiteral("malformed card message, dropped");
}

// Sends one damaged request on a connection that is logged in and checks that it costs nothing: no
// answer, no message stored, no lost session.
void TestDevOrgCommands::malformedRequestsAreDropped()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, logLine);
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);

    alice->send(request);
    // The connection goes on, still logged in: the next request is answered.
    alice->send(heartbeat(kAlice));
    // The heartbeat's answer is the first packet after the damaged request, so that one got none.
    // It also means the request is done with, so the log can be checked without waiting.
    QCOMPARE(alice->next(), QByteArray(1, char(44)));
    QVERIFY2(logHas(logLine), qPrintable(log()));
    QVERIFY(alice->received.isEmpty() && bob->received.isEmpty());
    QCOMPARE(m_server->sessionsOf(kAlice).size(), 1);
    QVERIFY(m_server->state().conversation(kAlice, 0).isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included after the
// class, or its meta-object code would be missing when linking.
EK_TEST_GUILESS_MAIN(TestDevOrgCommands)
#include "tst_devorgcommands.moc"
