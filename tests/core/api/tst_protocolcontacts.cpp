/*
 * Checks the handlers for contact backup, user status and phone lookup, commands 61, 12 and 13.
 * Static builders are compared with expected bytes, and replies made by small helpers go through
 * parse() to a spied result signal. The signal's nested variants are flattened into short texts so
 * that a row can state its result in one line. The backup handler gathers pieces over several
 * parse() calls and reports once the declared counts add up, so tests use a fresh handler unless
 * they are about that gathering.
 */
#include "ektest.h"
#include "ekwirewriter.h"
#include "protocol_getcontactbackup.h"
#include "protocol_getpartuserstatus.h"
#include "protocol_getphonebyekid.h"
#include "sdkdatamanager.h"

#include <QSignalSpy>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// [61][4 bytes not read][result][allcount][count][len][text]
QByteArray makeBackupPiece(quint8 result, qint32 allCount, qint32 count, const QByteArray &text)
{
    // Result is at byte 5, the whole count at 6, this piece's count at 10, the text length at 14
    // and the text from byte 18. The cut packets below depend on these offsets.
    return EkWireWriter().u8(61).u32(0xAABBCCDD).u8(result).i32(allCount).i32(count).text32(text).packet();
}

// One backup entry as "phone,phone|name|group", for comparing.
QStringList entriesOf(const QVariant &backup)
{
    QStringList entries;
    for (const QVariant &value : backup.toList()) {
        // A missing key reads as an empty value, so "111|Bob|" stands for an entry with an empty
        // group as well as for one without that key.
        const QVariantMap entry = value.toMap();
        entries << entry.value(QStringLiteral("phone")).toStringList().join(QLatin1Char(',')) + QLatin1Char('|')
                       + entry.value(QStringLiteral("name")).toString() + QLatin1Char('|')
                       + entry.value(QStringLiteral("group")).toString();
    }
    return entries;
}

// [12][result][n] [status][lenA][text A] [status][lenB][text B]
QByteArray statusGroup(quint8 status, const QByteArray &text)
{
    // One group takes five bytes before its text: the status and a four-byte length.
    return EkWireWriter().u8(status).text32(text).packet();
}

QByteArray makeStatusReply(qint32 n, const QByteArray &groups)
{
    // The result is fixed at 0, so refused replies are written out as hex in the rows. The groups
    // start at byte 6.
    return EkWireWriter().u8(12).u8(0).i32(n).bytes(groups).packet();
}

// "phone/ekid/status" per user.
QStringList usersOf(const QVariant &status)
{
    QStringList users;
    for (const QVariant &value : status.toList()) {
        const QVariantMap user = value.toMap();
        // The two-text arg() fills %1 and %2 in one pass, and the next arg() takes %3, the lowest
        // marker left.
        users << QStringLiteral("%1/%2/%3")
                     .arg(user.value(QStringLiteral("phone")).toString(), user.value(QStringLiteral("ekid")).toString())
                     .arg(user.value(QStringLiteral("status")).toInt());
    }
    return users;
}

} // namespace

class TestProtocolContacts : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void requests();
    void backupPiece_data();
    void backupPiece();
    void backupAssembledFromPieces();
    void backupPieceBeyondTheWholeCountNeverCompletes();
    void statusReply_data();
    void statusReply();
    void phoneReply_data();
    void phoneReply();
    void everyHandlerSurvivesEveryTruncation_data();
    void everyHandlerSurvivesEveryTruncation();
};

void TestProtocolContacts::init()
{
    // Runs before each row. All three requests carry this number as 4d000000 right after the
    // command byte.
    DataManager::getInstance()->user.update([](EkUser &user) { user.setEkid(77); });
}

void TestProtocolContacts::requests()
{
    QCOMPARE(Protocol_getContactBackup::contactBackupRequest(0), QByteArray::fromHex("3d4d00000000000000"));
    // A negative argument is sent in two's complement, so -2 becomes feffffff.
    QCOMPARE(Protocol_getContactBackup::contactBackupRequest(-2), QByteArray::fromHex("3d4d000000feffffff"));
    // "13800000000:501" has 11 + 1 + 3 = 15 bytes, which is the 0f in the length.
    QCOMPARE(Protocol_getPartUserStatus::partUserStatusRequest(2, {"13800000000", "501"}),
             QByteArray::fromHex("0c4d00000002" "0f000000") + "13800000000:501");
    QCOMPARE(Protocol_getPartUserStatus::partUserStatusRequest(2, {}), QByteArray::fromHex("0c4d0000000200000000"));
    // One letter, but the length is 3, because it counts the UTF-8 bytes e5 bc a0.
    QCOMPARE(Protocol_getPartUserStatus::partUserStatusRequest(2, {"张"}),
             QByteArray::fromHex("0c4d0000000203000000e5bca0"));
    QCOMPARE(Protocol_GetPhoneByEkid::phoneByEkidRequest(501), QByteArray::fromHex("0d4d000000f5010000"));
    QCOMPARE(Protocol_GetPhoneByEkid::phoneByEkidRequest(0xFFFFFFFF), QByteArray::fromHex("0d4d000000ffffffff"));
}

void TestProtocolContacts::backupPiece_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty backup") << makeBackupPiece(0, 0, 0, "") << true << true << 0 << QStringList();
    // Semicolons separate phone, name and group, colons separate entries, and ^# separates several
    // phones within the first field.
    QTest::newRow("two phones") << makeBackupPiece(0, 1, 1, "111^#222;Ann;Friends") << true << true << 0
                                << QStringList({"111,222|Ann|Friends"});
    QTest::newRow("one phone, no group") << makeBackupPiece(0, 1, 1, "111;Bob;") << true << true << 0
                                         << QStringList({"111|Bob|"});
    // Splitting "111^#" leaves an empty second phone, and it is kept, which shows as the comma
    // after 111.
    QTest::newRow("phone field ending in ^#") << makeBackupPiece(0, 1, 1, "111^#;Bob;g") << true << true << 0
                                              << QStringList({"111,|Bob|g"});
    // The entry with four fields is dropped, yet the backup is complete: the declared count of 2
    // decides, not the number of entries read.
    QTest::newRow("four fields skipped") << makeBackupPiece(0, 2, 2, "1;a;b;c:2;d;e") << true << true << 0
                                         << QStringList({"2|d|e"});
    // The text is 12 bytes long and ends for the reader at its sixth byte, so the entry with phone
    // 2 is not seen.
    QTest::newRow("text up to its zero byte") << makeBackupPiece(0, 1, 1, QByteArray("1;a;b\0:2;c;d", 12)) << true
                                              << true << 0 << QStringList({"1|a|b"});
    QTest::newRow("count above the entries") << makeBackupPiece(0, 3, 3, "1;a;b") << true << true << 0
                                             << QStringList({"1|a|b"});
    // 22 bytes leave four of the text, "1;a;", which still splits into three fields, the last one
    // empty.
    QTest::newRow("text cut short") << makeBackupPiece(0, 1, 1, "1;a;b").left(22) << true << true << 0
                                    << QStringList({"1|a|"});
    // Three of five entries have arrived, so the piece is accepted and no signal is due yet.
    QTest::newRow("piece of a larger backup") << makeBackupPiece(0, 5, 3, "1;a;b:2;c;d:3;e;f") << true << false << 0
                                              << QStringList();
    // A refusal needs no more than the six bytes up to the result, and the code is passed on
    // through the signal.
    QTest::newRow("refused with 3") << QByteArray::fromHex("3d0000000003") << true << true << 3 << QStringList();
    QTest::newRow("no result byte") << QByteArray::fromHex("3d00000000") << false << false << 0 << QStringList();
    // The first 14 bytes stop before the length, and ffffffff is then read as -1.
    QTest::newRow("negative length") << makeBackupPiece(0, 1, 1, "").left(14) + QByteArray::fromHex("ffffffff") << false
                                     << false << 0 << QStringList();
    QTest::newRow("negative count") << makeBackupPiece(0, 0, -1, "") << false << false << 0 << QStringList();
    QTest::newRow("negative whole count") << makeBackupPiece(0, -1, -1, "") << false << false << 0 << QStringList();
    QTest::newRow("other command") << QByteArray::fromHex("3e000000000000000000") << false << false << 0
                                   << QStringList();
}

void TestProtocolContacts::backupPiece()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(bool, emitted);
    QFETCH(int, result);
    QFETCH(QStringList, entries);
    // A new handler for each row, because entries gathered from an incomplete piece would
    // otherwise count towards the next row.
    Protocol_getContactBackup handler;
    QSignalSpy spy(&handler, &Protocol_getContactBackup::result);
    QCOMPARE(handler.parse(packet), parsed);
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (!emitted)
        return;
    QCOMPARE(int(spy.at(0).at(0).value<quint8>()), result);
    QCOMPARE(spy.at(0).at(1).toInt(), 0);
    QCOMPARE(entriesOf(spy.at(0).at(2)), entries);
    // An invalid variant also flattens to an empty list, so this check is what tells a refusal
    // from an empty backup.
    if (result != 0)
        QVERIFY(!spy.at(0).at(2).isValid());
}

void TestProtocolContacts::backupAssembledFromPieces()
{
    Protocol_getContactBackup handler;
    QSignalSpy spy(&handler, &Protocol_getContactBackup::result);
    // The first piece brings 3 of 5, so nothing is emitted.
    QVERIFY(handler.parse(makeBackupPiece(0, 5, 3, "1;a;x:2;b;x:3;c;x")));
    QCOMPARE(spy.count(), 0);
    // A refused piece in between reports the code and leaves the gathering alone.
    QVERIFY(handler.parse(QByteArray::fromHex("3d0000000004")));
    QCOMPARE(spy.count(), 1);
    // A piece with a negative count fails and must not change the running count, or the next piece
    // could not bring it to 5.
    QVERIFY(!handler.parse(makeBackupPiece(0, 5, -2, "")));
    // 3 + 2 = 5 completes the backup, and a single signal carries the entries of both pieces in
    // their order of arrival.
    QVERIFY(handler.parse(makeBackupPiece(0, 5, 2, "4^#44;d;y:5;e;y")));
    QCOMPARE(spy.count(), 2);
    // Index 1, because the refusal's signal is stored at index 0.
    QCOMPARE(entriesOf(spy.at(1).at(2)), QStringList({"1|a|x", "2|b|x", "3|c|x", "4,44|d|y", "5|e|y"}));
}

void TestProtocolContacts::backupPieceBeyondTheWholeCountNeverCompletes()
{
    Protocol_getContactBackup handler;
    QSignalSpy spy(&handler, &Protocol_getContactBackup::result);
    // 3 entries against a whole count of 2 pass the target without meeting it, so no signal is
    // sent. The empty piece after it shows that the handler does not report later either.
    QVERIFY(handler.parse(makeBackupPiece(0, 2, 3, "1;a;b:2;c;d:3;e;f")));
    QVERIFY(handler.parse(makeBackupPiece(0, 2, 0, "")));
    QCOMPARE(spy.count(), 0);
    // Sums that would overflow a 32-bit count are no trouble either.
    QVERIFY(handler.parse(makeBackupPiece(0, 2, 0x7FFFFFFF, "")));
    // 3 + 0x7FFFFFFF is already 2147483650, above the signed 32-bit limit of 2147483647, and this
    // piece would add as much again.
    QVERIFY(handler.parse(makeBackupPiece(0, 2, 0x7FFFFFFF, "")));
    QCOMPARE(spy.count(), 0);
}

void TestProtocolContacts::statusReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("users");
    QTest::newRow("none found") << makeStatusReply(0, QByteArray()) << true << 0 << QStringList();
    // With n below zero the groups are not read, though one is present, and an empty result is
    // reported.
    QTest::newRow("n below zero") << makeStatusReply(-1, statusGroup(1, "1:2")) << true << 0 << QStringList();
    // Texts are read in pairs of phone and account number. 111 and 501 form one, and 222 has no
    // partner.
    QTest::newRow("lone last part ignored") << makeStatusReply(1, statusGroup(5, "111:501:222")) << true << 0
                                            << QStringList({"111/501/5"});
    // The status stands once per group and applies to each pair in it, so 3/4 and 5/6 both get
    // status 3.
    QTest::newRow("two groups") << makeStatusReply(3, statusGroup(1, "1:2") + statusGroup(3, "3:4:5:6")) << true << 0
                                << QStringList({"1/2/1", "3/4/3", "5/6/3"});
    // An empty first text yields no user, and reading must still go on to group B right after its
    // zero length.
    QTest::newRow("empty group A, then B") << makeStatusReply(1, statusGroup(1, "") + statusGroup(2, "7:8")) << true << 0
                                           << QStringList({"7/8/2"});
    // 4294967295 needs all 32 unsigned bits and would read as -1 if it passed through int.
    QTest::newRow("largest account number") << makeStatusReply(1, statusGroup(0, "9:4294967295")) << true << 0
                                            << QStringList({"9/4294967295/0"});
    QTest::newRow("status of group A missing") << makeStatusReply(1, QByteArray()) << true << 0 << QStringList();
    // Eight bytes of the group are its five leading bytes and "1:2", so only the first pair is
    // left.
    QTest::newRow("text A cut short") << makeStatusReply(1, statusGroup(4, "1:2:3:4").left(8)) << true << 0
                                      << QStringList({"1/2/4"});
    QTest::newRow("refused with 2") << QByteArray::fromHex("0c02") << true << 2 << QStringList();
    QTest::newRow("no result byte") << QByteArray::fromHex("0c") << false << 0 << QStringList();
    QTest::newRow("negative length A") << makeStatusReply(1, QByteArray::fromHex("01feffffff") + statusGroup(3, "3:4"))
                                       << false << 0 << QStringList();
    // f6ffffff is -10. The whole reply fails, and the valid pair from group A is not reported by
    // itself.
    QTest::newRow("negative length B") << makeStatusReply(1, statusGroup(1, "1:2") + QByteArray::fromHex("03f6ffffff"))
                                       << false << 0 << QStringList();
}

void TestProtocolContacts::statusReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(int, result);
    QFETCH(QStringList, users);
    Protocol_getPartUserStatus handler;
    QSignalSpy spy(&handler, &Protocol_getPartUserStatus::result);
    QCOMPARE(handler.parse(packet), parsed);
    // Here a refusal is reported as well, so a signal is due exactly when parse() returns true.
    QCOMPARE(spy.count(), parsed ? 1 : 0);
    if (!parsed)
        return;
    QCOMPARE(int(spy.at(0).at(0).value<quint8>()), result);
    QCOMPARE(usersOf(spy.at(0).at(1)), users);
}

void TestProtocolContacts::phoneReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("result");
    QTest::addColumn<quint32>("ekid");
    QTest::addColumn<QString>("phone");
    QTest::newRow("found") << QByteArray::fromHex("0d00f50100000b") + "13800000000" << true << 0 << 501u
                           << "13800000000";
    QTest::newRow("largest account number") << QByteArray::fromHex("0d00ffffffff03") + "139" << true << 0
                                            << 0xFFFFFFFFu << "139";
    // The length is 5, covering 31 33 00 39 39. The phone ends at the zero byte as "13", and the
    // last 00 lies beyond the length.
    QTest::newRow("phone up to its zero byte") << QByteArray::fromHex("0d00f501000005313300393900") << true << 0
                                               << 501u << "13";
    // The length says 11 (0b) but three bytes follow, so the phone is "138" and not an error.
    QTest::newRow("phone cut short") << QByteArray::fromHex("0d00f50100000b313338") << true << 0 << 501u << "138";
    QTest::newRow("empty phone") << QByteArray::fromHex("0d00f501000000") << true << 0 << 501u << "";
    // The packet contains 501, but with a result other than 0 the signal carries number 0 and an
    // empty phone.
    QTest::newRow("refused with 3") << QByteArray::fromHex("0d03f50100000b") << true << 3 << 0u << "";
    // A success needs seven bytes: command, result, four for the number and the phone's length.
    // This one has six.
    QTest::newRow("no length byte") << QByteArray::fromHex("0d00f5010000") << false << 0 << 0u << "";
    QTest::newRow("account number cut short") << QByteArray::fromHex("0d00f501") << false << 0 << 0u << "";
    QTest::newRow("no result byte") << QByteArray::fromHex("0d") << false << 0 << 0u << "";
}

void TestProtocolContacts::phoneReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(int, result);
    QFETCH(quint32, ekid);
    QFETCH(QString, phone);
    Protocol_GetPhoneByEkid handler;
    QSignalSpy spy(&handler, &Protocol_GetPhoneByEkid::result);
    QCOMPARE(handler.parse(packet), parsed);
    QCOMPARE(spy.count(), parsed ? 1 : 0);
    if (!parsed)
        return;
    // fromValue() keeps quint8 and quint32 as the variants' types; plain literals would be stored
    // as int.
    QCOMPARE(spy.at(0), QVariantList({QVariant::fromValue(quint8(result)), QVariant::fromValue(ekid), phone}));
}

void TestProtocolContacts::everyHandlerSurvivesEveryTruncation_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("shortestHandled");
    QTest::newRow("61") << 61 << makeBackupPiece(0, 2, 2, "1;a;b:2;c;d") << 6;
    // For command 12 the result byte is enough, since a missing count or group only leads to fewer
    // users.
    QTest::newRow("12") << 12 << makeStatusReply(3, statusGroup(1, "1:2") + statusGroup(3, "3:4:5:6")) << 2;
    QTest::newRow("13") << 13 << QByteArray::fromHex("0d00f50100000b") + "13800000000" << 7;
}

void TestProtocolContacts::everyHandlerSurvivesEveryTruncation()
{
    QFETCH(int, command);
    QFETCH(QByteArray, packet);
    QFETCH(int, shortestHandled);
    for (int length = 0; length <= packet.size(); ++length) {
        // A new handler for each length: pieces of command 61 are gathered across calls, so a
        // reused one would carry counts from the shorter packets into the longer ones.
        std::unique_ptr<Protocol> handler;
        if (command == 61)
            handler.reset(new Protocol_getContactBackup);
        else if (command == 12)
            handler.reset(new Protocol_getPartUserStatus);
        else
            handler.reset(new Protocol_GetPhoneByEkid);
        const bool handled = handler->parse(packet.left(length));
        // Only the return value is checked here, and the message names the length that failed,
        // which the row name alone would not tell.
        QVERIFY2(handled == (length >= shortestHandled), qPrintable(QStringLiteral("length %1").arg(length)));
    }
}

EK_TEST_GUILESS_MAIN(TestProtocolContacts)
#include "tst_protocolcontacts.moc"
