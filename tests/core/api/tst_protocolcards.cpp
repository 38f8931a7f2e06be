/*
 * Checks the three card handlers, commands 81, 82 and 83, in both directions at byte level.
 * Requests come from static builders and are compared with hex text; replies are assembled with a
 * wire writer, given to parse(), and watched through each handler's result signal. parse()
 * returning true and a signal being emitted are separate outcomes: a refused card reply is parsed
 * without a signal. The own account number is set to 77 before each case because the save and
 * message requests take it from the shared data manager. Further cases cut each reply at every
 * length and count log lines for texts that are too long.
 */
#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ekwirewriter.h"
#include "protocol_cardmsg.h"
#include "protocol_getcard.h"
#include "protocol_savecard.h"
#include "sdkdatamanager.h"

#include <QFile>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {

// count empty texts.
QStringList emptyTexts(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString();
    return texts;
}

// [81][owner][kind][result][version][L][data]
QByteArray makeCardReply(quint8 kind, quint8 result, const QByteArray &data, qint32 version = 3)
{
    // Offsets that the cut packets below rely on: owner at 1, kind at 5, result at 6, version at
    // 7, data length at 11 and data from byte 15. Numbers are little-endian.
    return EkWireWriter().u8(81).u32(501).u8(kind).u8(result).i32(version).text32(data).packet();
}

// [83][sender][receiver][kind][msgId] and the kind's part.
QByteArray cardMsgHead(quint8 kind)
{
    // The head is 14 bytes long: sender at 1, receiver at 5, kind at 9 and message id at 10. The
    // kind's own part therefore starts at byte 14.
    return EkWireWriter().u8(83).u32(501).u32(77).u8(kind).i32(9).packet();
}

// The caption has a one-byte length and the content a four-byte one, so only the caption is
// limited to 255 bytes.
QByteArray cardMsgPacket(quint8 kind, const QByteArray &caption, const QByteArray &content)
{
    return cardMsgHead(kind) + EkWireWriter().text8(caption).text32(content).packet();
}

// A file that can't be opened gives an empty text, so counting lines in it yields 0 instead of
// failing before anything has been logged.
QString logText()
{
    QFile file(EkPaths::logFolder() + QStringLiteral("/eksdk.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestProtocolCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void getCardRequest();
    void cardReply_data();
    void cardReply();
    void saveCardRequest_data();
    void saveCardRequest();
    void saveCardReply();
    void cardMsgRequest_data();
    void cardMsgRequest();
    void cardMsgRefusesTooLongTexts_data();
    void cardMsgRefusesTooLongTexts();
    void cardMsgReply_data();
    void cardMsgReply();
    void everyHandlerSurvivesEveryTruncation_data();
    void everyHandlerSurvivesEveryTruncation();

private:
    // The handlers live as long as the test object and are used by several tests. Each test makes
    // its own QSignalSpy, so signal counts still start at 0.
    Protocol_getCard m_getCard;
    Protocol_saveCard m_saveCard;
    Protocol_cardMsg m_cardMsg;
};

void TestProtocolCards::initTestCase()
{
    // logText() reads this file. Without the destination for the Protocol_cardMsg logger, the
    // count of refusal lines could not rise.
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {QStringLiteral("Protocol_cardMsg")},
                                                   Trace);
}

void TestProtocolCards::init()
{
    // Qt Test calls init() before every test slot and data row. 77 is 0x4d, which appears as
    // 4d000000 in the expected save and message requests.
    DataManager::getInstance()->user.update([](EkUser &user) { user.setEkid(77); });
}

void TestProtocolCards::getCardRequest()
{
    // The wanted account, not the own one, follows the command.
    QCOMPARE(Protocol_getCard::cardRequest(501, 0, 0), QByteArray::fromHex("51f50100000000000000"));
    // 0xFFFFFFFF keeps all its 32 bits, followed by kind 01 and 7 as four little-endian bytes.
    QCOMPARE(Protocol_getCard::cardRequest(0xFFFFFFFF, 1, 7), QByteArray::fromHex("51ffffffff0107000000"));
}

void TestProtocolCards::cardReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QVariant>("card");
    // Fourteen parts, in the same order as the names below: the sixth, 138, becomes "phone" and
    // the thirteenth, 30, becomes "age".
    const QString full = QStringLiteral("n:s:p:c:a:138:t:e:no:pr:h:f:30:nick");
    QVariantMap fullMap;
    const QStringList order = {"name", "sex",        "post",     "company", "address", "phone", "tel",
                               "email", "notes", "profession", "homepage", "fax",     "age",   "nickname"};
    const QStringList parts = full.split(QLatin1Char(':'));
    for (int i = 0; i < order.size(); ++i)
        fullMap.insert(order.at(i), parts.at(i));
    QTest::newRow("texts") << makeCardReply(0, 0, full.toUtf8()) << true << true << 0 << full << QVariant(fullMap);
    // Parts 0 to 7 fill "name" to "email". The six names from "notes" on must still be present,
    // with empty texts.
    QVariantMap shortMap;
    for (int i = 0; i < order.size(); ++i)
        shortMap.insert(order.at(i), i < 8 ? QString::number(i) : QString());
    QTest::newRow("eight parts") << makeCardReply(0, 0, "0:1:2:3:4:5:6:7") << true << true << 0 << "0:1:2:3:4:5:6:7"
                                 << QVariant(shortMap);
    // The explicit size 5 keeps the zero byte and the "c" in the packet; the text must end before
    // them. The invalid QVariant means that the map's values are not compared in this row.
    QTest::newRow("texts up to a zero byte") << makeCardReply(0, 0, QByteArray("a:b\0c", 5)) << true << true << 0 << "a:b"
                                             << QVariant();
    // Bytes 5 and 6 of the picture are zero. Picture data must come through in full, unlike texts,
    // which end at the first zero byte.
    const QByteArray picture = QByteArray::fromHex("89504e4700000d0a");
    QTest::newRow("picture keeps its zero bytes") << makeCardReply(1, 0, picture) << true << true << 1 << ""
                                                  << QVariant(picture);
    QTest::newRow("built-in picture name") << makeCardReply(2, 0, "12") << true << true << 2 << ""
                                           << QVariant(QStringLiteral("12"));
    // 17 bytes are the 15 before the data plus two of its five, so the length says 5 while only
    // "12" is there. What arrived is used and the packet counts as parsed.
    QTest::newRow("data cut short") << makeCardReply(2, 0, "12345").left(17) << true << true << 2 << ""
                                    << QVariant(QStringLiteral("12"));
    QTest::newRow("refused with 1") << makeCardReply(0, 1, "x") << true << false << 0 << "" << QVariant();
    QTest::newRow("unknown kind") << makeCardReply(5, 0, "x") << true << false << 0 << "" << QVariant();
    // The first 11 bytes stop just before the length, and fcffffff is then read as -4. A negative
    // length fails the parse even though four bytes follow.
    QTest::newRow("negative length") << makeCardReply(1, 0, "").left(11) + QByteArray::fromHex("fcffffff") + "abcd"
                                     << false << false << 0 << "" << QVariant();
    // Six bytes end with the kind, so the result byte at offset 6 is missing.
    QTest::newRow("cut after byte 5") << makeCardReply(0, 1, "x").left(6) << false << false << 0 << "" << QVariant();
}

void TestProtocolCards::cardReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(bool, emitted);
    QFETCH(int, kind);
    QFETCH(QString, raw);
    QFETCH(QVariant, card);
    QSignalSpy spy(&m_getCard, &Protocol_getCard::result);
    QCOMPARE(m_getCard.parse(packet), parsed);
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (!emitted)
        return;
    const QVariantList args = spy.at(0);
    QCOMPARE(args.at(0).value<quint32>(), 501u);
    QCOMPARE(args.at(1).toInt(), 0);
    QCOMPARE(args.at(2).toInt(), kind);
    QCOMPARE(args.at(3).toString(), raw);
    // The card's type depends on the kind: a map for 0, a byte array for 1 and a string for 2.
    const QVariant varCard = args.at(4).value<QVariant>();
    // The map has all 14 keys however few parts the text had, so a reader can tell "empty" only by
    // the value.
    if (kind == 0)
        QCOMPARE(varCard.toMap().keys().size(), 14);
    // Rows with an invalid card skip this comparison; for kind 0 the key count above still
    // applies.
    if (card.isValid())
        QCOMPARE(varCard, card);
    QCOMPARE(args.at(5).toInt(), 3);
}

void TestProtocolCards::saveCardRequest_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("tail");
    // The list is joined with colons, so "n", "" and "p" give "n::p", four bytes long, and the
    // empty middle text keeps its place.
    QTest::newRow("texts") << 0 << QVariant(QStringList({"n", "", "p"})) << QByteArray::fromHex("0004000000") + "n::p";
    // Fourteen empty texts joined give 13 colons, and 13 is 0d in the length.
    QTest::newRow("new card: thirteen separators")
        << 0 << QVariant(emptyTexts(14)) << QByteArray::fromHex("000d000000") + QByteArray(13, ':');
    QTest::newRow("empty list") << 0 << QVariant(QStringList()) << QByteArray::fromHex("0000000000");
    QTest::newRow("picture") << 1 << QVariant(QByteArray::fromHex("ff00d8")) << QByteArray::fromHex("0103000000ff00d8");
    QTest::newRow("built-in picture") << 2 << QVariant(QStringLiteral("3")) << QByteArray::fromHex("020100000033");
    // The type byte is still written for an unknown type, but the value is left out and the length
    // is 0.
    QTest::newRow("unknown type") << 9 << QVariant(QStringLiteral("x")) << QByteArray::fromHex("0900000000");
}

void TestProtocolCards::saveCardRequest()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, tail);
    // 52 is 82 in hex, the command, and 4d000000 is the account number 77 set in init().
    QCOMPARE(Protocol_saveCard::saveCardRequest(type, value), QByteArray::fromHex("524d000000") + tail);
}

void TestProtocolCards::saveCardReply()
{
    QSignalSpy spy(&m_saveCard, &Protocol_saveCard::result);
    QVERIFY(m_saveCard.parse(QByteArray::fromHex("52000000000000")));
    // Byte 5 is 01 and byte 6 is 05, and the signal gives them in reverse order: 5 first, then 1.
    // The four ff bytes before them have no influence on it.
    QVERIFY(m_saveCard.parse(QByteArray::fromHex("52ffffffff0105")));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0), QVariantList({0, 0}));
    QCOMPARE(spy.at(1), QVariantList({5, 1}));
    // This packet has six bytes, one short of the seven needed, so there is no signal and the
    // count below stays at 2.
    QVERIFY(!m_saveCard.parse(QByteArray::fromHex("520000000001")));
    QVERIFY(!m_saveCard.parse(QByteArray::fromHex("52")));
    QCOMPARE(spy.count(), 2);
}

void TestProtocolCards::cardMsgRequest_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("caption");
    QTest::addColumn<QVariant>("content");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("card message") << 0 << QVariant(QStringLiteral("hi")) << QVariant(QStringLiteral("a:b"))
                                  << QByteArray::fromHex("02") + "hi" + QByteArray::fromHex("03000000") + "a:b";
    QTest::newRow("card, empty caption") << 3 << QVariant(QString()) << QVariant(QStringLiteral("a"))
                                         << QByteArray::fromHex("000100000061");
    // The four texts are joined into "n:s:a:c", whose 7 bytes follow a one-byte length. No content
    // part is written.
    QTest::newRow("exchange request") << 1 << QVariant(QStringList({"n", "s", "a", "c"})) << QVariant()
                                      << QByteArray::fromHex("07") + "n:s:a:c";
    // 300 is 0x12c, and the answer has a single byte, so 2c remains.
    QTest::newRow("answer 300 as its low byte") << 2 << QVariant(300) << QVariant() << QByteArray::fromHex("2c");
    QTest::newRow("answer 0") << 2 << QVariant(0) << QVariant() << QByteArray::fromHex("00");
    // An unknown kind gets the 14-byte head and nothing after it.
    QTest::newRow("unknown kind") << 7 << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("y"))
                                  << QByteArray();
}

void TestProtocolCards::cardMsgRequest()
{
    QFETCH(int, type);
    QFETCH(QVariant, caption);
    QFETCH(QVariant, content);
    QFETCH(QByteArray, tail);
    // The head holds command 0x53 (83), the own number 77, the receiver 501, the kind and the
    // message id 9. char(type) appends one raw byte.
    const QByteArray head = QByteArray::fromHex("534d000000f5010000") + char(type) + QByteArray::fromHex("09000000");
    QCOMPARE(Protocol_cardMsg::cardMsgRequest(type, 9, 501, caption, content), head + tail);
}

void TestProtocolCards::cardMsgRefusesTooLongTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("caption");
    QTest::addColumn<bool>("refused");
    QTest::newRow("caption of 255 bytes") << 0 << QVariant(QString(255, QLatin1Char('c'))) << false;
    QTest::newRow("caption of 256 bytes") << 0 << QVariant(QString(256, QLatin1Char('c'))) << true;
    // The limit counts UTF-8 bytes, not letters: 86 letters of three bytes each make 258, which is
    // over 255.
    QTest::newRow("caption of 86 three-byte letters") << 3 << QVariant(QString(86, QChar(0x5F20))) << true;
    // 252 letters plus the three colons between four texts make 255, the largest length that one
    // byte can hold.
    QTest::newRow("exchange text of 255 bytes")
        << 1 << QVariant(QStringList({QString(252, QLatin1Char('n')), "", "", ""})) << false;
    // 250 letters, three single letters and three colons make 256, one too many.
    QTest::newRow("exchange text of 256 bytes")
        << 1 << QVariant(QStringList({QString(250, QLatin1Char('n')), "s", "a", "c"})) << true;
}

void TestProtocolCards::cardMsgRefusesTooLongTexts()
{
    QFETCH(int, type);
    QFETCH(QVariant, caption);
    QFETCH(bool, refused);
    const QString line = QStringLiteral("Protocol_cardMsg::sendCardMsg: a text of");
    // The log file keeps lines from earlier rows, so only the difference counts.
    const int linesBefore = logText().count(line);
    // A long content is no trouble: its length has four bytes.
    const QByteArray packet = Protocol_cardMsg::cardMsgRequest(type, 1, 2, caption, QString(70000, QLatin1Char('x')));
    // A refusal gives a null array, which differs from an empty one; a built packet is at least
    // not null.
    QCOMPARE(packet.isNull(), refused);
    QCOMPARE(logText().count(line), linesBefore + (refused ? 1 : 0));
}

void TestProtocolCards::cardMsgReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QVariant>("caption");
    QTest::addColumn<QVariant>("content");
    QTest::newRow("card message") << cardMsgPacket(0, "hi", "a:b") << true << true << QVariant(QStringLiteral("hi"))
                                  << QVariant(QStringLiteral("a:b"));
    QTest::newRow("card, empty caption") << cardMsgPacket(3, "", "x") << true << true << QVariant(QString())
                                         << QVariant(QStringLiteral("x"));
    // The sizes are passed because a plain literal would end at its zero byte and the packet would
    // not contain the part to be cut off.
    QTest::newRow("texts up to their zero bytes") << cardMsgPacket(0, QByteArray("h\0i", 3), QByteArray("c\0d", 3))
                                                  << true << true << QVariant(QStringLiteral("h"))
                                                  << QVariant(QStringLiteral("c"));
    // 23 bytes are the 14-byte head, one length byte, "hi", the four-byte content length and two
    // of the six content bytes.
    QTest::newRow("content cut short") << cardMsgPacket(0, "hi", "abcdef").left(23) << true << true
                                       << QVariant(QStringLiteral("hi")) << QVariant(QStringLiteral("ab"));
    // The wire order is name, sex, address, company, which differs from the order in a full card,
    // where post and company precede the address.
    const QVariantMap offered = {{"name", "n"}, {"sex", "s"}, {"address", "a"}, {"company", "c"}};
    QTest::newRow("exchange request") << cardMsgHead(1) + EkWireWriter().text8("n:s:a:c").packet() << true << true
                                      << QVariant(offered) << QVariant();
    // Missing parts give empty texts under their keys, so the map has four entries even when one
    // part was sent.
    const QVariantMap partly = {{"name", "n"}, {"sex", ""}, {"address", ""}, {"company", ""}};
    QTest::newRow("exchange request of one part") << cardMsgHead(1) + EkWireWriter().text8("n").packet() << true
                                                  << true << QVariant(partly) << QVariant();
    QTest::newRow("exchange answer") << cardMsgHead(2) + QByteArray::fromHex("01") << true << true << QVariant(1)
                                     << QVariant();
    QTest::newRow("unknown kind") << cardMsgHead(7) + QByteArray::fromHex("0000") << true << false << QVariant()
                                  << QVariant();
    // 00 is an empty caption and f0ffffff a content length of -16, which fails the parse before a
    // signal is sent.
    QTest::newRow("negative content length") << cardMsgHead(0) + QByteArray::fromHex("00" "f0ffffff") + "abc" << false
                                             << false << QVariant() << QVariant();
    QTest::newRow("no caption length") << cardMsgHead(0) << false << false << QVariant() << QVariant();
    QTest::newRow("no answer code") << cardMsgHead(2) << false << false << QVariant() << QVariant();
    QTest::newRow("no kind") << cardMsgHead(0).left(9) << false << false << QVariant() << QVariant();
}

void TestProtocolCards::cardMsgReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(bool, emitted);
    QFETCH(QVariant, caption);
    QFETCH(QVariant, content);
    QSignalSpy spy(&m_cardMsg, &Protocol_cardMsg::result);
    QCOMPARE(m_cardMsg.parse(packet), parsed);
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (!emitted)
        return;
    const QVariantList args = spy.at(0);
    // Byte 9 is the kind. The detour through quint8 keeps values above 127 from turning negative
    // where char is signed.
    QCOMPARE(args.at(0).toInt(), int(quint8(packet.at(9))));
    QCOMPARE(args.at(1).toInt(), 9);
    QCOMPARE(args.at(2).value<quint32>(), 501u);
    QCOMPARE(args.at(3).value<QVariant>(), caption);
    QCOMPARE(args.at(4).value<QVariant>(), content);
}

void TestProtocolCards::everyHandlerSurvivesEveryTruncation_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("shortestHandled");
    QTest::newRow("81") << 81 << makeCardReply(0, 0, "n:s:p") << 7;
    QTest::newRow("82") << 82 << QByteArray::fromHex("52000000000000") << 7;
    QTest::newRow("83 card") << 83 << cardMsgPacket(3, "cap", "a:b") << 15;
    QTest::newRow("83 exchange request") << 83 << cardMsgHead(1) + EkWireWriter().text8("n:s:a:c").packet() << 15;
    QTest::newRow("83 exchange answer") << 83 << cardMsgHead(2) + QByteArray::fromHex("01") << 15;
    // An unknown kind needs only the bytes up to the kind itself, so 10 are enough and the message
    // id may be missing.
    QTest::newRow("83 unknown kind") << 83 << cardMsgHead(9) << 10;
}

void TestProtocolCards::everyHandlerSurvivesEveryTruncation()
{
    QFETCH(int, command);
    QFETCH(QByteArray, packet);
    QFETCH(int, shortestHandled);
    // The casts give all three branches one pointer type, which the conditional operator needs.
    // Any command other than 81 or 82 selects the card message handler.
    Protocol *handler = command == 81 ? static_cast<Protocol *>(&m_getCard)
                        : command == 82 ? static_cast<Protocol *>(&m_saveCard)
                                        : static_cast<Protocol *>(&m_cardMsg);
    // The range includes 0, an empty packet, and the full size. For the 81 row, lengths 0 to 6
    // must fail and 7 onwards must succeed, because missing later fields are tolerated.
    for (int length = 0; length <= packet.size(); ++length) {
        const bool handled = handler->parse(packet.left(length));
        QVERIFY2(handled == (length >= shortestHandled), qPrintable(QStringLiteral("length %1").arg(length)));
    }
}

EK_TEST_GUILESS_MAIN(TestProtocolCards)
#include "tst_protocolcards.moc"
