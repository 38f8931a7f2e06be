/*
 * Compares packets that begin with 87 with fixed bytes: the devices a member is online with
 * (sub-code 26), the presence of listed members (28), and pictures, which are stored (22), fetched
 * (23) and listed (24). Builders are called directly and their bytes compared, while answers pass
 * through the shared dispatcher and are read back from its signals. Both sides use the ekid and
 * organisation that initTestCase() stores in the session. One test joins the two directions by
 * feeding the bytes of a picture request back as an answer.
 */
#include "ektest.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_e_editemppic.h"
#include "protocol_e_getemppic.h"
#include "protocol_e_getemppiclist.h"
#include "protocol_e_getempstate.h"
#include "protocol_e_statonline.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;
using namespace OrganisationTestSupport;

namespace {

// Every byte value, zeros among them, as a picture's bytes would be.
QByteArray pictureBytes()
{
    // The 512 bytes hold each value twice. The very first is 0, so code that took the picture for
    // a C string would lose all of it.
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

} // namespace

// The slots share one dispatcher and one session, and none of them changes the session after
// initTestCase(). Rows come from the _data slot of the same name.
class TestPresencePicturePackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void platformRequest();
    void platformAnswer_data();
    void platformAnswer();
    void presenceRequest();
    void presenceAnswer();

    void pictureRequests();
    void pictureListRequests();
    void storedPictureAnswer();
    void pictureAnswer_data();
    void pictureAnswer();
    void pictureRoundTripsByteEqual();
    void pictureListAnswer_data();
    void pictureListAnswer();
    void shortPictureAnswers_data();
    void shortPictureAnswers();
};

void TestPresencePicturePackets::initTestCase()
{
    QVERIFY(dispatcher());
    // 300 is 0x012c and shows as 2c010000 in the requests. The answers carry 1001 (e9030000), so
    // an expected 1001 is read from the packet and not from the session.
    data()->user.update([](EkUser &user) { user.setEkid(300); });
    // Presence answers must carry this same number: one for organisation 8 raises no signal in
    // presenceAnswer().
    data()->orgIdText = QStringLiteral("7");
}

void TestPresencePicturePackets::platformRequest()
{
    // Without "getekid" the last four bytes are 0. The length 8 counts the organisation and that
    // ekid.
    QCOMPARE(Protocol_E_getEmpState::empStateRequest({}), hex("57 2c010000 1a 08000000 07000000 00000000"));
    QCOMPARE(Protocol_E_getEmpState::empStateRequest({ { QStringLiteral("getekid"), "10002" } }),
        hex("57 2c010000 1a 08000000 07000000 12270000"));
    // 3000000001 lies above 2147483647, so reading the text as a signed 32-bit number would fail
    // here. It is 0xb2d05e01, sent low byte first at offset 14.
    QCOMPARE(Protocol_E_getEmpState::empStateRequest({ { QStringLiteral("getekid"), "3000000001" } }).mid(14),
        hex("015ed0b2"));
}

void TestPresencePicturePackets::platformAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<int>>("platforms");
    // Empty, broken or unrelated JSON gives an empty list, not silence: the test expects both
    // signals for these rows too.
    QTest::newRow("empty") << QByteArray() << QList<int>();
    QTest::newRow("not JSON") << QByteArray("{\"uuidlist\":[") << QList<int>();
    QTest::newRow("no device list") << QByteArray("{\"x\":1}") << QList<int>();
    QTest::newRow("desktop and phone") << QByteArray("{\"uuidlist\":[{\"filetype\":1},{\"filetype\":2}]}")
                                       << QList<int> { 1, 2 };
    // Entries are not skipped. One without "filetype" counts as 0, and so does the bare 7, which
    // is no object at all.
    QTest::newRow("entry without a platform")
        << QByteArray("{\"uuidlist\":[{\"uuid\":\"a\"},7]}") << QList<int> { 0, 0 };
}

void TestPresencePicturePackets::platformAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<int>, platforms);
    QSignalSpy state(dispatcher(), &Protocol_Enterprise::recvEmpState);
    QSignalSpy platform(dispatcher(), &Protocol_Enterprise::sigOnlinePlatform);
    // One packet raises two signals: the first hands on the JSON bytes unparsed, the second the
    // platform numbers taken from them. Both give the ekid as text, here one beyond the signed
    // 32-bit range.
    QVERIFY(dispatcher()->parse(hex("57 e9030000 1a 00000000 015ed0b2") + EkWireWriter().text16(json).packet()));
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.at(0).at(0).toMap(),
        (QVariantMap { { QStringLiteral("ekid"), "1001" }, { QStringLiteral("getekid"), "3000000001" },
            { QStringLiteral("json"), json } }));
    QCOMPARE(platform.count(), 1);
    QCOMPARE(platform.at(0).at(0).toString(), QStringLiteral("3000000001"));
    QCOMPARE(platform.at(0).at(1).value<QList<int>>(), platforms);
}

void TestPresencePicturePackets::presenceRequest()
{
    // The argument's type decides the body. An invalid QVariant gives a zero length and no JSON, a
    // map gives JSON with an empty "userlist", and a list gives one entry for its map. The length
    // is 6 + J, for the organisation and the two-byte JSON length.
    QCOMPARE(Protocol_E_StatOnline::userStatusRequest(QVariant()), hex("57 2c010000 1c 06000000 07000000 0000"));
    const QByteArray empty = "{\n    \"userlist\": [\n    ]\n}\n";
    QCOMPARE(Protocol_E_StatOnline::userStatusRequest(QVariantMap { { QStringLiteral("ekid"), 1 } }),
        hex("57 2c010000 1c") + i32(6 + empty.size()) + hex("07000000") + EkWireWriter().text16(empty).packet());
    const QByteArray listed
        = Protocol_E_StatOnline::userStatusRequest(QVariantList { QVariantMap { { QStringLiteral("ekid"), 10002 } } });
    QVERIFY(listed.endsWith("\"userlist\": [\n        {\n            \"ekid\": 10002\n        }\n    ]\n}\n"));
    // A list beyond the 16-bit length is not sent.
    QVariantList many;
    // With seven-digit ids an entry takes 49 bytes of indented JSON, so 3000 of them make about
    // 147000, well over 65535.
    for (int i = 0; i < 3000; ++i)
        many << QVariantMap { { QStringLiteral("ekid"), 1000000 + i } };
    QVERIFY(Protocol_E_StatOnline::userStatusRequest(many).isEmpty());
}

void TestPresencePicturePackets::presenceAnswer()
{
    QCOMPARE(emitted(&Protocol_Enterprise::statOnlineResult, hex("57 e9030000 1c 07000000 0000")).toMap(),
        (QVariantMap { { QStringLiteral("orgid"), 7 }, { QStringLiteral("json"), QByteArray() } }));
    // Five of the ten bytes are declared, and exactly those five are handed on. The cut text is no
    // valid JSON, so it is evidently delivered without being parsed.
    QCOMPARE(emitted(&Protocol_Enterprise::statOnlineResult, hex("57 e9030000 1c 07000000 0500") + "{\"type\":0}")
                 .toMap()
                 .value(QStringLiteral("json")),
        QVariant(QByteArray("{\"typ")));
    // Another organisation's answer is dropped.
    QVERIFY(!emitted(&Protocol_Enterprise::statOnlineResult, hex("57 e9030000 1c 08000000 0000")).isValid());
}

void TestPresencePicturePackets::pictureRequests()
{
    QVariantMap map { { QStringLiteral("getekid"), 101 }, { QStringLiteral("type"), 0 },
        { QStringLiteral("packid"), 5 }, { QStringLiteral("name"), QByteArray("\x89PN", 3) } };
    // The length 0x14 is 20: organisation 4, member 4, type 1, packet id 4, name length 4 and 3
    // bytes of picture. The name length is four bytes wide, unlike the 16-bit JSON lengths.
    QCOMPARE(Protocol_E_editEmpPic::editEmpPicRequest(map),
        hex("57 2c010000 16 14000000 07000000 65000000 00 05000000 03000000 89504e"));
    map.insert(QStringLiteral("type"), 2);
    map.insert(QStringLiteral("name"), QStringLiteral("m1"));
    QCOMPARE(
        Protocol_E_editEmpPic::editEmpPicRequest(map).mid(10), hex("07000000 65000000 02 05000000 02000000") + "m1");
    map.insert(QStringLiteral("type"), 1);
    // The map still holds "m1", yet type 1 sends a name length of 0 and nothing after it, which
    // leaves 17 bytes to count.
    QCOMPARE(
        Protocol_E_editEmpPic::editEmpPicRequest(map).mid(6), hex("11000000 07000000 65000000 01 05000000 00000000"));
    // A fetch without "ex" ends with four zero bytes.
    QCOMPARE(
        Protocol_E_getEmpPic::empPicRequest({ { QStringLiteral("getekid"), "101" }, { QStringLiteral("packid"), 5 } }),
        hex("57 2c010000 17 11000000 07000000 65000000 00 05000000 00000000"));
}

void TestPresencePicturePackets::pictureListRequests()
{
    const QByteArray json = "{\n    \"lastdate\": \"0\"\n}\n";
    // A missing "lastdate" is sent as "0". The length is 7 + J: organisation 4, type 1 and JSON
    // length 2.
    QCOMPARE(Protocol_E_getEmpPicList::empPicListRequest({ { QStringLiteral("type"), 1 } }),
        hex("57 2c010000 18") + i32(7 + json.size()) + hex("07000000 01") + EkWireWriter().text16(json).packet());
    QVERIFY(Protocol_E_getEmpPicList::empPicListRequest(
        { { QStringLiteral("type"), 1 }, { QStringLiteral("lastdate"), "2017-01-18 10:00:00" } })
                .contains("\"lastdate\": \"2017-01-18 10:00:00\""));
    // Type 0 ends after the type byte, without even a zero JSON length, so 5 bytes are counted.
    QCOMPARE(Protocol_E_getEmpPicList::empPicListRequest({ { QStringLiteral("type"), 0 } }),
        hex("57 2c010000 18 05000000 07000000 00"));
}

void TestPresencePicturePackets::storedPictureAnswer()
{
    const QByteArray header = hex("57 e9030000 16 07000000 65000000 00 05000000");
    QCOMPARE(emitted(&Protocol_Enterprise::editEmpPicResult, header + hex("01")).toMap(),
        (QVariantMap { { QStringLiteral("ekid"), 1001u }, { QStringLiteral("orgid"), 7 },
            { QStringLiteral("getekid"), 101u }, { QStringLiteral("type"), 0 }, { QStringLiteral("packid"), 5 },
            { QStringLiteral("result"), 1 } }));
    // A version follows only a result of 0. The packet with result 1 above ends at that byte, and
    // its map has no "version" key.
    QCOMPARE(emitted(&Protocol_Enterprise::editEmpPicResult, header + hex("00 04000000"))
                 .toMap()
                 .value(QStringLiteral("version")),
        QVariant(4));
}

void TestPresencePicturePackets::pictureAnswer_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("name");
    const QByteArray forty(40, 'p');
    QTest::newRow("whole") << i32(40) + forty << forty;
    // A picture length that is too large or negative is not trusted: the name becomes the 40 bytes
    // that are really there. A missing length still raises the signal, with an empty name.
    QTest::newRow("length beyond the packet") << i32(100) + forty << forty;
    QTest::newRow("negative length") << i32(-1) + forty << forty;
    QTest::newRow("no length") << QByteArray() << QByteArray();
}

void TestPresencePicturePackets::pictureAnswer()
{
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, name);
    const QVariantMap answer
        = emitted(&Protocol_Enterprise::recvEmpPic, hex("57 e9030000 17 07000000 65000000 00 05000000 03000000") + tail)
              .toMap();
    QCOMPARE(answer,
        (QVariantMap { { QStringLiteral("ekid"), 1001u }, { QStringLiteral("orgid"), 7 },
            { QStringLiteral("getekid"), 101u }, { QStringLiteral("type"), 0 }, { QStringLiteral("packid"), 5 },
            { QStringLiteral("version"), 3 }, { QStringLiteral("name"), name } }));
}

void TestPresencePicturePackets::pictureRoundTripsByteEqual()
{
    const QByteArray picture = pictureBytes();
    const QByteArray request = Protocol_E_editEmpPic::editEmpPicRequest(
        { { QStringLiteral("getekid"), 101 }, { QStringLiteral("type"), 0 }, { QStringLiteral("name"), picture } });
    // The picture starts at offset 27, after a 10-byte header and 17 bytes of fields.
    QCOMPARE(request.mid(27), picture);
    // The stored bytes come back as they went.
    const QByteArray answer = hex("57 e9030000 17 07000000 65000000 00 00000000 01000000") + request.mid(23);
    QCOMPARE(
        emitted(&Protocol_Enterprise::recvEmpPic, answer).toMap().value(QStringLiteral("name")).toByteArray(), picture);
}

void TestPresencePicturePackets::pictureListAnswer_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap header { { QStringLiteral("ekid"), 1001u }, { QStringLiteral("orgid"), 7 } };
    QVariantMap none = header;
    none.insert(QStringLiteral("ekidlist"), QVariantList());
    // Type 0 carries no JSON, so the expected map has no "lastdate" key.
    QTest::newRow("count 0, type 0") << hex("00 00000000") << none;
    QVariantMap since = header;
    since.insert(QStringLiteral("ekidlist"), QVariantList { 10001u, 3000000001u });
    since.insert(QStringLiteral("lastdate"), QStringLiteral("2017-01-18 10:00:00"));
    QTest::newRow("changed since") << hex("01 02000000 11270000 015ed0b2")
            + EkWireWriter().text16("{\"lastdate\":\"2017-01-18 10:00:00\"}").packet()
                                   << since;
    QVariantMap noDate = header;
    noDate.insert(QStringLiteral("ekidlist"), QVariantList { 10001u });
    // With type 1 the key is present even when the JSON is broken, but its value is an invalid
    // QVariant. The ids read before it are kept.
    noDate.insert(QStringLiteral("lastdate"), QVariant());
    QTest::newRow("JSON that does not parse") << hex("01 01000000 11270000 0200") + "{\"" << noDate;
}

void TestPresencePicturePackets::pictureListAnswer()
{
    QFETCH(QByteArray, tail);
    QFETCH(QVariantMap, expected);
    QCOMPARE(emitted(&Protocol_Enterprise::recvEmpPicList, hex("57 e9030000 18 07000000") + tail).toMap(), expected);
}

void TestPresencePicturePackets::shortPictureAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    // Twelve bytes end in the middle of the member's ekid, which starts at offset 10.
    QTest::newRow("22 of 12 bytes") << hex("57 e9030000 16 07000000 6500");
    QTest::newRow("23 of 12 bytes") << hex("57 e9030000 17 07000000 6500");
    QTest::newRow("22 without its result") << hex("57 e9030000 16 07000000 65000000 00 05000000");
    QTest::newRow("24 without its type") << hex("57 e9030000 18 07000000");
    QTest::newRow("24 count beyond the packet") << hex("57 e9030000 18 07000000 00 03000000 11270000 12270000");
    // The count is 2147483647. Multiplied by 4 bytes per id it no longer fits in 32 bits, so a
    // size check done in that width could wrap and let the packet through.
    QTest::newRow("24 huge count") << hex("57 e9030000 18 07000000 00 ffffff7f 11270000");
    QTest::newRow("24 negative count") << hex("57 e9030000 18 07000000 00 ffffffff 11270000");
}

void TestPresencePicturePackets::shortPictureAnswers()
{
    QFETCH(QByteArray, packet);
    QSignalSpy stored(dispatcher(), &Protocol_Enterprise::editEmpPicResult);
    QSignalSpy picture(dispatcher(), &Protocol_Enterprise::recvEmpPic);
    QSignalSpy list(dispatcher(), &Protocol_Enterprise::recvEmpPicList);
    // Taken before parse() so that the difference belongs to this packet: one malformed line is
    // due for each row, with none of the three picture signals. Even then parse() returns true.
    const int malformed = malformedLines();
    QVERIFY(dispatcher()->parse(packet));
    QCOMPARE(stored.count() + picture.count() + list.count(), 0);
    QCOMPARE(malformedLines(), malformed + 1);
}

EK_TEST_GUILESS_MAIN(TestPresencePicturePackets)
#include "tst_presencepicturepackets.moc"
