/*
 * Checks the packets of two service commands against bytes written by hand: list messages, which
 * begin with 0x55, and file shares, which begin with 0x89. Requests come from the handlers' static
 * functions and are compared as bytes. Answers are put together here, given to parse(), and judged
 * by its return value and the signals that spies caught. initTestCase() sets the session to
 * account 10001 and organisation 1001 once for the whole run, and the expected requests rest on
 * both numbers.
 */
#include "ekmessage.h"
#include "ektest.h"
#include "protocol_fileshare.h"
#include "protocol_groupmsg.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"
#include "wirebytes.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QUuid>

#include <memory>
#include <vector>

using namespace EKSDK_NAMESPACE;

namespace {

using WireBytes::hex;
using WireBytes::le32;
using WireBytes::text16;
using WireBytes::text32;

// Each text has its own 32-bit length and the block carries no count, so its end is known only
// from the total length that callers add with text32(). items({ "a", "b" }) is 10 bytes, 5 for
// each text.
QByteArray items(const QList<QByteArray> &texts)
{
    QByteArray block;
    for (const QByteArray &text : texts)
        block += text32(text);
    return block;
}

const QByteArray kGuid = hex("00112233445566778899aabbccddeeff");

// A message delivered to 10002 from 10001: number 5, text "hi", the kind, time 0, the extra block.
QByteArray delivered(quint8 kind, const QByteArray &block, const QByteArray &tail = kGuid)
{
    // The fixed part takes 19 bytes and "hi" two more, which puts the kind at byte 21, the time at
    // 22 to 29, the block's length at 30 and the block itself at 34. An empty tail makes a packet
    // that stops after the block.
    return hex("55112700000000122700000500000002000000") + "hi" + char(kind) + QByteArray(8, '\0') + text32(block) + tail;
}

// The share's operation and number, the account 10001.
QByteArray shareHead(quint8 operation, qint32 share)
{
    // Ten bytes in all: the share's number at bytes 2 to 5 and the account at 6 to 9, the offsets
    // that the request tests read with mid().
    return hex("89") + char(operation) + le32(share) + le32(10001);
}

} // namespace

class TestSharePackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listMessageRequest();
    void listMessageIdentity();
    void deliveredListMessages_data();
    void deliveredListMessages();
    void deliveredListMessageKeepsItsIdentityInTheChatRecord();
    void shareRequests();
    void fileUploadIsTheSessionsOwn();
    void shareAnswers_data();
    void shareAnswers();
};

void TestSharePackets::initTestCase()
{
    EkUser user;
    user.setEkid(10001);
    DataManager::getInstance()->user = user;
    DataManager::getInstance()->orgIdText = QStringLiteral("1001");
}

void TestSharePackets::listMessageRequest()
{
    // The entry "x" is no number but keeps its place in the list: the count stays 3 and its
    // account is written as 0.
    const QByteArray packet = Protocol_groupMsg::groupRequest(QVariantMap { { "ekidlist", QStringList { "10002", "x", "10003" } },
        { "msgid", 5 }, { "msg", "hi" }, { "msgtype", 0 }, { "extra", QStringList { "a", "b" } },
        { "guid", QUuid::fromRfc4122(kGuid).toString() } });
    QCOMPARE(packet, hex("55112700000000") + hex("0300") + le32(10002) + le32(0) + le32(10003) + le32(5) + text32("hi")
            + char(0) + text32(items({ "a", "b" })) + kGuid);
}

// A request without a usable identifier gets a new one of its own every time.
void TestSharePackets::listMessageIdentity()
{
    QSet<QByteArray> guids;
    // No value, a text that is no UUID and the null UUID are the unusable cases. The identifier is
    // the packet's last field, so right(16) finds it whatever the lengths before it.
    for (const QVariant &given : { QVariant(), QVariant(QStringLiteral("not a uuid")), QVariant(QUuid()) }) {
        const QByteArray packet = Protocol_groupMsg::groupRequest(QVariantMap { { "guid", given } });
        const QByteArray guid = packet.right(16);
        QVERIFY(!QUuid::fromRfc4122(guid).isNull());
        guids.insert(guid);
    }
    QCOMPARE(guids.size(), 3);
}

void TestSharePackets::deliveredListMessages_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("guid");

    QTest::newRow("text") << delivered(0, items({ "a", "b", "c", "d" })) << true << QStringList { "a", "b", "c", "d" } << kGuid;
    // For a picture the fourth item is the suffix its file name must get. It replaces what follows
    // the last dot, so "a.b.tmp" becomes "a.b.png", and is appended when there is no dot.
    QTest::newRow("picture with another suffix") << delivered(2, items({ "photo.tmp", "1", "2", "png" })) << true
                                                 << QStringList { "photo.png", "1", "2", "png" } << kGuid;
    QTest::newRow("picture without a dot") << delivered(2, items({ "photo", "1", "2", "png" })) << true
                                           << QStringList { "photo.png", "1", "2", "png" } << kGuid;
    QTest::newRow("picture with dots") << delivered(2, items({ "a.b.tmp", "1", "2", "png" })) << true
                                       << QStringList { "a.b.png", "1", "2", "png" } << kGuid;
    QTest::newRow("voice clip") << delivered(1, items({ "v", "1", "2", "3", "4" })) << true
                                << QStringList { "v", "1", "2", "3", "4" } << kGuid;
    // The message is accepted, but its item "a" is not passed on.
    QTest::newRow("kind 4") << delivered(4, items({ "a" })) << true << QStringList() << kGuid;
    QTest::newRow("ends after the block") << delivered(5, items({ "a", "b" }), QByteArray()) << true
                                          << QStringList { "a", "b" } << QByteArray();
    QTest::newRow("empty block") << delivered(0, QByteArray()) << false << QStringList() << QByteArray();
    // The cut at 36 keeps the block's length, 5, and just two of those five bytes.
    QTest::newRow("block past the end") << delivered(0, items({ "a" })).left(36) << false << QStringList() << QByteArray();
}

void TestSharePackets::deliveredListMessages()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, guid);
    Protocol_groupMsg handler;
    QSignalSpy received(&handler, &Protocol_groupMsg::recvMsg);
    QCOMPARE(handler.parse(packet), parsed);
    QCOMPARE(received.size(), parsed ? 1 : 0);
    if (!parsed)
        return;
    const QVariantMap map = received.at(0).at(0).toMap();
    QCOMPARE(map.value("extra").toStringList(), extra);
    QCOMPARE(map.value("msgguid").toByteArray(), guid);
    QCOMPARE(map.value("ekid").toUInt(), 10001u);
    QCOMPARE(map.value("toekid").toUInt(), 10002u);
    QCOMPARE(map.value("msgid").toInt(), 5);
    QCOMPARE(map.value("msg").toString(), QStringLiteral("hi"));
}

// The 16-byte identifier becomes the record's uuid, the message number its id text.
void TestSharePackets::deliveredListMessageKeepsItsIdentityInTheChatRecord()
{
    // The spy stores the signal's arguments as QVariants, so the type must be registered before
    // the packet is parsed for value<EkMessageArgs>() to get the record back.
    qRegisterMetaType<EkMessageArgs>("EkMessageArgs");
    QSignalSpy messages(EkMessage::getInstance(), &EkMessage::onGetMessage);
    // The signal watched here is EkMessage's, so the packet goes through the handler that Core
    // hands out, not a local one as in deliveredListMessages().
    auto *handler = Core::getInstance()->protocol<Protocol_groupMsg>(Protocol::GroupMsg);
    QVERIFY(handler);
    QVERIFY(handler->parse(delivered(0, items({ "a", "b", "c", "d" }))));
    QCOMPARE(messages.size(), 1);
    const EkMessageArgs record = messages.at(0).at(0).value<EkMessageArgs>();
    QCOMPARE(record.uuid, QUuid::fromRfc4122(kGuid));
    QCOMPARE(record.msgid, QStringLiteral("5"));
    QCOMPARE(record.contact.ekid, 10001u);
    QCOMPARE(record.toEkid, QStringLiteral("10002"));
    QCOMPARE(record.msg, QStringLiteral("hi"));
}

void TestSharePackets::shareRequests()
{
    // Type 7 picks "circleid", so 12 is written and 1001 left out. After the account come eight
    // bytes of time and a 16-bit length of 0 for the absent conditions.
    QCOMPARE(Protocol_FileShare::typedRequest(QStringLiteral("downloadFilelist"),
                 QVariantMap { { "type", 7 }, { "circleid", 12 }, { "orgid", 1001 }, { "datetime", 0.0 } }),
        hex("8907") + le32(12) + le32(10001) + QByteArray(8, '\0') + hex("0000"));
    QCOMPARE(Protocol_FileShare::sessionRequest(Protocol_FileShare::ItemList, QVariant()),
        hex("890b") + le32(1001) + le32(10001) + hex("0000"));
    // Only the organisation value of each operation sends "orgid".
    const QVariantMap both { { "orgid", 1001 }, { "circleid", 12 } };
    // Both numbers are present in each request, so bytes 2 to 5 show which one the type picked: 9
    // takes "orgid", while 10 and the upload's 4 take "circleid".
    QVariantMap deletion = both;
    deletion.insert("type", 9);
    QCOMPARE(Protocol_FileShare::typedRequest(QStringLiteral("deleteShareFile"), deletion).mid(2, 4), le32(1001));
    deletion.insert("type", 10);
    QCOMPARE(Protocol_FileShare::typedRequest(QStringLiteral("deleteShareFile"), deletion).mid(2, 4), le32(12));
    QVariantMap upload = both;
    upload.insert("type", 4);
    QCOMPARE(Protocol_FileShare::typedRequest(QStringLiteral("uploadFileinfo"), upload).mid(2, 4), le32(12));
    // Listing conditions follow the time as JSON when there are any.
    const QByteArray conditions = Protocol_FileShare::sessionRequest(
        Protocol_FileShare::OrgFolderList, QVariantMap { { "getjson", QJsonObject { { "k", 1 } } } });
    // Command and type, organisation, account and time take 2 + 4 + 4 + 8 = 18 bytes. The indented
    // JSON after them is 15 bytes long, hence the length 0f00.
    QCOMPARE(conditions.mid(18), hex("0f00") + "{\n    \"k\": 1\n}\n");
}

// The upload and the file record are made out for the session's account, and the record's
// document is read where the program puts it.
void TestSharePackets::fileUploadIsTheSessionsOwn()
{
    // The record names account 99999, which must not appear at bytes 6 to 9. Its document is the
    // first entry of the list "data" inside "fileinfo".
    const QVariantMap record { { "type", 4 }, { "orgid", 1001 }, { "ekid", 99999 },
        { "fileinfo", QVariantMap { { "data", QVariantList { QVariantMap { { "md5", "m" } } } } } } };
    for (const QString &method : { QStringLiteral("uploadFileinfo"), QStringLiteral("uploadFileRecord") }) {
        const QByteArray packet = Protocol_FileShare::typedRequest(method, record);
        QCOMPARE(packet.mid(6, 4), le32(10001));
        QVERIFY2(packet.contains("\"md5\": \"m\""), packet.constData());
    }
}

void TestSharePackets::shareAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("signal"); // empty: none
    QTest::addColumn<QVariantMap>("values");

    const QByteArray document = "{\"data\":[]}";
    const QJsonObject parsed { { "data", QJsonArray() } };
    // Operation 2 may end after the head and then reports an empty document; operation 1 is
    // refused when nothing follows its document.
    QTest::newRow("pushed, nothing after the head") << shareHead(2, 1001) << true << "recvOrgFileinfo"
                                                    << QVariantMap { { "orgid", 1001u }, { "fileinfo", QJsonObject() } };
    QTest::newRow("upload ends after its document") << shareHead(1, 1001) + text16(document) << false << "" << QVariantMap();
    // The order depends on the operation: 5 has the document, the result byte and then the time,
    // whereas 9 has the result before the document. The last eight bytes are the double 1.0,
    // little-endian.
    QTest::newRow("upload result") << shareHead(5, 12) + text16(document) + char(0) + hex("000000000000f03f") << true
                                   << "uploadFileinfoResult"
                                   << QVariantMap { { "circleid", 12u }, { "fileinfo", parsed }, { "result", 0 }, { "datetime", 1.0 } };
    QTest::newRow("organisation deletion") << shareHead(9, 1001) + char(0) + text16(document) << true
                                           << "deleteOrgShareFileResult" << QVariantMap { { "orgid", 1001u }, { "jsondelete", parsed } };
    // The number is the organisation's 1001, yet the signal carries it under "circleid", as the
    // item list does.
    QTest::newRow("folder listing") << shareHead(14, 1001) + text16(document) << true << "recvOrgFolderList"
                                    << QVariantMap { { "circleid", 1001u }, { "folderinfo", parsed } };
    QTest::newRow("item list") << shareHead(11, 1001) + char(0) + text16(document) << true << "recvItemList"
                               << QVariantMap { { "circleid", 1001u }, { "result", 0 } };
    // Accepted without a signal, unlike the next packet, which ends before its type and is
    // refused.
    QTest::newRow("type 15") << shareHead(15, 1) << true << "" << QVariantMap();
    QTest::newRow("no type") << hex("89") << false << "" << QVariantMap();
}

void TestSharePackets::shareAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(QString, signal);
    QFETCH(QVariantMap, values);
    Protocol_FileShare handler;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList names;
    const QMetaObject *meta = handler.metaObject();
    // Starting at methodOffset() leaves out inherited signals such as QObject's destroyed().
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        names << QString::fromLatin1(method.name());
        // The "2" is the prefix that the SIGNAL() macro puts before a signature; QSignalSpy's text
        // constructor expects it.
        spies.push_back(std::make_unique<QSignalSpy>(&handler, ("2" + method.methodSignature()).constData()));
    }
    // Fails as soon as the handler gains or loses a signal, so the rows above get looked at again.
    QCOMPARE(names.size(), 15);

    QCOMPARE(handler.parse(packet), parsed);
    int emitted = 0;
    for (size_t i = 0; i < spies.size(); ++i) {
        emitted += spies.at(i)->size();
        QCOMPARE(spies.at(i)->size(), names.at(int(i)) == signal ? 1 : 0);
    }
    QCOMPARE(emitted, signal.isEmpty() ? 0 : 1);
    if (signal.isEmpty())
        return;
    // Just the listed values are compared; the map may hold more, such as the item list's
    // document.
    const QVariantMap map = spies.at(size_t(names.indexOf(signal)))->at(0).at(0).toMap();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        QCOMPARE(map.value(it.key()), it.value());
}

EK_TEST_GUILESS_MAIN(TestSharePackets)
#include "tst_sharepackets.moc"
