/*
 * Feeds packets of command 97, written as hex text, to the handler registered in Core and checks
 * what it makes of them. Each row of packets_data() gives a packet and the expected outcome: a
 * received message, a verdict on a sent one, or nothing. packets() then requires the return value
 * of parse(), the two signals, the decoded fields and the error log to agree. Handler and log file
 * are shared by the rows, so spies and the log count are taken anew before each parse.
 */
#include "ekpaths.h"
#include "ektest.h"
#include "ekutils.h"
#include "protocol_circlemsg.h"
#include "sdkcore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>

using namespace EKSDK_NAMESPACE;

namespace {

// The digits stand in the same order as in kGuid: the 16 bytes are read front to back, without
// swapping any group.
const QString kGuidText = QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}");
// Zeros in braces, not an empty string: rows use it for a guid that is cut short and QString() for
// one that is not there.
const QString kNullGuidText = QUuid().toString();
const QByteArray kGuid = "00112233445566778899aabbccddeeff";
const QByteArray kTime = "000000001082e440"; // 42000.5
// "photo", "1024", "/f/x", "png", each with its 32-bit length.
const QByteArray kAttributes = "20000000"
                               "0500000070686f746f"
                               "0400000031303234"
                               "040000002f662f78"
                               "03000000706e67";
// 18 bytes: command 0x61, a zero field, circle 7, sub-command 0, message 3 and sender 10001
// (0x2711), integers low byte first.
const QByteArray kMessageHead = "61"
                                "00000000"
                                "07000000"
                                "00"
                                "03000000"
                                "11270000";
// 14 bytes with sub-command 2 and no sender. In a full verdict a result byte, the eight-byte time
// and the guid follow, which makes 39.
const QByteArray kVerdictHead = "61"
                                "00000000"
                                "07000000"
                                "02"
                                "03000000";

enum Kind { None, Received, Verdict };

QByteArray hex(const QByteArray &text)
{
    return QByteArray::fromHex(text);
}

QString logText()
{
    QFile log(QDir(EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Has to give the same object on each call, since one call is made for the spies and another for
// parse().
Protocol_circleMsg *handler()
{
    return Core::getInstance()->protocol<Protocol_circleMsg>(Protocol::CircleMsg);
}

// A message of another member: sender 10001, the text, the time, then the optional tail.
QByteArray message(const QByteArray &text, const QByteArray &tail = QByteArray())
{
    // Two hex digits and three zero bytes make a 32-bit length, "02000000" for "hi". This holds
    // for texts up to 255 bytes; a third digit would shift what follows. The text is passed as raw
    // bytes, the tail as hex.
    const QByteArray length = QByteArray::number(text.size(), 16).rightJustified(2, '0') + "000000";
    return hex(kMessageHead + length + text.toHex() + kTime + tail);
}

} // namespace

// Lets Kind travel through QVariant in the test table. The macro specialises a Qt template and so
// must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestCircleMessages : public QObject
{
    Q_OBJECT

private slots:
    void packets_data();
    void packets();
    void verdictWithoutTimeKeepsTheMomentOfDecoding();
};

void TestCircleMessages::packets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("malformed");

    const QStringList attributes = { "photo", "1024", "/f/x", "png" };
    QTest::newRow("verdict with time and guid") << hex(kVerdictHead + "00" + kTime + kGuid) << Verdict << QString() << 0
                                                << 2 << kGuidText << QStringList() << false;
    // 14 + 1 + 8 bytes leave nine for the guid: the time is used, the guid becomes null.
    QTest::newRow("verdict of 32 bytes: null guid")
        << hex(kVerdictHead + "00" + kTime + "0011223344556677ff") << Verdict << QString() << 0 << 2 << kNullGuidText
        << QStringList() << false;
    QTest::newRow("refused") << hex(kVerdictHead + "05" + kTime + kGuid) << Verdict << QString() << 0 << 3 << kGuidText
                             << QStringList() << false;
    QTest::newRow("verdict of 14 bytes") << hex(kVerdictHead) << None << QString() << 0 << 0 << QString()
                                         << QStringList() << true;
    QTest::newRow("no sub-command") << hex("61"
                                           "00000000"
                                           "07000000")
                                    << None << QString() << 0 << 0 << QString() << QStringList() << true;

    // 18 bytes of head, 4 of length and 8 of time make 30, plus the text. With nothing after the
    // time, type is 0 and the uuid empty.
    QTest::newRow("message of 30+n bytes")
        << message("hi") << Received << "hi" << 0 << 0 << QString() << QStringList() << false;
    // The tail is type 2, a block of 0x20 = 9 + 8 + 8 + 7 bytes, then the guid. The fourth
    // attribute, "png", is appended to the name.
    QTest::newRow("picture gets its suffix")
        << message("hi", "02" + kAttributes + kGuid) << Received << "hi" << 2 << 0 << kGuidText
        << QStringList({ "photo.png", "1024", "/f/x", "png" }) << false;
    QTest::newRow("file keeps its name") << message("hi", "03" + kAttributes + kGuid) << Received << "hi" << 3 << 0
                                         << kGuidText << attributes << false;
    QTest::newRow("picture name with a dot") << message("",
        "02"
        "11000000"
        "03000000612e62"
        "0100000078"
        "0100000079"
            + kGuid) << Received << "" << 2 << 0
                                             << kGuidText << QStringList({ "a.b", "x", "y" }) << false;
    QTest::newRow("picture with three attributes") << message("",
        "02"
        "0f000000"
        "0100000061"
        "0100000078"
        "0100000079"
            + kGuid) << Received << "" << 2 << 0 << kGuidText
                                                   << QStringList({ "a", "x", "y" }) << false;
    QTest::newRow("text ends at its zero byte")
        << message(QByteArray("h\0i", 3)) << Received << "h" << 0 << 0 << QString() << QStringList() << false;
    // Four bytes hold a length and no text, so the announced 5 is not taken as an error.
    QTest::newRow("block of four bytes: no attribute") << message("",
        "00"
        "04000000"
        "05000000"
            + kGuid) << Received << "" << 0 << 0 << kGuidText
                                                       << QStringList() << false;
    // After "a" takes five of the nine bytes, four are left. A further attribute is read only when
    // more than a bare length remains, as the next row shows with five.
    QTest::newRow("empty last attribute is not read") << message("",
        "00"
        "09000000"
        "0100000061"
        "00000000"
            + kGuid) << Received << "" << 0 << 0 << kGuidText
                                                      << QStringList({ "a" }) << false;
    QTest::newRow("two one-letter attributes") << message("",
        "00"
        "0a000000"
        "0100000061"
        "0100000062"
            + kGuid) << Received << "" << 0 << 0
                                               << kGuidText << QStringList({ "a", "b" }) << false;
    QTest::newRow("guid cut short") << message("",
        "00"
        "00000000"
        "001122") << Received << "" << 0
                                    << 0 << kNullGuidText << QStringList() << false;

    // Lengths that would read out of bounds: refused.
    QTest::newRow("negative text length") << hex(kMessageHead + "ffffffff" + kTime + "00") << None << QString() << 0
                                          << 0 << QString() << QStringList() << true;
    QTest::newRow("text longer than the packet") << hex(kMessageHead
        + "40000000"
          "6869"
        + kTime) << None << QString() << 0 << 0 << QString()
                                                 << QStringList() << true;
    // -16 would pass a test that only compares the end position with the packet size.
    QTest::newRow("negative block count") << message("hi",
        "00"
        "f0ffffff"
            + kGuid) << None << QString() << 0
                                          << 0 << QString() << QStringList() << true;
    QTest::newRow("block longer than the packet") << message("hi",
        "00"
        "00010000"
            + kGuid) << None << QString() << 0 << 0
                                                  << QString() << QStringList() << true;
    // -4 cancels the four bytes of the length itself: a loop that added it would stay on the same
    // spot.
    QTest::newRow("negative attribute length") << message("",
        "00"
        "09000000"
        "fcffffff"
        "0000000000"
            + kGuid) << None << QString() << 0 << 0
                                               << QString() << QStringList() << true;
    // Length 5 with two bytes left in the block. The guid behind it would supply the rest, so the
    // limit has to be the block and not the packet.
    QTest::newRow("attribute longer than its block") << message("",
        "00"
        "06000000"
        "050000006162"
            + kGuid) << None << QString() << 0 << 0 << QString()
                                                     << QStringList() << true;

    QTest::newRow("receipt from the service: nothing") << hex("61"
                                                              "00000000"
                                                              "07000000"
                                                              "04"
                                                              "03000000"
                                                              "11270000"
        + kGuid) << None << QString() << 0 << 0 << QString()
                                                       << QStringList() << false;
    QTest::newRow("sub-command 1: nothing") << hex("61"
                                                   "00000000"
                                                   "07000000"
                                                   "01")
                                            << None << QString() << 0 << 0 << QString() << QStringList() << false;
}

void TestCircleMessages::packets()
{
    QFETCH(QByteArray, packet);
    QFETCH(Kind, kind);
    QFETCH(QString, msg);
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(QString, uuid);
    QFETCH(QStringList, extra);
    QFETCH(bool, malformed);

    QSignalSpy received(handler(), &Protocol_circleMsg::sigRecvCircleMsg);
    QSignalSpy verdicts(handler(), &Protocol_circleMsg::sigSendCircleMsgResult);
    // Earlier rows may have logged the same size, so only the increase counts. The blank after the
    // number keeps 3 from matching 32.
    const int errors = logText().count(QStringLiteral("{eksdk} protocol:97 length:%1 ").arg(packet.size()));
    QCOMPARE(handler()->parse(packet), !malformed);
    QCOMPARE(received.count(), kind == Received ? 1 : 0);
    QCOMPARE(verdicts.count(), kind == Verdict ? 1 : 0);
    QCOMPARE(logText().count(QStringLiteral("{eksdk} protocol:97 length:%1 ").arg(packet.size())),
        errors + (malformed ? 1 : 0));
    if (kind == None)
        return;
    const EkCircleMessageArgs args = (kind == Received ? received : verdicts).at(0).at(0).value<EkCircleMessageArgs>();
    QCOMPARE(args.circleid, 7);
    QCOMPARE(args.msgid, 3);
    QCOMPARE(args.msg, msg);
    QCOMPARE(int(args.type), type);
    QCOMPARE(args.status, status);
    QCOMPARE(args.uuid, uuid);
    QCOMPARE(args.extraList, extra);
    QCOMPARE(args.senderEkid, kind == Received ? 10001 : -1);
    if (kind == Received || packet.size() >= 32)
        QCOMPARE(args.time, EkUtils::doubleToDateTime(42000.5));
}

void TestCircleMessages::verdictWithoutTimeKeepsTheMomentOfDecoding()
{
    QSignalSpy verdicts(handler(), &Protocol_circleMsg::sigSendCircleMsgResult);
    const QDateTime before = QDateTime::currentDateTime();
    // 14 + 1 + 8 + 7 = 30 bytes: all eight bytes of the time are there, yet below 32 neither time
    // nor guid is read.
    QVERIFY(handler()->parse(hex(kVerdictHead + "00" + kTime + "00112233445566")));
    QCOMPARE(verdicts.count(), 1);
    const EkCircleMessageArgs args = verdicts.at(0).at(0).value<EkCircleMessageArgs>();
    QCOMPARE(args.status, 2);
    // Empty here, whereas 32 bytes gave the null guid's text.
    QVERIFY(args.uuid.isEmpty());
    // The handler fills in the current time, which must lie between the two readings of the clock.
    QVERIFY(args.time >= before && args.time <= QDateTime::currentDateTime());
}

EK_TEST_GUILESS_MAIN(TestCircleMessages)
#include "tst_circlemessages.moc"
