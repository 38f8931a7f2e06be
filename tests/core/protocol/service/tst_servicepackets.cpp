/*
 * Pins the wire format of the circle commands 91 to 99 and 112. Request builders are compared with
 * exact bytes; replies go to the handlers that Core holds, and the signals they emit are caught
 * with their first argument. Damage to a packet must end in a refusal with one log line or, where
 * the handler tolerates it, in a reply with zeros; cut and altered packets are tried in bulk.
 * Handlers are shared by all tests, so the number remembered for command 99 makes their order
 * matter.
 */
#include "ekpaths.h"
#include "ektest.h"
#include "loopbackserver.h"
#include "protocol_applycircle.h"
#include "protocol_cancelcircle.h"
#include "protocol_circlemsg.h"
#include "protocol_getcircle.h"
#include "protocol_getcircleuser.h"
#include "protocol_managecircle.h"
#include "protocol_managecircleuser.h"
#include "protocol_quitcircle.h"
#include "protocol_savecircle.h"
#include "protocol_searchcircle.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

using namespace EKSDK_NAMESPACE;

namespace {

// Four different bytes make the byte order visible: the requests below carry it as 0d0c0b0a,
// lowest byte first.
const quint32 kOwnEkid = 0x0A0B0C0D;
// Its bytes go on the wire in the order they are written, so 00112233 stays 00112233, unlike the
// little-endian numbers around it.
const QUuid kGuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
// Hex text, not bytes: it has to be joined to other hex text before hex() is called. The eight
// bytes are a little-endian double, 0x40e4821000000000.
const QByteArray kCreateTime = "000000001082e440"; // 42000.5

QByteArray hex(const QByteArray &text)
{
    return QByteArray::fromHex(text);
}

QString logText()
{
    // When the log can't be opened the text is empty and counts come out as 0. The log is read
    // whole at each call because the tests look at how its lines grow.
    QFile log(QDir(EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

int malformedLines(int command)
{
    // The count covers the whole log, so only the difference between two calls says something
    // about a packet.
    return logText().count(QStringLiteral("{eksdk} protocol:%1 length:").arg(command));
}

Protocol *handlerOf(int command)
{
    return Core::getInstance()->getProtocol(Protocol::ProtocolDefine(command));
}

// Every signal the handler emits while it parses the packet: name and first argument.
struct Emitted
{
    // The two lists run in parallel: values[i] is the first argument of the signal names[i]. They
    // are grouped by signal and not by time of emission.
    QList<QByteArray> names;
    QList<QVariant> values;
    // What parse() returned; it can be true with no signal, as for search type 2 in command 95.
    bool parsed = false;
};

Emitted parseAndWatch(int command, const QByteArray &packet)
{
    Protocol *handler = handlerOf(command);
    // The Protocol pointer is cast across to QObject, as the spies and the meta-object need that
    // side of the handler.
    auto *object = dynamic_cast<QObject *>(handler);
    // Spies can be neither copied nor moved, so the vector owns them through pointers. They are
    // gone when the function returns, and the next packet starts from no records.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = object->metaObject();
    // Starting at methodOffset() skips what the handler inherits, such as QObject's destroyed(),
    // and takes only signals its own class declares.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.emplace_back(new QSignalSpy(object, meta->method(i)));
    }
    Emitted emitted;
    // The spies must be connected by now, since a signal emitted earlier would not be recorded.
    emitted.parsed = handler->parse(packet);
    for (const auto &spy : spies) {
        for (const QList<QVariant> &arguments : *spy) {
            emitted.names.append(spy->signal());
            // value(0) yields an invalid QVariant for a signal without arguments, where at(0)
            // would fail.
            emitted.values.append(arguments.value(0));
        }
    }
    return emitted;
}

QVariantList list(std::initializer_list<QVariantMap> maps)
{
    // Each map becomes one QVariant element, the shape in which the handlers pass their lists.
    QVariantList entries;
    for (const QVariantMap &map : maps)
        entries.append(map);
    return entries;
}

} // namespace

using RequestBuilder = std::function<QByteArray()>;
using TextRequestBuilder = std::function<QByteArray(const QString &)>;
// Qt Test stores column values as QVariant, so both function types have to be registered before
// addColumn() and QFETCH can use them.
Q_DECLARE_METATYPE(RequestBuilder)
Q_DECLARE_METATYPE(TextRequestBuilder)

class TestServicePackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void requests_data();
    void requests();
    void textsTooLongForTheirLengthAreNotSent_data();
    void textsTooLongForTheirLengthAreNotSent();

    void replies_data();
    void replies();
    // Feeds in a command 99 answer with number 0 and needs it accepted, so it has to run before
    // the test that calls manageCircle(). Qt Test runs the slots in the order they are declared
    // here.
    void everyCutOfEveryReplyIsSafe();
    void packetsOfOtherCommandsAreRefused();

    void manageAnswerGoesOnOnlyForTheLatestRequest();
    void requestNumberIsSharedWithinOneSecond();
};

void TestServicePackets::initTestCase()
{
    DataManager *data = DataManager::getInstance();
    // The requests take their sender from here, so this has to be set before a builder runs.
    data->user.update([](EkUser &user) { user.setEkid(kOwnEkid); });
    // What the requests queue goes nowhere beyond this machine.
    data->loginHost = QStringLiteral("127.0.0.1");
    data->loginPort = LoopbackServer::closedPort();
    // The core registers the log modules the handlers write to.
    QVERIFY(Core::getInstance());
}

void TestServicePackets::requests_data()
{
    // Builders are stored instead of finished packets, so the request is built in requests() and
    // not while the table is being filled.
    QTest::addColumn<RequestBuilder>("build");
    QTest::addColumn<QByteArray>("expected");

    // The length 0d covers what follows it: 1 for the name's length, 6 for 研发, 1 each for roomtype
    // and property, 4 for the organisation, 13 in all.
    QTest::newRow("91 organisation circle") << RequestBuilder([] {
        return Protocol_saveCircle::saveCircleRequest(QVariantMap { { "type", 1 }, { "name", QStringLiteral("研发") },
            { "roomtype", 5 }, { "property", 1 }, { "orgid", 1001 } });
    }) << hex("5b0d0c0b0a010d00000006e7a094e58f910501e9030000");
    // With type 0 the orgid given is left out of the packet, and the length drops to 1 + 2 + 1 + 1
    // = 5.
    QTest::newRow("91 other kind: no organisation") << RequestBuilder([] {
        return Protocol_saveCircle::saveCircleRequest(
            QVariantMap { { "type", 0 }, { "name", "ab" }, { "roomtype", 5 }, { "property", 1 }, { "orgid", 1001 } });
    })
                                                    << hex("5b0d0c0b0a0005000000026162"
                                                           "0501");
    // 1b is 27, the bytes of both members together: 17 for the first with its 7-byte name, 10 for
    // the second. A userekid given as text is turned into the same kind of number, and a missing
    // name goes out as length 0.
    QTest::newRow("92 two members") << RequestBuilder([] {
        const QVariantList users
            = { QVariantMap { { "userekid", 10002 }, { "usertype", 0 }, { "name", QStringLiteral("王芳:") } },
                  QVariantMap { { "userekid", "10003" }, { "usertype", 1 } } };
        return Protocol_manageCircleUser::manageCircleUserRequest(
            QVariantMap { { "type", 0 }, { "circleid", 7 }, { "userlist", users } });
    })
                                    << hex("5c0d0c0b0a00"
                                           "07000000"
                                           "02000000"
                                           "1b000000"
                                           "00"
                                           "12270000"
                                           "00"
                                           "07000000e78e8be88ab33a"
                                           "01"
                                           "13270000"
                                           "01"
                                           "00000000");
    // Count and length are still sent as zeros, so the head keeps its size when userlist is
    // absent.
    QTest::newRow("92 no members") << RequestBuilder([] {
        return Protocol_manageCircleUser::manageCircleUserRequest(QVariantMap { { "type", 2 }, { "circleid", 7 } });
    })
                                   << hex("5c0d0c0b0a02"
                                          "07000000"
                                          "00000000"
                                          "00000000");
    // An orgid is given but not sent, as the packet for type 0 ends after the version.
    QTest::newRow("93 own circles: 10 bytes") << RequestBuilder([] {
        return Protocol_getCircle::getCircleRequest(QVariantMap { { "type", 0 }, { "version", 3 }, { "orgid", 1001 } });
    })
                                              << hex("5d0d0c0b0a00"
                                                     "03000000");
    // The missing version becomes 0, and the organisation, here given as text, follows it as 4
    // more bytes: 1 + 4 + 1 + 4 + 4 = 14.
    QTest::newRow("93 organisation circles: 14 bytes") << RequestBuilder([] {
        return Protocol_getCircle::getCircleRequest(QVariantMap { { "type", 1 }, { "orgid", "1001" } });
    })
                                                       << hex("5d0d0c0b0a01"
                                                              "00000000"
                                                              "e9030000");
    QTest::newRow("94") << RequestBuilder([] {
        return Protocol_getCircleUser::getCircleUserRequest(
            QVariantMap { { "type", 0 }, { "circleid", 7 }, { "version", 0 } });
    })
                        << hex("5e0d0c0b0a00"
                               "07000000"
                               "00000000");
    // QVariantMap sorts its keys as strings, so "10" comes before "2" and the condition 0a
    // precedes 02. The byte 02 in front is the number of conditions; each one is a key byte, a
    // length byte and the text.
    QTest::newRow("95 conditions in the map's key order") << RequestBuilder([] {
        return Protocol_searchCircle::searchRequest(
            QVariantMap { { "searchtype", 0 }, { "wherecondition", QVariantMap { { "2", "ab" }, { "10", "c" } } } });
    })
                                                          << hex("5f0d0c0b0a00"
                                                                 "02"
                                                                 "0a0163"
                                                                 "02026162");
    QTest::newRow("95 no conditions") << RequestBuilder([] {
        return Protocol_searchCircle::searchRequest(QVariantMap { { "searchtype", 1 } });
    }) << hex("5f0d0c0b0a0100");
    QTest::newRow("96") << RequestBuilder([] {
        return Protocol_quitCircle::quitCircleRequest(QVariantMap { { "circleid", 7 } });
    })
                        << hex("600d0c0b0a00"
                               "07000000");
    // An absent circleid is not refused: it is sent as circle 0.
    QTest::newRow("96 missing key") << RequestBuilder(
        [] { return Protocol_quitCircle::quitCircleRequest(QVariantMap()); })
                                    << hex("600d0c0b0a00"
                                           "00000000");
    // The request number stands at offset 9, behind command, sender and circle. Answers carry it
    // at the same place, which manageAnswerGoesOnOnlyForTheLatestRequest() uses.
    QTest::newRow("99") << RequestBuilder([] {
        return Protocol_manageCircle::manageCircleRequest(
            QVariantMap { { "circleid", 7 }, { "type", 0 }, { "info", QStringLiteral("新名") } }, 0x11223344);
    })
                        << hex("630d0c0b0a"
                               "07000000"
                               "44332211"
                               "01"
                               "00"
                               "06e696b0e5908d");
    QTest::newRow("112") << RequestBuilder([] {
        return Protocol_cancelCircle::cancelCircleRequest(QVariantMap { { "circleid", "7" } });
    })
                         << hex("700d0c0b0a00"
                                "07000000"
                                "00");
    // 0d is 13, the size of the attribute block: 4 + 5 for a.png and 4 for the empty attribute,
    // which still takes its length field. Text and attributes have 4-byte lengths here, not the
    // single byte used for a circle's name.
    QTest::newRow("97 message with attributes") << RequestBuilder([] {
        return Protocol_circleMsg::circleMsgRequest(7, 3, 2, "hi", kGuid, { "a.png", "" });
    })
                                                << hex("610d0c0b0a"
                                                       "07000000"
                                                       "00"
                                                       "03000000"
                                                       "020000006869"
                                                       "02"
                                                       "0d000000"
                                                       "05000000612e706e67"
                                                       "00000000"
                                                       "00112233445566778899aabbccddeeff");
    // A null guid is written as 16 zero bytes instead of being left out.
    QTest::newRow("97 message without attributes")
        << RequestBuilder([] { return Protocol_circleMsg::circleMsgRequest(7, 3, 0, QString(), QUuid(), {}); })
        << hex("610d0c0b0a"
               "07000000"
               "00"
               "03000000"
               "00000000"
               "00"
               "00000000"
               "00000000000000000000000000000000");
    // A receipt shares command 97 and is told apart by the 04 behind the circle; where a message
    // has its text, it has the number given as sendekid.
    QTest::newRow("97 receipt: number as text, no guid") << RequestBuilder([] {
        return Protocol_circleMsg::circleMsgReplyRequest(
            QVariantMap { { "circleid", "7" }, { "msgid", 3 }, { "sendekid", 10001 } });
    })
                                                         << hex("610d0c0b0a"
                                                                "07000000"
                                                                "04"
                                                                "03000000"
                                                                "11270000"
                                                                "00000000000000000000000000000000");
    // The guid comes in as text with braces and goes out as the same 16 bytes that the message row
    // has for it.
    QTest::newRow("97 receipt with guid") << RequestBuilder([] {
        return Protocol_circleMsg::circleMsgReplyRequest(
            QVariantMap { { "circleid", 7 }, { "msgid", 3 }, { "sendekid", "10001" }, { "guid", kGuid.toString() } });
    })
                                          << hex("610d0c0b0a"
                                                 "07000000"
                                                 "04"
                                                 "03000000"
                                                 "11270000"
                                                 "00112233445566778899aabbccddeeff");
    QTest::newRow("98 join request") << RequestBuilder([] {
        return Protocol_applyCircle::requestOf(
            Protocol_applyCircle::Apply, QVariantMap { { "circleid", 25 }, { "authinfo", "me" } });
    })
                                     << hex("620d0c0b0a00"
                                            "19000000"
                                            "026d65");
    // The key id has no place in the packet: after the circle come only toekid and the reply byte,
    // 1 for a refusal.
    QTest::newRow("98 refusal") << RequestBuilder([] {
        return Protocol_applyCircle::requestOf(Protocol_applyCircle::ApplyReply,
            QVariantMap { { "circleid", 25 }, { "toekid", 10003 }, { "reply", 1 }, { "id", 4 } });
    })
                                << hex("620d0c0b0a02"
                                       "19000000"
                                       "13270000"
                                       "01");
    // Leaving out reply means 0, which is agreement, so a caller that forgets the key sends
    // consent.
    QTest::newRow("98 answer without reply agrees") << RequestBuilder([] {
        return Protocol_applyCircle::requestOf(
            Protocol_applyCircle::ApplyReply, QVariantMap { { "circleid", 25 }, { "toekid", 10003 } });
    })
                                                    << hex("620d0c0b0a02"
                                                           "19000000"
                                                           "13270000"
                                                           "00");
    QTest::newRow("98 recommendation") << RequestBuilder([] {
        return Protocol_applyCircle::requestOf(
            Protocol_applyCircle::Recommend, QVariantMap { { "circleid", 25 }, { "info", "x" } });
    })
                                       << hex("620d0c0b0a04"
                                              "19000000"
                                              "0178");
    // The reply is cut to one byte: 300 - 256 = 44, which is 2c.
    QTest::newRow("98 recommendation answer: reply 300 is 44") << RequestBuilder([] {
        return Protocol_applyCircle::requestOf(Protocol_applyCircle::RecommendReply,
            QVariantMap { { "circleid", 25 }, { "toekid", 10003 }, { "reply", 300 }, { "info", "y" } });
    })
                                                               << hex("620d0c0b0a06"
                                                                      "19000000"
                                                                      "13270000"
                                                                      "2c"
                                                                      "0179");
}

void TestServicePackets::requests()
{
    QFETCH(RequestBuilder, build);
    QFETCH(QByteArray, expected);
    // Hex on both sides makes a mismatch readable, as QCOMPARE prints the differing values.
    QCOMPARE(build().toHex(), expected.toHex());
}

void TestServicePackets::textsTooLongForTheirLengthAreNotSent_data()
{
    // The text is left open so that one test can try several sizes on each builder; keys the row
    // does not need are left out of its map.
    QTest::addColumn<TextRequestBuilder>("build");
    QTest::addColumn<int>("limit");
    QTest::newRow("91 name") << TextRequestBuilder([](const QString &text) {
        return Protocol_saveCircle::saveCircleRequest(QVariantMap { { "type", 1 }, { "name", text } });
    }) << 255;
    QTest::newRow("98 verification text") << TextRequestBuilder([](const QString &text) {
        return Protocol_applyCircle::requestOf(Protocol_applyCircle::Apply, QVariantMap { { "authinfo", text } });
    }) << 255;
    QTest::newRow("98 recommendation answer") << TextRequestBuilder([](const QString &text) {
        return Protocol_applyCircle::requestOf(Protocol_applyCircle::RecommendReply, QVariantMap { { "info", text } });
    }) << 255;
    QTest::newRow("99 new name") << TextRequestBuilder([](const QString &text) {
        return Protocol_manageCircle::manageCircleRequest(QVariantMap { { "info", text } }, 1);
    }) << 255;
    QTest::newRow("95 condition") << TextRequestBuilder([](const QString &text) {
        return Protocol_searchCircle::searchRequest(
            QVariantMap { { "wherecondition", QVariantMap { { "0", text } } } });
    }) << 255;
}

// The length byte would carry only the low bits: such a request is refused whole, and its log
// line names the size, never the text.
void TestServicePackets::textsTooLongForTheirLengthAreNotSent()
{
    QFETCH(TextRequestBuilder, build);
    QFETCH(int, limit);
    // Exactly 255 bytes is the most a length byte can state and must pass. It uses Q so that the
    // search for Z later sees only the refused text.
    QVERIFY(!build(QString(limit, QLatin1Char('Q'))).isEmpty());
    const int before = logText().count(QStringLiteral("does not fit"));
    // 86 three-byte characters: fewer than 255 characters, more than 255 bytes.
    const QString tooLong = QString(86, QChar(0x4E2D));
    QVERIFY(build(tooLong).isEmpty());
    QVERIFY(build(QString(limit + 1, QLatin1Char('Z'))).isEmpty());
    const QString log = logText();
    // Two refusals since the count was taken, one line for each.
    QCOMPARE(log.count(QStringLiteral("does not fit")), before + 2);
    // 258 is 86 times 3, which shows that the logged size is counted in bytes.
    QVERIFY(log.contains(QStringLiteral("a text of 258 bytes")));
    QVERIFY(!log.contains(QStringLiteral("ZZZZ")));
}

void TestServicePackets::replies_data()
{
    // An empty signal name means that nothing may be emitted; malformed says whether parse() must
    // return false and add a log line. The two are separate, since a packet can be well formed and
    // still lead to no signal.
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<bool>("malformed");

    const QVariantMap circle93 = { { "circleid", 7 }, { "circleversion", 2 }, { "circlename", "ab" },
        { "circletype", 5 }, { "circleproperty", 1 }, { "createekid", 10001 }, { "createtime", 42000.5 },
        { "usertype", 1 }, { "usercount", 3 }, { "circleprofile", "p" } };
    // The first byte of an entry does not show up in the map. After it come circle and version
    // with 4 bytes each, the name with a length byte, type and property, creator, time, member
    // type, member count and profile, in the order of circle93.
    const QByteArray entry93 = "00"
                               "07000000"
                               "02000000"
                               "026162"
                               "05"
                               "01"
                               "11270000"
        + kCreateTime
        + "01"
          "03000000"
          "0170";

    // 93: circle lists.
    QTest::newRow("93 own circles, none")
        << 93
        << hex("5d00000000"
               "00"
               "00"
               "00000000"
               "00000000")
        << QByteArray("recvCircle")
        << QVariantMap { { "type", 0 }, { "orgid", QString() }, { "result", 0 }, { "circlelist", QVariantList() } }
        << false;
    // Only type 1 has an organisation behind the type byte, e9030000 being 1001; in the rows with
    // type 0 or 2 the result follows at once. A parser that took the wrong branch would read the
    // later fields 4 bytes off.
    QTest::newRow("93 organisation circles")
        << 93
        << hex("5d00000000"
               "01"
               "e9030000"
               "00"
               "00000000"
               "01000000"
               + entry93)
        << QByteArray("recvCircle")
        << QVariantMap { { "type", 1 }, { "orgid", "1001" }, { "result", 0 }, { "circlelist", list({ circle93 }) } }
        << false;
    // A result other than 0 does not stop the signal: 5 is passed on with the empty list.
    QTest::newRow("93 other list type goes to the handler's signal")
        << 93
        << hex("5d00000000"
               "02"
               "05"
               "00000000"
               "00000000")
        << QByteArray("recvCircle")
        << QVariantMap { { "type", 2 }, { "orgid", QString() }, { "result", 5 }, { "circlelist", QVariantList() } }
        << false;
    // The name has 3 bytes, 61 00 62, and ends as a at the zero byte. The parser must still move
    // on by all 3, or the fields behind the name would shift.
    QTest::newRow("93 name cut at its zero byte")
        << 93
        << hex("5d00000000"
               "00"
               "00"
               "00000000"
               "01000000"
               "00"
               "07000000"
               "02000000"
               "03610062"
               "05"
               "01"
               "11270000"
               + kCreateTime
               + "01"
                 "03000000"
                 "00")
        << QByteArray("recvCircle")
        << QVariantMap { { "type", 0 }, { "orgid", QString() }, { "result", 0 },
               { "circlelist",
                   list({ QVariantMap { { "circleid", 7 }, { "circleversion", 2 }, { "circlename", "a" },
                       { "circletype", 5 }, { "circleproperty", 1 }, { "createekid", 10001 }, { "createtime", 42000.5 },
                       { "usertype", 1 }, { "usercount", 3 }, { "circleprofile", "" } } }) } }
        << false;
    QTest::newRow("93 ends before its type") << 93 << hex("5d000000") << QByteArray() << QVariantMap() << true;
    QTest::newRow("93 organisation list ends before its result") << 93
                                                                 << hex("5d00000000"
                                                                        "01"
                                                                        "e9030000")
                                                                 << QByteArray() << QVariantMap() << true;
    // ffffffff is -1 as a signed number; it must not pass as an empty list.
    QTest::newRow("93 negative count") << 93
                                       << hex("5d00000000"
                                              "00"
                                              "00"
                                              "00000000"
                                              "ffffffff")
                                       << QByteArray() << QVariantMap() << true;
    // Two entries are announced and one is present. The complete one is not delivered either: a
    // list is passed on whole or not at all.
    QTest::newRow("93 count beyond the packet") << 93
                                                << hex("5d00000000"
                                                       "01"
                                                       "e9030000"
                                                       "00"
                                                       "00000000"
                                                       "02000000"
                                                       + entry93)
                                                << QByteArray() << QVariantMap() << true;
    // ffffff7f is 2147483647, the largest count that is still positive, so a check for negative
    // numbers alone would not catch it.
    QTest::newRow("93 huge count") << 93
                                   << hex("5d00000000"
                                          "00"
                                          "00"
                                          "00000000"
                                          "ffffff7f"
                                          + entry93)
                                   << QByteArray() << QVariantMap() << true;
    // c8 announces 200 bytes and 3 remain; the result is a refusal and not a shortened name,
    // unlike the name with a zero byte.
    QTest::newRow("93 name longer than the packet") << 93
                                                    << hex("5d00000000"
                                                           "00"
                                                           "00"
                                                           "00000000"
                                                           "01000000"
                                                           "00"
                                                           "07000000"
                                                           "02000000"
                                                           "c8616263")
                                                    << QByteArray() << QVariantMap() << true;

    // 94: members.
    QTest::newRow("94 members")
        << 94
        << hex("5e00000000"
               "00"
               "07000000"
               "00"
               "05000000"
               "02000000"
               "0000000000"
               "11270000"
               "01"
               "03000000414141"
               "0000000000"
               "00000000"
               "00"
               "00000000")
        << QByteArray("recvCircleUser")
        << QVariantMap { { "circleid", 7 }, { "result", 0 }, { "version", 5 },
               { "circleuserlist",
                   list({ QVariantMap { { "userekid", "10001" }, { "usertype", 1 }, { "username", "AAA" } },
                       QVariantMap { { "userekid", QString() }, { "usertype", 0 }, { "username", "" } } }) } }
        << false;
    QTest::newRow("94 ends before its result") << 94
                                               << hex("5e00000000"
                                                      "00"
                                                      "07000000")
                                               << QByteArray() << QVariantMap() << true;
    // feffffff is -2. Added to a read position unchecked, it would move the reader backwards.
    QTest::newRow("94 negative name length") << 94
                                             << hex("5e00000000"
                                                    "00"
                                                    "07000000"
                                                    "00"
                                                    "05000000"
                                                    "01000000"
                                                    "0000000000"
                                                    "11270000"
                                                    "01"
                                                    "feffffff41414141")
                                             << QByteArray() << QVariantMap() << true;
    // 00010000 is 256 in little-endian order, with a single byte left in the packet.
    QTest::newRow("94 name longer than the packet") << 94
                                                    << hex("5e00000000"
                                                           "00"
                                                           "07000000"
                                                           "00"
                                                           "05000000"
                                                           "01000000"
                                                           "0000000000"
                                                           "11270000"
                                                           "01"
                                                           "0001000041")
                                                    << QByteArray() << QVariantMap() << true;

    // 95: search.
    QTest::newRow("95 circles") << 95
                                << hex("5f00000000"
                                       "00"
                                       "00"
                                       "01000000"
                                       "00"
                                       "07000000"
                                       "09000000"
                                       "026162"
                                       "05"
                                       "01"
                                       "11270000"
                                       + kCreateTime + "03000000")
                                << QByteArray("searchCircleResult")
                                << QVariantMap { { "type", 0 }, { "result", 0 },
                                       { "circlelist",
                                           list({ QVariantMap { { "circleid", "7" }, { "circlename", "ab" },
                                               { "circletype", 5 }, { "circleproperty", 1 }, { "createekid", 10001 },
                                               { "createtime", 42000.5 }, { "usercount", 3 } } }) } }
                                << false;
    // Type 1 has another entry layout and another signal: number, name, telephone and sex, where
    // the circle entry has a version that is not passed on.
    QTest::newRow("95 users") << 95
                              << hex("5f00000000"
                                     "01"
                                     "00"
                                     "01000000"
                                     "00"
                                     "12270000"
                                     "06e78e8be88ab3"
                                     "03313338"
                                     "01")
                              << QByteArray("searchUserResult")
                              << QVariantMap { { "type", 1 }, { "result", 0 },
                                     { "circlelist",
                                         list({ QVariantMap { { "ekid", "10002" }, { "name", QStringLiteral("王芳") },
                                             { "tel", "138" }, { "sex", 1 } } }) } }
                              << false;
    // The packet is complete, so parse() succeeds and nothing is logged, but no signal is tied to
    // this type.
    QTest::newRow("95 search type 2: nothing") << 95
                                               << hex("5f00000000"
                                                      "02"
                                                      "00"
                                                      "00000000")
                                               << QByteArray() << QVariantMap() << false;
    // With only the last byte of the entry missing, the whole reply is dropped.
    QTest::newRow("95 user ends before its sex") << 95
                                                 << hex("5f00000000"
                                                        "01"
                                                        "00"
                                                        "01000000"
                                                        "00"
                                                        "12270000"
                                                        "0161"
                                                        "0131")
                                                 << QByteArray() << QVariantMap() << true;
    QTest::newRow("95 ends before its result") << 95
                                               << hex("5f00000000"
                                                      "00")
                                               << QByteArray() << QVariantMap() << true;

    // 91, 92: creation and members changed.
    QTest::newRow("91") << 91
                        << hex("5b00000000"
                               "01"
                               "00"
                               "07000000"
                               "01000000")
                        << QByteArray("saveResult")
                        << QVariantMap { { "type", 1 }, { "result", 0 }, { "circleid", 7 }, { "version", 1 } } << false;
    // The tolerant case: bytes past the end count as 0, so 07 01 is read as 0x0107 = 263 and the
    // version as 0. The result byte has arrived, and that is enough for the signal.
    QTest::newRow("91 ends inside the circle number")
        << 91
        << hex("5b00000000"
               "01"
               "03"
               "0701")
        << QByteArray("saveResult")
        << QVariantMap { { "type", 1 }, { "result", 3 }, { "circleid", 0x107 }, { "version", 0 } } << false;
    // Here the result itself is absent, and the leniency of the row above stops.
    QTest::newRow("91 ends before its result") << 91
                                               << hex("5b00000000"
                                                      "01")
                                               << QByteArray() << QVariantMap() << true;
    QTest::newRow("92") << 92
                        << hex("5c00000000"
                               "02"
                               "07000000"
                               "00")
                        << QByteArray("manageResult")
                        << QVariantMap { { "type", 2 }, { "circleid", "7" }, { "result", 0 } } << false;
    // The result comes after the circle number in this command, so a cut inside that number loses
    // the result too and the reply is refused.
    QTest::newRow("92 ends before its result") << 92
                                               << hex("5c00000000"
                                                      "00"
                                                      "0700")
                                               << QByteArray() << QVariantMap() << true;

    // 96: leaving, and what the members hear.
    QTest::newRow("96 own leave") << 96
                                  << hex("60"
                                         "11270000"
                                         "00"
                                         "07000000"
                                         "00")
                                  << QByteArray("quitResult")
                                  << QVariantMap { { "ekid", "10001" }, { "type", 0 }, { "circleid", 7 },
                                         { "result", 0 } }
                                  << false;
    // In command 96 bytes 1 to 4 hold a member's number, which is passed on as ekid; 12270000 is
    // 10002. Type 0 and type 1 share one layout.
    QTest::newRow("96 a member left") << 96
                                      << hex("60"
                                             "12270000"
                                             "01"
                                             "07000000"
                                             "00")
                                      << QByteArray("quitResult")
                                      << QVariantMap { { "ekid", "10002" }, { "type", 1 }, { "circleid", 7 },
                                             { "result", 0 } }
                                      << false;
    // Type 2 puts edittype before the circle and a phone with a length byte at the end. There is
    // no result byte, and the map has no such key.
    QTest::newRow("96 membership changed")
        << 96
        << hex("60"
               "13270000"
               "02"
               "02"
               "07000000"
               "03313338")
        << QByteArray("quitResult")
        << QVariantMap { { "ekid", "10003" }, { "type", 2 }, { "edittype", 2 }, { "circleid", 7 }, { "phone", "138" } }
        << false;
    // The length byte says 5 and two bytes follow; the phone is not cut to fit.
    QTest::newRow("96 phone longer than the packet") << 96
                                                     << hex("60"
                                                            "13270000"
                                                            "02"
                                                            "00"
                                                            "07000000"
                                                            "053133")
                                                     << QByteArray() << QVariantMap() << true;
    QTest::newRow("96 ends before its type") << 96 << hex("601327") << QByteArray() << QVariantMap() << true;

    // 112: dissolving.
    QTest::newRow("112 own") << 112
                             << hex("7000000000"
                                    "00"
                                    "07000000"
                                    "00")
                             << QByteArray("cancelResult")
                             << QVariantMap { { "type", 0 }, { "circleid", 7 }, { "result", 0 } } << false;
    // For type 1 the creator and a text take the place of the result.
    QTest::newRow("112 dissolved") << 112
                                   << hex("7000000000"
                                          "01"
                                          "07000000"
                                          "11270000"
                                          "026162")
                                   << QByteArray("cancelResult")
                                   << QVariantMap { { "type", 1 }, { "circleid", 7 }, { "createekid", 10001 },
                                          { "text", "ab" } }
                                   << false;
    // Type 3 is not an error in this command: the signal still goes out, with a map that holds
    // only the type.
    QTest::newRow("112 other type: the type alone")
        << 112
        << hex("7000000000"
               "03")
        << QByteArray("cancelResult") << QVariantMap { { "type", 3 } } << false;
    // A missing text is not the same as an empty one, for which a length byte of 00 would have to
    // be there.
    QTest::newRow("112 dissolved without its text") << 112
                                                    << hex("7000000000"
                                                           "01"
                                                           "07000000"
                                                           "11270000")
                                                    << QByteArray() << QVariantMap() << true;

    // 98: join requests and recommendations.
    QTest::newRow("98/0 sent on: circle as text")
        << 98
        << hex("6200000000"
               "00"
               "19000000"
               "00")
        << QByteArray("applySendResult") << QVariantMap { { "circleid", "25" }, { "result", 0 } } << false;
    // One byte short of the row above, which has 11: the result at offset 10 is missing.
    QTest::newRow("98/0 ten bytes") << 98
                                    << hex("6200000000"
                                           "00"
                                           "19000000")
                                    << QByteArray() << QVariantMap() << true;
    // Four length bytes of 0, one for each text, in the order authinfo, sex, name, addr.
    QTest::newRow("98/1 empty texts") << 98
                                      << hex("6200000000"
                                             "01"
                                             "19000000"
                                             "13270000"
                                             "00000000")
                                      << QByteArray("applyRequest")
                                      << QVariantMap { { "circleid", 25 }, { "sendekid", 10003 }, { "authinfo", "" },
                                             { "sex", "" }, { "name", "" }, { "addr", "" } }
                                      << false;
    // The lengths count UTF-8 bytes: 女 takes 3 and 李娜 takes 6.
    QTest::newRow("98/1 texts") << 98
                                << hex("6200000000"
                                       "01"
                                       "19000000"
                                       "13270000"
                                       "026869"
                                       "03e5a5b3"
                                       "06e69d8ee5a89c"
                                       "00")
                                << QByteArray("applyRequest")
                                << QVariantMap { { "circleid", 25 }, { "sendekid", 10003 }, { "authinfo", "hi" },
                                       { "sex", QStringLiteral("女") }, { "name", QStringLiteral("李娜") },
                                       { "addr", "" } }
                                << false;
    // Of the four texts one is present; the other three are not filled in as empty, and the
    // request is refused.
    QTest::newRow("98/1 ends after the verification text") << 98
                                                           << hex("6200000000"
                                                                  "01"
                                                                  "19000000"
                                                                  "13270000"
                                                                  "026869")
                                                           << QByteArray() << QVariantMap() << true;
    // Here bytes 1 to 4 are passed on as recvekid, which sub-commands 0 and 1 do not do. The
    // ffffffff behind the circle is skipped and appears nowhere in the map.
    QTest::newRow("98/2") << 98
                          << hex("62"
                                 "13270000"
                                 "02"
                                 "19000000"
                                 "ffffffff"
                                 "00")
                          << QByteArray("applyReply")
                          << QVariantMap { { "recvekid", 10003 }, { "circleid", 25 }, { "reply", 0 } } << false;
    // As in 98/2, 4 bytes are stepped over before the last byte, even though here they look like a
    // member's number, 10003.
    QTest::newRow("98/3") << 98
                          << hex("62"
                                 "11270000"
                                 "03"
                                 "19000000"
                                 "13270000"
                                 "01")
                          << QByteArray("applyReplyResult")
                          << QVariantMap { { "recvekid", 10001 }, { "circleid", 25 }, { "result", 1 } } << false;
    // Shares the signal of sub-command 1 but not its keys: receivers can tell the two apart by
    // sendekid or recvekid.
    QTest::newRow("98/4") << 98
                          << hex("62"
                                 "11270000"
                                 "04"
                                 "19000000"
                                 "0178")
                          << QByteArray("applyRequest")
                          << QVariantMap { { "recvekid", 10001 }, { "circleid", 25 }, { "info", "x" } } << false;
    QTest::newRow("98/5") << 98
                          << hex("62"
                                 "11270000"
                                 "05"
                                 "19000000"
                                 "00"
                                 "0178")
                          << QByteArray("recommendSendResult")
                          << QVariantMap { { "recvekid", 10001 }, { "circleid", 25 }, { "result", 0 }, { "info", "x" } }
                          << false;
    // Same signal and same keys as 98/5, yet 4 more bytes stand between circle and result. Reading
    // this with the layout of 98/5 would take the result from the first of them.
    QTest::newRow("98/6") << 98
                          << hex("62"
                                 "11270000"
                                 "06"
                                 "19000000"
                                 "00000000"
                                 "01"
                                 "0178")
                          << QByteArray("recommendSendResult")
                          << QVariantMap { { "recvekid", 10001 }, { "circleid", 25 }, { "result", 1 }, { "info", "x" } }
                          << false;
    // A third shape on the same signal: no result and no recvekid, but the circle's name and type
    // and the tjekid and tjname that came with it.
    QTest::newRow("98/7") << 98
                          << hex("62"
                                 "11270000"
                                 "07"
                                 "19000000"
                                 "026162"
                                 "05"
                                 "12270000"
                                 "0179")
                          << QByteArray("recommendSendResult")
                          << QVariantMap { { "circleid", 25 }, { "circlename", "ab" }, { "circletype", 5 },
                                 { "tjekid", 10002 }, { "tjname", "y" } }
                          << false;
    // The result is again behind 4 skipped bytes, at offset 14: 1 + 4 + 1 + 4 + 4.
    QTest::newRow("98/8") << 98
                          << hex("62"
                                 "11270000"
                                 "08"
                                 "19000000"
                                 "00000000"
                                 "00")
                          << QByteArray("adminReplyResult")
                          << QVariantMap { { "recvekid", 10001 }, { "circleid", 25 }, { "result", 0 } } << false;
    // Unlike 98/8 there are no bytes to skip: the result is at offset 10, a text follows it, and
    // recvekid is not passed on.
    QTest::newRow("98/9") << 98
                          << hex("62"
                                 "11270000"
                                 "09"
                                 "19000000"
                                 "00"
                                 "0178")
                          << QByteArray("adminReplytoRecommend")
                          << QVariantMap { { "circleid", 25 }, { "result", 0 }, { "info", "x" } } << false;
    // Sub-command 10 is accepted in silence, without signal or log line.
    QTest::newRow("98/10: nothing") << 98
                                    << hex("62"
                                           "11270000"
                                           "0a")
                                    << QByteArray() << QVariantMap() << false;
    // The sub-command is at offset 5, the first byte missing here, so there is no way to choose a
    // layout.
    QTest::newRow("98 no sub-command") << 98 << hex("6211270000") << QByteArray() << QVariantMap() << true;
}

void TestServicePackets::replies()
{
    QFETCH(int, command);
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantMap, expected);
    QFETCH(bool, malformed);

    // Taken before the packet goes in, because earlier rows of the same command may have left
    // their own lines.
    const int before = malformedLines(command);
    const Emitted emitted = parseAndWatch(command, packet);
    QCOMPARE(emitted.names.size(), signal.isEmpty() ? 0 : 1);
    QCOMPARE(emitted.parsed, !malformed);
    if (!signal.isEmpty()) {
        // The spy reports the normalised signature, so recvCircle is found as
        // recvCircle(QVariant).
        QCOMPARE(emitted.names.first(), signal + "(QVariant)");
        QCOMPARE(emitted.values.first().toMap(), expected);
    }
    // One line naming the command, the length and the offset; never the packet's bytes.
    const QString log = logText();
    QCOMPARE(malformedLines(command), before + (malformed ? 1 : 0));
    // Short packets are left out: the few hex digits of one such as 5d000000 could turn up in the
    // log by chance.
    if (malformed && packet.size() > 6)
        QVERIFY(!log.contains(QString::fromLatin1(packet.toHex())));
}

// Every reply whole, cut at every length, and with every byte set to 0xff in turn: never a
// crash, never more than one signal.
void TestServicePackets::everyCutOfEveryReplyIsSafe()
{
    // At least one full reply for each handler, among them two 97 layouts: a message, whose
    // attribute block has 09 = 4 + 1 + 4 bytes, and the shorter type 2. Command 99 has the number
    // 0 and is answered as long as no request was made.
    const QList<QPair<int, QByteArray>> replies = {
        { 93,
            hex("5d00000000"
                "01"
                "e9030000"
                "00"
                "00000000"
                "01000000"
                "00"
                "07000000"
                "02000000"
                "026162"
                "05"
                "01"
                "11270000"
                + kCreateTime
                + "01"
                  "03000000"
                  "0170") },
        { 94,
            hex("5e00000000"
                "00"
                "07000000"
                "00"
                "05000000"
                "01000000"
                "0000000000"
                "11270000"
                "01"
                "03000000414141") },
        { 95,
            hex("5f00000000"
                "01"
                "00"
                "01000000"
                "00"
                "12270000"
                "0161"
                "03313338"
                "01") },
        { 91,
            hex("5b00000000"
                "01"
                "00"
                "07000000"
                "01000000") },
        { 99,
            hex("6300000000"
                "07000000"
                "00000000"
                "00") },
        { 97,
            hex("6100000000"
                "07000000"
                "00"
                "03000000"
                "11270000"
                "02000000"
                "6869"
                + kCreateTime
                + "02"
                  "09000000"
                  "0100000061"
                  "00000000"
                + kGuid.toRfc4122().toHex()) },
        { 97,
            hex("6100000000"
                "07000000"
                "02"
                "03000000"
                "00"
                + kCreateTime + kGuid.toRfc4122().toHex()) },
        { 92,
            hex("5c00000000"
                "02"
                "07000000"
                "00") },
        { 96,
            hex("60"
                "13270000"
                "02"
                "02"
                "07000000"
                "03313338") },
        { 112,
            hex("7000000000"
                "01"
                "07000000"
                "11270000"
                "026162") },
        { 98,
            hex("6200000000"
                "01"
                "19000000"
                "13270000"
                "026869"
                "03e5a5b3"
                "06e69d8ee5a89c"
                "00") },
        { 98,
            hex("62"
                "11270000"
                "07"
                "19000000"
                "026162"
                "05"
                "12270000"
                "0179") },
    };
    // Each step parses with new spies, so the limit of one signal applies to one packet and not to
    // the sum.
    for (const auto &reply : replies) {
        // The whole packet is a valid reply.
        QCOMPARE(parseAndWatch(reply.first, reply.second).names.size(), 1);
        // Size 0 is the empty packet and the last size the whole one. One signal is allowed, not
        // required, because command 91 still reports after a cut inside its circle number.
        for (int size = 0; size <= reply.second.size(); ++size)
            QVERIFY(parseAndWatch(reply.first, reply.second.left(size)).names.size() <= 1);
        // Byte 0 is spared, as a packet of another command is refused anyway. In a 4-byte length
        // the change gives 255 in the lowest byte, so 03000000 becomes 255, and a negative number
        // in the highest.
        for (int at = 1; at < reply.second.size(); ++at) {
            QByteArray changed = reply.second;
            changed[at] = char(0xff);
            QVERIFY(parseAndWatch(reply.first, changed).names.size() <= 1);
        }
    }
}

void TestServicePackets::packetsOfOtherCommandsAreRefused()
{
    for (int command : { 91, 92, 93, 94, 95, 96, 97, 98, 99, 112 }) {
        // A missing handler would make parseAndWatch() fail on a null pointer, so this is tested
        // first, with the command in the message.
        QVERIFY2(handlerOf(command), qPrintable(QString::number(command)));
        QCOMPARE(int(handlerOf(command)->type()), command);
        const Emitted empty = parseAndWatch(command, QByteArray());
        QVERIFY(!empty.parsed);
        QVERIFY(empty.names.isEmpty());
        // 2c is 44, a command none of these handlers serves. Each handler checks byte 0 itself and
        // does not rely on the caller to have picked it rightly.
        const Emitted other = parseAndWatch(command, hex("2c00000000000000000000000000"));
        QVERIFY(!other.parsed);
        QVERIFY(other.names.isEmpty());
    }
}

void TestServicePackets::manageAnswerGoesOnOnlyForTheLatestRequest()
{
    auto *handler = Core::getInstance()->protocol<Protocol_manageCircle>(Protocol::ManageCircle);
    QVERIFY(handler);
    // Holds only while no test before this one has called manageCircle(), as the handler lives in
    // the shared Core.
    QCOMPARE(handler->latestRequestNumber(), 0);
    // Before any request only the number 0 is answered.
    QCOMPARE(parseAndWatch(99,
                 hex("6300000000"
                     "07000000"
                     "05000000"
                     "00"))
                 .names.size(),
        0);
    const Emitted first = parseAndWatch(99,
        hex("6300000000"
            "07000000"
            "00000000"
            "00"));
    QCOMPARE(first.names.size(), 1);
    QCOMPARE(first.values.first().toMap(), (QVariantMap { { "circleid", "7" }, { "result", 0 } }));

    // This call stores a new number in the handler. From here on an answer with 0, accepted just
    // before, is out of date.
    handler->manageCircle(QVariantMap { { "circleid", 7 }, { "type", 0 }, { "info", "x" } });
    const qint32 number = handler->latestRequestNumber();
    // With 0 here, the last stale answer below could not be told from the current one.
    QVERIFY(number != 0);
    QByteArray answer = hex("6300000000"
                            "07000000"
                            "00000000"
                            "03");
    // Offset 9 is 5 head bytes and 4 for the circle. The bytes are taken as they lie in memory,
    // which matches the packet's order on a little-endian machine; fromRawData() does not copy,
    // but number outlives the call.
    answer.replace(9, 4, QByteArray::fromRawData(reinterpret_cast<const char *>(&number), 4));
    const Emitted latest = parseAndWatch(99, answer);
    QCOMPARE(latest.names.size(), 1);
    QCOMPARE(latest.values.first().toMap(), (QVariantMap { { "circleid", "7" }, { "result", 3 } }));
    // An outdated number gets no signal even though the circle is right and the result is 0.
    QCOMPARE(parseAndWatch(99,
                 hex("6300000000"
                     "07000000"
                     "00000000"
                     "00"))
                 .names.size(),
        0);
    // Malformed: the result is missing.
    const int before = malformedLines(99);
    // 13 bytes reach to the end of the number: 5 + 4 + 4. The number is the current one, so it is
    // the missing result that causes the refusal.
    QCOMPARE(parseAndWatch(99, answer.left(13)).names.size(), 0);
    QCOMPARE(malformedLines(99), before + 1);
}

void TestServicePackets::requestNumberIsSharedWithinOneSecond()
{
    const QTime time(9, 30, 15, 20);
    // From 9:30:15.020, 900 ms lead to 15.920, still in the same second, so both times give one
    // number. Two requests that close together can't be told apart by their answers.
    QCOMPARE(Protocol_manageCircle::requestNumberAt(time), Protocol_manageCircle::requestNumberAt(time.addMSecs(900)));
    QVERIFY(Protocol_manageCircle::requestNumberAt(time) >= 0);
    // A whole second later the numbers differ, which is what lets the handler drop the answer to
    // an older request.
    QVERIFY(Protocol_manageCircle::requestNumberAt(time) != Protocol_manageCircle::requestNumberAt(time.addSecs(1)));
}

EK_TEST_GUILESS_MAIN(TestServicePackets)
#include "tst_servicepackets.moc"
