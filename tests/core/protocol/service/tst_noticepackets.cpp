/*
 * Checks the packets of commands 89 (notifications) and 138 (notices) in both directions. Requests
 * are built by static functions from a QVariantMap and compared with the expected bytes; answers
 * go through a handler made for the row, with one spy per signal. A row names the one signal that
 * may fire, or none, and some of the values its map must hold. initTestCase() comes first because
 * the requests take ekid 10001 from the shared DataManager rather than from the map.
 */
#include "ektest.h"
#include "protocol_notice.h"
#include "protocol_notification.h"
#include "sdkdatamanager.h"
#include "wirebytes.h"

#include <QJsonObject>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {

using WireBytes::hex;
using WireBytes::le32;
using WireBytes::text32;

// [89][4][sub-command]
QByteArray notification(quint8 subCommand, const QByteArray &rest)
{
    // 0x59 is 89. The four bytes that requests fill with 10001 are zero in these answers, and the
    // sub-command is the sixth byte.
    return hex("5900000000") + char(subCommand) + rest;
}

// One signer of a details answer: ekid, phone, state, time, extra.
QByteArray signer(qint32 ekid, const QByteArray &phone, quint8 state)
{
    return le32(ekid) + char(phone.size()) + phone + char(state) + QByteArray(8, '\0') + text32("");
}

} // namespace

class TestNoticePackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void notificationRequests();
    void notificationAnswers_data();
    void notificationAnswers();
    void noticeRequestsWriteOneScope();
    void noticeAnswers_data();
    void noticeAnswers();
};

void TestNoticePackets::initTestCase()
{
    EkUser user;
    user.setEkid(10001);
    DataManager::getInstance()->user = user;
}

void TestNoticePackets::notificationRequests()
{
    // The length field counts every byte after it; the constant 3 stands before the recipients.
    const QByteArray sent = Protocol_notification::sendRequest(
        QVariantMap { { "orgid", 1001 }, { "msgtype", 0 }, { "msgid", 7 }, { "msg", "hi" }, { "userlist", "138,139" } });
    // Ten bytes come up to and including the length: command 1, ekid 4, sub-command 1, length 4.
    // What follows is 4 + 1 + 11 + 1 + 4 + 6 + 4 = 31 bytes. The last text is sent empty, as no
    // key gives it.
    QCOMPARE(sent, hex("5911270000") + char(0) + le32(sent.size() - 10) + le32(1001) + char(3) + text32("138,139")
            + char(0) + le32(7) + text32("hi") + text32(""));
    const QByteArray bare = Protocol_notification::sendRequest(QVariantMap { { "msg", "x" } });
    // Offset 14 lies behind those ten bytes and the organisation id, which takes its four bytes
    // even when the map lacks it. The 3 is followed by an empty recipient list.
    QCOMPARE(bare.mid(14, 5), hex("0300000000"));
    // Asked with sub-command 3, while the answer raising recvDetails comes with 4. No length field
    // is written here, and the missing msgtype becomes 0.
    QCOMPARE(Protocol_notification::detailsRequest(QVariantMap { { "orgid", 1001 }, { "msgid", 7 }, { "userlist", "138" } }),
        hex("5911270000") + char(3) + le32(1001) + char(0) + le32(7) + char(3) + text32("138"));
    QCOMPARE(Protocol_notification::listRequest(QVariantMap { { "orgid", 1001 } }),
        hex("5911270000") + char(5) + le32(1001) + QByteArray(8, '\0'));
}

void TestNoticePackets::notificationAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("signal"); // empty: none
    QTest::addColumn<QVariantMap>("values"); // some of the map's values

    // The text ends at its zero byte, but all five bytes are consumed; senddate 1.0 is right only
    // if the reader moved past "cd".
    QTest::newRow("pushed, text cut at zero byte")
        << notification(0, le32(10002) + le32(1001) + char(0) + le32(7) + text32(QByteArray("ab\0cd", 5)) + hex("000000000000f03f"))
        << true << "recvMsg" << QVariantMap { { "msg", "ab" }, { "sendekid", 10002 }, { "senddate", 1.0 } };
    QTest::newRow("send outcome") << notification(1, le32(1001) + char(0) + le32(7) + char(0)) << true << "sendMsgResult"
                                  << QVariantMap { { "msgid", 7 }, { "result", 0 } };
    QTest::newRow("signing without result") << notification(2, le32(1001) + char(0) + le32(7)) << false << ""
                                            << QVariantMap();
    QTest::newRow("sub-command 3 ignored") << notification(3, QByteArray()) << true << "" << QVariantMap();
    // No signer is a valid answer: the signal still goes out, with an empty list.
    QTest::newRow("no signers") << notification(4, le32(1001) + le32(7) + le32(0)) << true << "recvDetails"
                                << QVariantMap { { "usercount", 0 }, { "signDetails", QVariantList() } };
    // The packet stops after the second phone number. The first signer is complete, but the answer
    // is refused as a whole.
    QTest::newRow("second signer without state")
        << notification(4, le32(1001) + le32(7) + le32(2) + signer(10002, "138", 2) + le32(10003) + char(3) + "139")
        << false << "" << QVariantMap();
    QTest::newRow("list") << notification(5, le32(1001) + QByteArray(8, '\0') + text32("{\"notify\":[]}")) << true
                          << "recvNotifications" << QVariantMap { { "jsondata", QJsonObject { { "notify", QJsonArray() } } } };
    QTest::newRow("no sub-command") << hex("5900000000") << false << "" << QVariantMap();
}

void TestNoticePackets::notificationAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(QString, signal);
    QFETCH(QVariantMap, values);
    Protocol_notification handler;
    QList<QSignalSpy *> spies;
    // Must keep the order of the spies list below, since one index is used for both.
    const QStringList names = { "recvMsg", "sendMsgResult", "signResult", "recvDetails", "recvNotifications" };
    QSignalSpy recv(&handler, &Protocol_notification::recvMsg);
    QSignalSpy outcome(&handler, &Protocol_notification::sendMsgResult);
    QSignalSpy sign(&handler, &Protocol_notification::signResult);
    QSignalSpy details(&handler, &Protocol_notification::recvDetails);
    QSignalSpy list(&handler, &Protocol_notification::recvNotifications);
    spies << &recv << &outcome << &sign << &details << &list;

    QCOMPARE(handler.parse(packet), parsed);
    for (int i = 0; i < spies.size(); ++i)
        QCOMPARE(spies.at(i)->size(), names.at(i) == signal ? 1 : 0);
    if (signal.isEmpty())
        return;
    const QVariantMap map = spies.at(names.indexOf(signal))->at(0).at(0).toMap();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        QCOMPARE(map.value(it.key()), it.value());
}

void TestNoticePackets::noticeRequestsWriteOneScope()
{
    // Both ids are present and type decides which one is written: 1001 for kinds 0 and 2, 12 for 3
    // and 5.
    const QVariantMap both { { "orgid", 1001 }, { "circleid", 12 }, { "packid", 99 } };
    QVariantMap organisation = both;
    organisation.insert("type", 0);
    QVariantMap circle = both;
    circle.insert("type", 3);
    QCOMPARE(Protocol_Notice::saveRequest(organisation).left(14), hex("8a") + le32(1001) + le32(10001) + char(0) + le32(99));
    QCOMPARE(Protocol_Notice::saveRequest(circle).left(10), hex("8a") + le32(12) + le32(10001) + char(3));
    // Without "notice" the empty object still travels in the indented layout.
    QCOMPARE(Protocol_Notice::saveRequest(circle).mid(14), hex("0400") + "{\n}\n");
    QVariantMap fetch = both;
    fetch.insert("type", 2);
    // Ten zero bytes close the request: packid 99 is in the map but is not written.
    QCOMPARE(Protocol_Notice::fetchRequest(fetch), hex("8a") + le32(1001) + le32(10001) + char(2) + QByteArray(10, '\0'));
    fetch.insert("type", 5);
    QCOMPARE(Protocol_Notice::fetchRequest(fetch).mid(1, 4), le32(12));
}

void TestNoticePackets::noticeAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("signal"); // index in declaration order; -1 none
    QTest::addColumn<QVariantMap>("values");

    const QByteArray notice = "{\"gonggao\":\"x\"}";
    // 15 bytes give 0f 00. The high byte is fixed at zero, so the document must stay below 256
    // bytes.
    const QByteArray json16 = QByteArray(1, char(notice.size())) + char(0) + notice;
    // The circle travels as a 32-bit number and reaches the map as text.
    QTest::newRow("pushed circle notice") << hex("8a") + le32(1024) + le32(10002) + char(4) + le32(0) + json16 << true << 2
                                          << QVariantMap { { "circleid", "1024" }, { "json", QJsonObject { { "gonggao", "x" } } } };
    // Here the result byte comes after the document, so a wrong length would spoil it too.
    QTest::newRow("fetched circle notice") << hex("8a") + le32(12) + le32(10001) + char(5) + json16 + char(0) << true << 1
                                           << QVariantMap { { "circleid", "12" }, { "result", 0 } };
    // ff00 announces 255 bytes, but only 15 follow.
    QTest::newRow("fetched, document past the end") << hex("8a") + le32(12) + le32(10001) + char(5) + hex("ff00") + notice
                                                    << false << -1 << QVariantMap();
    QTest::newRow("organisation save result") << hex("8a") + le32(1001) + le32(10001) + char(0) + le32(99) + char(0) + QByteArray(8, '\0')
                                              << true << 3 << QVariantMap { { "orgid", "1001" }, { "packid", 99 }, { "result", 0 } };
    QTest::newRow("save result without result byte") << hex("8a") + le32(12) + le32(10001) + char(3) + le32(99) << false << -1
                                                      << QVariantMap();
    // Kind 6 is passed over: parse() is true and no signal fires.
    QTest::newRow("kind 6") << hex("8a") + le32(12) + le32(10001) + char(6) << true << -1 << QVariantMap();
}

void TestNoticePackets::noticeAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(int, signal);
    QFETCH(QVariantMap, values);
    Protocol_Notice handler;
    QSignalSpy saved(&handler, &Protocol_Notice::sendNoticeResult);
    QSignalSpy fetched(&handler, &Protocol_Notice::recvNotice);
    QSignalSpy pushed(&handler, &Protocol_Notice::recvOtherNotice);
    QSignalSpy orgSaved(&handler, &Protocol_Notice::sendOrgNoticeResult);
    QSignalSpy orgFetched(&handler, &Protocol_Notice::recvOrgNotice);
    QSignalSpy orgPushed(&handler, &Protocol_Notice::recvOrgOtherNotice);
    // The signal column is an index into this list, so a reordering changes the meaning of the
    // rows.
    const QList<QSignalSpy *> spies = { &saved, &fetched, &pushed, &orgSaved, &orgFetched, &orgPushed };

    QCOMPARE(handler.parse(packet), parsed);
    for (int i = 0; i < spies.size(); ++i)
        QCOMPARE(spies.at(i)->size(), i == signal ? 1 : 0);
    // -1 marks a row without a signal; at(-1) would be out of range.
    if (signal < 0)
        return;
    const QVariantMap map = spies.at(signal)->at(0).at(0).toMap();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        QCOMPARE(map.value(it.key()), it.value());
}

EK_TEST_GUILESS_MAIN(TestNoticePackets)
#include "tst_noticepackets.moc"
