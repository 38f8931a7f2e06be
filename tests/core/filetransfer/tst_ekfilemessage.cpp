/*
 * Checks the message format of the file transfer: a two-byte length and a JSON object, then a
 * two-byte length and raw data. encode() writes it and decode() reads it back, reporting a
 * DecodeError and an empty message for bytes it refuses. peekAction() takes the action from the
 * JSON part alone, and readChunkAnswer() is a narrow reader for the answers to upload chunks that
 * leaves any other form to decode(). Most tests feed bytes built by payload(), so the reading side
 * is checked apart from encode(). Where two readers accept the same bytes, they are held to the
 * same result.
 */
#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "ektest.h"
#include "heapblocks.h"

#include <QJsonDocument>

#include <functional>

using namespace EKSDK_NAMESPACE;

namespace {

// Low byte first: 200 becomes c8 00. Bits above the sixteenth are dropped, so parts given to
// payload() have to stay below 65536 bytes.
QByteArray le16(int value)
{
    return QByteArray(1, char(value & 0xff)) + QByteArray(1, char((value >> 8) & 0xff));
}

// Builds a well-formed envelope around any text, valid JSON or not, so that a row can go wrong in
// the JSON alone.
QByteArray payload(const QByteArray &json, const QByteArray &data = QByteArray())
{
    return le16(json.size()) + json + le16(data.size()) + data;
}

} // namespace

class TestEkFileMessage : public QObject
{
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void decodeReadsWhatEncodeWrote();
    void malformed_data();
    void malformed();
    void trailingNulAccepted();
    void decodeMakesNoBlockAKey();
    void sameKeyInTwoObjectsIsRead();
    void typedReads();
    void oversizedPartsAreNotEncoded();
    void peekAction();
    void numbersOutsideTheirTypeReadAsMissing_data();
    void numbersOutsideTheirTypeReadAsMissing();
    void chunkAnswerReadWithoutAJsonObject_data();
    void chunkAnswerReadWithoutAJsonObject();
};

// The documented messages, byte for byte: indented text, keys in order, whole numbers bare.
void TestEkFileMessage::encode_data()
{
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    // The action is a separate argument and is still written among the other members in key order.
    // A number given as text keeps its quotes (ekid), a number given as a number has none
    // (platform).
    QTest::newRow("log-in through the file server") << QJsonObject { { "ekid", "10001" }, { "password", "pw" },
        { "platform", 54 }, { "sessionid", "c-1" }, { "orgid", "1001" }, { "filetrantype", 2 }, { "loadType", 1 } }
                                                    << int(ActionLogin) << QByteArray()
                                                    << payload("{\n"
                                                               "    \"action\": 0,\n"
                                                               "    \"ekid\": \"10001\",\n"
                                                               "    \"filetrantype\": 2,\n"
                                                               "    \"loadType\": 1,\n"
                                                               "    \"orgid\": \"1001\",\n"
                                                               "    \"password\": \"pw\",\n"
                                                               "    \"platform\": 54,\n"
                                                               "    \"sessionid\": \"c-1\"\n"
                                                               "}\n");
    // The data holds a NUL as its first byte, so its length of 4 is passed along; without it the
    // array would end up empty.
    QTest::newRow("upload data with its chunk")
        << QJsonObject { { "cid", "s" }, { "packid", 3 }, { "packageSize", 4 }, { "startPos", 64000 }, { "finish", 0 } }
        << int(ActionUploadData) << QByteArray("\x00\x01\xfe\xff", 4)
        << payload("{\n"
                   "    \"action\": 4,\n"
                   "    \"cid\": \"s\",\n"
                   "    \"finish\": 0,\n"
                   "    \"packageSize\": 4,\n"
                   "    \"packid\": 3,\n"
                   "    \"startPos\": 64000\n"
                   "}\n",
               QByteArray("\x00\x01\xfe\xff", 4));
    QTest::newRow("online connect with wait")
        << QJsonObject { { "error", 0 }, { "cid", "c" }, { "filetrantype", 0 }, { "wait", true } }
        << int(ActionOnlineConnect) << QByteArray()
        << payload("{\n"
                   "    \"action\": 9,\n"
                   "    \"cid\": \"c\",\n"
                   "    \"error\": 0,\n"
                   "    \"filetrantype\": 0,\n"
                   "    \"wait\": true\n"
                   "}\n");
    // Here the start position is text, while the upload chunk above carries it as a number. A
    // reader has to pick decimal() or number() to match.
    QTest::newRow("answer to upload: start position as text")
        << QJsonObject { { "error", 0 }, { "cid", "x" }, { "startPos", "5000000000" } } << int(ActionUpload)
        << QByteArray()
        << payload("{\n"
                   "    \"action\": 3,\n"
                   "    \"cid\": \"x\",\n"
                   "    \"error\": 0,\n"
                   "    \"startPos\": \"5000000000\"\n"
                   "}\n");
}

void TestEkFileMessage::encode()
{
    QFETCH(QJsonObject, fields);
    QFETCH(int, action);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(EkFileMessage(action, fields, data).encode(), expected);
}

void TestEkFileMessage::decodeReadsWhatEncodeWrote()
{
    const QByteArray chunk(EkFileMessage::ChunkSize, 'z');
    const EkFileMessage sent(ActionOnlineData, { { "cid", "abc" }, { "totalSize", qint64(5000000000LL) } }, chunk);
    // Starts with an error so that NoError below proves decode() wrote the result.
    EkFileMessage::DecodeError error = EkFileMessage::TooShort;
    const EkFileMessage got = EkFileMessage::decode(sent.encode(), &error);
    QCOMPARE(error, EkFileMessage::NoError);
    QCOMPARE(got, sent);
    QCOMPARE(got.action(), int(ActionOnlineData));
    QCOMPARE(got.number("totalSize"), qint64(5000000000LL));

    // A JSON text written by another writer is read as well.
    const EkFileMessage compact = EkFileMessage::decode(payload("{\"action\":12,\"error\":24}"));
    QCOMPARE(compact.action(), int(ActionOnlineLogout));
    QCOMPARE(compact.number("error"), qint64(24));
}

void TestEkFileMessage::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error");

    const QByteArray object("{\"action\":1}");
    // Fewer than two bytes cannot even hold the JSON length.
    QTest::newRow("empty") << QByteArray() << int(EkFileMessage::TooShort);
    QTest::newRow("one byte") << QByteArray(1, 'x') << int(EkFileMessage::TooShort);
    // Two zero lengths: the first is refused before the second matters.
    QTest::newRow("json length 0") << QByteArray(4, '\0') << int(EkFileMessage::ZeroJsonLength);
    // 200 bytes are announced and 12 follow.
    QTest::newRow("json length past the end") << le16(200) + object << int(EkFileMessage::TruncatedJson);
    QTest::newRow("no data length") << le16(object.size()) + object << int(EkFileMessage::TruncatedData);
    // The JSON part is whole; the data length says 10 and only 3 bytes are there.
    QTest::newRow("data length past the end")
        << le16(object.size()) + object + le16(10) + "abc" << int(EkFileMessage::TruncatedData);
    QTest::newRow("not json") << payload("{action:") << int(EkFileMessage::BadJson);
    // One NUL after the object is accepted (see trailingNulAccepted()), a second one is not.
    QTest::newRow("two NUL bytes") << payload(object + QByteArray(2, '\0')) << int(EkFileMessage::BadJson);
    QTest::newRow("an array") << payload("[1,2]") << int(EkFileMessage::NotAnObject);
    // Valid JSON, yet refused with the same error as an array: a message without members carries
    // nothing to act on.
    QTest::newRow("an empty object") << payload("{}") << int(EkFileMessage::NotAnObject);
    // Qt drops the mark: the key keeps its place under its old name, value() no longer finds it.
    QTest::newRow("a key beginning with a byte order mark")
        << payload("{\"qction\": 6, \"\xEF\xBB\xBF\": \"\", \"action\": 6}") << int(EkFileMessage::BadJson);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // of a.txt is one.
    QTest::newRow("a text beginning with a byte order mark")
        << payload("{\"action\": 6, \"remoteName\": \"\xEF\xBB\xBF" "a.txt\"}") << int(EkFileMessage::BadJson);
    // The escape mixes upper and lower case, so the check may not depend on how the hex digits are
    // written.
    QTest::newRow("a key that is an escaped byte order mark")
        << payload("{\"action\": 2, \"\\uFeFf\": 381e19, \"error\": -1e300}") << int(EkFileMessage::BadJson);
    // The chunk answers' reader refuses a key twice; QJsonDocument would keep one copy of it.
    QTest::newRow("a key twice") << payload("{\"action\":4,\"cid\":\"a\",\"cid\":\"b\"}") << int(EkFileMessage::BadJson);
    QTest::newRow("a key twice, once escaped")
        << payload("{\"action\":4,\"cid\":\"a\",\"\\u0063id\":\"b\"}") << int(EkFileMessage::BadJson);
    // The outer object has no repeat; the inner one, inside an array, does. The check has to
    // follow the nesting.
    QTest::newRow("a key twice in an inner object")
        << payload("{\"action\":4,\"files\":[{\"name\":\"a\",\"size\":1,\"name\":\"b\"}]}") << int(EkFileMessage::BadJson);
    // Builds action and k0 to k19, 21 different keys, before k3 comes a second time. The repeat
    // has to be found in an object with many members and with others lying between the two copies.
    QByteArray many = "{\"action\":4";
    for (int i = 0; i < 20; ++i)
        many += ",\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    QTest::newRow("a key twice among 20") << payload(many + ",\"k3\":0}") << int(EkFileMessage::BadJson);
    // The escaped copy comes first here, so unescaping only the later key of a pair would not be
    // enough.
    QTest::newRow("a key twice, escaped the first time")
        << payload("{\"\\u0063id\":\"b\",\"action\":4,\"cid\":\"a\"}") << int(EkFileMessage::BadJson);
    QTest::newRow("a key of other bytes twice")
        << payload("{\"action\":4,\"\xE5\x90\x8D\":1,\"\xE5\x90\x8D\":2}") << int(EkFileMessage::BadJson);
}

void TestEkFileMessage::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    // Starts as NoError, which no row expects, so a decode() that left it untouched would fail.
    EkFileMessage::DecodeError got = EkFileMessage::NoError;
    const EkFileMessage message = EkFileMessage::decode(bytes, &got);
    QCOMPARE(int(got), error);
    QVERIFY(message.json().isEmpty());
    QVERIFY(message.data().isEmpty());
    // A peek reads the JSON part only.
    if (error != EkFileMessage::TruncatedData)
        QCOMPARE(EkFileMessage::peekAction(bytes), -1);
}

void TestEkFileMessage::trailingNulAccepted()
{
    // The NUL counts in the JSON length, 13 instead of 12, so the data length is still found right
    // behind it.
    const EkFileMessage message = EkFileMessage::decode(payload(QByteArray("{\"action\":6}") + '\0', "xy"));
    QCOMPARE(message.action(), int(ActionDownloadData));
    QCOMPARE(message.data(), QByteArray("xy"));
}

// A key may come again in another object, and a text may hold what reads like a key.
// Every chunk of a download is such a message: reading its keys for repeats makes no block of
// memory a key beyond those QJsonDocument makes for it.
void TestEkFileMessage::decodeMakesNoBlockAKey()
{
    // Without a working count both sides would be meaningless, so the test is skipped rather than
    // passed.
    if (!HeapBlocks::counted())
        QSKIP("the heap's blocks are counted by the sanitizer's allocator here");
    // The action counts as one of the keys, so the loop starts at 1: header(2) gives
    // {"action":6,"key1":1000}.
    const auto header = [](int keys) {
        QByteArray json = "{\"action\":6";
        for (int i = 1; i < keys; ++i)
            json += ",\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i * 1000);
        return json + "}";
    };
    // The std::function is built before the body runs, so a block it may need itself is not
    // counted.
    const auto blocksOf = [](const std::function<void()> &read) {
        const long before = HeapBlocks::made();
        read();
        return HeapBlocks::made() - before;
    };
    const QByteArray data(32000, 'x');
    long decoded[2] = {};
    long parsed[2] = {};
    const int keys[2] = { 2, 14 };
    for (int i = 0; i < 2; ++i) {
        const QByteArray json = header(keys[i]);
        // Built outside the measured call, so that the blocks of payload() do not count as
        // decode()'s.
        const QByteArray message = payload(json, data);
        decoded[i] = blocksOf([&] { QCOMPARE(EkFileMessage::decode(message).json().size(), keys[i]); });
        parsed[i] = blocksOf([&] { QCOMPARE(QJsonDocument::fromJson(json).object().size(), keys[i]); });
    }
    // Compares growth, not totals, so fixed costs of either reader cancel out. From 2 to 14 keys
    // there are 12 more; one block for each would add 12 to the left side, well over the 2
    // allowed.
    QVERIFY2(decoded[1] - decoded[0] <= parsed[1] - parsed[0] + 2,
        qPrintable(QStringLiteral("blocks made reading 2 and 14 keys: %1 and %2; QJsonDocument alone %3 and %4")
                .arg(decoded[0])
                .arg(decoded[1])
                .arg(parsed[0])
                .arg(parsed[1])));
}

void TestEkFileMessage::sameKeyInTwoObjectsIsRead()
{
    // Three objects each have a cid of their own, and the text of x, once unescaped, reads
    // ","cid":. A check that searched for key-like bytes, or kept one list of keys for all
    // objects, would refuse this message.
    const QByteArray json = "{\"cid\":\"a\",\"list\":[{\"cid\":\"b\"},{\"cid\":\"c\"}],\"x\":\"\\\",\\\"cid\\\":\",\"action\":4}";
    EkFileMessage::DecodeError error = EkFileMessage::TooShort;
    const EkFileMessage message = EkFileMessage::decode(payload(json), &error);
    QCOMPARE(int(error), int(EkFileMessage::NoError));
    QCOMPARE(message.json().value("cid").toString(), QString("a"));
    QCOMPARE(message.json().value("x").toString(), QString("\",\"cid\":"));
}

// Each member is read in the one form the protocol gives it; the other form reads as 0.
void TestEkFileMessage::typedReads()
{
    // startPos is text and totalSize a number, so each can be asked for in its right and its wrong
    // form. No action is given: it reads as 0, which is also ActionLogin's number, so action()
    // alone cannot tell the two apart.
    const EkFileMessage message(QJsonObject { { "startPos", "64000" }, { "totalSize", 100000 }, { "wait", true } });
    QCOMPARE(message.decimal("startPos"), qint64(64000));
    QCOMPARE(message.number("startPos"), qint64(0));
    QCOMPARE(message.number("totalSize"), qint64(100000));
    QCOMPARE(message.decimal("totalSize"), qint64(0));
    QVERIFY(message.flag("wait"));
    QCOMPARE(message.action(), 0); // missing action reads as 0
}

void TestEkFileMessage::oversizedPartsAreNotEncoded()
{
    QVERIFY(EkFileMessage(ActionUploadData, {}, QByteArray(EkFileMessage::MaxPartSize + 1, 'a')).encode().isNull());
    // The text of 70000 characters makes the JSON part too long, as a two-byte length reaches
    // 65535 at most. The limit holds for both parts, not just for the data.
    QVERIFY(EkFileMessage(ActionLogin, { { "t", QString(70000, 'a') } }).encode().isNull());
    // The limit itself still encodes; only one byte more is refused.
    QVERIFY(!EkFileMessage(ActionUploadData, {}, QByteArray(EkFileMessage::MaxPartSize, 'a')).encode().isNull());
}

void TestEkFileMessage::peekAction()
{
    // The expected actions are written as plain numbers, because these values go over the wire:
    // renumbering the enum has to fail here.
    QCOMPARE(EkFileMessage::peekAction(EkFileMessage(ActionLogin, { { "ekid", "1" } }).encode()), 0);
    QCOMPARE(EkFileMessage::peekAction(EkFileMessage(ActionOnlineData, {}, "data").encode()), 11);
}

void TestEkFileMessage::numbersOutsideTheirTypeReadAsMissing_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("number"); // "result" as number()
    QTest::addColumn<int>("action"); // "action" as action() and peekAction()
    QTest::newRow("1e300") << QByteArray("1e300") << qint64(0) << 0;
    QTest::newRow("-1e300") << QByteArray("-1e300") << qint64(0) << 0;
    QTest::newRow("381e19") << QByteArray("381e19") << qint64(0) << 0;
    // One more than the largest qint64, 9223372036854775807.
    QTest::newRow("2^63") << QByteArray("9223372036854775808") << qint64(0) << 0;
    // This is 2^63 - 1024, since doubles of this size lie 1024 apart. It fits number() but not the
    // int of action(), so the two columns differ.
    QTest::newRow("largest double below 2^63")
        << QByteArray("9223372036854774784") << qint64(9223372036854774784LL) << 0;
    QTest::newRow("2^31") << QByteArray("2147483648") << qint64(2147483648LL) << 0;
    // The lowest int is still in range. It is written as a subtraction because 2147483648 is no
    // int literal, and negating it would give a wider type.
    QTest::newRow("-2^31") << QByteArray("-2147483648") << qint64(-2147483648LL) << int(-2147483647 - 1);
    // A well-formed message can carry action -1, the same value peekAction() gives for bytes it
    // cannot read.
    QTest::newRow("-1") << QByteArray("-1") << qint64(-1) << -1;
    QTest::newRow("65536") << QByteArray("65536") << qint64(65536) << 65536;
    QTest::newRow("3.7: fraction dropped") << QByteArray("3.7") << qint64(3) << 3;
    QTest::newRow("NaN as text") << QByteArray("\"NaN\"") << qint64(0) << 0;
}

// A JSON number is a double; one beyond the type it is read as (or not finite) counts as missing.
void TestEkFileMessage::numbersOutsideTheirTypeReadAsMissing()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, number);
    QFETCH(int, action);
    // The same value goes into both members, so one row tests the qint64 range through result and
    // the int range through action.
    const QByteArray json = "{\"action\": " + value + ", \"result\": " + value + "}";
    EkFileMessage::DecodeError error;
    const EkFileMessage message = EkFileMessage::decode(payload(json), &error);
    QCOMPARE(error, EkFileMessage::NoError);
    QCOMPARE(message.number("result"), number);
    QCOMPARE(message.action(), action);
    QCOMPARE(EkFileMessage::peekAction(payload(json)), action);
}

void TestEkFileMessage::chunkAnswerReadWithoutAJsonObject_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("error");
    QTest::addColumn<qint64>("startPos");
    QTest::addColumn<QString>("cid");

    const QString uuid = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    // Indented text from encode(), where the rows below are written by hand; the reader has to
    // take both layouts.
    QTest::newRow("as the file server writes it")
        << EkFileMessage(ActionUploadData, { { "cid", uuid }, { "error", 0 }, { "startPos", "64000" } }).encode()
        << true << qint64(0) << qint64(64000) << uuid;
    QTest::newRow("compact, in another order")
        << payload("{\"startPos\":\"5000000000\",\"error\":0,\"cid\":\"c-1\",\"action\":4}") << true << qint64(0)
        << qint64(5000000000LL) << "c-1";
    // Leading zeros are fine inside the text of startPos, so "007" is 7, and an empty cid is
    // accepted.
    QTest::newRow("spaces and line ends")
        << payload("{ \"action\" : 4 ,\r\n\t\"cid\":\"\" , \"error\":0,\"startPos\":\"007\" }\n") << true << qint64(0)
        << qint64(7) << "";
    // An error other than 0 is still an answer that is read; acting on it is left to the caller.
    QTest::newRow("a refusal") << payload("{\"action\":4,\"cid\":\"x\",\"error\":13,\"startPos\":\"0\"}") << true
                               << qint64(13) << qint64(0) << "x";
    QTest::newRow("a negative error") << payload("{\"action\":4,\"cid\":\"x\",\"error\":-1,\"startPos\":\"1\"}") << true
                                      << qint64(-1) << qint64(1) << "x";

    // Not read here: decode() reads them (or refuses them) as before.
    const auto notRead = [](const char *name, const QByteArray &bytes) {
        // Unread rows share filler values for the last three columns, since the test stops before
        // comparing them.
        QTest::newRow(name) << bytes << false << qint64(0) << qint64(0) << QString();
    };
    const QByteArray members = "\"cid\":\"x\",\"error\":0,\"startPos\":\"32000\"";
    notRead("another action", payload("{\"action\":3," + members + "}"));
    // Equal to 4 as a JSON number, but this reader takes plain whole digits only.
    notRead("action with a fraction", payload("{\"action\":4.0," + members + "}"));
    notRead("action with a leading zero", payload("{\"action\":04," + members + "}"));
    notRead("action as text", payload("{\"action\":\"4\"," + members + "}"));
    notRead("error with an exponent", payload("{\"action\":4,\"cid\":\"x\",\"error\":0e0,\"startPos\":\"1\"}"));
    // A limit on digits, not on the type: 10^15 would fit a qint64 easily.
    notRead(
        "error of 16 digits", payload("{\"action\":4,\"cid\":\"x\",\"error\":1000000000000000,\"startPos\":\"1\"}"));
    notRead("startPos as a number", payload("{\"action\":4,\"cid\":\"x\",\"error\":0,\"startPos\":32000}"));
    notRead("startPos with spaces", payload("{\"action\":4,\"cid\":\"x\",\"error\":0,\"startPos\":\" 1\"}"));
    notRead("startPos empty", payload("{\"action\":4,\"cid\":\"x\",\"error\":0,\"startPos\":\"\"}"));
    // 10^18 still fits a qint64, whose maximum is about 9.2 * 10^18. Refusing by length means no
    // overflow check is needed for the digits.
    notRead("startPos of 19 digits",
        payload("{\"action\":4,\"cid\":\"x\",\"error\":0,\"startPos\":\"1000000000000000000\"}"));
    // A cid is taken only if it can be used as it stands in the bytes; one that needs unescaping
    // or is not ASCII goes to decode().
    notRead("cid with an escape", payload("{\"action\":4,\"cid\":\"a\\\"b\",\"error\":0,\"startPos\":\"1\"}"));
    notRead("cid not ASCII", payload("{\"action\":4,\"cid\":\"\xc3\xa9\",\"error\":0,\"startPos\":\"1\"}"));
    notRead("cid beginning with a byte order mark",
        payload("{\"action\":4,\"cid\":\"\xEF\xBB\xBF" "x\",\"error\":0,\"startPos\":\"1\"}"));
    // The reader wants exactly action, cid, error and startPos, each once. One more, one missing
    // or one repeated sends the message to decode().
    notRead("a member more", payload("{\"action\":4," + members + ",\"servertime\":\"x\"}"));
    notRead("a member missing", payload("{\"action\":4,\"error\":0,\"startPos\":\"1\"}"));
    notRead("a member twice", payload("{\"action\":4," + members + ",\"error\":0}"));
    notRead("a data part", payload("{\"action\":4," + members + "}", "d"));
    notRead("bytes after the data part", payload("{\"action\":4," + members + "}") + "x");
    // decode() accepts this one NUL, so refusing it here costs only the slower way.
    notRead("text ending in NUL", payload("{\"action\":4," + members + "}" + QByteArray(1, '\0')));
    notRead("text cut short", payload("{\"action\":4," + members));
    notRead("something after the object", payload("{\"action\":4," + members + "}x"));
    notRead("a trailing comma", payload("{\"action\":4," + members + ",}"));
    notRead("an array", payload("[4]"));
    // The length of 12 matches the text exactly, so what is missing is the data length behind it.
    notRead("no data length", le16(12) + "{\"action\":4}");
    notRead("too short", QByteArray("\x01", 1));
}

// What it reads is what decode() reads from the same bytes.
void TestEkFileMessage::chunkAnswerReadWithoutAJsonObject()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(qint64, error);
    QFETCH(qint64, startPos);
    QFETCH(QString, cid);
    EkFileMessage::ChunkAnswer answer;
    QCOMPARE(EkFileMessage::readChunkAnswer(bytes, &answer), read);
    // Nothing is asserted about answer after a refusal, so callers should not rely on its contents
    // then.
    if (!read)
        return;
    QCOMPARE(answer.error, error);
    QCOMPARE(answer.startPos, startPos);
    QCOMPARE(QString(answer.cid), cid);
    // Reads the same bytes the general way, so the two readers cannot drift apart unnoticed: a
    // change to how decode() treats numbers or texts has to be matched in readChunkAnswer().
    const EkFileMessage decoded = EkFileMessage::decode(bytes);
    QCOMPARE(decoded.action(), int(ActionUploadData));
    QCOMPARE(decoded.number("error"), answer.error);
    QCOMPARE(decoded.decimal("startPos"), answer.startPos);
    QCOMPARE(decoded.text("cid"), QString(answer.cid));
}

EK_TEST_GUILESS_MAIN(TestEkFileMessage)
#include "tst_ekfilemessage.moc"
