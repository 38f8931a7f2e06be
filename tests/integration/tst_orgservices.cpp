/*
 * Runs a server process and two or three client processes per test, and checks what the clients
 * report about messages, cards, contacts, status and phone numbers. A test starts its own Harness,
 * logs its peers in through OrgSteps, invokes a method on one peer by name, and waits for the
 * signal that this causes there or on another peer. Requests and signal arguments are JSON, so the
 * helpers at the top build the values to send and the predicates that pick out the awaited signal.
 * Steps build on earlier ones: a receipt names a message already sent, and a card version counts
 * the saves before it. Their order therefore matters.
 */
#include "ektest.h"
#include "testscene.h"
#include "ekutils.h"
#include "harness.h"
#include "orgsteps.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

using EKSDK_NAMESPACE::EkUtils;

namespace {

// The same constant goes to the server as its seed password and to the log-ins, so the two cannot
// drift apart.
const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001;
const quint32 kBob = 10002;
const quint32 kCarol = 10003;
const QString kAliceUserNo = QStringLiteral("zhangwei");
const QString kBobUserNo = QStringLiteral("wangfang");

QStringList serverArguments()
{
    return { QStringLiteral("--seed-password"), kPassword };
}

// The expected numbers follow from the ekid: 10002 gives 13800010002. The server's seeded accounts
// have to follow the same pattern, because the status and phone look-up checks compare against
// this result.
QString phoneOf(quint32 ekid)
{
    return QStringLiteral("138000%1").arg(ekid);
}

// The ekid goes in as a double because a bare quint32 is ambiguous between the QJsonValue
// constructors, and a double holds every 32-bit value exactly. Status 2 is what the checks expect
// in entries that carry no on-line state; the status request answers with 0 or 1 instead.
QJsonObject contact(quint32 ekid, const QString &phone = QString(), int status = 2)
{
    return { { QStringLiteral("ekid"), double(ekid) }, { QStringLiteral("phone"), phone },
        { QStringLiteral("status"), status } };
}

// The uuid is written with QUuid::toString(), braces included, and the checks compare against that
// same form. A message of another kind starts from this object and replaces the type afterwards.
QJsonObject textMessage(quint32 to, const QUuid &uuid, const QString &text, int sign = 0)
{
    return { { QStringLiteral("contact"), contact(to) }, { QStringLiteral("uuid"), uuid.toString() },
        { QStringLiteral("msg"), text }, { QStringLiteral("type"), 0 }, { QStringLiteral("sign"), sign } };
}

// Accepts a signal whose first argument has these values.
std::function<bool(const QJsonArray &)> with(const QString &key, const QJsonValue &value)
{
    // The comparison respects the JSON type, so the number 1 does not match the text "1". An empty
    // argument list or a missing key gives an undefined value, which does not match a real one, so
    // such a signal is passed over.
    return [key, value](const QJsonArray &args) { return args.at(0).toObject().value(key) == value; };
}

// Matches one step in the life of one message. The default of -1 matters for status 0: with a
// plain toInt() a record without any status would read as 0 and be accepted.
std::function<bool(const QJsonArray &)> statusOf(const QUuid &uuid, int status)
{
    return [uuid, status](const QJsonArray &args) {
        const QJsonObject record = args.at(0).toObject();
        return record.value(QStringLiteral("uuid")).toString() == uuid.toString()
            && record.value(QStringLiteral("status")).toInt(-1) == status;
    };
}

// Post, company and email are the same for everyone; the parameters are what tells two cards
// apart. The phone entry has ekid 0, so a check can see the owner's number being filled in on the
// way to another client.
QJsonObject card(const QString &name, const QString &sex, const QString &address, const QString &phone)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("sex"), sex },
        { QStringLiteral("post"), QStringLiteral("经理") }, { QStringLiteral("company"), QStringLiteral("Ekvo") },
        { QStringLiteral("address"), address }, { QStringLiteral("email"), QStringLiteral("me@ekvo.cn") },
        { QStringLiteral("phones"), QJsonArray { contact(0, phone) } } };
}

} // namespace

// Each slot builds its own Harness, so the slots share no peers, only the constants and helpers
// above.
class TestOrgServices : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void messagesCarryReceiptsAndEndInTheHistory();
    void cardIsSavedFetchedAndExchanged();
    void contactBackupStatusAndPhoneLookUp();
};

// Follows one message from Alice through statuses 0, 2, 1 and 10 as the service and then Bob react
// to it, with a file message and a reply sent in between. The history request at the end has to
// return all three, so a message added to this test also changes the expected list of guids.
void TestOrgServices::messagesCarryReceiptsAndEndInTheHistory()
{
    Harness harness;
    QVERIFY2(harness.start(3, serverArguments(), Harness::realTimings()), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &aliceElsewhere = harness.peer(1);
    PeerProcess &bob = harness.peer(2);
    // The user numbers pair with the peers by position, so peers 0 and 1 are both Alice on two
    // devices. An empty string is the expected outcome, and QCOMPARE prints any other text when it
    // fails.
    QCOMPARE(
        OrgSteps::logInAll({ &alice, &aliceElsewhere, &bob }, { kAliceUserNo, kAliceUserNo, kBobUserNo }, kPassword),
        QString());
    // This identifier comes back in three places: as msgid in Bob's copy, as the last argument of
    // his receipts, and as uuid in the history.
    const QString aliceDevice = alice.invoke(QStringLiteral("DataManager.createUuid")).result.toString();
    QVERIFY(!aliceDevice.isEmpty());

    const QUuid hello = QUuid::createUuid();
    // Taken before the send, so that it is a lower bound for the time the service gives the
    // message.
    const QDateTime before = QDateTime::currentDateTime();
    EK_CALL(alice, "EkMessage.sendMessage", { textMessage(kBob, hello, QStringLiteral("你好，王芳"), 1) });

    // Alice: handed to the service, then accepted and handed to Bob's client (status 2).
    QVERIFY(alice.waitForSignal(QStringLiteral("EkMessage.onGetMessageStatus"), statusOf(hello, 0)));
    // This record is kept because its time is the reference for the later checks: Bob's sendDate
    // and the history's sendtime must both name the same instant.
    const QJsonObject accepted = OrgSteps::firstObject(
        alice.waitForSignal(QStringLiteral("EkMessage.onGetMessageStatus"), statusOf(hello, 2)));
    QCOMPARE(
        accepted.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble(), double(kBob));
    const double sent = accepted.value(QStringLiteral("time")).toDouble();
    const QDateTime sentAt = EkUtils::doubleToDateTime(sent);
    // The time travels as a double, so the lower bound gives way by one millisecond for rounding.
    // The check also relies on the server and this test reading the same clock.
    QVERIFY2(sentAt >= before.addMSecs(-1) && sentAt <= QDateTime::currentDateTime(), qPrintable(sentAt.toString()));

    // Bob: from Alice, with her uuid, her device and the time the service took it.
    const QJsonObject received = OrgSteps::firstObject(bob.waitForSignal(QStringLiteral("EkMessage.onGetMessage")));
    QCOMPARE(
        received.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    QCOMPARE(received.value(QStringLiteral("uuid")).toString(), hello.toString());
    QCOMPARE(received.value(QStringLiteral("msg")).toString(), QStringLiteral("你好，王芳"));
    // Zero is the expected value here, so the default of -1 is what makes a missing type fail.
    QCOMPARE(received.value(QStringLiteral("type")).toInt(-1), 0);
    // In a received message msgid holds the sending device, while uuid holds the message itself.
    QCOMPARE(received.value(QStringLiteral("msgid")).toString(), aliceDevice);
    QCOMPARE(received.value(QStringLiteral("toEkid")).toString(), QString::number(kBob));
    QCOMPARE(received.value(QStringLiteral("sign")).toInt(), 1);
    QCOMPARE(received.value(QStringLiteral("status")).toInt(), 8);
    // One side is ISO text and the other came from a double, yet they have to agree to the
    // millisecond. Parsing without the milliseconds would break the equality.
    QCOMPARE(QDateTime::fromString(received.value(QStringLiteral("sendDate")).toString(), Qt::ISODateWithMs), sentAt);
    // Alice's other device sees what she sent.
    const QJsonObject echo
        = OrgSteps::firstObject(aliceElsewhere.waitForSignal(QStringLiteral("EkMessage.onGetMessage")));
    QCOMPARE(echo.value(QStringLiteral("uuid")).toString(), hello.toString());
    // The contact names the sender in both copies, so on Alice's own second device it is Alice
    // herself. The receiver can be told from toEkid alone.
    QCOMPARE(echo.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    QCOMPARE(echo.value(QStringLiteral("toEkid")).toString(), QString::number(kBob));

    // A file message with its extra texts, then Bob's receipts: arrived, then read.
    const QUuid file = QUuid::createUuid();
    QJsonObject fileMessage = textMessage(kBob, file, QStringLiteral("报告.pdf"));
    const QStringList fileExtra
        = { QStringLiteral("报告.pdf"), QStringLiteral("2048"), QStringLiteral("/f/7f3a"), QStringLiteral("pdf") };
    // Insert replaces the type 0 that textMessage put there, and the next line adds a key that
    // plain texts do not have.
    fileMessage.insert(QStringLiteral("type"), 3);
    fileMessage.insert(QStringLiteral("extraList"), QJsonArray::fromStringList(fileExtra));
    EK_CALL(alice, "EkMessage.sendMessage", { fileMessage });
    const QJsonObject fileReceived = OrgSteps::firstObject(
        bob.waitForSignal(QStringLiteral("EkMessage.onGetMessage"), with(QStringLiteral("uuid"), file.toString())));
    QCOMPARE(fileReceived.value(QStringLiteral("extraList")).toArray(), QJsonArray::fromStringList(fileExtra));
    QCOMPARE(fileReceived.value(QStringLiteral("type")).toInt(), 3);

    // The second argument selects the receipt: 0 reaches Alice as status 1, and 2 reaches her as
    // status 10. The message uuid and the sending device go along, as Bob received them.
    EK_CALL(bob, "EkMessage.sendCCReply", { double(kAlice), 0, hello.toString(), aliceDevice });
    QVERIFY(alice.waitForSignal(QStringLiteral("EkMessage.onGetMessageStatus"), statusOf(hello, 1)));
    EK_CALL(bob, "EkMessage.sendCCReply", { double(kAlice), 2, hello.toString(), aliceDevice });
    const QJsonObject read = OrgSteps::firstObject(
        alice.waitForSignal(QStringLiteral("EkMessage.onGetMessageStatus"), statusOf(hello, 10)));
    QCOMPARE(read.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble(), double(kBob));

    // Both ends are awaited before the history is asked for, so the request cannot overtake the
    // reply that has to be its third entry.
    const QUuid reply = QUuid::createUuid();
    EK_CALL(bob, "EkMessage.sendMessage", { textMessage(kAlice, reply, QStringLiteral("收到")) });
    QVERIFY(
        alice.waitForSignal(QStringLiteral("EkMessage.onGetMessage"), with(QStringLiteral("uuid"), reply.toString())));
    QVERIFY(bob.waitForSignal(QStringLiteral("EkMessage.onGetMessageStatus"), statusOf(reply, 2)));

    // The history of Alice and Bob: the three, in order, in the form the history import reads.
    EK_CALL(alice, "EkMessage.getRoamMessage",
        { QJsonObject { { QStringLiteral("toekid"), QString::number(kBob) }, { QStringLiteral("count"), 20 } } });
    // The count of 20 leaves ample room for three messages, so a shorter list cannot be put down
    // to the limit. The ekid in the answer is that of Alice, who asked, not that of the toekid in
    // the request.
    const QJsonObject history = OrgSteps::firstObject(alice.waitForSignal(QStringLiteral("EkMessage.recvRoamMsg")));
    QCOMPARE(history.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(history.value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    const QJsonArray entries = history.value(QStringLiteral("msglist")).toArray();
    QStringList guids;
    for (const QJsonValue &entry : entries)
        guids.append(entry.toObject().value(QStringLiteral("guid")).toString());
    // Comparing whole lists checks the number, the order and the absence of duplicates at once,
    // and so backs the fixed positions 0, 1 and 2 used below.
    QCOMPARE(guids, (QStringList { hello.toString(), file.toString(), reply.toString() }));
    const QJsonObject first = entries.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("fromekid")).toString(), QString::number(kAlice));
    QCOMPARE(first.value(QStringLiteral("toekid")).toString(), QString::number(kBob));
    QCOMPARE(first.value(QStringLiteral("msgtxt")).toString(), QStringLiteral("你好，王芳"));
    QCOMPARE(first.value(QStringLiteral("msgtype")).toInt(-1), 0);
    // The names differ from those in the live signal: a history entry has the message in guid and
    // the sending device in uuid.
    QCOMPARE(first.value(QStringLiteral("uuid")).toString(), aliceDevice);
    // Read receipt asked (sign 1) and given (status 3): the import stores it as read.
    QCOMPARE(first.value(QStringLiteral("sign")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("status")).toInt(), 3);
    // JSON has no date type, so the value goes through QVariant, which parses the text into a
    // date.
    QCOMPARE(first.value(QStringLiteral("sendtime")).toVariant().toDateTime(), sentAt);
    // Each extra text by position, a map of one key ("1", "2", ...).
    const QJsonArray ex = entries.at(1).toObject().value(QStringLiteral("ex")).toArray();
    // The size is checked first because the loop runs over the expected texts and would not notice
    // surplus entries.
    QCOMPARE(ex.size(), fileExtra.size());
    // Positions start at 0 and keys at 1: entry 0 is expected to hold "报告.pdf" under "1", and
    // entry 3 to hold "pdf" under "4".
    for (int i = 0; i < fileExtra.size(); ++i)
        QCOMPARE(ex.at(i).toObject().value(QString::number(i + 1)).toString(), fileExtra.at(i));
    // The last entry comes from Bob, which shows that the history covers both directions although
    // only his number was asked for.
    QCOMPARE(entries.at(2).toObject().value(QStringLiteral("fromekid")).toString(), QString::number(kBob));
}

// Alice saves a card and then a picture, and Bob fetches each after its save has been confirmed.
// The exchange that follows uses a single signal for offer, answer and sent card, told apart by
// its type.
void TestOrgServices::cardIsSavedFetchedAndExchanged()
{
    Harness harness;
    QVERIFY2(harness.start(2, serverArguments(), Harness::realTimings()), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QCOMPARE(OrgSteps::logInAll({ &alice, &bob }, { kAliceUserNo, kBobUserNo }, kPassword), QString());

    const QJsonObject aliceCard
        = card(QStringLiteral("张伟"), QStringLiteral("男"), QStringLiteral("北京"), phoneOf(kAlice));
    EK_CALL(alice, "EkCardMsg.saveSelfCard", { aliceCard });
    const QJsonObject saved
        = OrgSteps::firstObject(alice.waitForSignal(QStringLiteral("EkCardMsg.onSaveSelfCardResult")));
    // The whole object is compared, so an unexpected key fails as well. The inner parentheses are
    // needed because braces do not shield commas from the preprocessor.
    QCOMPARE(saved, (QJsonObject { { QStringLiteral("result"), 0 }, { QStringLiteral("type"), 0 } }));

    // Bob fetches it: the texts, the phone entry of its owner, version 1.
    EK_CALL(bob, "EkCardMsg.getCard", { contact(kAlice), 0, 0 });
    const QJsonObject fetched = OrgSteps::firstObject(bob.waitForSignal(QStringLiteral("EkCardMsg.onGetCard")));
    QCOMPARE(fetched.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(fetched.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(
        fetched.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    const QJsonObject fetchedCard = fetched.value(QStringLiteral("card")).toObject();
    for (const QString &key : { QStringLiteral("name"), QStringLiteral("sex"), QStringLiteral("post"),
             QStringLiteral("company"), QStringLiteral("address"), QStringLiteral("email") })
        QCOMPARE(fetchedCard.value(key), aliceCard.value(key));
    // Compared apart from the other keys because it is not returned as saved: the entry went in
    // with ekid 0 and comes back with 10001.
    QCOMPARE(fetchedCard.value(QStringLiteral("phones")).toArray(), (QJsonArray { contact(kAlice, phoneOf(kAlice)) }));

    // A picture saved next raises the version.
    const QByteArray picture = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    EK_CALL(alice, "EkCardMsg.saveSelfCardImage", { QString::fromLatin1(picture.toBase64()) });
    // Type 1 marks the picture's result, where the card's was 0. Without this wait Bob's request
    // could arrive before the save and still find version 1.
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCardMsg.onSaveSelfCardResult"), with(QStringLiteral("type"), 1)));
    // The second argument picks the part wanted: 0 brought the card above, 1 brings the picture.
    EK_CALL(bob, "EkCardMsg.getCard", { contact(kAlice), 1, 0 });
    const QJsonObject image = OrgSteps::firstObject(bob.waitForSignal(QStringLiteral("EkCardMsg.onGetCard")));
    // The picture crosses as Base64 text because JSON has no byte type. Comparing the decoded
    // bytes checks the content and not its encoding.
    QCOMPARE(QByteArray::fromBase64(image.value(QStringLiteral("picture")).toString().toLatin1()), picture);
    // The version is shared by card and picture: the card save made it 1 and the picture save
    // makes it 2.
    QCOMPARE(image.value(QStringLiteral("version")).toInt(), 2);

    // The exchange: Alice offers, Bob accepts, then sends his card.
    EK_CALL(alice, "EkCardMsg.startExchangeCard", { 7, contact(kBob), aliceCard });
    const QJsonObject offer = OrgSteps::firstObject(bob.waitForSignal(QStringLiteral("EkCardMsg.onGetExchangeCard")));
    // The signal's type tells the step: 1 for an offer, 2 for the answer to it, 3 for a card that
    // is sent.
    QCOMPARE(offer.value(QStringLiteral("type")).toInt(-1), 1);
    QCOMPARE(offer.value(QStringLiteral("msgId")).toInt(), 7);
    QCOMPARE(
        offer.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    const QJsonObject offered = offer.value(QStringLiteral("card")).toObject();
    for (const QString &key :
        { QStringLiteral("name"), QStringLiteral("sex"), QStringLiteral("address"), QStringLiteral("company") })
        QCOMPARE(offered.value(key), aliceCard.value(key));

    // The id 7 has to be the one from the offer, since Alice finds it again as msgId. The final 0
    // reaches her as the result.
    EK_CALL(bob, "EkCardMsg.responsExchangeCard", { 7, contact(kAlice), 0 });
    const QJsonObject answer
        = OrgSteps::firstObject(alice.waitForSignal(QStringLiteral("EkCardMsg.onGetExchangeCard")));
    QCOMPARE(answer.value(QStringLiteral("type")).toInt(-1), 2);
    QCOMPARE(answer.value(QStringLiteral("msgId")).toInt(), 7);
    QCOMPARE(answer.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(answer.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble(), double(kBob));

    const QJsonObject bobCard
        = card(QStringLiteral("王芳"), QStringLiteral("女"), QStringLiteral("上海"), phoneOf(kBob));
    // A different id, 8, keeps this step distinct from the exchange before it. The caption Alice
    // gets is the name on Bob's card.
    EK_CALL(bob, "EkCardMsg.sendCard", { 8, contact(kAlice), bobCard, QString() });
    const QJsonObject sent = OrgSteps::firstObject(alice.waitForSignal(QStringLiteral("EkCardMsg.onGetExchangeCard")));
    QCOMPARE(sent.value(QStringLiteral("type")).toInt(-1), 3);
    QCOMPARE(sent.value(QStringLiteral("msgId")).toInt(), 8);
    QCOMPARE(sent.value(QStringLiteral("caption")).toString(), QStringLiteral("王芳"));
    const QJsonObject sentCard = sent.value(QStringLiteral("card")).toObject();
    QCOMPARE(sentCard.value(QStringLiteral("address")).toString(), QStringLiteral("上海"));
    // A missing phones list does not crash here: at(0) on an empty JSON array gives an undefined
    // value, which ends as an empty string and fails the comparison.
    QCOMPARE(
        sentCard.value(QStringLiteral("phones")).toArray().at(0).toObject().value(QStringLiteral("phone")).toString(),
        phoneOf(kBob));
}

// Checks three requests of Alice in turn. Bob is logged in only to be seen on line, and Carol has
// no peer here, which is what makes her off line.
void TestOrgServices::contactBackupStatusAndPhoneLookUp()
{
    Harness harness;
    QVERIFY2(harness.start(2, serverArguments(), Harness::realTimings()), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QCOMPARE(OrgSteps::logInAll({ &alice, &bob }, { kAliceUserNo, kBobUserNo }, kPassword), QString());

    // The seeded book is larger than one packet: it comes in pieces and arrives whole.
    EK_CALL(alice, "EkContactList.getContactList", { 0 });
    const QJsonObject book
        = OrgSteps::firstObject(alice.waitForSignal(QStringLiteral("EkContactList.onGetContactList")));
    QCOMPARE(book.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(book.value(QStringLiteral("backupid")).toInt(-1), 0);
    const QJsonArray cards = book.value(QStringLiteral("cards")).toArray();
    // The phone numbers count up with the position: the first contact has 13900000000 and the
    // last, at index 1999, has 13900001999. Checking both ends shows that the pieces were joined
    // in order.
    QCOMPARE(cards.size(), 2000);
    const QJsonObject first = cards.first().toObject();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("联系人0001"));
    QCOMPARE(first.value(QStringLiteral("group")).toString(), QStringLiteral("同事"));
    // The first contact has two numbers and the last has one, so both shapes are covered. The
    // order of the numbers counts too.
    QCOMPARE(first.value(QStringLiteral("phones")).toArray(),
        (QJsonArray { contact(0, QStringLiteral("13900000000")), contact(0, QStringLiteral("01080000000")) }));
    const QJsonObject last = cards.last().toObject();
    QCOMPARE(last.value(QStringLiteral("name")).toString(), QStringLiteral("联系人2000"));
    QCOMPARE(last.value(QStringLiteral("group")).toString(), QStringLiteral("家人"));
    QCOMPARE(
        last.value(QStringLiteral("phones")).toArray(), (QJsonArray { contact(0, QStringLiteral("13900001999")) }));
    const QRegularExpression pieces(
        QStringLiteral("^contact backup ekid=%1 id=1 contacts=2000 pieces=(\\d+)$").arg(kAlice));
    QVERIFY2(server.waitForLog(pieces), qPrintable(server.log()));
    // The wait above guarantees at least one matching line, so this loop cannot pass by finding
    // nothing. The captured group is the number of pieces, which has to be at least 2.
    for (const QString &line : server.logLines()) {
        if (pieces.match(line).hasMatch())
            QVERIFY2(pieces.match(line).captured(1).toInt() > 1, qPrintable(line));
    }

    // Status: Bob on line, Carol off line, an unknown number left out.
    EK_CALL(alice, "EkContactList.getPartUserStatus",
        { 2, QJsonArray { phoneOf(kBob), phoneOf(kCarol), QStringLiteral("13999999999") } });
    const auto status = alice.waitForSignal(QStringLiteral("EkContactList.onGetPartUserStatus"));
    QVERIFY(status);
    // Three numbers go in and two entries come back, in the order asked: 13800010002 with status 0
    // and 13800010003 with status 1. The leading 0 is the result.
    QCOMPARE(*status,
        (QJsonArray { 0, QJsonArray { contact(kBob, phoneOf(kBob), 0), contact(kCarol, phoneOf(kCarol), 1) } }));

    // The phone look-up goes over UDP, from the endpoint the heartbeat tied to Alice.
    QVERIFY2(server.waitForLog(QRegularExpression(QStringLiteral("^udp endpoint ekid=%1 ").arg(kAlice))),
        qPrintable(server.log()));
    // Has to stay after the wait for the endpoint, because the look-up depends on the server
    // already knowing it.
    EK_CALL(alice, "EkContactList.getPhoneByEkid", { double(kBob) });
    const auto phone = alice.waitForSignal(QStringLiteral("EkContactList.onGetPhoneByEkid"));
    QVERIFY(phone);
    QCOMPARE(*phone, (QJsonArray { 0, contact(kBob, phoneOf(kBob)) }));
    EK_CALL(alice, "EkContactList.getPhoneByEkid", { 4242 });
    const auto unknown = alice.waitForSignal(QStringLiteral("EkContactList.onGetPhoneByEkid"));
    QVERIFY(unknown);
    // An unknown number gives result 1 and a blank contact with ekid 0, not the 4242 that was
    // asked for.
    QCOMPARE(*unknown, (QJsonArray { 1, contact(0) }));
}

// The class with Q_OBJECT is declared in a .cpp file, so the .moc include has to follow it;
// without it the meta-object code would be missing at link time.
EK_TEST_GUILESS_MAIN(TestOrgServices)
#include "tst_orgservices.moc"
