/*
 * Checks the packets of commands 133 to 136, which carry the service catalogue, its icons and the
 * home page selection. Requests come from static builders and are compared byte for byte; answers
 * are put together with head() and record(), parsed by a handler made in the test, and judged by
 * the map its signal carries. initTestCase() fills the shared DataManager first, because the
 * request maps name neither the ekid nor the organisation and the builders must still write 10001
 * and 1001.
 */
#include "ektest.h"
#include "protocol_getenterprisefuncicon.h"
#include "protocol_getenterprisefunclist.h"
#include "protocol_gethomepagefunclist.h"
#include "protocol_sethomepagefunclist.h"
#include "sdkdatamanager.h"
#include "wirebytes.h"

#include <QJsonObject>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {

using WireBytes::hex;
using WireBytes::le16;
using WireBytes::le32;

// [command][orgid 1001][ekid 10001][kind 0]
QByteArray head(quint8 command)
{
    // Ten bytes. The sum starts from a QByteArray, so each char() appends one raw byte instead of
    // being added as a number.
    return QByteArray(1, char(command)) + le32(1001) + le32(10001) + char(0);
}

// One catalogue record with that caption and memo.
QByteArray record(const QByteArray &caption, const QByteArray &memo)
{
    // The caption has a one-byte length and the memo a 16-bit one. The final byte comes back as
    // istatus and "plan" as jpgname; checking them for each record shows that the reader is still
    // in step after the texts.
    return QByteArray(1, char(1)) + le32(7) + char(caption.size()) + caption + le16(memo.size()) + memo + char(0)
        + le32(4) + "plan" + char(3) + le32(1) + QByteArray(8, '\0') + le32(0) + char(1) + char(0) + char(2) + "{}"
        + char(0) + char(0) + le16(0) + char(1);
}

} // namespace

class TestCataloguePackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requests();
    void catalogueAnswers_data();
    void catalogueAnswers();
    void iconAndSelectionAnswers();
    void iconNamesStayInTheirFolder_data();
    void iconNamesStayInTheirFolder();
};

void TestCataloguePackets::initTestCase()
{
    EkUser user;
    user.setEkid(10001);
    DataManager::getInstance()->user = user;
    DataManager::getInstance()->orgIdText = QStringLiteral("1001");
}

void TestCataloguePackets::requests()
{
    QCOMPARE(Protocol_getHomepageFuncList::selectionRequest(QVariantMap { { "type", 0 }, { "datetime", 0.0 } }),
        head(136) + QByteArray(8, '\0'));
    QCOMPARE(Protocol_getEnterpriseFuncIcon::iconRequest(QVariantMap { { "type", 0 }, { "jpgname", "ab" } }),
        head(134) + le32(2) + "ab");
    QCOMPARE(Protocol_setHomepageFuncList::selectionRequest(QVariantMap { { "function", "{}" } }), head(135) + le16(2) + "{}");
    // The first 5 is usernotype, the second the length of the five-letter userno; 000000000000f03f
    // is 1.0 as a little-endian double. No key of the map gives the four zero bytes after the
    // head.
    QCOMPARE(Protocol_getEnterpriseFuncList::funcListRequest(
                 QVariantMap { { "usernotype", 5 }, { "userno", "zhang" }, { "datetime", 1.0 } }),
        head(133) + le32(0) + char(5) + char(5) + "zhang" + hex("000000000000f03f"));
}

void TestCataloguePackets::catalogueAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QStringList>("captions"); // of the emitted list

    QTest::newRow("none") << head(133) + char(0) + char(0) << true << QStringList();
    // 300 is 0x012c: a reader that took one length byte would see 44 and start the next record
    // inside the memo.
    const QByteArray longMemo(300, 'm');
    QTest::newRow("long memo, then the next record")
        << head(133) + char(0) + char(2) + record("a", longMemo) + record("b", "") << true << QStringList { "a", "b" };
    // The size is passed because a plain literal would end at the zero byte. All three bytes are
    // on the wire and must be skipped, though only "x" comes through.
    QTest::newRow("caption cut at a zero byte") << head(133) + char(0) + char(1) + record(QByteArray("x\0y", 3), "") << true
                                                << QStringList { "x" };
    // One missing byte at the very end refuses the whole answer: the complete first record is not
    // emitted either.
    const QByteArray two = head(133) + char(0) + char(2) + record("a", "") + record("b", "");
    QTest::newRow("last record without its state") << two.left(two.size() - 1) << false << QStringList();
    QTest::newRow("no count") << head(133) + char(0) << false << QStringList();
}

void TestCataloguePackets::catalogueAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(QStringList, captions);
    Protocol_getEnterpriseFuncList handler;
    QSignalSpy answers(&handler, &Protocol_getEnterpriseFuncList::recvEnterpriseFuncList);
    QCOMPARE(handler.parse(packet), parsed);
    QCOMPARE(answers.size(), parsed ? 1 : 0);
    // No signal was raised, so at(0) below would read past the end.
    if (!parsed)
        return;
    const QVariantMap map = answers.at(0).at(0).toMap();
    QVERIFY(map.contains("funclist"));
    QStringList found;
    for (const QVariant &entry : map.value("funclist").toList()) {
        found << entry.toMap().value("caption").toString();
        QCOMPARE(entry.toMap().value("istatus").toInt(), 1);
        QCOMPARE(entry.toMap().value("jpgname").toString(), QStringLiteral("plan"));
    }
    QCOMPARE(found, captions);
}

void TestCataloguePackets::iconAndSelectionAnswers()
{
    Protocol_getEnterpriseFuncIcon icon;
    QSignalSpy icons(&icon, &Protocol_getEnterpriseFuncIcon::recvEnterpriseFuncIcon);
    const QByteArray picture("\x89PNG\0\1", 6);
    const QByteArray json = "{\"color\":\"#fff\"}";
    const QByteArray name = "../../.ssh/plan";
    // The length covers all 15 bytes of the name sent, although four letters remain after the
    // folders are cut off.
    QVERIFY(icon.parse(head(134) + char(0) + le16(name.size()) + name + le32(picture.size()) + picture + char(1)
        + le16(json.size()) + json));
    QVariantMap map = icons.at(0).at(0).toMap();
    QCOMPARE(map.value("jpgname").toString(), QStringLiteral("plan"));
    QCOMPARE(map.value("jpg").toByteArray(), picture);
    QCOMPARE(map.value("json").toJsonObject().value("color").toString(), QStringLiteral("#fff"));
    // Without its picture kind the answer is dropped; a failed one carries the head only.
    QVERIFY(!icon.parse(head(134) + char(0) + le16(1) + "a" + le32(0)));
    QVERIFY(icon.parse(head(134) + char(1)));
    QCOMPARE(icons.size(), 2);
    // QVariantMap keeps its keys sorted, so the expected list has to be alphabetical.
    QCOMPARE(icons.at(1).at(0).toMap().keys(), QStringList({ "ekid", "orgid", "result", "type" }));

    Protocol_getHomepageFuncList selection;
    QSignalSpy selections(&selection, &Protocol_getHomepageFuncList::recvHomepageFuncList);
    QVERIFY(selection.parse(head(136) + char(3)));
    QCOMPARE(selections.at(0).at(0).toMap().keys(), QStringList({ "ekid", "orgid", "result", "type" }));
    const QByteArray function = "{\"data\":[{\"funid\":\"7\",\"orderid\":\"1\"}]}";
    QVERIFY(selection.parse(head(136) + char(0) + hex("000000000000f03f") + le16(function.size()) + function));
    // Index 1, as the failed answer above already raised the signal once.
    map = selections.at(1).at(0).toMap();
    QCOMPARE(map.value("editdate").toDouble(), 1.0);
    QCOMPARE(map.value("function").toJsonObject().value("data").toArray().size(), 1);
}

void TestCataloguePackets::iconNamesStayInTheirFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("bare");

    QTest::newRow("plain") << QByteArray("plan") << "plan";
    QTest::newRow("parent folders") << QByteArray("../../etc/passwd") << "passwd";
    // Backslashes must count as separators even where the file system allows them in names.
    QTest::newRow("backslashes") << QByteArray("..\\..\\x") << "x";
    QTest::newRow("absolute") << QByteArray("/tmp/y") << "y";
    QTest::newRow("resource") << QByteArray(":/qml/x") << "x";
    // The last part is ".." itself, which names a folder, so it becomes empty.
    QTest::newRow("dot dot") << QByteArray("..") << "";
    QTest::newRow("trailing slash") << QByteArray("icons/") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

// The icon's name names a file of the image folder: only its last part comes through.
void TestCataloguePackets::iconNamesStayInTheirFolder()
{
    QFETCH(QByteArray, name);
    Protocol_getEnterpriseFuncIcon icon;
    QSignalSpy icons(&icon, &Protocol_getEnterpriseFuncIcon::recvEnterpriseFuncIcon);
    const QByteArray picture("\x89PNG", 4);
    // Picture, kind and document are complete, so an unusable name gives an empty jpgname and does
    // not refuse the answer.
    QVERIFY(icon.parse(head(134) + char(0) + le16(name.size()) + name + le32(picture.size()) + picture + char(1)
        + le16(2) + "{}"));
    QTEST(icons.at(0).at(0).toMap().value("jpgname").toString(), "bare");
}

EK_TEST_GUILESS_MAIN(TestCataloguePackets)
#include "tst_cataloguepackets.moc"
