/*
 * Drives the development server over real client connections and checks its customer register,
 * labels, visit records, calendar, signature, notices and customer search. Requests come from the
 * client's own protocol builders, or are put together by hand where a malformed or misaddressed
 * one is needed, and read() turns the payload that comes back into an Answer. A server is started
 * before each test and stopped after it, and its log lines gather in a shared list that tests
 * consult when no answer is due. Answers and pushed notices arrive on the same connection in one
 * stream, so a test has to read a pending notice before its next request on that connection.
 */
#include "devcontrol.h"
#include "devcustomersearch.h"
#include "devlog.h"
#include "devseed.h"
#include "devserver.h"
#include "devstate.h"
#include "devtestclient.h"
#include "ektest.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol_e_calendar.h"
#include "protocol_e_orgcrmlabel.h"
#include "protocol_e_orgcrmmsg.h"
#include "protocol_e_orgcrmsearchuser.h"
#include "protocol_e_orgcrmshareuser.h"
#include "protocol_e_orgcrmuser.h"
#include "protocol_e_signed.h"
#include "sdkdatamanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// Goes both into the server's settings and into the log-in requests; the two have to agree for a
// log-in to succeed.
const QString kPassword = QStringLiteral("seed-pw");
// Some rows and checks further down spell the seed numbers out as 1001 and 10001, so a change of
// the seed has to be carried over there too.
const quint32 kOrg = DevSeed::kOrgId;
const quint32 kAlice = DevSeed::kFirstEkid;
const quint32 kBob = DevSeed::kFirstEkid + 1;
const quint32 kCarol = DevSeed::kFirstEkid + 2;

// Header and body of an organisation request: 1 byte command, 4 bytes account, 1 byte sub-command
// and a 4 byte body length, 10 bytes before the body starts. Tests therefore cut a ready request
// with mid(10) to get its bare body and wrap it again under another header.
QByteArray orgRequest(quint32 claimedEkid, quint8 subCommand, const QByteArray &body)
{
    return EkWireWriter().u8(87).u32(claimedEkid).u8(subCommand).text32(body).packet();
}

// The account is not known before the log-in, so the header carries 0 and the user number in the
// body identifies who is logging in. Platform 54 is the default; the phone in the two-device test
// passes 1.
QByteArray loginRequest(const QString &userNo, const QString &device, int platform = 54)
{
    const QJsonObject json { { QStringLiteral("uuid"), device }, { QStringLiteral("platform"), platform },
        { QStringLiteral("name"), QStringLiteral("devbox") }, { QStringLiteral("firstlogin"), 0 } };
    const QByteArray body = EkWireWriter()
                                .i32(qint32(kOrg))
                                .u8(5)
                                .text8(userNo.toUtf8())
                                .text8(kPassword.toUtf8())
                                .text32(QJsonDocument(json).toJson())
                                .packet();
    return orgRequest(0, 12, body);
}

// What the stand-in sent: the customer-register reply [87][ekid][sub][result][orgid][form], the
// calendar reply [87][ekid][sub][orgid][result][JSON] or a push [87][ekid][sub][orgid][JSON].
struct Answer
{
    quint32 ekid = 0;
    quint8 sub = 0;
    int result = -1;
    qint32 orgId = 0;
    QJsonObject json;
    bool whole = false; // every length matched and nothing was left over
};

// The payload does not say which layout it has, so the caller names it. EditForm goes straight
// from the organisation to the JSON, FetchForm has an 8 byte number between them, and
// LongFetchForm additionally gives the JSON a 32-bit length instead of a 16-bit one.
enum Form { EditForm, FetchForm, LongFetchForm, CalendarForm, PushForm };

// Reads the fields strictly in wire order, since each read moves the reader on. A wrong form does
// not stop the reading; it shows as odd values or as whole being false. JSON that is no object
// leaves json empty without affecting whole.
Answer read(const QByteArray &payload, Form form)
{
    Answer answer;
    EkWireReader reader(payload);
    const bool command = reader.u8() == 87;
    answer.ekid = reader.u32();
    answer.sub = reader.u8();
    // Calendar replies put the organisation before the result, register replies the result before
    // the organisation. A push has no result, so it keeps the initial -1.
    if (form == CalendarForm || form == PushForm) {
        answer.orgId = reader.i32();
        if (form == CalendarForm)
            answer.result = reader.u8();
    } else {
        answer.result = reader.u8();
        answer.orgId = reader.i32();
        // A refused register request is answered with the header, result and organisation alone.
        // Reading on for a date or JSON would run past the end and make a correct refusal look
        // broken. This also means a refused fetch can be read as EditForm.
        if (answer.result != 0) {
            answer.whole = command && reader.atEnd() && !reader.failed();
            return answer;
        }
        if (form != EditForm)
            reader.f64();
    }
    const QByteArray json = form == LongFetchForm ? reader.text32() : reader.text16();
    answer.json = QJsonDocument::fromJson(json).object();
    // Needs the command byte, no read beyond the end and no byte left over, so both a payload that
    // is too short and one that is too long are caught.
    answer.whole = command && reader.atEnd() && !reader.failed();
    return answer;
}

// edittype 0 adds, 1 changes and 2 deletes. The server lists the record under partly different
// keys: name comes back as ekname and order as orderid.
QJsonObject customerRecord(const QString &userId, int editType, const QString &name)
{
    return { { QStringLiteral("userid"), userId }, { QStringLiteral("edittype"), editType },
        { QStringLiteral("name"), name }, { QStringLiteral("phone"), QStringLiteral("13900000000") },
        { QStringLiteral("company"), QStringLiteral("华光电子") }, { QStringLiteral("order"), 3 } };
}

// Each pair is a colleague and an edittype, 0 to share and 2 to take the share back. The colleague
// is passed as text, which lets a test send something that is no number, such as "bob".
QJsonObject shareDocument(const QString &userId, const QList<QPair<QString, int>> &colleagues)
{
    QJsonArray data;
    for (const auto &colleague : colleagues) {
        data.append(QJsonObject { { QStringLiteral("shareekid"), colleague.first },
            { QStringLiteral("edittype"), colleague.second }, { QStringLiteral("sharetype"), 0 } });
    }
    return { { QStringLiteral("shareuserid"), userId }, { QStringLiteral("count"), data.size() },
        { QStringLiteral("data"), data }, { QStringLiteral("id"), userId } };
}

// Keeps the order of the list. A document without a data array gives an empty list, just as an
// empty array does.
QStringList userIdsOf(const QJsonObject &list)
{
    QStringList ids;
    for (const QJsonValue &entry : list.value(QStringLiteral("data")).toArray())
        ids << entry.toObject().value(QStringLiteral("userid")).toString();
    return ids;
}

// Puts the document under the key that the builder for this kind of request looks for. The
// lastdate of 0 asks for the current state rather than for changes since a date.
QVariantMap wrap(const char *key, const QJsonObject &document)
{
    return { { QLatin1String(key), document }, { QStringLiteral("lastdate"), 0 } };
}

} // namespace

// Each test logs in the accounts it needs on a server of its own, so customers, labels and
// signatures made in one test or data row do not reach the next.
class TestDevCrmCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void customerIsListedAndSharedWithANotice();
    void customerChecks_data();
    void customerChecks();
    void requestsOutsideTheOrganisation_data();
    void requestsOutsideTheOrganisation();
    void labelsRoundTrip();
    void visitRecordsRoundTrip();
    void calendarEntrySharedAndFetched();
    void signatureIsKeptAndPassedOn();
    void controlPushesANoticeToTheOrganisation();
    void secondDeviceHearsOfTheOther();
    void customerSearch_data();
    void customerSearch();

private:
    // Without a device identifier a random one is used, so two such log-ins of one account count
    // as different devices. Returns null if connecting, the log-in or the announcement after it
    // fails, which callers check before use.
    std::unique_ptr<DevTestClient> orgLoggedIn(quint32 ekid, const QString &device = QString(), int platform = 54);
    // Sends the request and reads the next payload in that form.
    Answer ask(DevTestClient &client, const QByteArray &request, Form form);
    // The customer c1 of Alice, shared with Bob.
    void sharedCustomer(DevTestClient &alice, DevTestClient &bob);
    // Finds the text anywhere in a line, so callers can leave out the parts that vary. It does not
    // wait; where the line may still be on its way, it is called from waitUntil.
    bool logHas(const QString &part) const
    {
        for (const QString &line : m_log) {
            if (line.contains(part))
                return true;
        }
        return false;
    }

    // Runs in the test's own process, which lets tests look at its state and call its HTTP service
    // directly.
    std::unique_ptr<DevServer> m_server;
    // Handed to the server at start and filled while it runs, so its content can grow between two
    // looks at it.
    QStringList m_log;
};

// The request builders are given no organisation by the tests; it comes from this process-wide
// object. It has to be set before the data functions run, as they already build requests.
void TestDevCrmCommands::initTestCase()
{
    DataManager::getInstance()->orgIdText = QString::number(kOrg);
}

// Qt Test calls this before each test function and again for each data row, so every row starts
// from the seed data.
void TestDevCrmCommands::init()
{
    DevServerSettings settings = devTestSettings(kPassword);
    QString error;
    m_server = startDevTestServer(settings, m_log, &error);
    QVERIFY2(m_server, qPrintable(error));
}

// Called after each test function or data row, by which time the clients local to the test are
// already gone.
void TestDevCrmCommands::cleanup()
{
    stopDevTestServer(m_server);
}

// Logs in over a new connection and leaves it positioned behind the log-in traffic, so the first
// payload a test reads belongs to its own requests or to a notice.
std::unique_ptr<DevTestClient> TestDevCrmCommands::orgLoggedIn(quint32 ekid, const QString &device, int platform)
{
    auto client = std::make_unique<DevTestClient>(m_server->subPort());
    if (!client->connected())
        return nullptr;
    client->send(
        loginRequest(DevSeed::userNoOf(ekid), device.isEmpty() ? QUuid::createUuid().toString() : device, platform));
    EkWireReader reader(client->next());
    // The comparisons run left to right and stop at the first mismatch, which keeps the reads in
    // wire order: command, account, sub-command 12, result 0.
    const bool ok = reader.u8() == 87 && reader.u32() == ekid && reader.u8() == 12 && reader.u8() == 0;
    // The file server's announcement that follows every log-in; the tests read what comes after.
    return ok && !client->take(126).isNull() ? std::move(client) : nullptr;
}

// Takes whatever payload is next on the connection as the answer. A notice still unread on this
// client would be taken for it, so tests read expected notices first.
Answer TestDevCrmCommands::ask(DevTestClient &client, const QByteArray &request, Form form)
{
    client.send(request);
    return read(client.next(), form);
}

// Sets up the usual starting point: Alice creates c1, then shares it. The order matters, because a
// customer the server does not know cannot be shared.
void TestDevCrmCommands::sharedCustomer(DevTestClient &alice, DevTestClient &bob)
{
    QCOMPARE(
        ask(alice, Protocol_E_OrgCrmUser::editRequest(customerRecord("c1", 0, "周明").toVariantMap(), "c1"), EditForm)
            .result,
        0);
    QCOMPARE(ask(alice,
                 Protocol_E_OrgCrmShareUser::editRequest(
                     wrap("sharecrmuserjson", shareDocument("c1", { { QString::number(kBob), 0 } }))),
                 EditForm)
                 .result,
        0);
    // Sharing pushes a notice to Bob. It is read here so that his next request in the calling test
    // gets its own answer.
    const Answer notice = read(bob.next(), PushForm);
    QCOMPARE(notice.sub, quint8(58));
}

// Follows one customer through creation, sharing and unsharing, and checks after each step what
// Alice and Bob get to see.
void TestDevCrmCommands::customerIsListedAndSharedWithANotice()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);

    // The header names Carol; the stand-in acts for the connection's account.
    const Answer created = ask(*alice,
        orgRequest(kCarol, 42,
            Protocol_E_OrgCrmUser::editRequest(customerRecord("c1", 0, "周明").toVariantMap(), "c1").mid(10)),
        EditForm);
    QVERIFY(created.whole);
    // The request claimed Carol in its header, yet the answer carries Alice: the account comes
    // from the log-in, not from the request.
    QCOMPARE(created.ekid, kAlice);
    QCOMPARE(created.orgId, qint32(kOrg));
    QCOMPARE(created.json.value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
    const QJsonObject entry = created.json.value(QStringLiteral("data")).toArray().at(0).toObject();
    QCOMPARE(entry.value(QStringLiteral("userid")).toString(), QStringLiteral("c1"));
    // The default of -1 separates a missing field from a real 0, which toInt() without an argument
    // would not.
    QCOMPARE(entry.value(QStringLiteral("resultcode")).toInt(-1), 0);
    QCOMPARE(entry.value(QStringLiteral("iedittype")).toInt(-1), 0);

    // A lastdate of 0 asks for the full current list. It is reused below to compare Bob's list
    // before, during and after the share.
    const QVariantMap everything { { QStringLiteral("lastdate"), 0 } };
    const Answer aliceList = ask(*alice, Protocol_E_OrgCrmUser::fetchRequest(everything), FetchForm);
    QVERIFY(aliceList.whole);
    QCOMPARE(userIdsOf(aliceList.json), QStringList { "c1" });
    const QJsonObject record = aliceList.json.value(QStringLiteral("data")).toArray().at(0).toObject();
    QCOMPARE(record.value(QStringLiteral("ekname")).toString(), QStringLiteral("周明"));
    // JSON numbers are doubles, and a double holds any 32-bit account number exactly, so equality
    // is a sound comparison here.
    QCOMPARE(record.value(QStringLiteral("createekid")).toDouble(), double(kAlice));
    QCOMPARE(record.value(QStringLiteral("orderid")).toInt(), 3);
    // Bob sees nothing yet. Without this check, finding c1 in his list later would not prove that
    // the share put it there.
    QCOMPARE(userIdsOf(ask(*bob, Protocol_E_OrgCrmUser::fetchRequest(everything), FetchForm).json), QStringList());

    // Shared with Bob: he hears of it and lists it.
    const Answer shared = ask(*alice,
        Protocol_E_OrgCrmShareUser::editRequest(
            wrap("sharecrmuserjson", shareDocument("c1", { { QString::number(kBob), 0 } }))),
        EditForm);
    QCOMPARE(shared.result, 0);
    QCOMPARE(shared.json.value(QStringLiteral("shareuserid")).toString(), QStringLiteral("c1"));
    // Has to be read before Bob's next request, otherwise ask() would return this notice instead
    // of the list.
    const Answer notice = read(bob->next(), PushForm);
    QVERIFY(notice.whole);
    QCOMPARE(notice.sub, quint8(58));
    // The header of this push names its receiver; who owns the customer is told inside the JSON,
    // as createekid.
    QCOMPARE(notice.ekid, kBob);
    QCOMPARE(notice.json.value(QStringLiteral("type")).toInt(), 4);
    const QJsonObject told = notice.json.value(QStringLiteral("data")).toArray().at(0).toObject();
    QCOMPARE(told.value(QStringLiteral("usertype")).toInt(-1), 1);
    QCOMPARE(told.value(QStringLiteral("edittype")).toInt(-1), 0);
    QCOMPARE(told.value(QStringLiteral("userid")).toString(), QStringLiteral("c1"));
    QCOMPARE(told.value(QStringLiteral("createekid")).toDouble(), double(kAlice));
    QCOMPARE(
        userIdsOf(ask(*bob, Protocol_E_OrgCrmUser::fetchRequest(everything), FetchForm).json), QStringList { "c1" });

    // A colleague may look up the shares of a customer shared with him. The lookup names the
    // customer as userid, while the edit above used shareuserid.
    const Answer shares = ask(*bob,
        Protocol_E_OrgCrmShareUser::fetchRequest(
            wrap("sharecrmuserjson", { { QStringLiteral("userid"), QStringLiteral("c1") } })),
        FetchForm);
    QVERIFY(shares.whole);
    // Only Bob is listed, with his number as text. The creator does not appear among the shares of
    // her own customer.
    QCOMPARE(shares.json.value(QStringLiteral("data")).toArray(),
        QJsonArray(
            { QJsonObject { { QStringLiteral("ekid"), QString::number(kBob) }, { QStringLiteral("sharetype"), 0 } } }));

    // Unshared: gone from his list, and the change list since then reports it.
    QCOMPARE(ask(*alice,
                 Protocol_E_OrgCrmShareUser::editRequest(
                     wrap("sharecrmuserjson", shareDocument("c1", { { QString::number(kBob), 2 } }))),
                 EditForm)
                 .result,
        0);
    // Taking a share back is pushed as well, with edittype 2 where the earlier notice had 0.
    QCOMPARE(read(bob->next(), PushForm)
                 .json.value(QStringLiteral("data"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("edittype"))
                 .toInt(),
        2);
    QCOMPARE(userIdsOf(ask(*bob, Protocol_E_OrgCrmUser::fetchRequest(everything), FetchForm).json), QStringList());
    // With a lastdate above 0 the answer lists changes instead of the current state, so a lost
    // customer still shows up and the client can remove it. The same c1 was missing from the full
    // list just before.
    const Answer lost = ask(
        *bob, Protocol_E_OrgCrmUser::fetchRequest(QVariantMap { { QStringLiteral("lastdate"), 1.0 } }), FetchForm);
    QCOMPARE(userIdsOf(lost.json), QStringList { "c1" });
    QCOMPARE(
        lost.json.value(QStringLiteral("data")).toArray().at(0).toObject().value(QStringLiteral("sedittype")).toInt(),
        2);
}

// Rows of who asks, for what and with which outcome, run against c1 as created by Alice and shared
// with Bob.
void TestDevCrmCommands::customerChecks_data()
{
    QTest::addColumn<int>("who"); // 0 Alice (creator), 1 Bob (shared), 2 Carol (neither)
    QTest::addColumn<int>("sub");
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<int>("result"); // result byte; for 42 the entry's resultcode
    // The one row that may alter the customer: the check at the end of the test expects the new
    // name here and the old one in the other rows.
    QTest::newRow("creator changes") << 0 << 42 << customerRecord("c1", 1, "周明明") << 0;
    // A share lets Bob see the customer and read its shares, but not edit it.
    QTest::newRow("colleague it is shared with changes") << 1 << 42 << customerRecord("c1", 1, "x") << 1;
    QTest::newRow("colleague deletes") << 2 << 42 << customerRecord("c1", 2, "x") << 1;
    // Identifiers are unique over the organisation: c1 is taken for Carol too, although she cannot
    // see that customer.
    QTest::newRow("colleague adds under a taken id") << 2 << 42 << customerRecord("c1", 0, "x") << 1;
    QTest::newRow("change of an unknown customer") << 0 << 42 << customerRecord("c9", 1, "x") << 1;
    QTest::newRow("customer without an id") << 0 << 42 << customerRecord(QString(), 0, "x") << 1;
    QTest::newRow("shared colleague shares on")
        << 1 << 44 << shareDocument("c1", { { QString::number(kCarol), 0 } }) << 1;
    // A departed account is known to the server but still refused, in contrast to the next row,
    // whose number belongs to nobody.
    QTest::newRow("share with someone who left")
        << 0 << 44 << shareDocument("c1", { { QString::number(DevSeed::kDepartedEkid), 0 } }) << 1;
    QTest::newRow("share with an unknown account")
        << 0 << 44 << shareDocument("c1", { { QStringLiteral("424242"), 0 } }) << 1;
    QTest::newRow("share with a text") << 0 << 44 << shareDocument("c1", { { QStringLiteral("bob"), 0 } }) << 1;
    // Naming the owner among the receivers does no harm and the request succeeds. Alice must get
    // no notice of her own share, since the list request at the end reads her next payload as its
    // answer.
    QTest::newRow("creator names himself with a colleague")
        << 0 << 44 << shareDocument("c1", { { QString::number(kAlice), 0 }, { QString::number(kCarol), 0 } }) << 0;
    QTest::newRow("share of an unknown customer")
        << 0 << 44 << shareDocument("c9", { { QString::number(kCarol), 0 } }) << 1;
    QTest::newRow("shares of a customer not shared with the asker")
        << 2 << 54 << QJsonObject { { QStringLiteral("userid"), QStringLiteral("c1") } } << 1;
    QTest::newRow("visit record on a customer not shared with the author")
        << 2 << 49
        << QJsonObject { { QStringLiteral("crmuserid"), QStringLiteral("c1") },
               { QStringLiteral("packid"), QStringLiteral("p1") }, { QStringLiteral("edittype"), 0 } }
        << 1;
}

// Sends the row's document as the chosen account, checks the verdict, then makes sure that a
// refused request left Alice's customer alone.
void TestDevCrmCommands::customerChecks()
{
    QFETCH(int, who);
    QFETCH(int, sub);
    QFETCH(QJsonObject, document);
    QFETCH(int, result);
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    auto carol = orgLoggedIn(kCarol);
    QVERIFY(alice && bob && carol);
    sharedCustomer(*alice, *bob);
    DevTestClient &client = who == 0 ? *alice : who == 1 ? *bob : *carol;

    // An edit of customers reports its verdict per entry: the result byte is 0 even for a refused
    // change, and the refusal stands in the entry's resultcode. The other sub-commands refuse in
    // the result byte itself.
    if (sub == 42) {
        const Answer answer
            = ask(client, Protocol_E_OrgCrmUser::editRequest(document.toVariantMap(), QStringLiteral("c1")), EditForm);
        QCOMPARE(answer.result, 0);
        QCOMPARE(answer.json.value(QStringLiteral("data"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("resultcode"))
                     .toInt(-1),
            result);
    } else {
        // Picks the builder and JSON key that belong to the sub-command: 44 edits shares, 54 lists
        // them, and 49, the remaining one, writes a visit record.
        const QByteArray request = sub == 44
            ? Protocol_E_OrgCrmShareUser::editRequest(wrap("sharecrmuserjson", document))
            : sub == 54 ? Protocol_E_OrgCrmShareUser::fetchRequest(wrap("sharecrmuserjson", document))
                        : Protocol_E_OrgCrmMsg::request(quint8(sub), wrap("crmmsgjson", document));
        // The share list carries the extra 8 byte number, so it needs FetchForm. For a refusal the
        // two forms read alike.
        const Answer answer = ask(client, request, sub == 54 ? FetchForm : EditForm);
        QVERIFY(answer.whole);
        QCOMPARE(answer.sub, quint8(sub));
        QCOMPARE(answer.result, result);
        // A refusal has to leave a trace in the log with its sub-command, for example "crm sub=44
        // ekid=".
        if (result != 0)
            QVERIFY(logHas(QStringLiteral("crm sub=%1 ekid=").arg(sub)));
    }
    // Alice's customer as it stands.
    const Answer list = ask(*alice, Protocol_E_OrgCrmUser::fetchRequest(QVariantMap()), FetchForm);
    const QString name
        = list.json.value(QStringLiteral("data")).toArray().at(0).toObject().value(QStringLiteral("ekname")).toString();
    // Only the creator's accepted change shows the new name. Rows about shares or visit records
    // expect the old one even when they succeed.
    QCOMPARE(name, who == 0 && sub == 42 && result == 0 ? QStringLiteral("周明明") : QStringLiteral("周明"));
}

// Requests the server has to turn away before looking at customers, with the log line each one
// leaves. Except for the first row they get no answer, so the log is the evidence that they
// arrived.
void TestDevCrmCommands::requestsOutsideTheOrganisation_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("result"); // -1: dropped without an answer
    QTest::addColumn<QString>("logLine");
    // A valid request serves as the template; rows cut or lengthen its body and wrap it again, so
    // the outer length is right and the fault lies in the body alone.
    const QByteArray list = Protocol_E_OrgCrmUser::fetchRequest(QVariantMap());
    // The header is in order and Alice is logged in, but the body asks for organisation 2002. This
    // is well-formed, so it is answered with a refusal instead of being dropped.
    QTest::newRow("another organisation in the body")
        << orgRequest(kAlice, 43, EkWireWriter().i32(2002).f64(0).u16(0).packet()) << true << 1
        << "crm sub=43 ekid=10001 refused: not logged in to organisation 2002";
    QTest::newRow("not logged in") << list << false << -1 << "customer register request from a client not logged in";
    // A fetch body of organisation, date and empty text has 4 + 8 + 2 = 14 bytes; keeping 13 takes
    // away half of the text's length field.
    QTest::newRow("fetch body cut") << orgRequest(kAlice, 43, list.mid(10, 13)) << true << -1 << "malformed crm sub=43";
    // One byte behind a complete body is enough to make it malformed: the body has to be used up
    // exactly.
    QTest::newRow("fetch body longer") << orgRequest(kAlice, 43, list.mid(10) + "x") << true << -1
                                       << "malformed crm sub=43";
    // The length field announces 100 bytes of JSON, but only the 2 bytes "{}" follow.
    QTest::newRow("JSON length beyond the body")
        << orgRequest(kAlice, 45, EkWireWriter().i32(qint32(kOrg)).u16(100).bytes("{}").packet()) << true << -1
        << "malformed crm sub=45";
    // "[1]" is valid JSON with a matching length; it is turned away because the document has to be
    // an object.
    QTest::newRow("JSON that is no object")
        << orgRequest(kAlice, 45, EkWireWriter().i32(qint32(kOrg)).text16("[1]").packet()) << true << -1
        << "malformed crm sub=45";
    // The body ends after the organisation and the account, where a calendar request has more
    // fields.
    QTest::newRow("calendar body cut") << orgRequest(kAlice, 57, EkWireWriter().i32(qint32(kOrg)).u32(kAlice).packet())
                                       << true << -1 << "malformed calendar sub=57";
}

// Waits for the log line first and looks for an answer afterwards. The other way round, silence
// could simply mean that the server had not got to the request yet.
void TestDevCrmCommands::requestsOutsideTheOrganisation()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, loggedIn);
    QFETCH(int, result);
    QFETCH(QString, logLine);
    std::unique_ptr<DevTestClient> client;
    if (loggedIn) {
        client = orgLoggedIn(kAlice);
    } else {
        client = std::make_unique<DevTestClient>(m_server->subPort());
        QVERIFY(client->connected());
    }
    QVERIFY(client);
    client->send(request);
    // On a timeout the whole log is printed, which shows what the server made of the request
    // instead.
    QVERIFY2(EkTest::waitUntil([&] { return logHas(logLine); }, 5000), qPrintable(m_log.join('\n')));
    if (result >= 0) {
        const Answer answer = read(client->next(), EditForm);
        QCOMPARE(answer.result, result);
        QVERIFY(answer.whole);
    } else {
        // Nothing came back: the next answer on the connection is that of a later request.
        if (loggedIn) {
            // Sends a harmless label list request as a probe. If the dropped request had been
            // answered, that answer would come first and carry its own sub-command instead of 47.
            client->send(Protocol_E_OrgCrmLabel::request(47, QVariantMap()));
            QCOMPARE(read(client->next(), FetchForm).sub, quint8(47));
        } else {
            // A client that is not logged in cannot send the probe, so its store of received
            // payloads is examined directly.
            QVERIFY(client->received.isEmpty());
        }
    }
}

// Takes a label from creation over use on a customer to deletion. Labels belong to the
// organisation, while giving one to a customer depends on seeing that customer, hence the share at
// the start.
void TestDevCrmCommands::labelsRoundTrip()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);
    sharedCustomer(*alice, *bob);

    // For a new label lableno stays empty and the number travels in id; the answer returns it as
    // lableno, which is how the rest of the test refers to the label.
    const QString labelNo = QUuid::createUuid().toString();
    const QJsonObject label { { QStringLiteral("lableno"), QString() },
        { QStringLiteral("lablename"), QStringLiteral("重要") }, { QStringLiteral("ordered"), 1 },
        { QStringLiteral("iedittype"), 0 }, { QStringLiteral("id"), labelNo } };
    const Answer added = ask(*alice, Protocol_E_OrgCrmLabel::request(45, wrap("crmlabeljson", label)), EditForm);
    QCOMPARE(added.result, 0);
    QCOMPARE(added.json.value(QStringLiteral("lableno")).toString(), labelNo);
    QCOMPARE(added.json.value(QStringLiteral("iedittype")).toInt(-1), 0);
    QVERIFY(!added.json.value(QStringLiteral("editdate")).toString().isEmpty());
    // The same number again is refused.
    QCOMPARE(ask(*alice, Protocol_E_OrgCrmLabel::request(45, wrap("crmlabeljson", label)), EditForm).result, 1);

    // Bob asks for the list although Alice made the label: it is visible across the organisation.
    const Answer labels = ask(*bob, Protocol_E_OrgCrmLabel::request(47, QVariantMap()), FetchForm);
    QCOMPARE(labels.json.value(QStringLiteral("data")).toArray().size(), 1);
    const QJsonObject listed = labels.json.value(QStringLiteral("data")).toArray().at(0).toObject();
    QCOMPARE(listed.value(QStringLiteral("lablename")).toString(), QStringLiteral("重要"));
    QCOMPARE(listed.value(QStringLiteral("orgid")).toDouble(), double(kOrg));

    // Bob, who sees the customer, gives it the label; Alice reads it back.
    const QJsonObject given {
        { QStringLiteral("id"), QStringLiteral("c1") }, { QStringLiteral("userid"), QStringLiteral("c1") },
        { QStringLiteral("data"),
            QJsonArray { QJsonObject { { QStringLiteral("lableno"), labelNo }, { QStringLiteral("edittype"), 0 } } } }
    };
    const Answer set = ask(*bob, Protocol_E_OrgCrmLabel::request(46, wrap("crmuserlabeljson", given)), EditForm);
    QCOMPARE(set.result, 0);
    QCOMPARE(set.json.value(QStringLiteral("userid")).toString(), QStringLiteral("c1"));
    const QJsonObject selector { { QStringLiteral("userid"), QStringLiteral("c1") } };
    // The stored link between customer and label holds for everyone who sees the customer, so what
    // Bob set is read by Alice. The answer adds the label's name to its number.
    const Answer read48
        = ask(*alice, Protocol_E_OrgCrmLabel::request(48, wrap("crmuserlabeljson", selector)), FetchForm);
    QVERIFY(read48.whole);
    const QJsonArray customerLabels = read48.json.value(QStringLiteral("data")).toArray();
    QCOMPARE(customerLabels.size(), 1);
    QCOMPARE(customerLabels.at(0).toObject().value(QStringLiteral("lableno")).toString(), labelNo);
    QCOMPARE(customerLabels.at(0).toObject().value(QStringLiteral("lablename")).toString(), QStringLiteral("重要"));

    // A number the organisation does not have is refused.
    QJsonObject unknown = given;
    // insert() replaces the value of an existing key, so this document keeps customer c1 and
    // differs from the accepted one in the label number alone.
    unknown.insert(QStringLiteral("data"),
        QJsonArray {
            QJsonObject { { QStringLiteral("lableno"), QStringLiteral("nope") }, { QStringLiteral("edittype"), 0 } } });
    QCOMPARE(ask(*alice, Protocol_E_OrgCrmLabel::request(46, wrap("crmuserlabeljson", unknown)), EditForm).result, 1);

    // Deleting the label takes it off the customer; the change list reports it deleted.
    QJsonObject removal = label;
    // A label itself is edited through iedittype, the labels of a customer through edittype; the
    // value 2 deletes in both.
    removal.insert(QStringLiteral("iedittype"), 2);
    removal.insert(QStringLiteral("lableno"), labelNo);
    QCOMPARE(ask(*alice, Protocol_E_OrgCrmLabel::request(45, wrap("crmlabeljson", removal)), EditForm).result, 0);
    // The customer was not touched by the deletion request, so the empty list shows that removing
    // a label also removes its links.
    QCOMPARE(ask(*alice, Protocol_E_OrgCrmLabel::request(48, wrap("crmuserlabeljson", selector)), FetchForm)
                 .json.value(QStringLiteral("data"))
                 .toArray(),
        QJsonArray());
    QCOMPARE(ask(*alice, Protocol_E_OrgCrmLabel::request(47, QVariantMap()), FetchForm)
                 .json.value(QStringLiteral("data"))
                 .toArray(),
        QJsonArray());
    // The full list above no longer has the label. The change list from date 1.0 still names it,
    // so clients that stored it learn that it is gone.
    const QJsonArray changes = ask(
        *alice, Protocol_E_OrgCrmLabel::request(47, QVariantMap { { QStringLiteral("lastdate"), 1.0 } }), FetchForm)
                                   .json.value(QStringLiteral("data"))
                                   .toArray();
    QCOMPARE(changes.size(), 1);
    // The key is spelled ieditype in this list, unlike the iedittype of the requests. Reading the
    // wrong one would give 0 and fail the comparison with 2.
    QCOMPARE(changes.at(0).toObject().value(QStringLiteral("ieditype")).toInt(), 2);
}

// Writes a visit record as Bob on a customer owned by Alice, adds attachments, a reminder and a
// comment, reads it back as one document and deletes it. Author and owner are different people on
// purpose, so that each rule about who may do what can be told apart.
void TestDevCrmCommands::visitRecordsRoundTrip()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);
    sharedCustomer(*alice, *bob);

    // Bob writes a visit record on Alice's customer; she hears of it.
    const QJsonObject visit { { QStringLiteral("id"), QStringLiteral("p1") },
        { QStringLiteral("crmuserid"), QStringLiteral("c1") }, { QStringLiteral("packid"), QStringLiteral("p1") },
        { QStringLiteral("edittype"), 0 }, { QStringLiteral("msg"), QStringLiteral("拜访，谈合同") },
        { QStringLiteral("runtime"), QStringLiteral("2024-01-02 10:00:00") },
        { QStringLiteral("address"), QStringLiteral("张江路100号") }, { QStringLiteral("longitude"), 121.59 },
        { QStringLiteral("latitude"), 31.2 }, { QStringLiteral("asl"), 0 }, { QStringLiteral("iswarn"), 1 } };
    const Answer written = ask(*bob, Protocol_E_OrgCrmMsg::request(49, wrap("crmmsgjson", visit)), EditForm);
    QCOMPARE(written.result, 0);
    QCOMPARE(written.json.value(QStringLiteral("packid")).toString(), QStringLiteral("p1"));
    // Read before Alice's first request below, which would otherwise take this notice for its
    // answer.
    const Answer notice = read(alice->next(), PushForm);
    const QJsonObject told = notice.json.value(QStringLiteral("data")).toArray().at(0).toObject();
    // usertype tells what a notice is about: 1 was the shared customer, 2 is a visit record and 3,
    // further down, a comment.
    QCOMPARE(told.value(QStringLiteral("usertype")).toInt(-1), 2);
    QCOMPARE(told.value(QStringLiteral("msg")).toString(), QStringLiteral("拜访，谈合同"));
    QCOMPARE(told.value(QStringLiteral("packid")).toString(), QStringLiteral("p1"));

    // Only its author changes it.
    QJsonObject change = visit;
    change.insert(QStringLiteral("edittype"), 1);
    // Alice owns the customer, yet that gives her no right over a record somebody else wrote.
    QCOMPARE(ask(*alice, Protocol_E_OrgCrmMsg::request(49, wrap("crmmsgjson", change)), EditForm).result, 1);

    // Attachments, reminders and a comment by Alice (whose claimed author is ignored).
    const QJsonObject enclosures {
        { QStringLiteral("id"), QStringLiteral("p1") }, { QStringLiteral("packid"), QStringLiteral("p1") },
        { QStringLiteral("crmuserid"), QStringLiteral("c1") },
        { QStringLiteral("data"),
            QJsonArray { QJsonObject { { QStringLiteral("enclosuremd5"), QStringLiteral("md5-a") },
                { QStringLiteral("enclosurename"), QStringLiteral("合同.pdf") }, { QStringLiteral("edittype"), 0 } } } }
    };
    // Attachments and reminders reach the record in requests of their own, which name it by
    // packid. Neither may push a notice to Alice, because her next payload is read as the answer
    // to her comment.
    const Answer attached
        = ask(*bob, Protocol_E_OrgCrmMsg::request(50, wrap("crmmsgenclosurejson", enclosures)), EditForm);
    QCOMPARE(attached.result, 0);
    const QJsonObject enclosure = attached.json.value(QStringLiteral("data")).toArray().at(0).toObject();
    QCOMPARE(enclosure.value(QStringLiteral("enclosuremd5")).toString(), QStringLiteral("md5-a"));
    // The request gave no enclosureid, so the server has to assign one.
    QVERIFY(!enclosure.value(QStringLiteral("enclosureid")).toString().isEmpty());

    const QJsonObject warns { { QStringLiteral("packid"), QStringLiteral("p1") },
        { QStringLiteral("crmuserid"), QStringLiteral("c1") }, { QStringLiteral("count"), 1 },
        { QStringLiteral("data"),
            QJsonArray { QJsonObject { { QStringLiteral("warntime"), QStringLiteral("2024-01-03 09:00:00") },
                { QStringLiteral("warnmsg"), QStringLiteral("回访") }, { QStringLiteral("edittype"), 0 } } } } };
    QCOMPARE(ask(*bob, Protocol_E_OrgCrmMsg::request(52, wrap("crmmsgwarnjson", warns)), EditForm).result, 0);

    // The comment claims Carol as its author although Alice sends it; the notice and the stored
    // record below both have to name Alice.
    const QJsonObject review { { QStringLiteral("id"), QStringLiteral("r1") },
        { QStringLiteral("crmuserid"), QStringLiteral("c1") }, { QStringLiteral("packid"), QStringLiteral("p1") },
        { QStringLiteral("count"), 1 },
        { QStringLiteral("data"),
            QJsonArray { QJsonObject { { QStringLiteral("reviewpackid"), QStringLiteral("r1") },
                { QStringLiteral("reviewekid"), double(kCarol) }, { QStringLiteral("msg"), QStringLiteral("很好") },
                { QStringLiteral("edittype"), 0 } } } } };
    const Answer reviewed = ask(*alice, Protocol_E_OrgCrmMsg::request(51, wrap("crmmsgreviewjson", review)), EditForm);
    QCOMPARE(reviewed.result, 0);
    // The answer names its record, which the client's views listen for.
    QCOMPARE(reviewed.json.value(QStringLiteral("packid")).toString(), QStringLiteral("p1"));
    QCOMPARE(reviewed.json.value(QStringLiteral("data"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("reviewpackid"))
                 .toString(),
        QStringLiteral("r1"));
    // Bob, the author of the record, hears of the comment. Reading the notice here also clears the
    // way for his deletion request at the end.
    const QJsonObject reviewNotice
        = read(bob->next(), PushForm).json.value(QStringLiteral("data")).toArray().at(0).toObject();
    QCOMPARE(reviewNotice.value(QStringLiteral("usertype")).toInt(-1), 3);
    QCOMPARE(reviewNotice.value(QStringLiteral("reviewekid")).toDouble(), double(kAlice));

    // The record with all its parts, in the 32-bit form; one record by pack id or all of the customer.
    const QJsonObject selector { { QStringLiteral("packid"), QString() },
        { QStringLiteral("crmuserid"), QStringLiteral("c1") } };
    // An empty packid selects the records of the whole customer. This answer gives its JSON a
    // 32-bit length, as records with all their parts can outgrow a 16-bit one.
    const Answer fetched = ask(*alice, Protocol_E_OrgCrmMsg::request(53, wrap("crmmsgjson", selector)), LongFetchForm);
    QVERIFY(fetched.whole);
    const QJsonArray records = fetched.json.value(QStringLiteral("data")).toArray();
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.at(0).toObject();
    QCOMPARE(record.value(QStringLiteral("msg")).toString(), QStringLiteral("拜访，谈合同"));
    QCOMPARE(record.value(QStringLiteral("createekid")).toDouble(), double(kBob));
    // Each entry names its organisation and author, and each comment its record and customer.
    QCOMPARE(record.value(QStringLiteral("orgid")).toDouble(), double(kOrg));
    QCOMPARE(record.value(QStringLiteral("ekid")).toDouble(), double(kBob));
    // The parts were sent in three separate requests and come back nested in the record under
    // dataenclosure, datawarn and datareview.
    QCOMPARE(record.value(QStringLiteral("dataenclosure")).toArray().size(), 1);
    QCOMPARE(
        record.value(QStringLiteral("datawarn")).toArray().at(0).toObject().value(QStringLiteral("warnmsg")).toString(),
        QStringLiteral("回访"));
    const QJsonObject comment = record.value(QStringLiteral("datareview")).toArray().at(0).toObject();
    QCOMPARE(comment.value(QStringLiteral("reviewekid")).toDouble(), double(kAlice));
    QCOMPARE(comment.value(QStringLiteral("msg")).toString(), QStringLiteral("很好"));
    // Keyed as the client's merge reads the service's list: numbers and texts where it wants them,
    // every part naming its record and customer.
    QCOMPARE(record.value(QStringLiteral("orgid")).toDouble(), 1001.0);
    QCOMPARE(record.value(QStringLiteral("ekid")).toDouble(), double(kBob));
    // These checks are about type as well as value: toString() on a JSON number gives an empty
    // string, so a plain 0 or 1 would fail.
    QCOMPARE(record.value(QStringLiteral("edittype")).toString(), QStringLiteral("0"));
    QCOMPARE(record.value(QStringLiteral("iswarn")).toString(), QStringLiteral("1"));
    // Sent as the number 121.59 and returned as text.
    QCOMPARE(record.value(QStringLiteral("longitude")).toString(), QStringLiteral("121.59"));
    QCOMPARE(record.value(QStringLiteral("reviewcount")).toInt(), 1);
    // The parts are held to different keys: reminders to the author, comments to the record and
    // customer, attachments to both.
    for (const char *part : { "datawarn", "datareview", "dataenclosure" }) {
        const QJsonObject entry = record.value(QLatin1String(part)).toArray().at(0).toObject();
        if (QLatin1String(part) != QLatin1String("datawarn")) {
            QCOMPARE(entry.value(QStringLiteral("packid")).toString(), QStringLiteral("p1"));
            QCOMPARE(entry.value(QStringLiteral("crmuserid")).toString(), QStringLiteral("c1"));
            QCOMPARE(entry.value(QStringLiteral("edittype")).toString(), QStringLiteral("0"));
        }
        // A comment names its author as reviewekid, which was checked above, so it is left out
        // here.
        if (QLatin1String(part) != QLatin1String("datareview"))
            QCOMPARE(entry.value(QStringLiteral("ekid")).toDouble(), double(kBob));
    }

    // Deleted by its author: gone.
    QJsonObject removal = visit;
    removal.insert(QStringLiteral("edittype"), 2);
    QCOMPARE(ask(*bob, Protocol_E_OrgCrmMsg::request(49, wrap("crmmsgjson", removal)), EditForm).result, 0);
    // The deletion is pushed to Alice too. The content does not matter here, but leaving it unread
    // would put it in place of the answer to her fetch.
    read(alice->next(), PushForm);
    QCOMPARE(ask(*alice, Protocol_E_OrgCrmMsg::request(53, wrap("crmmsgjson", selector)), LongFetchForm)
                 .json.value(QStringLiteral("data"))
                 .toArray(),
        QJsonArray());
}

// One entry shared with Bob, seen from three sides: Alice creates it, Bob receives and fetches it,
// and Carol must not see it.
void TestDevCrmCommands::calendarEntrySharedAndFetched()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    auto carol = orgLoggedIn(kCarol);
    QVERIFY(alice && bob && carol);

    // sharelist holds account numbers, each followed by a semicolon, for example "10002;" for Bob
    // alone.
    const QVariantMap entry { { QStringLiteral("edittype"), 0 }, { QStringLiteral("msgid"), QStringLiteral("s-1") },
        { QStringLiteral("content"), QStringLiteral("周会") },
        { QStringLiteral("startdate"), QStringLiteral("2024-01-02 09:00:00") },
        { QStringLiteral("enddate"), QStringLiteral("2024-01-02 10:00:00") },
        { QStringLiteral("sharelist"), QStringLiteral("%1;").arg(kBob) },
        { QStringLiteral("warn"), QStringLiteral("1;") } };
    const Answer managed = ask(*alice, Protocol_E_calendar::manageRequest(entry), CalendarForm);
    QVERIFY(managed.whole);
    QCOMPARE(managed.result, 0);
    QCOMPARE(managed.orgId, qint32(kOrg));
    // The client's msgid comes back as schedule, next to a positive id that the server gives out
    // itself.
    QCOMPARE(managed.json.value(QStringLiteral("schedule")).toString(), QStringLiteral("s-1"));
    QVERIFY(managed.json.value(QStringLiteral("id")).toInt() > 0);

    const Answer notice = read(bob->next(), PushForm);
    // Calendar notices use type 0, where those about customers had type 4. The default of -1 keeps
    // a missing type from passing as 0.
    QCOMPARE(notice.json.value(QStringLiteral("type")).toInt(-1), 0);
    const QJsonObject told = notice.json.value(QStringLiteral("data")).toArray().at(0).toObject();
    QCOMPARE(told.value(QStringLiteral("schedule")).toString(), QStringLiteral("s-1"));
    QCOMPARE(told.value(QStringLiteral("content")).toString(), QStringLiteral("周会"));

    const Answer fetched = ask(*bob, Protocol_E_calendar::getRequest(QVariantMap()), CalendarForm);
    QCOMPARE(fetched.result, 0);
    const QJsonArray entries = fetched.json.value(QStringLiteral("data")).toArray();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("createekid")).toDouble(), double(kAlice));
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("content")).toString(), QStringLiteral("周会"));
    // Carol is not in the share list, so she gets an empty list. This also shows that no notice
    // was waiting on her connection.
    QCOMPARE(ask(*carol, Protocol_E_calendar::getRequest(QVariantMap()), CalendarForm)
                 .json.value(QStringLiteral("data"))
                 .toArray(),
        QJsonArray());

    // Only its creator changes it; an identifier is taken once.
    QVariantMap change = entry;
    change.insert(QStringLiteral("edittype"), 1);
    // Bob sees the entry through the share but may not change it, the same rule as for shared
    // customers.
    QCOMPARE(ask(*bob, Protocol_E_calendar::manageRequest(change), CalendarForm).result, 1);
    // Carol sends the original entry as a new one. The identifier s-1 is in use, so it is refused
    // even though she cannot see whose it is.
    QCOMPARE(ask(*carol, Protocol_E_calendar::manageRequest(entry), CalendarForm).result, 1);
    QVariantMap stranger = entry;
    stranger.insert(QStringLiteral("msgid"), QStringLiteral("s-2"));
    stranger.insert(QStringLiteral("sharelist"), QStringLiteral("424242;"));
    // One unknown account in the share list is enough to refuse the entry. A fresh msgid is used
    // so that a taken identifier cannot be the cause.
    QCOMPARE(ask(*alice, Protocol_E_calendar::manageRequest(stranger), CalendarForm).result, 1);

    // Changes since a date come again.
    const Answer since = ask(*bob,
        Protocol_E_calendar::getRequest(
            QVariantMap { { QStringLiteral("lastdate"), fetched.json.value(QStringLiteral("getdate")).toString() } }),
        CalendarForm);
    // The three edits in between were refused, so the entry is the same as in the first fetch.
    // Asking from that fetch's own getdate still has to include it.
    QCOMPARE(since.json.value(QStringLiteral("data")).toArray().size(), 1);
}

// Covers storing the signature, telling colleagues, the limits on its text and a server that has
// been told to stay silent. After each refusal the stored line is compared again, since a refused
// text must not replace it.
void TestDevCrmCommands::signatureIsKeptAndPassedOn()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);
    const Answer answer = ask(*alice,
        Protocol_E_Signed::signedRequest(QVariantMap { { QStringLiteral("signed"), QStringLiteral("签名档") } }),
        CalendarForm);
    QCOMPARE(answer.sub, quint8(59));
    QCOMPARE(answer.result, 0);
    // Looks into the server's own state, because the answer alone does not show that the text was
    // kept.
    QCOMPARE(m_server->state().findAccount(kAlice)->signature, QStringLiteral("签名档"));
    // The colleague's client hears of the changed record.
    EkWireReader pushed(bob->next());
    QCOMPARE(pushed.u8(), quint8(87));
    // This push names the account whose record changed, not the receiver as the customer notices
    // do.
    QCOMPARE(pushed.u32(), kAlice);
    QCOMPARE(pushed.u8(), quint8(16));

    // Text that is not UTF-8 is refused and the line is kept.
    const QByteArray bad = orgRequest(kAlice, 59, EkWireWriter().i32(qint32(kOrg)).text16("\xff\xfe").u16(0).packet());
    // The bytes FF FE cannot occur in UTF-8. The client's builder starts from a QString and could
    // not produce them, which is why this request is written by hand.
    QCOMPARE(ask(*alice, bad, CalendarForm).result, 1);
    QCOMPARE(m_server->state().findAccount(kAlice)->signature, QStringLiteral("签名档"));

    // Sixty characters are kept; one more is too long (3) and changes nothing.
    const auto signedAs = [](const QString &text) {
        return Protocol_E_Signed::signedRequest(QVariantMap { { QStringLiteral("signed"), text } });
    };
    // The limit counts characters, not bytes: this character takes 3 bytes in UTF-8, so 60 of them
    // make 180 bytes and are still accepted.
    QCOMPARE(ask(*alice, signedAs(QString(60, QChar(0x5b57))), CalendarForm).result, 0);
    QCOMPARE(m_server->state().findAccount(kAlice)->signature, QString(60, QChar(0x5b57)));
    // The accepted change was pushed to Bob again; its arrival is all that is checked.
    QVERIFY(!bob->next().isNull());
    // 61 characters are refused with 3, a result of its own that differs from the 1 given for
    // unreadable text.
    QCOMPARE(ask(*alice, signedAs(QString(61, QChar(0x5b57))), CalendarForm).result, 3);
    QCOMPARE(m_server->state().findAccount(kAlice)->signature, QString(60, QChar(0x5b57)));
    QVERIFY(logHas(QStringLiteral("signature ekid=%1 refused: 61 characters, at most 60").arg(kAlice)));

    // Silenced, a request is taken and left without an answer: the answer that comes next is the
    // refusal of the too long line sent after the silence ended.
    DevControl control(*m_server);
    QCOMPARE(control.execute(QStringLiteral("org-silence 59 on")).value(QStringLiteral("silent")).toBool(), true);
    // Uses send() instead of ask(), since no answer will come that could be read.
    alice->send(signedAs(QStringLiteral("无人应答")));
    // The log line marks the moment the server has dealt with the request. Without this wait the
    // silence could be lifted before the request was handled, and it would then be answered and
    // stored.
    QVERIFY(EkTest::waitUntil([this] { return logHas(QStringLiteral("org sub=59 unanswered (silence)")); }, 10000));
    QCOMPARE(m_server->state().findAccount(kAlice)->signature, QString(60, QChar(0x5b57)));
    QCOMPARE(control.execute(QStringLiteral("org-silence 59 off")).value(QStringLiteral("silent")).toBool(), false);
    // A late answer to the silenced request would have to come first, and with a text that short
    // it would be 0. Getting 3 shows that it was never sent.
    QCOMPARE(ask(*alice, signedAs(QString(61, QChar(0x5b57))), CalendarForm).result, 3);
    // The sub-command has to be a number; anything else is answered with an error entry.
    QVERIFY(control.execute(QStringLiteral("org-silence x on")).contains(QStringLiteral("error")));
}

// A notice can be pushed by hand through the control commands. It goes to each connection logged
// in to the organisation, and the answer says how many were reached.
void TestDevCrmCommands::controlPushesANoticeToTheOrganisation()
{
    auto alice = orgLoggedIn(kAlice);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(alice && bob);
    DevControl control(*m_server);
    const QJsonObject answer
        = control.execute(QStringLiteral("push-notice %1 {\"type\":3,\"data\":[{\"usertype\":0}]}").arg(kOrg));
    // Alice and Bob have one connection each, which makes 2.
    QCOMPARE(answer.value(QStringLiteral("pushed")).toInt(), 2);
    for (DevTestClient *client : { alice.get(), bob.get() }) {
        const Answer notice = read(client->next(), PushForm);
        QVERIFY(notice.whole);
        QCOMPARE(notice.sub, quint8(58));
        QCOMPARE(notice.json.value(QStringLiteral("type")).toInt(), 3);
    }
    // An organisation without connections is no error: the command succeeds and reports 0. The
    // default of -1 makes sure the count is really there.
    QCOMPARE(control.execute(QStringLiteral("push-notice 9999 {}")).value(QStringLiteral("pushed")).toInt(-1), 0);
    // The notice has to be a JSON object, so an array is refused, as is the command without
    // arguments below.
    QVERIFY(control.execute(QStringLiteral("push-notice %1 [1]").arg(kOrg)).contains(QStringLiteral("error")));
    QVERIFY(control.execute(QStringLiteral("push-notice")).contains(QStringLiteral("error")));
}

// Four log-ins of one account, telling apart a reconnect of the same device, a device of another
// platform and a second device of the same platform. Only the last case sends a notice, and only
// to the device it concerns.
void TestDevCrmCommands::secondDeviceHearsOfTheOther()
{
    const QString first = QUuid::createUuid().toString();
    const QString second = QUuid::createUuid().toString();
    auto earlier = orgLoggedIn(kAlice, first);
    QVERIFY(earlier);
    // The same device again (a reconnect): it replaces the earlier connection; nobody is told.
    auto again = orgLoggedIn(kAlice, first);
    QVERIFY(again);
    // The server closes the replaced connection. Waiting for that makes sure it is out of the way
    // before the second device logs in and notices are counted.
    QVERIFY(EkTest::waitUntil([&] { return earlier->socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // A phone beside the computer: no displacement.
    auto phone = orgLoggedIn(kAlice, QUuid::createUuid().toString(), 1);
    QVERIFY(phone);
    auto later = orgLoggedIn(kAlice, second);
    QVERIFY(later);
    {
        DevTestClient *client = again.get();
        // The notice may sit behind other payloads, so the received ones are searched instead of
        // taking the next. Byte 5 is the sub-command, after 1 byte command and 4 bytes account;
        // the size check keeps shorter payloads out.
        QVERIFY(EkTest::waitUntil(
            [client] {
                for (const QByteArray &payload : client->received) {
                    if (payload.size() > 5 && payload.at(5) == 61)
                        return true;
                }
                return false;
            },
            5000));
        QByteArray notice;
        for (const QByteArray &payload : client->received) {
            if (payload.at(5) == 61)
                notice = payload;
        }
        const Answer other = read(notice, PushForm);
        QVERIFY(other.whole);
        QCOMPARE(other.ekid, kAlice);
        // The notice describes the newcomer: it carries the second device's identifier, not that
        // of the device being told.
        QCOMPARE(other.json.value(QStringLiteral("uuid")).toString(), second);
        // The log-in sent the platform as a number; the notice gives it as text.
        QCOMPARE(other.json.value(QStringLiteral("platform")).toString(), QStringLiteral("54"));
        QCOMPARE(other.json.value(QStringLiteral("statussub")).toInt(), 1);
    }
    // Exactly the one connection of the first device was told, the phone and the new one not.
    int told = 0;
    // Adds up the counts behind "sessions=" in the matching lines. The rest of such a line has to
    // be just the number: "sessions=1" adds 1, and a line without it adds 0. The blank after the
    // account keeps longer numbers with the same beginning from matching.
    for (const QString &line : qAsConst(m_log)) {
        if (line.startsWith(QStringLiteral("otherloading ekid=%1 ").arg(kAlice)))
            told += line.section(QStringLiteral("sessions="), 1).toInt();
    }
    QCOMPARE(told, 1);
}

// Queries with the status and the company names they should give, in order. Status 100 means
// found, 101 nothing found, 102 an unusable PARAM and 103 not logged in.
void TestDevCrmCommands::customerSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("names");
    // searchQuery() is given no account, so the client's current user has to be set before the
    // first row is built.
    DataManager::getInstance()->user.update([](EkUser &user) { user.setEkid(kAlice); });
    // Passes the parameters as one compact JSON text, the form the builder takes. Pages count from
    // 0, with 20 entries unless a row says otherwise.
    auto search = [](int type, const QJsonObject &param, int page = 0, int limit = 20) {
        return Protocol_E_OrgCrmSearchUser::searchQuery(
            type, page, limit, QString::fromUtf8(QJsonDocument(param).toJson(QJsonDocument::Compact)));
    };
    // Acme Trading Co. is expected although its orgname lacks the text, so the search looks at
    // more than that name.
    QTest::newRow("text in a name") << search(0, { { QStringLiteral("param"), QStringLiteral("上海") } }) << true << 100
                                    << QStringList { "Acme Trading Co.", "上海东方软件有限公司", "上海申江物流有限公司",
                                           "上海黄浦餐饮管理公司" };
    QTest::newRow("text with a space") << search(0, { { QStringLiteral("param"), QStringLiteral("Acme Trading") } })
                                       << true << 100 << QStringList { "Acme Trading Co." };
    // The ampersand has to stay part of the search text. Were it left unescaped, it would end
    // PARAM early and add a second EKID for account 10002.
    QTest::newRow("an ampersand cannot name another account")
        << search(0, { { QStringLiteral("param"), QStringLiteral("x&EKID=10002") } }) << true << 101 << QStringList();
    // An empty orgname does not narrow the search; address and trade both have to match.
    QTest::newRow("by trade and address") << search(1,
        { { QStringLiteral("orgname"), QString() }, { QStringLiteral("orgaddress"), QStringLiteral("上海") },
            { QStringLiteral("trade"), QStringLiteral("物流") } })
                                          << true << 100 << QStringList { "上海申江物流有限公司" };
    // The expected names are in order of distance from the given point, and companies further away
    // than the given distance are left out. The empty text sets no further condition.
    QTest::newRow("near a place, nearest first") << search(2,
        { { QStringLiteral("lng"), 121.48 }, { QStringLiteral("lat"), 31.237 }, { QStringLiteral("param"), QString() },
            { QStringLiteral("distance"), 3000 } }) << true
                                                 << 100 << QStringList { "上海黄浦餐饮管理公司", "Acme Trading Co." };
    // Page 1 with 3 entries per page skips 1 × 3 companies and gives those at index 3, 4 and 5.
    // They are taken from the server's own list, so the row survives a change of the names.
    QTest::newRow("recommendations, second page of three")
        << search(3, {}, 1, 3) << true << 100
        << QStringList { DevCustomerSearch::companies().at(3).orgname, DevCustomerSearch::companies().at(4).orgname,
               DevCustomerSearch::companies().at(5).orgname };
    QTest::newRow("nothing found") << search(0, { { QStringLiteral("param"), QStringLiteral("不存在") } }) << true
                                   << 101 << QStringList();
    // PARAM decodes to "[1]". The helper above takes only objects, so this query is written out by
    // hand.
    QTest::newRow("PARAM that is no JSON object")
        << QStringLiteral("TYPE=0&EKID=10001&ORGID=1001&PARAM=%5B1%5D") << true << 102 << QStringList();
    QTest::newRow("not logged in") << search(0, {}) << false << 103 << QStringList();
}

// Builds the address the way the client does, but hands it straight to the HTTP service instead of
// going through a socket.
void TestDevCrmCommands::customerSearch()
{
    QFETCH(QString, query);
    QFETCH(bool, loggedIn);
    QFETCH(int, status);
    QFETCH(QStringList, names);
    // Declared outside the branch so that the connection stays open while the search runs: the
    // service accepts a search only from an account that is logged in.
    std::unique_ptr<DevTestClient> alice;
    if (loggedIn) {
        alice = orgLoggedIn(kAlice);
        QVERIFY(alice);
    }
    // Has to be set before the next line, which builds the full address from it. Only the path and
    // query of that address are used afterwards.
    DataManager::getInstance()->subServerHost = QStringLiteral("127.0.0.1");
    const QUrl url = Protocol_E_OrgCrmSearchUser::searchUrl(query);
    QVERIFY(url.isValid());
    // Fully encoded, so escapes in the query reach the service as the client wrote them. Decoding
    // here would turn an escaped ampersand into a separator and spoil that row.
    const QByteArray target = url.path(QUrl::FullyEncoded).toLatin1() + '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const DevHttpReply reply = m_server->httpService().handle("GET", target, QHostAddress::LocalHost);
    // Searches that fail still come back with HTTP 200; the verdict is the status inside the body.
    // A plain HTTP error is kept for a request without the access GUID.
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.value(QStringLiteral("status")).toInt(), status);
    QStringList found;
    for (const QJsonValue &company : reply.body.value(QStringLiteral("customer")).toArray())
        found << company.toObject().value(QStringLiteral("orgname")).toString();
    // Compares whole lists, so the order and the absence of further companies are checked along
    // with the names.
    QCOMPARE(found, names);

    // Without the access GUID the service refuses.
    QCOMPARE(m_server->httpService()
                 .handle("GET", "/searchcustomer?TYPE=3&EKID=10001&ORGID=1001", QHostAddress::LocalHost)
                 .status,
        403);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code
// generated for it has to be included here, after the definition.
EK_TEST_GUILESS_MAIN(TestDevCrmCommands)
#include "tst_devcrmcommands.moc"
