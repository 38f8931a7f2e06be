/*
 * Feeds hand-built replies for commands 122 (notes), 123 (diaries), 124 (plans) and 125
 * (schedules) to their protocol handlers and checks what they emit. Builder functions append
 * entries to an EkWireWriter and matching map functions give the QVariantMap expected for them, so
 * a layout change has to be made in both. watch() records a handler's signals while a packet is
 * parsed, and log lines counted before and after show whether an error or warning was written.
 * initTestCase sets the session's phone, which the own-diary row relies on. The last slot follows
 * answers from the handlers to the facades.
 */
#include "ekdiary.h"
#include "eknote.h"
#include "ekpacketcheck.h"
#include "ekpaths.h"
#include "ekprojectplan.h"
#include "ekschedule.h"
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
#include <QMetaMethod>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

using namespace EKSDK_NAMESPACE;

namespace {

const quint32 kOwnEkid = 10002;
const QString kOwnPhone = QStringLiteral("13800010002");
// The half and the whole-day steps around it are exact in binary, so dates can be compared for
// equality after the trip through the packet.
const double kDay = 42000.5;
// Signed on purpose: replies() compares value types as well, and most maps carry the organisation
// as an int.
const qint32 kOrg = 1001;

QString logText()
{
    // Reads the whole log on each call and gives an empty string when it can't be opened. The log
    // grows through the run, so callers compare counts from before and after a step, not absolute
    // numbers.
    QFile log(QDir(EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

int errorLines(int command)
{
    // The text after "{eksdk} " has to be "protocol:" at once, so the packet check's warnings,
    // which have their own words in between, are not counted as errors.
    return logText().count(QStringLiteral("{eksdk} protocol:%1 length:").arg(command));
}

// Warning lines of the packet check naming a packet of that command and length, its fields ending
// at offset.
int longerPacketLines(int command, int length, int offset)
{
    // The space after the offset ends the number; without it offset 21 would also match 210.
    return logText().count(
        QStringLiteral("EkPacketCheck: packet protocol:%1 length:%2 offset:%3 ").arg(command).arg(length).arg(offset));
}

int shortDateWarnings()
{
    return logText().count(QStringLiteral("bytesToDouble: The number of bytes is not enough"));
}

Protocol *handlerOf(int command)
{
    // The int is cast to the enum unchecked, so callers pass one of the four commands that
    // initTestCase has verified.
    return Core::getInstance()->getProtocol(Protocol::ProtocolDefine(command));
}

// What a handler emitted while it parsed one packet.
struct Emitted
{
    // Holds the return value of parse(). receiveAndWatch() sets it to true in any case, so it says
    // nothing there.
    bool parsed = false;
    // Runs parallel to values: names[i] is the signal's name without its parameter list, and
    // values[i] is the first argument of that emission.
    QList<QByteArray> names;
    QList<QVariant> values;
};

Emitted watch(Protocol *handler, const std::function<bool()> &parse)
{
    // Protocol gives no QObject interface here, so the cast goes through the runtime type.
    // initTestCase checks that it succeeds for the four handlers; the result is used unchecked
    // below.
    auto *object = dynamic_cast<QObject *>(handler);
    // QSignalSpy is a QObject and can't be copied or moved, so the vector holds pointers. The
    // spies live until the function returns and are then disconnected.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = object->metaObject();
    // Starting at methodOffset() takes the signals declared by the handler's own class and leaves
    // out inherited ones such as destroyed().
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.emplace_back(new QSignalSpy(object, meta->method(i)));
    }
    Emitted emitted;
    // The spies have to be connected before this call and record during it, so what a handler
    // emits after parse() has returned is not seen.
    emitted.parsed = parse();
    // Results are grouped by signal in declaration order, not in the order of emission. With more
    // than one signal, the position in names doesn't tell which came first.
    for (const auto &spy : spies) {
        for (const QList<QVariant> &arguments : *spy) {
            // Cuts the signature at its bracket, so that "recvNotes(QVariantMap)" becomes
            // "recvNotes".
            emitted.names.append(spy->signal().mid(0, spy->signal().indexOf('(')));
            // value(0) gives an invalid QVariant for a signal without arguments, where at(0) would
            // assert.
            emitted.values.append(arguments.value(0));
        }
    }
    return emitted;
}

Emitted parseAndWatch(int command, const QByteArray &packet)
{
    // The handler is chosen by the command argument and not by the packet, so a test can hand it
    // an empty packet or one of another command.
    Protocol *handler = handlerOf(command);
    return watch(handler, [&] { return handler->parse(packet); });
}

// As the socket thread hands a received packet on.
Emitted receiveAndWatch(const QByteArray &packet)
{
    // Here the handler follows from the first byte, so the packet must not be empty.
    return watch(handlerOf(quint8(packet.at(0))), [&] {
        Core::getInstance()->onReceive(packet);
        return true;
    });
}

// [command][orgid][account][sub-command]
EkWireWriter head(quint8 command, quint8 subCommand, quint32 account = 0)
{
    // Ten bytes in all: 1 + 4 + 4 + 1. The sizes in the row names below count from this.
    EkWireWriter writer;
    writer.u8(command).i32(kOrg).u32(account).u8(subCommand);
    return writer;
}

EkWireWriter noteHead(quint8 subCommand)
{
    // The note head has no organisation: command, own ekid and sub-command make six bytes, against
    // ten for the other three commands.
    EkWireWriter writer;
    writer.u8(122).u32(kOwnEkid).u8(subCommand);
    return writer;
}

QVariantList list(std::initializer_list<QVariantMap> maps)
{
    // The maps are wrapped one by one as QVariant, the form in which a handler's list of entries
    // arrives inside its own map.
    QVariantList entries;
    for (const QVariantMap &map : maps)
        entries.append(map);
    return entries;
}

// Note entry: [msgid][createdate][lastdate][edittype][msgtype][caption t8][content t32][extra t32]
EkWireWriter &note(EkWireWriter &w, qint32 id, const QByteArray &caption, quint8 edit = 0)
{
    // The two dates differ by a day, so a handler that swapped them would fail the comparison. The
    // text lengths count UTF-8 bytes, not characters.
    return w.i32(id).f64(kDay).f64(kDay + 1).u8(edit).u8(0).text8(caption).text32("正文").text32("x");
}

QVariantMap noteMap(qint32 id, const QString &caption, int edit = 0)
{
    // The values carry the types the handler must use: one-byte fields arrive as int, dates as
    // double, texts as QString.
    return { { "msgid", id }, { "createdate", kDay }, { "lastdate", kDay + 1 }, { "edittype", edit }, { "msgtype", 0 },
        { "caption", caption }, { "content", QStringLiteral("正文") }, { "extra", "x" } };
}

// Schedule entry, up to and with warn3 when full is false (no extra length).
EkWireWriter &schedule(EkWireWriter &w, bool full = true)
{
    // The start and end dates here and the creation and change dates below are neighbouring days,
    // so fields read in the wrong order show up.
    w.i32(9).u32(10001).text8("周会").text16("讨论").f64(kDay).f64(kDay + 1).text16("2:zhangwei").text16("wangfang");
    // In order: edit status, creation date, change date, edit type, importance and the three warn
    // flags. The flags 1, 0, 1 tell a skipped middle one from a shifted read.
    w.u8(0).f64(kDay - 1).f64(kDay).u8(1).u8(2).u8(1).u8(0).u8(1);
    // An entry that stops after warn3 is a legal end of the packet, read as an empty extra; one
    // that stops earlier is refused.
    return full ? w.text32("e") : w;
}

QVariantMap scheduleMap(const QString &extra = QStringLiteral("e"))
{
    // createekid is unsigned while msgid is a signed int. Both would compare equal by value, but
    // replies() also checks the type.
    return { { "msgid", 9 }, { "createekid", 10001u }, { "caption", QStringLiteral("周会") },
        { "content", QStringLiteral("讨论") }, { "startdate", kDay }, { "enddate", kDay + 1 },
        { "srclist", "2:zhangwei" }, { "userlist", "wangfang" }, { "editstatus", 0 }, { "createdate", kDay - 1 },
        { "lastdate", kDay }, { "edittype", 1 }, { "important", 2 }, { "warn1", 1 }, { "warn2", 0 }, { "warn3", 1 },
        { "extra", extra } };
}

// Report entry: [userid t8][refer t16][completionrate][referdate][isdiary][extra t32]
EkWireWriter &report(EkWireWriter &w)
{
    // Shared by the schedule replies (125, sub-command 2) and the plan reports (124, sub-command
    // 3), which have the same entry layout, so a change here affects the rows of both commands.
    return w.text8("wangfang").text16("过半").u8(60).f64(kDay).u8(1).text32("");
}

QVariantMap reportMap()
{
    return { { "userid", "wangfang" }, { "refer", QStringLiteral("过半") }, { "completionrate", 60 },
        { "referdate", kDay }, { "isdiary", 1 }, { "extra", "" } };
}

// Plan entry; the caption may hold a zero byte.
EkWireWriter &plan(EkWireWriter &w, const QByteArray &caption = "月计划", quint32 creator = 10001, bool full = true)
{
    // The creator is written as an unsigned 32-bit number; one row passes a value above the signed
    // range to show that it stays positive.
    w.u8(0).i32(3).u8(2).u32(creator).text8(caption).text16("目标").f64(kDay).f64(kDay + 30);
    // The completion rate 200 doesn't fit a signed byte: read as one it would come out as -56 and
    // fail against the map.
    w.text16("2:zhangwei").text16("wangfang").text16("lina").u8(200).u8(1).f64(kDay - 1).f64(kDay);
    // With full false the entry ends after the change date and lacks the report status. Unlike a
    // schedule without its extra, such a plan is refused.
    return full ? w.u8(1).text32("") : w;
}

QVariantMap planMap(const QString &caption = QStringLiteral("月计划"), uint creator = 10001)
{
    return { { "edittype", 0 }, { "planid", 3 }, { "plantype", 2 }, { "createekid", creator }, { "caption", caption },
        { "content", QStringLiteral("目标") }, { "startdate", kDay }, { "enddate", kDay + 30 },
        { "srclist", "2:zhangwei" }, { "userlist", "wangfang" }, { "referlist", "lina" }, { "completionrate", 200 },
        { "editstatus", 1 }, { "createdate", kDay - 1 }, { "lastdate", kDay }, { "referstatus", 1 }, { "extra", "" } };
}

// The same content once as the UTF-8 bytes in the packet and once as the parsed object; the two
// have to be changed together.
const QByteArray kExtraJson = "{\"addr\":\"杭州\",\"dailylogid\":\"{d1}\"}";
const QJsonObject kExtra { { "addr", QStringLiteral("杭州") }, { "dailylogid", "{d1}" } };

// [diaryid][createdate][lastdate][edittype][msgtype][caption t8][content t32]
EkWireWriter &diaryStart(EkWireWriter &w, qint32 id)
{
    // This start is common to three lists, and callers append the rest. The feed adds only the
    // extra text; a colleague's list adds an own-comment flag, the comment and its date first; the
    // own list adds a status, the user list and a comment count first.
    return w.i32(id).f64(kDay).f64(kDay + 1).u8(0).u8(1).text8("日志").text32("今天");
}

QVariantMap diaryMap(qint32 id, const QString &phone)
{
    // The phone is not part of diaryStart(). In the feed it stands after the count, in a
    // colleague's list in the head before the count, and for own diaries it comes from the
    // session.
    return { { "diaryid", id }, { "createdate", kDay }, { "lastdate", kDay + 1 }, { "edittype", 0 }, { "msgtype", 1 },
        { "caption", QStringLiteral("日志") }, { "content", QStringLiteral("今天") }, { "phone", phone },
        { "extra", kExtra } };
}

QVariantMap with(QVariantMap map, const QVariantMap &more)
{
    // Takes the base map by value, so the caller's map is unchanged; a key found in both takes its
    // value from more.
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// One complete reply of every kind, for the cut test.
QList<QPair<int, QByteArray>> wholeReplies()
{
    // The pairs hold the command and the packet. These kinds suit the cut test because their
    // sub-commands have a signal, so an accepted prefix must also emit.
    QList<QPair<int, QByteArray>> replies;
    EkWireWriter notes = noteHead(1);
    notes.f64(kDay).u16(0).u16(2);
    note(notes, 1, "a");
    note(notes, 2, "b");
    replies.append({ 122, notes.packet() });
    EkWireWriter schedules = head(125, 1);
    schedules.u16(0).u16(1);
    schedule(schedules);
    replies.append({ 125, schedules.packet() });
    EkWireWriter details = head(125, 2);
    details.i32(9).u16(1);
    report(details);
    replies.append({ 125, details.packet() });
    EkWireWriter plans = head(124, 1);
    plans.u16(0).u16(1);
    plan(plans);
    replies.append({ 124, plans.packet() });
    EkWireWriter feed = head(123, 1);
    feed.u16(0).u16(1).text8("13800010001");
    diaryStart(feed, 5).text32(kExtraJson);
    replies.append({ 123, feed.packet() });
    EkWireWriter comments = head(123, 5, 10001);
    comments.i32(5).u16(1).text8("13800010002").text16("好").f64(kDay).text32("");
    replies.append({ 123, comments.packet() });
    return replies;
}

} // namespace

// Qt Test calls a slot once for each row that the slot of the same name ending in _data adds. The
// slots share the handlers and one growing log file.
class TestOfficeReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void replies_data();
    void replies();
    void malformedRepliesAreRefused_data();
    void malformedRepliesAreRefused();
    void bytesAfterTheLastFieldAreLeft_data();
    void bytesAfterTheLastFieldAreLeft();
    void aDateCutShortIsReadPadded();
    void everyCutOfEveryReplyIsSafe();
    void facadesPassTheirHandlersAnswersOn();
};

void TestOfficeReplies::initTestCase()
{
    // Set before the handlers are used, because the list of own diaries carries no phone and the
    // handler takes it from the session.
    DataManager::getInstance()->user.update([](EkUser &user) {
        user.setEkid(kOwnEkid);
        user.setPhone(kOwnPhone);
    });
    // Stops the run early if Core is missing or a handler isn't a QObject; watch() would otherwise
    // use a null pointer.
    QVERIFY(Core::getInstance());
    for (int command = 122; command <= 125; ++command)
        QVERIFY(dynamic_cast<QObject *>(handlerOf(command)));
}

void TestOfficeReplies::replies_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("packet");
    // Empty: nothing is emitted (and the packet is still accepted).
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantMap>("map");

    // 122
    QTest::newRow("note change result") << 122 << noteHead(0).u8(1).i32(7).u8(0).u8(0).f64(kDay).packet()
                                        << QByteArray("manageResult")
                                        << QVariantMap { { "edittype", 1 }, { "msgid", 7 }, { "msgtype", 0 },
                                               { "result", 0 }, { "lastdate", kDay } };
    EkWireWriter notes = noteHead(1);
    // The number before the count is 0xFFFF here and 0 elsewhere. It must neither be taken for the
    // count, which is 2, nor show up in the emitted map.
    notes.f64(kDay).u16(0xFFFF).u16(2);
    note(notes, 1, "a");
    note(notes, 2, "b", 2);
    QTest::newRow("note list: entries in order")
        << 122 << notes.packet() << QByteArray("recvNotes")
        << QVariantMap { { "lastdate", kDay }, { "notelist", list({ noteMap(1, "a"), noteMap(2, "b", 2) }) } };
    // An empty list is still an answer: the signal comes with the date and no entries, unlike the
    // silent case below.
    QTest::newRow("note list, none") << 122 << noteHead(1).f64(kDay).u16(0).u16(0).packet() << QByteArray("recvNotes")
                                     << QVariantMap { { "lastdate", kDay }, { "notelist", QVariantList() } };
    // An unknown sub-command returns true without a signal, so it isn't treated as a malformed
    // packet. The empty signal name tells the test to expect this.
    QTest::newRow("note sub-command 7: accepted, silent")
        << 122 << noteHead(7).packet() << QByteArray() << QVariantMap();

    // 125
    QTest::newRow("schedule change result")
        << 125 << head(125, 0).u8(0).i32(9).u8(0).packet() << QByteArray("manageResult")
        << QVariantMap { { "orgid", kOrg }, { "edittype", 0 }, { "msgid", 9 }, { "result", 0 } };
    EkWireWriter schedules = head(125, 1);
    schedules.u16(0).u16(1);
    schedule(schedules);
    QTest::newRow("schedule list") << 125 << schedules.packet() << QByteArray("recvSchedules")
                                   << QVariantMap { { "orgid", kOrg }, { "schelist", list({ scheduleMap() }) } };
    // Ten bytes of head, two for the number before the count and two for the count itself.
    QTest::newRow("schedule list of 14 bytes, none")
        << 125 << head(125, 1).u16(0).u16(0).packet() << QByteArray("recvSchedules")
        << QVariantMap { { "orgid", kOrg }, { "schelist", QVariantList() } };
    EkWireWriter lastWithoutExtra = head(125, 1);
    lastWithoutExtra.u16(0).u16(1);
    schedule(lastWithoutExtra, false);
    QTest::newRow("schedule list ending after warn3: empty extra")
        << 125 << lastWithoutExtra.packet() << QByteArray("recvSchedules")
        << QVariantMap { { "orgid", kOrg }, { "schelist", list({ scheduleMap(QString()) }) } };
    EkWireWriter scheduleReplies = head(125, 2);
    scheduleReplies.i32(9).u16(1);
    report(scheduleReplies);
    QTest::newRow("schedule replies") << 125 << scheduleReplies.packet() << QByteArray("recvDetails")
                                      << QVariantMap { { "orgid", kOrg }, { "msgid", 9 }, { "refercount", 1 },
                                             { "referlist", list({ reportMap() }) } };
    QTest::newRow("schedule replies, none")
        << 125 << head(125, 2).i32(9).u16(0).packet() << QByteArray("recvDetails")
        << QVariantMap { { "orgid", kOrg }, { "msgid", 9 }, { "refercount", 0 }, { "referlist", QVariantList() } };
    QTest::newRow("schedule reply result") << 125 << head(125, 3).i32(9).u8(0).packet() << QByteArray("referResult")
                                           << QVariantMap { { "orgid", kOrg }, { "msgid", 9 }, { "result", 0 } };
    QTest::newRow("schedule read result under 4")
        << 125 << head(125, 4).i32(9).u8(1).packet() << QByteArray("readResult")
        << QVariantMap { { "orgid", kOrg }, { "msgid", 9 }, { "result", 1 } };
    QTest::newRow("schedule sub-command 5: accepted, silent")
        << 125 << head(125, 5).i32(9).u8(0).packet() << QByteArray() << QVariantMap();

    // 124
    QTest::newRow("plan change result") << 124 << head(124, 0).u8(1).i32(3).u8(2).packet() << QByteArray("manageResult")
                                        << QVariantMap { { "orgid", kOrg }, { "edittype", 1 }, { "planid", 3 },
                                               { "result", 2 } };
    EkWireWriter plans = head(124, 1);
    plans.u16(0).u16(2);
    // 2147483648 is 2 to the power of 31, one above the largest signed 32-bit number, so a signed
    // read would give a negative creator.
    plan(plans, "月计划", 2147483648u);
    // The explicit size is needed because a plain string would end at the zero. Five bytes are
    // three for the character, the zero and one x. The caption ends at the zero, yet the reader
    // must step over all five bytes to find the next field.
    plan(plans, QByteArray("周\0xx", 5));
    QTest::newRow("own plans: creator unsigned, caption cut at a zero byte")
        << 124 << plans.packet() << QByteArray("recvPlans")
        << QVariantMap { { "orgid", kOrg },
               { "planlist",
                   list({ planMap(QStringLiteral("月计划"), 2147483648u), planMap(QStringLiteral("周")) }) } };
    QTest::newRow("others' plans, none") << 124 << head(124, 2).u16(0).u16(0).packet() << QByteArray("recvOtherPlans")
                                         << QVariantMap { { "orgid", kOrg }, { "planlist", QVariantList() } };
    // Ten bytes without a count are read as an empty list, not as a cut packet.
    QTest::newRow("plan list ending after its sub-command")
        << 124 << head(124, 1).packet() << QByteArray("recvPlans")
        << QVariantMap { { "orgid", kOrg }, { "planlist", QVariantList() } };
    EkWireWriter planReports = head(124, 3);
    planReports.i32(3).u16(1);
    report(planReports);
    QTest::newRow("plan reports") << 124 << planReports.packet() << QByteArray("recvDetails")
                                  << QVariantMap { { "orgid", kOrg }, { "planid", 3 }, { "refercount", 1 },
                                         { "referlist", list({ reportMap() }) } };
    // Missing numbers become 0, so the answer has plan 0 and no reports. The result sub-commands 4
    // and 5 are refused at this same length.
    QTest::newRow("plan reports ending after the sub-command")
        << 124 << head(124, 3).packet() << QByteArray("recvDetails")
        << QVariantMap { { "orgid", kOrg }, { "planid", 0 }, { "refercount", 0 }, { "referlist", QVariantList() } };
    QTest::newRow("plan report result") << 124 << head(124, 4).i32(3).u8(0).packet() << QByteArray("referResult")
                                        << QVariantMap { { "orgid", kOrg }, { "planid", 3 }, { "result", 0 } };
    QTest::newRow("plan read result") << 124 << head(124, 5).i32(3).u8(0).packet() << QByteArray("readResult")
                                      << QVariantMap { { "orgid", kOrg }, { "planid", 3 }, { "result", 0 } };
    QTest::newRow("plan sub-command 6: accepted, silent")
        << 124 << head(124, 6).packet() << QByteArray() << QVariantMap();

    // 123
    QTest::newRow("diary change result: extra JSON after a two-byte length")
        << 123 << head(123, 0).u8(0).i32(5).u8(1).u8(0).f64(kDay).text16(kExtraJson).packet()
        << QByteArray("manageResult")
        << QVariantMap { { "orgid", kOrg }, { "edittype", 0 }, { "diaryid", 5 }, { "msgtype", 1 }, { "result", 0 },
               { "createdate", kDay }, { "extra", kExtra } };
    // "[1]" is valid JSON but an array. The extra then becomes an empty object and the rest of the
    // result is still emitted.
    QTest::newRow("diary change result: extra no object")
        << 123 << head(123, 0).u8(0).i32(5).u8(1).u8(0).f64(kDay).text16("[1]").packet() << QByteArray("manageResult")
        << QVariantMap { { "orgid", kOrg }, { "edittype", 0 }, { "diaryid", 5 }, { "msgtype", 1 }, { "result", 0 },
               { "createdate", kDay }, { "extra", QJsonObject() } };
    EkWireWriter feed = head(123, 1);
    feed.u16(0).u16(1).text8("13800010001");
    diaryStart(feed, 5).text32(kExtraJson);
    QTest::newRow("diary feed") << 123 << feed.packet() << QByteArray("recvDiaries")
                                << QVariantMap { { "orgid", kOrg },
                                       { "diarylist", list({ diaryMap(5, "13800010001") }) } };
    QTest::newRow("diary feed ending after its head")
        << 123 << head(123, 1).packet() << QByteArray("recvDiaries")
        << QVariantMap { { "orgid", kOrg }, { "diarylist", QVariantList() } };
    EkWireWriter colleague = head(123, 2);
    colleague.text8("13800010001").u16(0).u16(2);
    // One diary with a comment and one without: the second carries flag 0, an empty text and date
    // 0, and these fields are present in the map all the same.
    diaryStart(colleague, 5).u8(1).text16("好").f64(kDay).text32(kExtraJson);
    diaryStart(colleague, 6).u8(0).text16("").f64(0).text32(kExtraJson);
    const QVariantMap commented { { "selfrefer", 1 }, { "refer", QStringLiteral("好") }, { "referdate", kDay } };
    const QVariantMap uncommented { { "selfrefer", 0 }, { "refer", QString() }, { "referdate", 0.0 } };
    QTest::newRow("colleague's diaries: each with the head's phone")
        << 123 << colleague.packet() << QByteArray("recvOtherDiaries")
        << QVariantMap { { "orgid", kOrg }, { "phone", "13800010001" },
               { "diarylist",
                   list({ with(diaryMap(5, "13800010001"), commented),
                       with(diaryMap(6, "13800010001"), uncommented) }) } };
    EkWireWriter own = head(123, 3);
    own.u16(0).u16(1);
    // The 2 is a count of comments only; no comments follow it, and the extra text comes next.
    diaryStart(own, 5).u8(0).text16("lina").u16(2).text32(kExtraJson);
    QTest::newRow("own diaries: the session's phone")
        << 123 << own.packet() << QByteArray("recvOwnDiaries")
        << QVariantMap { { "orgid", kOrg },
               { "diarylist",
                   list({ with(
                       diaryMap(5, kOwnPhone), { { "status", 0 }, { "userlist", "lina" }, { "refercount", 2 } }) }) } };
    // The account 4000000000 exceeds the signed range, so as an int it reads 4000000000 -
    // 4294967296 = -294967296. The comment list below keeps the same field unsigned.
    QTest::newRow("comment result: account as a signed int")
        << 123 << head(123, 4, 4000000000u).i32(5).u8(0).packet() << QByteArray("referResult")
        << QVariantMap { { "orgid", kOrg }, { "ekid", qint32(-294967296) }, { "diaryid", 5 }, { "result", 0 } };
    EkWireWriter comments = head(123, 5, 10001);
    comments.i32(5).u16(1).text8("13800010002").text16("好").f64(kDay).text32("{\"a\":1}");
    // Two differences from the other diary answers: the organisation, account and diary id are
    // unsigned, and the extra stays the received text even though it is valid JSON.
    QTest::newRow("comments: unsigned numbers, extra as text")
        << 123 << comments.packet() << QByteArray("recvDetails")
        << QVariantMap { { "orgid", uint(kOrg) }, { "ekid", 10001u }, { "diaryid", 5u }, { "refercount", 1 },
               { "referlist",
                   list({ { { "phone", "13800010002" }, { "refer", QStringLiteral("好") }, { "referdate", kDay },
                       { "extra", "{\"a\":1}" } } }) } };
    // As with the plan reports, a packet that ends after its head gives zeros and an empty list,
    // but the account from the head is kept.
    QTest::newRow("comments ending after the head")
        << 123 << head(123, 5, 10001).packet() << QByteArray("recvDetails")
        << QVariantMap { { "orgid", uint(kOrg) }, { "ekid", 10001u }, { "diaryid", 0u }, { "refercount", 0 },
               { "referlist", QVariantList() } };
    QTest::newRow("diary sub-command 7: accepted, silent")
        << 123 << head(123, 7).packet() << QByteArray() << QVariantMap();
}

void TestOfficeReplies::replies()
{
    QFETCH(int, command);
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantMap, map);

    // Taken before parsing, since earlier rows may already have logged errors for this command.
    const int errors = errorLines(command);
    const Emitted emitted = parseAndWatch(command, packet);
    QVERIFY(emitted.parsed);
    QCOMPARE(errorLines(command), errors);
    if (signal.isEmpty()) {
        QVERIFY(emitted.names.isEmpty());
        return;
    }
    // Comparing the whole list requires exactly one emission, so a second signal or a repeated one
    // also fails the row.
    QCOMPARE(emitted.names, QList<QByteArray> { signal });
    const QVariantMap got = emitted.values.first().toMap();
    // QMap keeps its keys sorted, so this compares the sets of keys whatever their order of
    // insertion and catches missing and additional ones.
    QCOMPARE(got.keys(), map.keys());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // QVariant compares numbers across types, so int 1 equals uint 1. The type is therefore
        // checked on its own, because receivers may depend on it.
        QCOMPARE(got.value(it.key()).userType(), it.value().userType());
        QCOMPARE(got.value(it.key()), it.value());
    }
}

// Truncated and malformed replies: refused whole (parse false, nothing emitted, also not the
// entries before the fault), one error line with the command and the length, never the bytes.
void TestOfficeReplies::malformedRepliesAreRefused_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("packet");
    // False for the two packets that the handler turns down without an error line: an empty one
    // and one whose first byte is another command.
    QTest::addColumn<bool>("logged");

    // 7b is 123, handed to the handler of 122.
    QTest::newRow("another command's packet") << 122 << QByteArray::fromHex("7b00000000") << false;
    QTest::newRow("empty") << 125 << QByteArray() << false;
    // Command and account only, five bytes; the sub-command would be the sixth.
    QTest::newRow("note without sub-command") << 122 << QByteArray::fromHex("7a01020304") << true;
    QTest::newRow("schedule without sub-command") << 125 << QByteArray::fromHex("7de9030000000000") << true;
    // Six bytes of head, then edit type, id and message type make 12; the result byte is missing.
    // With that byte present the packet is accepted even without its date.
    QTest::newRow("note change result of 12 bytes") << 122 << noteHead(0).u8(1).i32(7).u8(0).packet() << true;
    EkWireWriter notes = noteHead(1);
    notes.f64(kDay).u16(0).u16(2);
    note(notes, 1, "a");
    // The first entry is complete, so this row also shows that entries already read are dropped
    // when a later one fails.
    notes.i32(2).f64(kDay).f64(kDay).u8(0);
    QTest::newRow("note list: second entry lacks its type") << 122 << notes.packet() << true;
    EkWireWriter backwards = noteHead(1);
    // The length before the content is signed, and -40 could move the read position backwards into
    // bytes already read.
    backwards.f64(kDay).u16(0).u16(1).i32(1).f64(kDay).f64(kDay).u8(0).u8(0).text8("a").i32(-40).text32("");
    QTest::newRow("note list: negative content length") << 122 << backwards.packet() << true;
    QTest::newRow("schedule change result of 15 bytes") << 125 << head(125, 0).u8(0).i32(9).packet() << true;
    EkWireWriter schedules = head(125, 1);
    schedules.u16(0).u16(2);
    schedule(schedules);
    schedules.i32(10).u32(1).text8("c").text16("").f64(0).f64(0).text16("").text16("").u8(0).f64(0).f64(0);
    // Edit type, importance and warn1 are there, then the packet ends. The extra may be missing
    // after warn3, but the flags before it may not.
    schedules.u8(0).u8(0).u8(1);
    QTest::newRow("schedule list: second entry lacks warn2") << 125 << schedules.packet() << true;
    QTest::newRow("schedule read result without result") << 125 << head(125, 4).i32(9).packet() << true;
    EkWireWriter reports = head(125, 2);
    // Announces three reports while one follows, so the count must not be trusted beyond the bytes
    // that are there.
    reports.i32(9).u16(3);
    report(reports);
    QTest::newRow("schedule replies: count 3, one entry") << 125 << reports.packet() << true;
    QTest::newRow("plan change result of 15 bytes") << 124 << head(124, 0).u8(0).i32(3).packet() << true;
    QTest::newRow("plan report result of 10 bytes") << 124 << head(124, 4).packet() << true;
    QTest::newRow("plan read result of 10 bytes") << 124 << head(124, 5).packet() << true;
    EkWireWriter plans = head(124, 1);
    plans.u16(0).u16(2);
    plan(plans);
    plan(plans, "b", 1, false);
    QTest::newRow("plan list: last entry lacks its report status") << 124 << plans.packet() << true;
    EkWireWriter badExtra = head(124, 2);
    badExtra.u16(0).u16(1);
    // The report status is present this time, so the fault is the extra length of -1 alone.
    plan(badExtra, "b", 1, false).u8(0).i32(-1);
    QTest::newRow("others' plans: negative extra length") << 124 << badExtra.packet() << true;
    QTest::newRow("diary change result cut before its result")
        << 123 << head(123, 0).u8(0).i32(5).u8(1).packet() << true;
    EkWireWriter feed = head(123, 1);
    feed.u16(0).u16(2).text8("13800010001");
    diaryStart(feed, 5).text32(kExtraJson);
    QTest::newRow("diary feed: count 2, one entry") << 123 << feed.packet() << true;
    EkWireWriter negative = head(123, 1);
    negative.u16(0).u16(1).text8("13800010001");
    // Two bytes of content do follow, so the packet is refused for its length of -4 and not for
    // missing bytes.
    diaryStart(negative, 5).i32(-4).bytes("{}");
    QTest::newRow("diary feed: negative extra length") << 123 << negative.packet() << true;
    // The feed is accepted when it ends after the head, but a colleague's list isn't, since its
    // phone belongs to the required part.
    QTest::newRow("colleague's diaries without the phone") << 123 << head(123, 2).packet() << true;
    QTest::newRow("comment result without result") << 123 << head(123, 4, 1).i32(5).packet() << true;
    EkWireWriter comments = head(123, 5, 10001);
    comments.i32(5).u16(1).text8("13800010002").text16("好").f64(kDay).i32(-1);
    QTest::newRow("comments: negative extra length") << 123 << comments.packet() << true;
}

void TestOfficeReplies::malformedRepliesAreRefused()
{
    QFETCH(int, command);
    QFETCH(QByteArray, packet);
    QFETCH(bool, logged);

    const int errors = errorLines(command);
    const Emitted emitted = parseAndWatch(command, packet);
    QVERIFY(!emitted.parsed);
    QVERIFY(emitted.names.isEmpty());
    // Exactly one line for a refused packet: neither silence nor one line per missing field.
    QCOMPARE(errorLines(command), errors + (logged ? 1 : 0));
    const QString log = logText();
    if (logged)
        QVERIFY(log.contains(QStringLiteral("protocol:%1 length:%2 ").arg(command).arg(packet.size())));
    // Guards against the received bytes being logged in hexadecimal. Short packets are left out
    // because so few digits could turn up by chance, and an empty text would be found in any log.
    if (packet.size() > 8)
        QVERIFY(!log.contains(QString::fromLatin1(packet.toHex())));
}

// Every reply of the four commands, whole: with bytes after its last field (a service that added a
// field) it is received and acted on as without them, and one warning line names it.
void TestOfficeReplies::bytesAfterTheLastFieldAreLeft_data()
{
    // No expected map here: the test parses the packet alone first and takes that result as the
    // measure for the longer one.
    QTest::addColumn<QByteArray>("packet");

    EkWireWriter notes = noteHead(1);
    notes.f64(kDay).u16(0).u16(1);
    note(notes, 1, "a");
    QTest::newRow("note change result") << noteHead(0).u8(1).i32(7).u8(0).u8(0).f64(kDay).packet();
    QTest::newRow("note list") << notes.packet();

    EkWireWriter diaries = head(123, 1);
    diaries.u16(0).u16(1).text8("13800010001");
    diaryStart(diaries, 5).text32(kExtraJson);
    EkWireWriter colleague = head(123, 2);
    colleague.text8("13800010001").u16(0).u16(1);
    diaryStart(colleague, 5).u8(1).text16("好").f64(kDay).text32(kExtraJson);
    EkWireWriter own = head(123, 3);
    own.u16(0).u16(1);
    diaryStart(own, 5).u8(0).text16("lina").u16(2).text32(kExtraJson);
    QTest::newRow("diary change result") << head(123, 0).u8(0).i32(5).u8(1).u8(0).f64(kDay).text16(kExtraJson).packet();
    QTest::newRow("diary feed") << diaries.packet();
    QTest::newRow("colleague's diaries") << colleague.packet();
    QTest::newRow("own diaries") << own.packet();
    QTest::newRow("comment result") << head(123, 4, 10001).i32(5).u8(0).packet();
    QTest::newRow("comments")
        << head(123, 5, 10001).i32(5).u16(1).text8("13800010002").text16("好").f64(kDay).text32("").packet();

    EkWireWriter plans = head(124, 1);
    plans.u16(0).u16(1);
    plan(plans);
    EkWireWriter others = head(124, 2);
    others.u16(0).u16(1);
    plan(others, "周计划");
    EkWireWriter planReports = head(124, 3);
    planReports.i32(3).u16(1);
    report(planReports);
    QTest::newRow("plan change result") << head(124, 0).u8(1).i32(3).u8(0).packet();
    QTest::newRow("own plans") << plans.packet();
    QTest::newRow("others' plans") << others.packet();
    QTest::newRow("plan reports") << planReports.packet();
    QTest::newRow("plan report result") << head(124, 4).i32(3).u8(0).packet();
    QTest::newRow("plan read result") << head(124, 5).i32(3).u8(0).packet();

    EkWireWriter schedules = head(125, 1);
    schedules.u16(0).u16(1);
    schedule(schedules);
    EkWireWriter scheduleReports = head(125, 2);
    scheduleReports.i32(9).u16(1);
    report(scheduleReports);
    QTest::newRow("schedule change result") << head(125, 0).u8(0).i32(9).u8(0).packet();
    QTest::newRow("schedule list") << schedules.packet();
    QTest::newRow("schedule replies") << scheduleReports.packet();
    QTest::newRow("schedule reply result") << head(125, 3).i32(9).u8(0).packet();
    QTest::newRow("schedule read result") << head(125, 4).i32(9).u8(0).packet();
}

void TestOfficeReplies::bytesAfterTheLastFieldAreLeft()
{
    QFETCH(QByteArray, packet);

    const int command = quint8(packet.at(0));
    const Emitted alone = parseAndWatch(command, packet);
    QVERIFY(alone.parsed);
    QCOMPARE(alone.names.size(), 1);

    EkPacketCheck::startNewWindows();
    // Four bytes are added, including zeros and a high value. For the 21-byte note change result
    // the warning must name length 25 and offset 21, the place where the known fields end.
    const QByteArray longer = packet + QByteArray::fromHex("002aff00");
    const int errors = errorLines(command);
    const int lines = longerPacketLines(command, longer.size(), packet.size());
    // The longer packet goes through Core, while the one before went straight to the handler; the
    // emitted names and values must be equal either way.
    const Emitted received = receiveAndWatch(longer);
    QCOMPARE(received.names, alone.names);
    QCOMPARE(received.values, alone.values);
    QCOMPARE(errorLines(command), errors);
    // Leftover bytes count as a warning and not as an error: the error count above is unchanged
    // and one warning line is added.
    QCOMPARE(longerPacketLines(command, longer.size(), packet.size()), lines + 1);
}

// A result whose date is cut short is still emitted, the date read from zero-padded bytes, after
// one warning per missing byte.
void TestOfficeReplies::aDateCutShortIsReadPadded()
{
    const int warnings = shortDateWarnings();
    // The packet ends right after the result byte, so the eight bytes of the date are missing:
    // eight warnings, and eight zero bytes read as 0.0.
    const Emitted emitted = parseAndWatch(122, noteHead(0).u8(1).i32(7).u8(0).u8(0).packet());
    QVERIFY(emitted.parsed);
    QCOMPARE(emitted.names, QList<QByteArray> { "manageResult" });
    QCOMPARE(emitted.values.first().toMap().value("lastdate"), QVariant(0.0));
    QCOMPARE(shortDateWarnings(), warnings + 8);

    // Three of the date's bytes there: the value is made of them.
    const QByteArray whole = EkWireWriter().f64(kDay).packet();
    // left(7) keeps seven of the eight bytes. The missing one is the last in little-endian order,
    // which holds the sign and the upper part of the exponent.
    const Emitted partial = parseAndWatch(122, noteHead(0).u8(1).i32(7).u8(0).u8(0).bytes(whole.left(7)).packet());
    QByteArray padded = whole.left(7);
    padded.append('\0');
    // The expected value is built from the same padded bytes, so it is far from kDay but exactly
    // known. This shows that bytes already received are used, not thrown away.
    QCOMPARE(
        partial.values.first().toMap().value("lastdate").toDouble(), qFromLittleEndian<double>(padded.constData()));
}

// Every prefix of every well-formed reply is either refused or read without reaching past it.
void TestOfficeReplies::everyCutOfEveryReplyIsSafe()
{
    for (const auto &reply : wholeReplies()) {
        // The uncut packet has to be accepted first; otherwise refusing its prefixes would prove
        // nothing.
        QVERIFY(parseAndWatch(reply.first, reply.second).parsed);
        // Runs from the empty packet to one byte short of the whole. Some prefixes are legal, for
        // instance a plan list of only its ten head bytes.
        for (int size = 0; size < reply.second.size(); ++size) {
            const Emitted emitted = parseAndWatch(reply.first, reply.second.left(size));
            QVERIFY(emitted.names.size() <= 1);
            // Accepted means emitted: every sub-command of these replies has its signal.
            QCOMPARE(emitted.parsed, emitted.names.size() == 1);
        }
    }
}

// Each facade passes its handler's answers on under the same names, queued to its thread; a
// diary's comment list reaches the diary facade alone.
void TestOfficeReplies::facadesPassTheirHandlersAnswersOn()
{
    // getInstance() also makes sure that the facade exists before its handler emits; the spies
    // listen on the facades, not on the handlers.
    QSignalSpy notes(EkNote::getInstance(), &EkNote::recvNotes);
    QSignalSpy diaryDetails(EkDiary::getInstance(), &EkDiary::recvDetails);
    QSignalSpy scheduleDetails(EkSchedule::getInstance(), &EkSchedule::recvDetails);
    QSignalSpy planDetails(EkProjectPlan::getInstance(), &EkProjectPlan::recvDetails);
    QSignalSpy planRead(EkProjectPlan::getInstance(), &EkProjectPlan::readResult);
    QSignalSpy scheduleRead(EkSchedule::getInstance(), &EkSchedule::readResult);

    QVERIFY(handlerOf(122)->parse(noteHead(1).f64(kDay).u16(0).u16(0).packet()));
    // Four commands are parsed in a row without running the event loop, so the queued answers wait
    // until the first timed comparison below.
    QVERIFY(handlerOf(123)->parse(head(123, 5, 10001).i32(5).u16(0).packet()));
    QVERIFY(handlerOf(124)->parse(head(124, 5).i32(3).u8(0).packet()));
    QVERIFY(handlerOf(125)->parse(head(125, 4).i32(9).u8(0).packet()));
    // The macro runs the event loop while it waits, which delivers the queued signals; a plain
    // QCOMPARE here could still see 0.
    QTRY_COMPARE_WITH_TIMEOUT(notes.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(diaryDetails.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(planRead.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(scheduleRead.size(), 1, 5000);
    QCOMPARE(notes.first().first().toMap().value("lastdate"), QVariant(kDay));
    QCOMPARE(diaryDetails.first().first().toMap().value("ekid"), QVariant(10001u));
    // Checked after the waits on purpose. The diary packet was parsed before the plan and schedule
    // ones, so a comment list sent to the wrong facade would have arrived before that facade's
    // readResult.
    QCOMPARE(scheduleDetails.size(), 0);
    QCOMPARE(planDetails.size(), 0);
}

EK_TEST_GUILESS_MAIN(TestOfficeReplies)
#include "tst_officereplies.moc"
