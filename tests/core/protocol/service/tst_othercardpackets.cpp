/*
 * Checks two service handlers byte by byte: the request each one builds from the session's own
 * number, and what each reads from an answer. Card answers run through a parser that reports by
 * signal, while for the backup list the test asks how many entries a packet really holds. Both
 * requests take the sender from the shared DataManager, so the user must be set there first.
 */
#include "ektest.h"
#include "protocol_getbackuplist.h"
#include "protocol_getothercard.h"
#include "sdkdatamanager.h"
#include "wirebytes.h"

#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {

using WireBytes::hex;
using WireBytes::le32;

// The card of 10002: [100][4][owner][type][result][N][content]
QByteArray card(quint8 type, quint8 result, const QByteArray &content)
{
    // The length is that of the bytes, so 王芳 counts as 6. Content begins at offset 15: 5 head
    // bytes, 4 for the owner, one each for type and result, 4 for the length.
    return hex("6400000000") + le32(10002) + char(type) + char(result) + le32(content.size()) + content;
}

} // namespace

class TestOtherCardPackets : public QObject
{
    Q_OBJECT

private slots:
    void requests();
    void cardAnswers_data();
    void cardAnswers();
    void backupListReadsOnlyTheEntriesPresent_data();
    void backupListReadsOnlyTheEntriesPresent();
};

void TestOtherCardPackets::requests()
{
    EkUser user;
    user.setEkid(10001);
    DataManager::getInstance()->user = user;
    QCOMPARE(Protocol_getOtherCard::otherCardRequest(10002, 0), hex("64") + le32(10001) + le32(10002) + char(0));
    QCOMPARE(Protocol_getBackupList::backupListRequest(), hex("3e") + le32(10001));
}

void TestOtherCardPackets::cardAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    const QVariantMap full { { "name", "王芳" }, { "sex", "女" }, { "post", "工程师" }, { "company", "公司" },
        { "address", "北京" }, { "phone", "138" } };
    QTest::newRow("six fields") << card(0, 0, "王芳:女:工程师:公司:北京:138") << true << QVariant(full)
                                << "王芳:女:工程师:公司:北京:138";
    // The map has its six keys even when the text runs out: the empty middle field and the three
    // absent ones all become empty strings.
    QTest::newRow("three fields, one empty")
        << card(0, 0, "a::c") << true
        << QVariant(QVariantMap { { "name", "a" }, { "sex", "" }, { "post", "c" }, { "company", "" }, { "address", "" }, { "phone", "" } })
        << "a::c";
    QTest::newRow("seventh field dropped from the map")
        << card(0, 0, "a:b:c:d:e:f:g") << true
        << QVariant(QVariantMap { { "name", "a" }, { "sex", "b" }, { "post", "c" }, { "company", "d" }, { "address", "e" }, { "phone", "f" } })
        << "a:b:c:d:e:f:g";
    // The explicit size 6 keeps the part after the zero byte, which a plain literal would lose.
    // The handler stops at that byte, so both the text and the map end with b.
    QTest::newRow("zero byte") << card(0, 0, QByteArray("a:b\0:c", 6)) << true
                               << QVariant(QVariantMap { { "name", "a" }, { "sex", "b" }, { "post", "" }, { "company", "" },
                                      { "address", "" }, { "phone", "" } })
                               << "a:b";
    QTest::newRow("raw content") << card(1, 0, QByteArray("\0\1\2", 3)) << true << QVariant(QByteArray("\0\1\2", 3)) << "";
    QTest::newRow("refused") << card(0, 1, "a:b") << false << QVariant() << "";
    QTest::newRow("type 2") << card(2, 0, "a") << false << QVariant() << "";
}

void TestOtherCardPackets::cardAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, emitted);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    Protocol_getOtherCard handler;
    QSignalSpy cards(&handler, &Protocol_getOtherCard::recvOtherCard);
    QVERIFY(handler.parse(packet));
    QCOMPARE(cards.size(), emitted ? 1 : 0);
    // No signal means no arguments to read: at(0) on the empty spy would be out of range. parse()
    // has still returned true by then, so a refused card counts as handled.
    if (!emitted)
        return;
    QCOMPARE(cards.at(0).at(0).toUInt(), 10002u);
    QCOMPARE(cards.at(0).at(1).toInt(), 0);
    QCOMPARE(cards.at(0).at(3).toString(), text);
    QCOMPARE(cards.at(0).at(4), value);
}

void TestOtherCardPackets::backupListReadsOnlyTheEntriesPresent_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("read");

    const QByteArray head = hex("3e00000000") + char(0);
    // An entry takes 12 bytes, and the head with the two numbers after it takes 14. Six bytes of
    // an entry therefore count as none.
    const QByteArray entry = le32(1) + QByteArray(8, '\0');
    QTest::newRow("two of two") << head + le32(2) + le32(0) + entry + entry << 2 << 2;
    QTest::newRow("a million named, one there") << head + le32(1000000) + le32(0) + entry << 1000000 << 1;
    QTest::newRow("half an entry") << head + le32(1) + le32(0) + entry.left(6) << 1 << 0;
    QTest::newRow("negative") << head + le32(-5) + le32(0) + entry << -5 << 0;
}

void TestOtherCardPackets::backupListReadsOnlyTheEntriesPresent()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, count);
    QFETCH(int, read);
    QCOMPARE(Protocol_getBackupList::entriesPresent(packet, count), read);
    // The answer never counts as handled.
    QVERIFY(!Protocol_getBackupList().parse(packet));
}

EK_TEST_GUILESS_MAIN(TestOtherCardPackets)
#include "tst_othercardpackets.moc"
