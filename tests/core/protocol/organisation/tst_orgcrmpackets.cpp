/*
 * Checks customer-register sub-commands 42 to 54 of packet 87 against expected bytes and signals,
 * plus the URL and answer of the HTTP customer search. Requests come from static functions of the
 * protocol classes and are compared with bytes assembled here. Replies are assembled here, passed
 * to the shared dispatcher's parse() and observed through signal spies. initTestCase must run
 * first, because the account and organisation numbers it stores in the DataManager appear in the
 * expected requests and queries. The log is shared by all rows, so log checks compare a count
 * taken before the call with one taken after it.
 */
#include "ektest.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_e_orgcrmlabel.h"
#include "protocol_e_orgcrmmsg.h"
#include "protocol_e_orgcrmsearchuser.h"
#include "protocol_e_orgcrmshareuser.h"
#include "protocol_e_orgcrmuser.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>

#include <map>
#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// 10001 is 0x2711, which is why the literal request bytes carry 11 27 00 00 after the 57. Changing
// it means changing those hex strings and the EKID values of the search tests as well.
const quint32 kOwnEkid = 10001;
// Held as text, but requests carry it as four binary bytes: 81000001 is 0x04D3F641, sent as 41 F6
// D3 04. The search query uses the digits as they are. Replies here use organisation 7 instead, so
// an orgid found in a signal must have been read from the packet.
const char kOrgIdText[] = "81000001";

using OrganisationTestSupport::dispatcher;
using OrganisationTestSupport::hex;
using OrganisationTestSupport::logText;

// [87][10001][sub][body length]: every request of this test is the own account's.
QByteArray requestHeader(quint8 subCommand, int bodyLength)
{
    // The header takes ten bytes: one for the command (0x57 is 87), four for the ekid, one for the
    // sub-command and four for the body length. The length leaves the header itself out, so
    // offsets into a packet are ten higher than offsets into its body.
    return hex("57 11270000") + QByteArray(1, char(subCommand)) + EkWireWriter().i32(bodyLength).packet();
}

QByteArray u16(int value)
{
    // The cast keeps the low 16 bits, so an expected length is right for sizes up to 65535.
    return EkWireWriter().u16(quint16(value)).packet();
}

// A reply [87][ekid][sub][result][orgid][form...] with the document's declared length given apart,
// so that a table can lie about it.
QByteArray editReply(quint8 sub, const QByteArray &json, int declared, quint8 result = 0)
{
    // The JSON starts at offset 13 (1+4+1+1+4+2). The truncation rows rely on this layout: the
    // result byte ends at 7 and the orgid at 11.
    return EkWireWriter().u8(87).u32(kOwnEkid).u8(sub).u8(result).i32(7).u16(quint16(declared)).bytes(json).packet();
}

QByteArray fetchReply(quint8 sub, double date, const QByteArray &json, int declared)
{
    // The date sits between the orgid and the length, at offsets 11 to 18, with the length at 19
    // and 20 and the JSON from 21. Rows that cut inside the date or the length count on these
    // positions.
    return EkWireWriter()
        .u8(87)
        .u32(kOwnEkid)
        .u8(sub)
        .u8(0)
        .i32(7)
        .f64(date)
        .u16(quint16(declared))
        .bytes(json)
        .packet();
}

QByteArray longFetchReply(quint8 sub, double date, const QByteArray &json, qint64 declared)
{
    // Same order as fetchReply, but with a four-byte length, so the JSON starts at 23. The
    // parameter is a qint64 so that tables can pass 0x80000000 and 0xFFFFFFFF as positive numbers;
    // the cast to quint32 keeps both intact.
    return EkWireWriter()
        .u8(87)
        .u32(kOwnEkid)
        .u8(sub)
        .u8(0)
        .i32(7)
        .f64(date)
        .u32(quint32(declared))
        .bytes(json)
        .packet();
}

// One spy per customer-register signal of the dispatcher.
class CrmSpies
{
public:
    // A spy counts from the moment it is made, so the object has to exist before parse() is
    // called. A new one per row starts at zero and keeps the emissions of earlier rows out.
    explicit CrmSpies(Protocol_Enterprise *d)
    {
        // The text is the key under which the tables look a signal up, so it must match their
        // "signal" column letter for letter.
        add("recvOrgCrmUserResult", &Protocol_Enterprise::recvOrgCrmUserResult, d);
        add("recvOrgCrmUserInfo", &Protocol_Enterprise::recvOrgCrmUserInfo, d);
        add("recvOrgShareCrmUserResult", &Protocol_Enterprise::recvOrgShareCrmUserResult, d);
        add("recvOrgShareCrmUserInfo", &Protocol_Enterprise::recvOrgShareCrmUserInfo, d);
        add("recvOrgCrmLabelResult", &Protocol_Enterprise::recvOrgCrmLabelResult, d);
        add("recvOrgCrmLabelInfo", &Protocol_Enterprise::recvOrgCrmLabelInfo, d);
        add("recvOrgCrmUserLabelResult", &Protocol_Enterprise::recvOrgCrmUserLabelResult, d);
        add("recvOrgCrmUserLabelInfo", &Protocol_Enterprise::recvOrgCrmUserLabelInfo, d);
        add("recvOrgCrmMsgResult", &Protocol_Enterprise::recvOrgCrmMsgResult, d);
        add("recvOrgCrmMsgEnClosureResult", &Protocol_Enterprise::recvOrgCrmMsgEnClosureResult, d);
        add("recvOrgCrmMsgReViewResult", &Protocol_Enterprise::recvOrgCrmMsgReViewResult, d);
        add("recvOrgCrmMsgWarnResult", &Protocol_Enterprise::recvOrgCrmMsgWarnResult, d);
        add("recvOrgCrmMsg", &Protocol_Enterprise::recvOrgCrmMsg, d);
    }

    // "signal" of the one emission so far, or a text saying how many there were.
    QString only() const
    {
        // A name is added per emission, not per spy, so a repeated signal is noticed as well as a
        // stray one. One expected signal plus one extra gives "2 signals" and silence gives "0
        // signals", texts that a failing QCOMPARE prints beside the expected name.
        QStringList names;
        for (const auto &entry : m_spies) {
            for (int i = 0; i < entry.second->count(); ++i)
                names << entry.first;
        }
        return names.size() == 1 ? names.first() : QStringLiteral("%1 signals").arg(names.size());
    }
    QVariantMap map(const QString &signal) const
    {
        // Returns the signal's first argument as a map. An unknown name, no emission or more than
        // one gives an empty map, which avoids reading an argument list that is not there.
        const auto found = m_spies.find(signal);
        return found != m_spies.end() && found->second->count() == 1 ? found->second->at(0).at(0).toMap()
                                                                     : QVariantMap();
    }
    int total() const
    {
        // Used where silence is expected, as it covers the whole set of spies and needs no signal
        // name.
        int count = 0;
        for (const auto &entry : m_spies)
            count += entry.second->count();
        return count;
    }

private:
    template <typename Signal> void add(const char *name, Signal signal, Protocol_Enterprise *d)
    {
        // The signal arrives as a member pointer, so one that is renamed or removed in
        // Protocol_Enterprise stops the build instead of leaving a spy that never fires.
        m_spies[QString::fromLatin1(name)] = std::make_unique<QSignalSpy>(d, signal);
    }

    // A QSignalSpy cannot be copied, so the map owns each one through a unique_ptr. Destroying the
    // map disconnects them from the dispatcher, which outlives the row.
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

// Qt Test runs the private slots in the order declared here, after initTestCase, and calls a slot
// ending in _data to fill the table of the slot with the same name without that ending. A new
// table must keep this naming, or its rows are not used.
class TestOrgCrmPackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Requests: golden bytes.
    void customerListRequest();
    void editRequests_data();
    void editRequests();
    void selectorFetchRequests_data();
    void selectorFetchRequests();
    void customerEditWrapsItsRecords_data();
    void customerEditWrapsItsRecords();
    void jsonTooLongForItsLengthIsRefused_data();
    void jsonTooLongForItsLengthIsRefused();

    // Replies.
    void routes_data();
    void routes();
    void replies_data();
    void replies();
    void malformedReplies_data();
    void malformedReplies();
    void refusedOrUnreadableReplies_data();
    void refusedOrUnreadableReplies();

    // Customer search over HTTP.
    void searchQueryEncodesEveryValue();
    void searchUrl_data();
    void searchUrl();
    void searchAnswers_data();
    void searchAnswers();
};

void TestOrgCrmPackets::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the remaining tests, so they can use
    // dispatcher() without testing it for null.
    QVERIFY(dispatcher());
    // The request builders are not given an account; the ekid and organisation in their output
    // have to match what is stored here.
    DataManager::getInstance()->user.update([](EkUser &user) { user.setEkid(kOwnEkid); });
    DataManager::getInstance()->orgIdText = QString::fromLatin1(kOrgIdText);
}

void TestOrgCrmPackets::customerListRequest()
{
    // The integer 0 goes out as an eight-byte 0.0. The packet has 24 bytes: the ten-byte header,
    // orgid (4), date (8) and a document length of zero (2). The last three make 14, the 0E in the
    // body length, and 2B is sub-command 43.
    const QVariantMap map { { QStringLiteral("lastdate"), 0 } };
    QCOMPARE(Protocol_E_OrgCrmUser::fetchRequest(map),
        hex("57 11 27 00 00 2B 0E 00 00 00 41 F6 D3 04 00 00 00 00 00 00 00 00 00 00"));
    // The label list takes the same body; a map without "lastdate" sends 0.0.
    QCOMPARE(Protocol_E_OrgCrmLabel::request(47, QVariantMap()),
        hex("57 11 27 00 00 2F 0E 00 00 00 41 F6 D3 04 00 00 00 00 00 00 00 00 00 00"));
    // A day number travels as its eight little-endian bytes.
    QCOMPARE(Protocol_E_OrgCrmLabel::request(47, QVariantMap { { QStringLiteral("lastdate"), 43101.5 } }).mid(14, 8),
        hex("00 00 00 00 b0 0b e5 40"));
}

// Each row pairs the argument of a request with the exact JSON text expected in it. That text is
// the indented form of QJsonDocument: four spaces per level, keys sorted whatever order they were
// inserted in, and a final newline that counts towards the length.
void TestOrgCrmPackets::editRequests_data()
{
    QTest::addColumn<int>("sub");
    // The column type is QVariant, and Qt Test checks a cell's type against its column, so the
    // maps are wrapped explicitly.
    QTest::addColumn<QVariant>("map");
    QTest::addColumn<QByteArray>("json");
    // 42 wraps one record as the program sends it.
    const QVariantMap record { { QStringLiteral("userid"), QStringLiteral("c1") }, { QStringLiteral("edittype"), 0 },
        { QStringLiteral("name"), QStringLiteral("华光") } };
    // The record has no "id" or "count". The builder adds them: "id" from its second argument,
    // which editRequests gives as "c1", and "count" from the number of records.
    QTest::newRow("42 customer") << 42 << QVariant(record)
                                 << QByteArray("{\n"
                                               "    \"count\": 1,\n"
                                               "    \"data\": [\n"
                                               "        {\n"
                                               "            \"edittype\": 0,\n"
                                               "            \"name\": \"华光\",\n"
                                               "            \"userid\": \"c1\"\n"
                                               "        }\n"
                                               "    ],\n"
                                               "    \"id\": \"c1\"\n"
                                               "}\n");
    // From 44 on the caller supplies the complete document, "count" and "id" included; it is sent
    // as given, only with its keys sorted.
    const QJsonObject share { { QStringLiteral("shareuserid"), QStringLiteral("c1") }, { QStringLiteral("count"), 1 },
        { QStringLiteral("data"),
            QJsonArray { QJsonObject { { QStringLiteral("shareekid"), QStringLiteral("10002") },
                { QStringLiteral("edittype"), 0 }, { QStringLiteral("sharetype"), 0 } } } },
        { QStringLiteral("id"), QStringLiteral("c1") } };
    QTest::newRow("44 share") << 44 << QVariant(QVariantMap { { QStringLiteral("sharecrmuserjson"), share } })
                              << QByteArray("{\n"
                                            "    \"count\": 1,\n"
                                            "    \"data\": [\n"
                                            "        {\n"
                                            "            \"edittype\": 0,\n"
                                            "            \"shareekid\": \"10002\",\n"
                                            "            \"sharetype\": 0\n"
                                            "        }\n"
                                            "    ],\n"
                                            "    \"id\": \"c1\",\n"
                                            "    \"shareuserid\": \"c1\"\n"
                                            "}\n");
    // A map given where the program keeps a JSON object is converted.
    const QVariantMap label { { QStringLiteral("lableno"), QStringLiteral("L1") },
        { QStringLiteral("lablename"), QStringLiteral("重要") }, { QStringLiteral("ordered"), 2 },
        { QStringLiteral("iedittype"), 1 }, { QStringLiteral("id"), QStringLiteral("L1") } };
    QTest::newRow("45 label, as a map") << 45 << QVariant(QVariantMap { { QStringLiteral("crmlabeljson"), label } })
                                        << QByteArray("{\n"
                                                      "    \"id\": \"L1\",\n"
                                                      "    \"iedittype\": 1,\n"
                                                      "    \"lablename\": \"重要\",\n"
                                                      "    \"lableno\": \"L1\",\n"
                                                      "    \"ordered\": 2\n"
                                                      "}\n");
    const QJsonObject userLabels { { QStringLiteral("id"), QStringLiteral("c1") },
        { QStringLiteral("userid"), QStringLiteral("c1") },
        { QStringLiteral("data"),
            QJsonArray { QJsonObject {
                { QStringLiteral("lableno"), QStringLiteral("L1") }, { QStringLiteral("edittype"), 0 } } } } };
    QTest::newRow("46 customer labels") << 46
                                        << QVariant(QVariantMap { { QStringLiteral("crmuserlabeljson"), userLabels } })
                                        << QByteArray("{\n"
                                                      "    \"data\": [\n"
                                                      "        {\n"
                                                      "            \"edittype\": 0,\n"
                                                      "            \"lableno\": \"L1\"\n"
                                                      "        }\n"
                                                      "    ],\n"
                                                      "    \"id\": \"c1\",\n"
                                                      "    \"userid\": \"c1\"\n"
                                                      "}\n");
    const QJsonObject visit { { QStringLiteral("id"), QStringLiteral("p1") },
        { QStringLiteral("crmuserid"), QStringLiteral("c1") }, { QStringLiteral("packid"), QStringLiteral("p1") },
        { QStringLiteral("edittype"), 2 } };
    QTest::newRow("49 visit record") << 49 << QVariant(QVariantMap { { QStringLiteral("crmmsgjson"), visit } })
                                     << QByteArray("{\n"
                                                   "    \"crmuserid\": \"c1\",\n"
                                                   "    \"edittype\": 2,\n"
                                                   "    \"id\": \"p1\",\n"
                                                   "    \"packid\": \"p1\"\n"
                                                   "}\n");
    // A small document to check the lengths by hand: its indented text has 23 bytes, so the
    // document length is 23 and the body length 6 + 23 = 29.
    const QJsonObject enclosure { { QStringLiteral("packid"), QStringLiteral("p1") } };
    QTest::newRow("50 attachments") << 50
                                    << QVariant(QVariantMap { { QStringLiteral("crmmsgenclosurejson"), enclosure } })
                                    << QByteArray("{\n    \"packid\": \"p1\"\n}\n");
    const QJsonObject review { { QStringLiteral("count"), 1 } };
    QTest::newRow("51 comment") << 51 << QVariant(QVariantMap { { QStringLiteral("crmmsgreviewjson"), review } })
                                << QByteArray("{\n    \"count\": 1\n}\n");
    // The document under another key is not taken: 52 without its key sends the empty object.
    QTest::newRow("52 reminders, key missing")
        << 52 << QVariant(QVariantMap { { QStringLiteral("crmmsgjson"), review } }) << QByteArray("{\n}\n");
}

void TestOrgCrmPackets::editRequests()
{
    QFETCH(int, sub);
    QFETCH(QVariant, map);
    QFETCH(QByteArray, json);
    const quint8 subCommand = quint8(sub);
    QByteArray packet;
    // The order of the tests matters: 42 and 44 are taken out before the range up to 48 goes to
    // the label class. In this table that leaves 45 and 46 for it, and 49 to 52 for the message
    // class. The expected packet is built from json.size(), which counts UTF-8 bytes, so the two
    // characters of 华光 count as six.
    if (subCommand == 42)
        packet = Protocol_E_OrgCrmUser::editRequest(map, QStringLiteral("c1"));
    else if (subCommand == 44)
        packet = Protocol_E_OrgCrmShareUser::editRequest(map);
    else if (subCommand <= 48)
        packet = Protocol_E_OrgCrmLabel::request(subCommand, map);
    else
        packet = Protocol_E_OrgCrmMsg::request(subCommand, map);
    // [header][body length 6 + L][orgid][L][JSON]
    QCOMPARE(packet, requestHeader(subCommand, 6 + json.size()) + hex("41f6d304") + u16(json.size()) + json);
}

// These fetches send a date and also a document that selects what is wanted, unlike the list
// requests 43 and 47, whose document length is zero.
void TestOrgCrmPackets::selectorFetchRequests_data()
{
    QTest::addColumn<int>("sub");
    QTest::addColumn<QVariant>("map");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("54 shares") << 54
                               << QVariant(QVariantMap { { QStringLiteral("lastdate"), 0 },
                                      { QStringLiteral("sharecrmuserjson"),
                                          QJsonObject { { QStringLiteral("userid"), QStringLiteral("c1") } } } })
                               << hex("0000000000000000") << QByteArray("{\n    \"userid\": \"c1\"\n}\n");
    // 2.0 is 0x4000000000000000 as a double; with the low byte first, the 40 comes last.
    QTest::newRow("48 customer labels since a day")
        << 48
        << QVariant(QVariantMap { { QStringLiteral("lastdate"), 2.0 },
               { QStringLiteral("crmuserlabeljson"),
                   QJsonObject { { QStringLiteral("userid"), QStringLiteral("c1") } } } })
        << hex("0000000000000040") << QByteArray("{\n    \"userid\": \"c1\"\n}\n");
    // A "lastdate" that cannot be read as a number is sent as 0.0, the same as a missing one, and
    // does not stop the request.
    QTest::newRow("53 visit records of a customer")
        << 53
        << QVariant(QVariantMap { { QStringLiteral("lastdate"), QStringLiteral("not a number") },
               { QStringLiteral("crmmsgjson"),
                   QJsonObject { { QStringLiteral("packid"), QString() },
                       { QStringLiteral("crmuserid"), QStringLiteral("c1") } } } })
        << hex("0000000000000000") << QByteArray("{\n    \"crmuserid\": \"c1\",\n    \"packid\": \"\"\n}\n");
}

void TestOrgCrmPackets::selectorFetchRequests()
{
    QFETCH(int, sub);
    QFETCH(QVariant, map);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, json);
    const quint8 subCommand = quint8(sub);
    // 54 and 48 have their own classes; what remains in this table is 53, which the message class
    // builds.
    const QByteArray packet = subCommand == 54 ? Protocol_E_OrgCrmShareUser::fetchRequest(map)
        : subCommand == 48                     ? Protocol_E_OrgCrmLabel::request(subCommand, map)
                                               : Protocol_E_OrgCrmMsg::request(subCommand, map);
    // The body is 14 bytes plus the JSON: orgid (4), date (8) and length (2). The date moves the
    // document length to offset 22, from 14 in an edit request.
    QCOMPARE(packet, requestHeader(subCommand, 14 + json.size()) + hex("41f6d304") + date + u16(json.size()) + json);
}

void TestOrgCrmPackets::customerEditWrapsItsRecords_data()
{
    QTest::addColumn<QVariant>("records");
    QTest::addColumn<int>("count"); // -1: nothing is sent
    const QVariantMap record { { QStringLiteral("userid"), QStringLiteral("c1") }, { QStringLiteral("edittype"), 0 },
        { QStringLiteral("name"), QStringLiteral("华光") } };
    // A single map counts as a list of one, so callers need not wrap it themselves.
    QTest::newRow("one map") << QVariant(record) << 1;
    QTest::newRow("three maps") << QVariant(QVariantList { record, record, record }) << 3;
    // An empty list is still sent, with "count" 0 and an empty "data". It differs from the next
    // two rows, where the argument is neither a map nor a list and the builder returns an empty
    // packet.
    QTest::newRow("an empty list") << QVariant(QVariantList()) << 0;
    QTest::newRow("a text") << QVariant(QStringLiteral("c1")) << -1;
    QTest::newRow("nothing") << QVariant() << -1;
}

void TestOrgCrmPackets::customerEditWrapsItsRecords()
{
    QFETCH(QVariant, records);
    QFETCH(int, count);
    const QByteArray packet = Protocol_E_OrgCrmUser::editRequest(records, QStringLiteral("c1"));
    if (count < 0) {
        QVERIFY(packet.isEmpty());
        return;
    }
    // The JSON begins at 16, after the header (10), the orgid (4) and the length (2). The prefix
    // is then checked against the size of what follows, so both length fields have to agree with
    // the real document.
    const QByteArray json = packet.mid(16);
    QCOMPARE(packet.left(16), requestHeader(42, 6 + json.size()) + hex("41f6d304") + u16(json.size()));
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    QCOMPARE(document.value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
    // The default of -1 keeps a missing "count" from passing as the 0 that the empty list expects.
    QCOMPARE(document.value(QStringLiteral("count")).toInt(-1), count);
    QCOMPARE(document.value(QStringLiteral("data")).toArray().size(), count);
    if (count > 0) {
        QCOMPARE(
            document.value(QStringLiteral("data")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
            QStringLiteral("华光"));
    }
    // Parsing hides the layout, so the raw text is looked at too, for the row with one record.
    if (count == 1) {
        // The indented form, keys in order.
        QVERIFY(json.startsWith("{\n    \"count\": 1,\n    \"data\": [\n        {\n            \"edittype\": 0,\n"));
    }
}

void TestOrgCrmPackets::jsonTooLongForItsLengthIsRefused_data()
{
    QTest::addColumn<int>("sub");
    QTest::addColumn<int>("over"); // bytes beyond the largest JSON that fits
    // 43 and 47 are left out because their requests carry no document. Each other sub-command gets
    // two rows, one on either side of the limit of 65535 bytes.
    for (int sub : { 42, 44, 45, 46, 48, 49, 50, 51, 52, 53, 54 }) {
        QTest::addRow("%d, largest that fits", sub) << sub << 0;
        QTest::addRow("%d, one byte over", sub) << sub << 1;
    }
}

void TestOrgCrmPackets::jsonTooLongForItsLengthIsRefused()
{
    QFETCH(int, sub);
    QFETCH(int, over);
    // The capture is by value, so the lambda can be called twice, first with an empty text to
    // measure the document and then with the long one.
    const quint8 subCommand = quint8(sub);
    // The request of the sub-command whose JSON carries the text.
    auto build = [subCommand](const QString &text) -> QByteArray {
        const QJsonObject document { { QStringLiteral("x"), text } };
        switch (subCommand) {
        case 42:
            // 42 builds its document itself, so the text goes in as the id, next to an empty list
            // of records. The other cases put it under "x" in a document of their own.
            return Protocol_E_OrgCrmUser::editRequest(QVariantList(), text);
        case 44:
            return Protocol_E_OrgCrmShareUser::editRequest(
                QVariantMap { { QStringLiteral("sharecrmuserjson"), document } });
        case 54:
            return Protocol_E_OrgCrmShareUser::fetchRequest(
                QVariantMap { { QStringLiteral("sharecrmuserjson"), document } });
        case 45:
            return Protocol_E_OrgCrmLabel::request(
                subCommand, QVariantMap { { QStringLiteral("crmlabeljson"), document } });
        case 46:
        case 48:
            return Protocol_E_OrgCrmLabel::request(
                subCommand, QVariantMap { { QStringLiteral("crmuserlabeljson"), document } });
        default: {
            // The message class looks for the document under a key that depends on the
            // sub-command; 49 and 53 share "crmmsgjson". With a wrong key the empty object would
            // be sent and the text would not count towards the size.
            const char *key = subCommand == 50 ? "crmmsgenclosurejson"
                : subCommand == 51             ? "crmmsgreviewjson"
                : subCommand == 52             ? "crmmsgwarnjson"
                                               : "crmmsgjson";
            return Protocol_E_OrgCrmMsg::request(subCommand, QVariantMap { { QLatin1String(key), document } });
        }
        }
    };
    // The three fetches have an eight-byte date before the length, which moves it from 14 to 22.
    const int lengthOffset = subCommand == 48 || subCommand == 53 || subCommand == 54 ? 22 : 14;
    // The size of the JSON around an empty text, measured from a real packet by taking off what
    // precedes it and the two length bytes. For the document with "x" alone this is 16 bytes.
    const int overhead = build(QString()).size() - lengthOffset - 2;
    // Fills the document to exactly 65535 + over bytes; the 6 is the length of the marker at the
    // front. With an overhead of 16 the text has 65519 characters, or 65520 for the row that is
    // one byte over. All of them are ASCII that JSON does not escape, so one character is one
    // byte.
    const QString text = QStringLiteral("s3cr3t") + QString(65535 - overhead - 6 + over, QLatin1Char('x'));

    const QString refusal = QStringLiteral("does not fit its two-byte length; not sent");
    // Taken after the measuring call and before the real one, so the difference belongs to the
    // second call alone.
    const int refusals = logText().count(refusal);
    const QByteArray packet = build(text);
    // One byte more makes 65536, which two bytes cannot hold: the low 16 bits would be zero. The
    // builder has to return an empty packet rather than a shortened length.
    QCOMPARE(packet.isEmpty(), over > 0);
    if (over == 0)
        QCOMPARE(packet.mid(lengthOffset, 2), hex("ffff"));
    const QString log = logText();
    // "over" is 0 or 1, so it is also the number of new refusal lines expected.
    QCOMPARE(log.count(refusal), refusals + over);
    // The marker at the start of the text shows whether document content reaches the log; a
    // refusal may be reported, but not with the customer's data.
    QVERIFY(!log.contains(QStringLiteral("s3cr3t")));
}

// Covers the register's range and the numbers just after it, so that a range taken one too far is
// noticed: 56 and up belong to other handlers.
void TestOrgCrmPackets::routes_data()
{
    QTest::addColumn<int>("sub");
    QTest::addColumn<QByteArray>("handler");
    QTest::newRow("42") << 42 << QByteArray("eksdk::Protocol_E_OrgCrmUser");
    QTest::newRow("43") << 43 << QByteArray("eksdk::Protocol_E_OrgCrmUser");
    QTest::newRow("44") << 44 << QByteArray("eksdk::Protocol_E_OrgCrmShareUser");
    QTest::newRow("54") << 54 << QByteArray("eksdk::Protocol_E_OrgCrmShareUser");
    for (int sub = 45; sub <= 48; ++sub)
        QTest::addRow("%d", sub) << sub << QByteArray("eksdk::Protocol_E_OrgCrmLabel");
    for (int sub = 49; sub <= 53; ++sub)
        QTest::addRow("%d", sub) << sub << QByteArray("eksdk::Protocol_E_OrgCrmMsg");
    // An empty name stands for no handler; routes() turns a null route into the same empty array.
    QTest::newRow("55") << 55 << QByteArray();
    QTest::newRow("56") << 56 << QByteArray("eksdk::Protocol_E_calendar");
    QTest::newRow("57") << 57 << QByteArray("eksdk::Protocol_E_calendar");
    QTest::newRow("58") << 58 << QByteArray("eksdk::Protocol_E_SystemNotification");
    QTest::newRow("59") << 59 << QByteArray("eksdk::Protocol_E_Signed");
    QTest::newRow("60") << 60 << QByteArray();
    QTest::newRow("61") << 61 << QByteArray("eksdk::Protocol_E_otherLoading");
}

void TestOrgCrmPackets::routes()
{
    QFETCH(int, sub);
    QFETCH(QByteArray, handler);
    QObject *target = dispatcher()->routeOf(quint8(sub));
    // className() includes the namespace, which is why the table writes "eksdk::". It names the
    // object's real class, although routeOf() is read here as a plain QObject.
    QCOMPARE(target ? QByteArray(target->metaObject()->className()) : QByteArray(), handler);
}

void TestOrgCrmPackets::replies_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantMap>("expected");
    const QByteArray json = "{\"id\":\"c1\",\"data\":[{\"userid\":\"c1\",\"resultcode\":0}]}";
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const int l = json.size();
    // Takes the map by value and completes the copy, so org, sent and last can be used again in
    // later rows. It adds what the accepted replies have in common: result 0 and the parsed
    // document under the key of that signal.
    auto with = [&object](QVariantMap map, const char *key) {
        map.insert(QStringLiteral("result"), 0);
        map.insert(QLatin1String(key), object);
        return map;
    };
    // The maps differ by sub-command: 42 and 43 report the orgid, 43 and 54 call the date
    // "senddate", and 47, 48 and 53 call it "lastdate". Receivers look values up by these names.
    // 43000.5 is exact in binary, so comparing for equality works.
    const QVariantMap org { { QStringLiteral("orgid"), 7 } };
    const QVariantMap sent { { QStringLiteral("senddate"), 43000.5 } };
    const QVariantMap last { { QStringLiteral("lastdate"), 43000.5 } };

    QTest::newRow("42") << editReply(42, json, l) << "recvOrgCrmUserResult" << with(org, "crmuserjson");
    QVariantMap list = with(org, "crmuserdata");
    list.insert(QStringLiteral("senddate"), 43000.5);
    QTest::newRow("43") << fetchReply(43, 43000.5, json, l) << "recvOrgCrmUserInfo" << list;
    QTest::newRow("44, no orgid") << editReply(44, json, l) << "recvOrgShareCrmUserResult"
                                  << with({}, "sharecrmuserjson");
    QTest::newRow("54, no orgid") << fetchReply(54, 43000.5, json, l) << "recvOrgShareCrmUserInfo"
                                  << with(sent, "sharecrmuserjson");
    QTest::newRow("45") << editReply(45, json, l) << "recvOrgCrmLabelResult" << with({}, "crmlabeljson");
    QTest::newRow("46") << editReply(46, json, l) << "recvOrgCrmUserLabelResult" << with({}, "crmuserlabeljson");
    QTest::newRow("47") << fetchReply(47, 43000.5, json, l) << "recvOrgCrmLabelInfo" << with(last, "crmlabeljson");
    // 47 accepts bytes after its document, while other sub-commands refuse them, as
    // malformedReplies_data shows for 42, 43, 44, 49 and 53. A common length check for all of them
    // would break this row.
    QTest::newRow("47, two bytes after the document are ignored") << fetchReply(47, 43000.5, json + QByteArray(2, '\0'),
        l) << "recvOrgCrmLabelInfo" << with(last, "crmlabeljson");
    QTest::newRow("48") << fetchReply(48, 43000.5, json, l) << "recvOrgCrmUserLabelInfo"
                        << with(last, "crmuserlabeljson");
    QTest::newRow("49") << editReply(49, json, l) << "recvOrgCrmMsgResult" << with({}, "crmmsgjson");
    // The answers to 50, 51 and 52 arrive under "crmmsgjson", although their requests use keys of
    // their own.
    QTest::newRow("50, under crmmsgjson")
        << editReply(50, json, l) << "recvOrgCrmMsgEnClosureResult" << with({}, "crmmsgjson");
    QTest::newRow("51") << editReply(51, json, l) << "recvOrgCrmMsgReViewResult" << with({}, "crmmsgjson");
    QTest::newRow("52") << editReply(52, json, l) << "recvOrgCrmMsgWarnResult" << with({}, "crmmsgjson");
    QTest::newRow("53, 32-bit length") << longFetchReply(53, 43000.5, json, l) << "recvOrgCrmMsg"
                                       << with(last, "crmmsgjson");

    // With a correct length, content that is not a JSON object is no refusal: the result stays 0
    // and the document is an empty object. The declared 15 and 5 in the next rows are the true
    // sizes.
    QVariantMap empty { { QStringLiteral("result"), 0 }, { QStringLiteral("sharecrmuserjson"), QJsonObject() } };
    QTest::newRow("44, JSON that does not parse")
        << editReply(44, "{\"shareuserid\":", 15) << "recvOrgShareCrmUserResult" << empty;
    QTest::newRow("44, a JSON array") << editReply(44, "[1,2]", 5) << "recvOrgShareCrmUserResult" << empty;
    QTest::newRow("44, no document") << editReply(44, QByteArray(), 0) << "recvOrgShareCrmUserResult" << empty;
}

void TestOrgCrmPackets::replies()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, signal);
    QFETCH(QVariantMap, expected);
    CrmSpies spies(dispatcher());
    // The signals must have been emitted by the time parse() returns, as the spies are read
    // straight away with no event loop in between.
    QVERIFY(dispatcher()->parse(packet));
    QCOMPARE(spies.only(), signal);
    QCOMPARE(spies.map(signal), expected);
}

void TestOrgCrmPackets::malformedReplies_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantMap>("expected");
    const QByteArray json = "{\"id\":\"c1\",\"editdate\":\"2024-01-02 03:04:05\"}";
    const int l = json.size();
    // A malformed reply turns into result 1 without a document key, even though its own result
    // byte is 0. The variants add the fields that stand before the damage and could still be read.
    const QVariantMap refused { { QStringLiteral("result"), 1 } };
    QVariantMap refusedOrg = refused;
    refusedOrg.insert(QStringLiteral("orgid"), 7);
    QVariantMap refusedSent = refused;
    refusedSent.insert(QStringLiteral("senddate"), 43000.5);
    QVariantMap refusedLast = refused;
    refusedLast.insert(QStringLiteral("lastdate"), 43000.5);

    // Short: the document is cut; the declared length runs past the end.
    QTest::newRow("42 cut short") << editReply(42, json.left(l - 1), l) << "recvOrgCrmUserResult" << refusedOrg;
    // Eleven bytes end just after the orgid, so 7 is reported although the length is missing.
    QTest::newRow("42 ends before its length")
        << editReply(42, QByteArray(), 0).left(11) << "recvOrgCrmUserResult" << refusedOrg;
    // Seven bytes end before the orgid, which is then reported as 0 rather than left out.
    QTest::newRow("42 ends after the result byte")
        << editReply(42, QByteArray(), 0).left(7) << "recvOrgCrmUserResult"
        << QVariantMap { { QStringLiteral("orgid"), 0 }, { QStringLiteral("result"), 1 } };
    // Fifteen bytes hold four of the date's eight. The half-read date gives 0.0, while the orgid
    // before it is kept.
    QTest::newRow("43 cut in the date") << fetchReply(43, 43000.5, QByteArray(), 0).left(15) << "recvOrgCrmUserInfo"
                                        << QVariantMap { { QStringLiteral("orgid"), 7 },
                                               { QStringLiteral("senddate"), 0.0 }, { QStringLiteral("result"), 1 } };
    QTest::newRow("43 declares 65535 bytes")
        << fetchReply(43, 43000.5, json, 0xFFFF) << "recvOrgCrmUserInfo"
        << QVariantMap { { QStringLiteral("orgid"), 7 }, { QStringLiteral("senddate"), 43000.5 },
               { QStringLiteral("result"), 1 } };
    QTest::newRow("44 cut short") << editReply(44, json.left(l - 10), l) << "recvOrgShareCrmUserResult" << refused;
    QTest::newRow("54 cut short") << fetchReply(54, 43000.5, json.left(1), l) << "recvOrgShareCrmUserInfo"
                                  << refusedSent;
    QTest::newRow("45 one byte short") << editReply(45, json.left(l - 1), l) << "recvOrgCrmLabelResult" << refused;
    QTest::newRow("46 length 1000") << editReply(46, json, 1000) << "recvOrgCrmUserLabelResult" << refused;
    QTest::newRow("47 one byte short") << fetchReply(47, 43000.5, json.left(l - 1), l) << "recvOrgCrmLabelInfo"
                                       << refusedLast;
    // The date ends at 19, so twenty bytes leave one of the two length bytes. The date is complete
    // and still reported.
    QTest::newRow("48 cut in the length")
        << fetchReply(48, 43000.5, QByteArray(), 0).left(20) << "recvOrgCrmUserLabelInfo" << refusedLast;
    QTest::newRow("50 cut short") << editReply(50, json.left(3), l) << "recvOrgCrmMsgEnClosureResult" << refused;
    QTest::newRow("51 cut short") << editReply(51, QByteArray(), l) << "recvOrgCrmMsgReViewResult" << refused;
    QTest::newRow("52 cut short") << editReply(52, json.left(l / 2), l) << "recvOrgCrmMsgWarnResult" << refused;

    // Long: bytes after the declared document.
    QTest::newRow("42 one byte after") << editReply(42, json + "x", l) << "recvOrgCrmUserResult" << refusedOrg;
    QTest::newRow("43 one byte after") << fetchReply(43, 43000.5, json + "x", l) << "recvOrgCrmUserInfo"
                                       << QVariantMap { { QStringLiteral("orgid"), 7 },
                                              { QStringLiteral("senddate"), 43000.5 },
                                              { QStringLiteral("result"), 1 } };
    QTest::newRow("49 one byte after") << editReply(49, json + "x", l) << "recvOrgCrmMsgResult" << refused;
    // The counterpart of the "44, no document" row in replies_data: length zero is accepted when
    // nothing follows and refused when bytes do.
    QTest::newRow("44 length 0, a document after") << editReply(44, json, 0) << "recvOrgShareCrmUserResult" << refused;

    // 53: exactly 23 + L.
    const QByteArray hundred = "{\"data\":\"" + QByteArray(100 - 12, 'v') + "\"}\n";
    // Guards the arithmetic of the line above: 9 bytes before the filler, 88 of filler and 3 after
    // it. The next rows need exactly 100 for their totals of 122 and 124 bytes, one less and one
    // more than 23 + 100.
    QCOMPARE(hundred.size(), 100);
    QTest::newRow("53 of 122 bytes") << longFetchReply(53, 43000.5, hundred.left(99), 100) << "recvOrgCrmMsg"
                                     << refusedLast;
    QTest::newRow("53 of 124 bytes") << longFetchReply(53, 43000.5, hundred + "x", 100) << "recvOrgCrmMsg"
                                     << refusedLast;
    // In 32-bit unsigned arithmetic 23 + 0xFFFFFFFF wraps round to 22, which would look shorter
    // than the packet; the length has to be compared in a wider type.
    QTest::newRow("53 declares 4 GiB") << longFetchReply(53, 43000.5, hundred, 0xFFFFFFFFLL) << "recvOrgCrmMsg"
                                       << refusedLast;
    // The first value that turns negative in a signed 32-bit integer, where a plain "larger than
    // what is left" test would let it through.
    QTest::newRow("53 declares 2^31") << longFetchReply(53, 43000.5, hundred, 0x80000000LL) << "recvOrgCrmMsg"
                                      << refusedLast;
}

void TestOrgCrmPackets::malformedReplies()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, signal);
    QFETCH(QVariantMap, expected);
    // Counted before parse(), since the lines of earlier rows are still in the log.
    const int warnings = logText().count(QStringLiteral(" refused"));
    CrmSpies spies(dispatcher());
    // parse() returns true for a malformed document too, so the refusal shows in the signal and
    // the log, not in the return value.
    QVERIFY(dispatcher()->parse(packet));
    QCOMPARE(spies.only(), signal);
    QCOMPARE(spies.map(signal), expected);
    // One line with the sizes.
    QCOMPARE(logText().count(QStringLiteral(" refused")), warnings + 1);
}

// A refused customer or visit-record edit, reminder or attachment list is answered with result 1
// (the change ends); any other refused or unreadable reply emits nothing.
void TestOrgCrmPackets::refusedOrUnreadableReplies_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("errorLine");
    QTest::addColumn<QString>("signal"); // empty: none
    for (int sub = 42; sub <= 54; ++sub) {
        // These four signals carry nothing but the result, not even the orgid that 42 reports in
        // its other replies. For the remaining nine sub-commands the name stays empty and silence
        // is expected.
        const QString signal = sub == 42 ? QStringLiteral("recvOrgCrmUserResult")
            : sub == 49                  ? QStringLiteral("recvOrgCrmMsgResult")
            : sub == 50                  ? QStringLiteral("recvOrgCrmMsgEnClosureResult")
            : sub == 52                  ? QStringLiteral("recvOrgCrmMsgWarnResult")
                                         : QString();
        // The edit layout serves for the fetches as well: with a result other than 0 nothing is
        // expected to be read from the rest, so a missing date makes no difference.
        QTest::addRow("%d, result 1", sub) << editReply(quint8(sub), "{}", 2, 1) << false << signal;
    }
    // Any result other than 0 is meant to count as a refusal, so a value besides 1 is tried. This
    // packet ends at the result byte and still must not log a read error.
    QTest::newRow("43, result 255") << EkWireWriter().u8(87).u32(1).u8(43).u8(255).packet() << false << QString();
    // Six bytes are the command, the ekid and the sub-command, so reading the result byte fails.
    // That gives an error line and no signal, even for the sub-commands that answer a refusal.
    for (int sub = 42; sub <= 54; ++sub)
        QTest::addRow("%d, six bytes", sub) << EkWireWriter().u8(87).u32(1).u8(quint8(sub)).packet() << true << QString();
}

void TestOrgCrmPackets::refusedOrUnreadableReplies()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, errorLine);
    QFETCH(QString, signal);
    // Both sixes come from these packets: six bytes long, with the failing read at offset 6.
    const QString line = QStringLiteral("protocol:87 length:6 offset:6");
    const int errors = logText().count(line);
    CrmSpies spies(dispatcher());
    QVERIFY(dispatcher()->parse(packet));
    if (signal.isEmpty()) {
        QCOMPARE(spies.total(), 0);
    } else {
        QCOMPARE(spies.only(), signal);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between macro arguments.
        QCOMPARE(spies.map(signal), (QVariantMap { { QStringLiteral("result"), 1 } }));
    }
    QCOMPARE(logText().count(line), errors + (errorLine ? 1 : 0));
}

void TestOrgCrmPackets::searchQueryEncodesEveryValue()
{
    // Holds the characters that would change the meaning of a query: unencoded, "&EKID=1" would
    // begin a second EKID item, "+" could be read as a space and "%20" would be decoded once too
    // often. Encoded, the percent sign becomes %25, so "%20" travels as %2520, and 张 becomes its
    // three UTF-8 bytes.
    const QString param = QStringLiteral("{\"param\":\"a b&EKID=1+2%20 张\"}");
    const QString query = Protocol_E_OrgCrmSearchUser::searchQuery(0, 0, 20, param);
    QCOMPARE(query,
        QStringLiteral("TYPE=0&EKID=10001&ORGID=81000001&PAGE=0&PAGELIMIT=20&PARAM="
                       "%7B%22param%22%3A%22a%20b%26EKID%3D1%2B2%2520%20%E5%BC%A0%22%7D"));
}

void TestOrgCrmPackets::searchUrl_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("url"); // empty: nothing is sent
    const QString head
        = QStringLiteral("http://127.0.0.1:2339/searchcustomer?GUID=9B2E5A10-E8C4-4F6D-B95A-C3E1D0F7A2B6&");
    // The query is already encoded here, and searchUrl() must not encode it again: %7B stays %7B
    // and does not become %257B.
    QTest::newRow("as the facade writes it")
        << Protocol_E_OrgCrmSearchUser::searchQuery(2, 1, 20, QStringLiteral("{\"lng\":121.5,\"distance\":5}"))
        << head
            + QStringLiteral("TYPE=2&EKID=10001&ORGID=81000001&PAGE=1&PAGELIMIT=20&PARAM=%7B%22lng%22%3A121.5%2C%"
                             "22distance%22%3A5%7D");
    // An unencoded query is accepted as well and ends up in the same encoded form.
    QTest::newRow("spaces, quotes and letters as typed")
        << QStringLiteral("TYPE=0&PARAM={\"param\":\"东方 软件\"}")
        << head + QStringLiteral("TYPE=0&PARAM=%7B%22param%22%3A%22%E4%B8%9C%E6%96%B9%20%E8%BD%AF%E4%BB%B6%22%7D");
    // Many servers decode a bare "+" in a query as a space, so it goes out as %2B.
    QTest::newRow("a plus sign stays a plus sign")
        << QStringLiteral("TYPE=0&PARAM=1+1") << head + QStringLiteral("TYPE=0&PARAM=1%2B1");
    // A query that names EKID twice gives an invalid URL, even when the first value is the own
    // account, because which of the two a service would use is open.
    QTest::newRow("a second account smuggled in")
        << QStringLiteral("TYPE=0&EKID=10001&PARAM={\"param\":\"x\"}&EKID=10002") << QString();
    // The GUID in the head is the one that goes out; the caller's item is dropped and the rest of
    // the query kept.
    QTest::newRow("a GUID of the caller's is left out")
        << QStringLiteral("GUID=other&TYPE=3") << head + QStringLiteral("TYPE=3");
}

void TestOrgCrmPackets::searchUrl()
{
    QFETCH(QString, query);
    QFETCH(QString, url);
    // The host of the built URL is taken from here, so it is set before searchUrl() is called.
    DataManager::getInstance()->subServerHost = QStringLiteral("127.0.0.1");
    const QUrl built = Protocol_E_OrgCrmSearchUser::searchUrl(query);
    // An invalid URL is turned into an empty string to match the table. The fully encoded form is
    // compared because toString() would otherwise show some escapes decoded.
    QCOMPARE(built.isValid() ? built.toString(QUrl::FullyEncoded) : QString(), url);
    if (!url.isEmpty()) {
        // The service reads back the caller's values.
        const QUrlQuery sent(built);
        const QUrlQuery given(query);
        for (const auto &item : given.queryItems(QUrl::FullyDecoded)) {
            // The GUID is passed over because the caller's value is replaced on purpose; the other
            // items must decode to what was given.
            if (item.first != QLatin1String("GUID"))
                QCOMPARE(sent.queryItemValue(item.first, QUrl::FullyDecoded), item.second);
        }
    }
}

void TestOrgCrmPackets::searchAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariantMap>("expected");
    const QJsonArray two { QJsonObject { { QStringLiteral("orgname"), QStringLiteral("甲") } },
        QJsonObject { { QStringLiteral("orgname"), QStringLiteral("乙") } } };
    QTest::newRow("found") << QByteArray(R"({"status":100,"type":2,"customer":[{"orgname":"甲"},{"orgname":"乙"}]})")
                           << QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("type"), 2 },
                                  { QStringLiteral("searchjson"), two } };
    // With status 100 the list key is present even when the service sends none, so a receiver can
    // read "searchjson" without a check.
    QTest::newRow("found, no list") << QByteArray(R"({"status":100,"type":1})")
                                    << QVariantMap { { QStringLiteral("result"), 100 }, { QStringLiteral("type"), 1 },
                                           { QStringLiteral("searchjson"), QJsonArray() } };
    // With a status other than 100 the list is left out, although the body contains one.
    QTest::newRow("another status") << QByteArray(R"({"status":101,"type":0,"customer":[{"orgname":"甲"}]})")
                                    << QVariantMap { { QStringLiteral("result"), 101 }, { QStringLiteral("type"), 0 } };
    // A body that is not a JSON object gives 0 for both fields, the same as the error page in the
    // next row.
    QTest::newRow("a JSON array") << QByteArray("[1,2]")
                                  << QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("type"), 0 } };
    QTest::newRow("an error page") << QByteArray("<html>502</html>")
                                   << QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("type"), 0 } };
    // An empty body gives an empty map without a "result", so it can be told apart from an
    // unreadable one, which reports 0.
    QTest::newRow("empty body") << QByteArray() << QVariantMap();
}

void TestOrgCrmPackets::searchAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariantMap, expected);
    QCOMPARE(Protocol_E_OrgCrmSearchUser::answerMap(body), expected);
}

// The class is declared in a .cpp file, so the code moc generates for its Q_OBJECT is included
// below, after the full definition.
EK_TEST_GUILESS_MAIN(TestOrgCrmPackets)
#include "tst_orgcrmpackets.moc"
