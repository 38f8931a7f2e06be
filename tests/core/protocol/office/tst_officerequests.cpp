/*
 * Checks the bytes that the note, diary, plan and schedule request builders make from a
 * QVariantMap. The tests are data-driven: the rows hold a callable or a value instead of a
 * finished packet, and the test function builds the packet itself and inspects it. Golden rows
 * compare whole packets, while the other tests read fixed offsets in the packet or look into the
 * library's log file. The expected heads contain the account number that initTestCase() stores in
 * the shared DataManager, so that step must come before a build.
 */
#include "ekpaths.h"
#include "ektest.h"
#include "ekwirewriter.h"
#include "protocol_diary.h"
#include "protocol_note.h"
#include "protocol_projectplan.h"
#include "protocol_schedule.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <functional>

using namespace EKSDK_NAMESPACE;

namespace {

// Appears in the expected heads as 0d0c0b0a, lowest byte first. Four different bytes make a wrong
// byte order show.
const quint32 kOwnEkid = 0x0A0B0C0D;
// Sent as an eight-byte double: 42000.5 is 000000001082e440 in the expected bytes. The fraction
// shows that a date is not cut to a whole day.
const double kDay = 42000.5;

// Reads the whole log afresh on each call. A file that cannot be opened gives an empty text, so a
// count taken before the first log line is 0 and callers can compare counts before and after a
// build.
QString logText()
{
    QFile log(QDir(EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString repeated(const QString &unit, int times)
{
    return unit.repeated(times);
}

} // namespace

using Build = std::function<QByteArray()>;
using BuildWithText = std::function<QByteArray(const QString &)>;
// QTest keeps column values as QVariant, so both function types must be declared as metatypes
// before addColumn() and QFETCH can use them. The macro has to be used at global scope.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(BuildWithText)

class TestOfficeRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void goldenRequests_data();
    void goldenRequests();
    void captionsAreCutAtACharacterBoundary_data();
    void captionsAreCutAtACharacterBoundary();
    void overLongTextsRefuseTheRequest_data();
    void overLongTextsRefuseTheRequest();
    void diaryExtraIsAJsonObject_data();
    void diaryExtraIsAJsonObject();
};

void TestOfficeRequests::initTestCase()
{
    DataManager::getInstance()->user.update([](EkUser &user) { user.setEkid(kOwnEkid); });
    // The core registers the log modules the handlers write to.
    QVERIFY(Core::getInstance());
}

// Offsets and sizes as the layouts give them; the account is always the session's own, except
// for the diary comment list, which names the diary's author.
void TestOfficeRequests::goldenRequests_data()
{
    // A note head is the command byte, the account and the sub-command, six bytes in all. The
    // heads of 123 to 125 have an organisation number before the account and a four-byte body
    // length after the sub-command, 14 bytes in all. Numbers are little-endian.
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("expected");

    // 122
    QTest::newRow("note change") << Build([] {
        // The map's ekid 99 does not reach the packet; the head carries the session account. The
        // caption is six UTF-8 bytes behind a one-byte length, while content and extra each have a
        // four-byte length (0c000000 for twelve bytes).
        return Protocol_Note::manageNotesRequest(
            QVariantMap { { "edittype", 1 }, { "msgid", 7 }, { "msgtype", 0 }, { "caption", QStringLiteral("周报") },
                { "content", QStringLiteral("本周完成") }, { "extra", "x" }, { "ekid", 99 } });
    }) << QByteArray::fromHex("7a0d0c0b0a0001070000000006e591a8e68aa50c000000e69cace591a8e5ae8ce688900100000078");
    // Missing keys become zeros and empty texts: 6 head bytes, edittype 1, msgid 4, msgtype 1,
    // caption length 1, content length 4 and extra length 4 make 21.
    QTest::newRow("note change, empty map: 21 bytes")
        << Build([] { return Protocol_Note::manageNotesRequest(QVariantMap()); })
        << QByteArray::fromHex("7a0d0c0b0a00000000000000000000000000000000");
    QTest::newRow("note list") << Build([] { return Protocol_Note::getNotesRequest(kDay); })
                               << QByteArray::fromHex("7a0d0c0b0a01000000001082e440");
    QTest::newRow("note list after day 0") << Build([] { return Protocol_Note::getNotesRequest(0.0); })
                                           << QByteArray::fromHex("7a0d0c0b0a010000000000000000");

    // 125
    QTest::newRow("schedule change")
        << Build([] {
               // Caption, content and the two lists each have a two-byte length here. The head
               // counts 0x49 = 73 body bytes: 5 for edittype and msgid, 16 for the two texts, 16
               // for the dates, 27 for the lists, 4 for the flags and 5 for the extra text with
               // its length.
               return Protocol_Schedule::manageSchedulesRequest(QVariantMap { { "orgid", 1001 }, { "edittype", 0 },
                   { "msgid", 0 }, { "caption", QStringLiteral("周会") }, { "content", QStringLiteral("讨论") },
                   { "startdate", kDay }, { "enddate", kDay + 1 }, { "srclist", "2:zhangwei" },
                   { "userlist", "wangfang;lina" }, { "important", 1 }, { "warn1", 1 }, { "warn2", 0 }, { "warn3", 1 },
                   { "extra", "e" } });
           })
        << QByteArray::fromHex("7de90300000d0c0b0a004900000000000000000600e591a8e4bc9a0600e8aea8e8aeba000000001082e4"
                               "40000000003082e4400a00323a7a68616e677765690d0077616e6766616e673b6c696e6101010001010000"
                               "0065");
    // The zeros are hex digits joined on before decoding, two to a byte: 74 digits give the 37
    // body bytes, and 0x25 in the head is the same 37.
    QTest::newRow("schedule change, empty map: 51 bytes, body 37")
        << Build([] { return Protocol_Schedule::manageSchedulesRequest(QVariantMap()); })
        << QByteArray::fromHex("7d000000000d0c0b0a0025000000" + QByteArray(74, '0'));
    // The page keeps 16 bits and the count 8: 70000 is 0x11170 and goes out as 7011 (4464), 300 is
    // 0x12C and goes out as 2c (44). Numbers that are too large are cut and do not refuse the
    // request, unlike over-long texts.
    QTest::newRow("schedule list: low bits of page and count") << Build([] {
        return Protocol_Schedule::getSchedulesRequest(
            QVariantMap { { "lastdate", 0 }, { "page", 70000 }, { "count", 300 } });
    }) << QByteArray::fromHex("7d000000000d0c0b0a010b000000000000000000000070112c");
    // The body is 16 bytes: msgid, the date and four zero bytes that no key of this map sets.
    QTest::newRow("schedule replies") << Build([] {
        return Protocol_Schedule::referDetailsRequest(
            QVariantMap { { "orgid", 1001 }, { "msgid", 9 }, { "lastdate", kDay } });
    }) << QByteArray::fromHex("7de90300000d0c0b0a021000000009000000000000001082e44000000000");
    QTest::newRow("schedule reply")
        << Build([] {
               // The userid has a one-byte length and refer a two-byte one: 08 before wangfang,
               // 0900 before the nine bytes of the reply text. The rate 55 follows as 37, then
               // isstatus 00 and isdiary 01.
               return Protocol_Schedule::referScheduleRequest(QVariantMap { { "orgid", 1001 }, { "msgid", 9 },
                   { "userid", "wangfang" }, { "refer", QStringLiteral("进行中") }, { "completionrate", 55 },
                   { "isstatus", 0 }, { "isdiary", 1 } });
           })
        << QByteArray::fromHex("7de90300000d0c0b0a031f000000090000000877616e6766616e670900e8bf9be8a18ce4b8ad370001000"
                               "00000");
    // The extra in the map is left out: 4 bytes of msgid and 1 + 8 of userid are the whole body of
    // 0x0d = 13.
    QTest::newRow("schedule read mark: sub-command 5, no extra") << Build([] {
        return Protocol_Schedule::readScheduleRequest(
            QVariantMap { { "orgid", 1001 }, { "msgid", 9 }, { "userid", "wangfang" }, { "extra", "ignored" } });
    }) << QByteArray::fromHex("7de90300000d0c0b0a050d000000090000000877616e6766616e67");

    // 123
    QTest::newRow("diary change: extra as indented JSON")
        << Build([] {
               // The circlelist value is not in the packet. The 33 after lina is the low byte of
               // 33000000, the JSON length of 51, and not the character 3. QJsonObject sorts its
               // keys, so addr comes before dailylogid although the initialiser names them the
               // other way round.
               return Protocol_Diary::manageDiariesRequest(QVariantMap { { "orgid", 1001 }, { "edittype", 0 },
                   { "diaryid", 0 }, { "msgtype", 1 }, { "caption", QStringLiteral("日志") },
                   { "content", QStringLiteral("今天") }, { "userlist", "lina" }, { "circlelist", "3" },
                   { "extra", QJsonObject { { "dailylogid", "{d1}" }, { "addr", QStringLiteral("杭州") } } } });
           })
        << QByteArray::fromHex("7be90300000d0c0b0a005400000000000000000106e697a5e5bf9706000000e4bb8ae5a4a904006c696e61"
                               "330000007b0a202020202261646472223a2022e69dade5b79e222c0a20202020226461696c796c6f676964"
                               "223a20227b64317d220a7d0a");
    // An absent extra still goes out as an object of four bytes: two braces, each followed by a
    // newline. Body: 1 + 4 + 1 + 1 + 4 + 2 + 4 + 4 = 21 = 0x15.
    QTest::newRow("diary change, empty map: 35 bytes, empty object")
        << Build([] { return Protocol_Diary::manageDiariesRequest(QVariantMap()); })
        << QByteArray::fromHex("7b000000000d0c0b0a001500000000000000000000000000000000040000007b0a7d0a");
    QTest::newRow("diary feed") << Build([] {
        return Protocol_Diary::getDiariesRequest(
            QVariantMap { { "orgid", 1001 }, { "lastdate", kDay }, { "page", 70000 }, { "count", 300 } });
    }) << QByteArray::fromHex("7be90300000d0c0b0a010b000000000000001082e44070112c");
    // The phone stands first in the body with a one-byte length, 0b for eleven digits, so the
    // position of date, page and count depends on its size. Body: 12 + 8 + 2 + 1 = 23 = 0x17.
    QTest::newRow("diary colleague") << Build([] {
        return Protocol_Diary::getOtherDiariesRequest(QVariantMap {
            { "orgid", 1001 }, { "phone", "13800010001" }, { "lastdate", kDay }, { "page", 1 }, { "count", 20 } });
    }) << QByteArray::fromHex("7be90300000d0c0b0a02170000000b3133383030303130303031000000001082e440010014");
    // With neither lastdate nor page in the map, ten zero bytes stand before the count of 20 =
    // 0x14.
    QTest::newRow("diary own") << Build([] {
        return Protocol_Diary::getOwnDiariesRequest(QVariantMap { { "orgid", 1001 }, { "count", 20 } });
    }) << QByteArray::fromHex("7be90300000d0c0b0a030b0000000000000000000000000014");
    // The phone comes before the diary id, and the comment text has a two-byte length: 0300 for
    // the three bytes of one character.
    QTest::newRow("diary comment") << Build([] {
        return Protocol_Diary::referDiaryRequest(QVariantMap { { "orgid", 1001 }, { "phone", "13800010001" },
            { "diaryid", 5 }, { "refer", QStringLiteral("好") }, { "extra", "" } });
    }) << QByteArray::fromHex("7be90300000d0c0b0a04190000000b3133383030303130303031050000000300e5a5bd00000000");
    // The second number of the head is the author here: 1234 is 0x4D2, so d2040000. After it come
    // sub-command 5, a body length of 8, diary id 5 and four zero bytes.
    const QByteArray authorNamed = QByteArray::fromHex("7be9030000d204000005080000000500000000000000");
    const QByteArray noAuthor = QByteArray::fromHex("7be90300000000000005080000000500000000000000");
    for (const QVariant &ekid : { QVariant(1234), QVariant("1234"), QVariant(1234.0) }) {
        // The callable captures ekid by value because the loop's values are gone when
        // goldenRequests() runs it. An integer, a text and a double must all give the same author.
        QTest::addRow("diary comments: author %s in the head", qPrintable(ekid.toString())) << Build([ekid] {
            return Protocol_Diary::referDetailsRequest(
                QVariantMap { { "orgid", 1001 }, { "ekid", ekid }, { "diaryid", 5 } });
        }) << authorNamed;
    }
    // Covers a missing key, a text with a letter in it and a number beyond 32 bits. Falling back
    // to the session account would name the wrong author, so the head must hold 0.
    for (const QVariant &ekid : { QVariant(), QVariant("12a"), QVariant("99999999999") }) {
        QTest::addRow("diary comments: author '%s' is 0, never the own account", qPrintable(ekid.toString())) << Build(
            [ekid] {
                QVariantMap map { { "orgid", 1001 }, { "diaryid", 5 } };
                // An invalid QVariant stands for a key that is left out, not for a key with an
                // empty value.
                if (ekid.isValid())
                    map.insert("ekid", ekid);
                return Protocol_Diary::referDetailsRequest(map);
            }) << noAuthor;
    }

    // 124
    QTest::newRow("plan change: msgtype not sent")
        << Build([] {
               // The msgtype 4 must leave no trace: plantype 02 is followed at once by the caption
               // length 09. The end date 42030.5 is 00000000d085e440. Body: 5 + 1 + 10 + 8 + 16 +
               // 12 + 10 + 6 + 4 = 72 = 0x48.
               return Protocol_ProjectPlan::managePlansRequest(
                   QVariantMap { { "orgid", 1001 }, { "edittype", 1 }, { "planid", 3 }, { "plantype", 2 },
                       { "caption", QStringLiteral("月计划") }, { "content", QStringLiteral("目标") },
                       { "startdate", kDay }, { "enddate", kDay + 30 }, { "srclist", "2:zhangwei" },
                       { "userlist", "wangfang" }, { "referlist", "lina" }, { "msgtype", 4 } });
           })
        << QByteArray::fromHex("7ce90300000d0c0b0a004800000001030000000209e69c88e8aea1e588920600e79baee6a08700000000108"
                               "2e44000000000d085e4400a00323a7a68616e67776569080077616e6766616e6704006c696e6100000000");
    // Body: 1 + 4 + 1 + 1 + 2 + 16 + 2 + 2 + 2 + 4 = 35 = 0x23, written as 70 hex digits.
    QTest::newRow("plan change, empty map: 49 bytes, body 35")
        << Build([] { return Protocol_ProjectPlan::managePlansRequest(QVariantMap()); })
        << QByteArray::fromHex("7c000000000d0c0b0a0023000000" + QByteArray(70, '0'));
    // The orgid is a text here and still fills the head as e9030000. Page and count are absent and
    // give three zero bytes after the date.
    QTest::newRow("own plans, the program's call: 25 bytes") << Build([] {
        return Protocol_ProjectPlan::getPlansRequest(QVariantMap { { "orgid", "1001" }, { "lastdate", kDay } });
    }) << QByteArray::fromHex("7ce90300000d0c0b0a010b000000000000001082e440000000");
    QTest::newRow("others' plans") << Build([] {
        return Protocol_ProjectPlan::getOtherPlansRequest(
            QVariantMap { { "orgid", 1001 }, { "lastdate", kDay }, { "page", 2 }, { "count", 10 } });
    }) << QByteArray::fromHex("7ce90300000d0c0b0a020b000000000000001082e44002000a");
    QTest::newRow("plan reports, empty map: 30 bytes")
        << Build([] { return Protocol_ProjectPlan::referDetailsRequest(QVariantMap()); })
        << QByteArray::fromHex("7c000000000d0c0b0a0310000000" + QByteArray(32, '0'));
    QTest::newRow("plan report: numbers from texts") << Build([] {
        return Protocol_ProjectPlan::referPlanRequest(
            QVariantMap { { "orgid", "1001" }, { "planid", 3 }, { "userid", "wangfang" },
                { "refer", QStringLiteral("过半") }, { "completionrate", "55" }, { "isstatus", 0 }, { "isdiary", 1 } });
    }) << QByteArray::fromHex("7ce90300000d0c0b0a041c000000030000000877616e6766616e670600e8bf87e58d8a37000100000000");
    QTest::newRow("plan report, empty map: 28 bytes")
        << Build([] { return Protocol_ProjectPlan::referPlanRequest(QVariantMap()); })
        << QByteArray::fromHex("7c000000000d0c0b0a040e000000" + QByteArray(28, '0'));
    // The one-byte field keeps the low eight bits: 300 - 256 = 44 = 2c. It sits behind seven zero
    // bytes, 4 of planid, 1 of userid length and 2 of refer length.
    QTest::newRow("plan report: 300 as a byte is 44") << Build([] {
        return Protocol_ProjectPlan::referPlanRequest(QVariantMap { { "completionrate", 300 } });
    })
                                                      << QByteArray::fromHex("7c000000000d0c0b0a040e000000"
                                                                             "00000000000000"
                                                                             "2c"
                                                                             "000000000000");
    // The body of 9 bytes is four more than planid and an empty userid need, unlike the schedule
    // read mark, which ends at its userid.
    QTest::newRow("plan read mark, empty map: 23 bytes")
        << Build([] { return Protocol_ProjectPlan::readPlanRequest(QVariantMap()); })
        << QByteArray::fromHex("7c000000000d0c0b0a0509000000" + QByteArray(18, '0'));
}

void TestOfficeRequests::goldenRequests()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, expected);

    const QByteArray packet = build();
    // Compared as hex so that a failure prints readable digits. A mismatch ends the test here, so
    // the packet cannot be empty when its first byte is read below.
    QCOMPARE(packet.toHex(), expected.toHex());
    // Every request of 123 to 125 counts its body in the head.
    if (quint8(packet.at(0)) != 122)
        QCOMPARE(qFromLittleEndian<qint32>(packet.constData() + 10), packet.size() - 14);
}

// Titles are display texts: an over-long one is shortened, never sent with a truncated length.
void TestOfficeRequests::captionsAreCutAtACharacterBoundary_data()
{
    QTest::addColumn<BuildWithText>("build");
    // Packet offset of the caption's length field; the next column is the width of that field in
    // bytes.
    QTest::addColumn<int>("lengthAt");
    QTest::addColumn<int>("lengthSize");

    // Offset 12 is 6 head bytes + edittype 1 + msgid 4 + msgtype 1.
    QTest::newRow("note") << BuildWithText([](const QString &caption) {
        return Protocol_Note::manageNotesRequest(QVariantMap { { "caption", caption }, { "content", "c" } });
    }) << 12 << 1;
    // Offset 20 is 14 head bytes + edittype 1 + diaryid 4 + msgtype 1. The plan has the same
    // offset, with plantype in place of msgtype.
    QTest::newRow("diary") << BuildWithText([](const QString &caption) {
        return Protocol_Diary::manageDiariesRequest(QVariantMap { { "caption", caption }, { "content", "c" } });
    }) << 20 << 1;
    QTest::newRow("plan") << BuildWithText([](const QString &caption) {
        return Protocol_ProjectPlan::managePlansRequest(QVariantMap { { "caption", caption }, { "content", "c" } });
    }) << 20 << 1;
    // Offset 19 is 14 head bytes + edittype 1 + msgid 4; no type byte stands before this caption.
    QTest::newRow("schedule (two-byte length)") << BuildWithText([](const QString &caption) {
        return Protocol_Schedule::manageSchedulesRequest(QVariantMap { { "caption", caption }, { "content", "c" } });
    }) << 19 << 2;
}

void TestOfficeRequests::captionsAreCutAtACharacterBoundary()
{
    QFETCH(BuildWithText, build);
    QFETCH(int, lengthAt);
    QFETCH(int, lengthSize);

    const int limit = lengthSize == 1 ? 0xFF : 0xFFFF;
    // Takes as many bytes as the length field says, so a length that disagrees with the text shows
    // in the comparisons below.
    const auto captionOf = [&](const QByteArray &packet) {
        const int length
            = lengthSize == 1 ? quint8(packet.at(lengthAt)) : qFromLittleEndian<quint16>(packet.constData() + lengthAt);
        return packet.mid(lengthAt + lengthSize, length);
    };
    // Exactly the limit goes whole.
    const QString fitting = QStringLiteral("a").repeated(limit);
    QCOMPARE(captionOf(build(fitting)), fitting.toUtf8());
    // "a" and then three-byte characters: the limit falls inside a character, which goes whole.
    const QString over = QStringLiteral("a") + repeated(QStringLiteral("周"), limit / 3 + 1);
    const QByteArray packet = build(over);
    QVERIFY(!packet.isEmpty());
    const QByteArray caption = captionOf(packet);
    // The whole characters that fit behind the leading a: 1 + 254 / 3 * 3 = 253 for a limit of
    // 255, and 65533 for 65535. The integer division drops the character that would be split.
    QCOMPARE(caption.size(), 1 + (limit - 1) / 3 * 3);
    QVERIFY(over.toUtf8().startsWith(caption));
    // A cut inside a character would decode to a replacement character and encode back to
    // different bytes.
    QCOMPARE(QString::fromUtf8(caption).toUtf8(), caption);
    // The fields after it are where its length says.
    QCOMPARE(packet.size(), build(QStringLiteral("a")).size() - 1 + caption.size());
    // A character beyond the basic plane is never split either.
    const QString wide = QStringLiteral("a") + repeated(QString::fromUtf8("\xF0\x9F\x98\x80"), limit / 4 + 1);
    // Each of these characters takes four bytes in UTF-8 and two UTF-16 units in a QString, so
    // shortening unit by unit could part a surrogate pair.
    const QByteArray wideCaption = captionOf(build(wide));
    QCOMPARE(wideCaption.size(), 1 + (limit - 1) / 4 * 4);
    QVERIFY(!QString::fromUtf8(wideCaption).contains(QChar::ReplacementCharacter));
}

// Every other text that does not fit its length field refuses the whole request: nothing is sent
// and one log line names the operation and the size, never the text.
void TestOfficeRequests::overLongTextsRefuseTheRequest_data()
{
    QTest::addColumn<BuildWithText>("build");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("operation");

    // The callable keeps the bare pointer, so key must be a string literal or something else that
    // lives until the row runs.
    const auto schedule = [](const char *key) {
        return BuildWithText([key](const QString &text) {
            return Protocol_Schedule::manageSchedulesRequest(QVariantMap { { key, text } });
        });
    };
    const auto plan = [](const char *key) {
        return BuildWithText([key](const QString &text) {
            return Protocol_ProjectPlan::managePlansRequest(QVariantMap { { key, text } });
        });
    };
    // The limits follow from the width of each length field. Note and diary contents have
    // four-byte lengths and therefore no row here.
    QTest::newRow("schedule content") << schedule("content") << 0xFFFF << "Protocol_Schedule::manageSchedules";
    QTest::newRow("schedule srclist") << schedule("srclist") << 0xFFFF << "Protocol_Schedule::manageSchedules";
    QTest::newRow("schedule userlist") << schedule("userlist") << 0xFFFF << "Protocol_Schedule::manageSchedules";
    QTest::newRow("schedule reply text") << BuildWithText([](const QString &text) {
        return Protocol_Schedule::referScheduleRequest(QVariantMap { { "refer", text } });
    }) << 0xFFFF << "Protocol_Schedule::referSchedule";
    // This operation has two limits, told apart in the log by the size: 257 bytes for the userid,
    // 65537 for the reply text.
    QTest::newRow("schedule reply userid") << BuildWithText([](const QString &text) {
        return Protocol_Schedule::referScheduleRequest(QVariantMap { { "userid", text } });
    }) << 0xFF << "Protocol_Schedule::referSchedule";
    QTest::newRow("schedule read userid") << BuildWithText([](const QString &text) {
        return Protocol_Schedule::readScheduleRequest(QVariantMap { { "userid", text } });
    }) << 0xFF << "Protocol_Schedule::readSchedule";
    QTest::newRow("plan content") << plan("content") << 0xFFFF << "Protocol_ProjectPlan::managePlans";
    QTest::newRow("plan referlist") << plan("referlist") << 0xFFFF << "Protocol_ProjectPlan::managePlans";
    QTest::newRow("plan report userid") << BuildWithText([](const QString &text) {
        return Protocol_ProjectPlan::referPlanRequest(QVariantMap { { "userid", text } });
    }) << 0xFF << "Protocol_ProjectPlan::referPlan";
    QTest::newRow("plan read userid") << BuildWithText([](const QString &text) {
        return Protocol_ProjectPlan::readPlanRequest(QVariantMap { { "userid", text } });
    }) << 0xFF << "Protocol_ProjectPlan::readPlan";
    QTest::newRow("diary userlist") << BuildWithText([](const QString &text) {
        return Protocol_Diary::manageDiariesRequest(QVariantMap { { "userlist", text } });
    }) << 0xFFFF << "Protocol_Diary::manageDiaries";
    QTest::newRow("diary colleague phone") << BuildWithText([](const QString &text) {
        return Protocol_Diary::getOtherDiariesRequest(QVariantMap { { "phone", text } });
    }) << 0xFF << "Protocol_Diary::getOtherDiaries";
    QTest::newRow("diary comment author phone") << BuildWithText([](const QString &text) {
        return Protocol_Diary::referDiaryRequest(QVariantMap { { "phone", text } });
    }) << 0xFF << "Protocol_Diary::referDiary";
    QTest::newRow("diary comment text") << BuildWithText([](const QString &text) {
        return Protocol_Diary::referDiaryRequest(QVariantMap { { "refer", text } });
    }) << 0xFFFF << "Protocol_Diary::referDiary";
}

void TestOfficeRequests::overLongTextsRefuseTheRequest()
{
    QFETCH(BuildWithText, build);
    QFETCH(int, limit);
    QFETCH(QString, operation);

    // A text of exactly the limit must pass; otherwise the refusal below could come from a limit
    // set too low.
    QVERIFY(!build(QStringLiteral("q").repeated(limit)).isEmpty());
    // The size in the message counts UTF-8 bytes: the last character below is one QChar but two
    // bytes, so a one-byte field is offered 257. Counting characters would give 256.
    const QString refusal = QStringLiteral("%1: a text of %2 bytes does not fit").arg(operation).arg(limit + 2);
    // The log grows from row to row, so only the difference between two counts says anything about
    // this build.
    const int before = logText().count(refusal);
    // One character of two bytes more than the field holds.
    const QString secret = QStringLiteral("q").repeated(limit) + QStringLiteral("é");
    QVERIFY(build(secret).isNull());
    const QString log = logText();
    QCOMPARE(log.count(refusal), before + 1);
    // Searches for the last 20 characters only, so that a partly logged text is also found if its
    // end is in the log.
    QVERIFY(!log.contains(secret.right(20)));
}

void TestOfficeRequests::diaryExtraIsAJsonObject_data()
{
    QTest::addColumn<QVariant>("extra");
    QTest::addColumn<QByteArray>("json");

    // Four spaces of indentation, sorted keys and a closing newline. An object and a map with the
    // same content must give these same bytes.
    const QByteArray located = "{\n    \"addr\": \"x\",\n    \"latitude\": 30.5\n}\n";
    QTest::newRow("object") << QVariant(QJsonObject { { "addr", "x" }, { "latitude", 30.5 } }) << located;
    QTest::newRow("map, as the program's store hands it")
        << QVariant(QVariantMap { { "addr", "x" }, { "latitude", 30.5 } }) << located;
    // The text holds valid JSON and is still not parsed: a text, like the number below, gives the
    // empty object.
    QTest::newRow("text is no object") << QVariant("{\"addr\":\"x\"}") << QByteArray("{\n}\n");
    QTest::newRow("number is no object") << QVariant(7) << QByteArray("{\n}\n");
}

void TestOfficeRequests::diaryExtraIsAJsonObject()
{
    QFETCH(QVariant, extra);
    QFETCH(QByteArray, json);

    const QByteArray packet = Protocol_Diary::manageDiariesRequest(QVariantMap { { "extra", extra } });
    // Body: edittype, diaryid, msgtype, three empty lengths (1 + 4 + 2), then the JSON.
    QCOMPARE(qFromLittleEndian<qint32>(packet.constData() + 14 + 13), json.size());
    // The JSON starts behind 13 bytes of fields and its own four-byte length, at 14 + 17 = 31.
    // Since mid() runs to the end of the packet, this also shows that nothing follows the JSON.
    QCOMPARE(packet.mid(14 + 17), json);
}

EK_TEST_GUILESS_MAIN(TestOfficeRequests)
#include "tst_officerequests.moc"
