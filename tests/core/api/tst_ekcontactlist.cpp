/*
 * Checks the contact list facade against three commands: 61 fetches a contact backup, 12 looks up
 * the status of phone numbers and 13 finds the phone of an account. Some tests make the full round
 * trip through a loopback server that answers with prepared packets; others hand packets straight
 * to the protocol handler to control order and thread. The core and its handlers persist between
 * tests, including what a handler has collected of a backup, so a new request has to clear an
 * unfinished one.
 */
#include "ekcontactlist.h"
#include "ekglobal.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "protocol_getcontactbackup.h"
#include "protocol_getpartuserstatus.h"
#include "protocol_getphonebyekid.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QSignalSpy>
#include <QThread>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

DataManager *data()
{
    return DataManager::getInstance();
}

Core *core()
{
    return Core::getInstance();
}

EkContactList *facade()
{
    return EkContactList::getInstance();
}

// Builds one answer to command 61 for account 77 with result 0. allCount is the size of the whole
// backup and count the share of this piece; neither is checked against the text, so a test can
// declare more cards than the text properly holds.
QByteArray backupPiece(qint32 allCount, qint32 count, const QByteArray &text)
{
    return EkWireWriter().u8(61).u32(77).u8(0).i32(allCount).i32(count).text32(text).packet();
}

// "phone,phone|name|group" per card.
QStringList cardsOf(const EkContactListArgs &args)
{
    QStringList cards;
    for (const EkCard &card : args.cards) {
        QStringList phones;
        for (const EkContact &phone : card.phones) {
            if (phone.ekid != 0 || phone.status != 2)
                return {QStringLiteral("phone entry with ekid %1, status %2").arg(phone.ekid).arg(phone.status)};
            phones << phone.phone;
        }
        cards << phones.join(QLatin1Char(',')) + QLatin1Char('|') + card.name + QLatin1Char('|') + card.group;
    }
    return cards;
}

// Runs the handler's parse on a thread of its own, as the socket threads do.
void parseOnOtherThread(Protocol *handler, const QByteArray &packet)
{
    // On return the parse is complete, but signals queued to the calling thread are still
    // undelivered until its event loop runs.
    std::unique_ptr<QThread> thread(QThread::create([handler, packet] { handler->parse(packet); }));
    thread->start();
    thread->wait();
}

} // namespace

class TestEkContactList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handlersAndRecordsAreRegistered();
    void backupServedInPiecesArrivesWhole();
    void newRequestStartsTheCountAgain();
    void refusedBackupCarriesNoCards();
    void statusLookUpReadsAccountNumbersUnsigned();
    void phoneLookUpGoesOverUdp();
    void eachAnswerReachesTheFacadeOnce();

private:
    std::unique_ptr<LoopbackServer> m_sub;
};

void TestEkContactList::initTestCase()
{
    EkTimings::setScale(0.05);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
}

void TestEkContactList::init()
{
    m_sub.reset(new LoopbackServer(true));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 2;
    // 77 is 0x4d, which is why the expected requests read 4d000000 after the command byte.
    data()->user.update([](EkUser &user) { user.setEkid(77); });
    core()->recreateSocket(-1);
}

void TestEkContactList::cleanup()
{
    m_sub.reset();
}

void TestEkContactList::handlersAndRecordsAreRegistered()
{
    QVERIFY(core()->protocol<Protocol_getContactBackup>(Protocol::GetContactBackup));
    QVERIFY(core()->protocol<Protocol_getPartUserStatus>(Protocol::GetPartUserStatus));
    QVERIFY(core()->protocol<Protocol_GetPhoneByEkid>(Protocol::GetPhoneByEkid));
    for (const char *name : {"EkCard", "EkContactListArgs"}) {
        const int id = QMetaType::type(name);
        QVERIFY2(id != QMetaType::UnknownType, name);
        // The plain and the namespaced name must lead to the same type id, so that either spelling
        // works in queued connections and variants.
        QCOMPARE(QMetaType::type(QByteArray("eksdk::") + name), id);
    }
    // The list type is only required to be known once the facade exists, so the facade is fetched
    // first.
    facade();
    QVERIFY(QMetaType::type("QList<EkContact>") != QMetaType::UnknownType);
}

void TestEkContactList::backupServedInPiecesArrivesWhole()
{
    m_sub->setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        // Only command 61 arriving on a TCP connection is answered; without a connection there is
        // nothing to write the frames to.
        if (!connection || quint8(packet.at(0)) != 61)
            return;
        // The pieces declare 2 + 2 + 1 = 5 cards, which completes the backup. Within a card "^#"
        // separates phones, ";" separates fields and ":" ends the card, so the first one has the
        // phones 13800000001 and 010-1.
        server.writeFrame(connection, backupPiece(5, 2, "13800000001^#010-1;张三;同事:13800000002;李四;同事"));
        connection->flush();
        // "bad;entry" has too few fields and is dropped, yet it counts towards the declared 2.
        // Completion goes by the declared counts, so the backup ends with four cards instead of
        // waiting for a fifth. An empty group, as in the first entry, is accepted.
        server.writeFrame(connection, backupPiece(5, 2, "13800000003;王五;:bad;entry"));
        connection->flush();
        server.writeFrame(connection, backupPiece(5, 1, "13800000005;赵六;家人"));
    });
    QSignalSpy spy(facade(), &EkContactList::onGetContactList);
    facade()->getContactList(0);
    QVERIFY(spy.wait());
    QCOMPARE(m_sub->tcpPackets, QList<QByteArray>({QByteArray::fromHex("3d4d00000000000000")}));
    const auto args = spy.at(0).at(0).value<EkContactListArgs>();
    QCOMPARE(int(args.result), 0);
    QCOMPARE(args.backupid, 0);
    QCOMPARE(args.sender, static_cast<EkObject *>(facade()));
    QCOMPARE(cardsOf(args), QStringList({"13800000001,010-1|张三|同事", "13800000002|李四|同事", "13800000003|王五|",
                                         "13800000005|赵六|家人"}));
    const EkCard first = args.cards.at(0);
    QVERIFY(first.post.isEmpty() && first.tel.isEmpty() && first.nickname.isEmpty());
    // Gives a second signal the chance to show up, since three pieces must lead to exactly one.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
}

void TestEkContactList::newRequestStartsTheCountAgain()
{
    auto *handler = core()->protocol<Protocol_getContactBackup>(Protocol::GetContactBackup);
    QSignalSpy spy(facade(), &EkContactList::onGetContactList);
    facade()->getContactList(1);
    // Leaves a backup unfinished at 3 of 5 cards. The piece parses successfully but no signal may
    // follow.
    QVERIFY(handler->parse(backupPiece(5, 3, "1;a;x:2;b;x:3;c;x")));
    facade()->getContactList(2);
    // 2 of 2 completes the new backup. Cards 1 to 3 from the abandoned one must not reappear, and
    // the signal comes during parse() because everything runs on this thread.
    QVERIFY(handler->parse(backupPiece(2, 2, "4;d;y:5;e;y")));
    QCOMPARE(spy.count(), 1);
    const auto args = spy.at(0).at(0).value<EkContactListArgs>();
    // The answer carries no backup id, so the reported one has to come from the latest request.
    QCOMPARE(args.backupid, 2);
    QCOMPARE(cardsOf(args), QStringList({"4|d|y", "5|e|y"}));
    QTRY_COMPARE(m_sub->tcpPackets.size(), 2);
    QCOMPARE(m_sub->tcpPackets.at(1), QByteArray::fromHex("3d4d00000002000000"));
}

void TestEkContactList::refusedBackupCarriesNoCards()
{
    auto *handler = core()->protocol<Protocol_getContactBackup>(Protocol::GetContactBackup);
    QSignalSpy spy(facade(), &EkContactList::onGetContactList);
    facade()->getContactList(4);
    // A refusal ends right after the result byte, here 3. The handler must accept the short packet
    // and report at once instead of waiting for counts.
    QVERIFY(handler->parse(QByteArray::fromHex("3d4d00000003")));
    QCOMPARE(spy.count(), 1);
    const auto args = spy.at(0).at(0).value<EkContactListArgs>();
    QCOMPARE(int(args.result), 3);
    QCOMPARE(args.backupid, 4);
    QVERIFY(args.cards.isEmpty());
    // Out on this socket now, not on the retired one once the next test points the session elsewhere.
    QTRY_COMPARE(m_sub->tcpPackets.size(), 1);
}

void TestEkContactList::statusLookUpReadsAccountNumbersUnsigned()
{
    m_sub->setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (!connection || quint8(packet.at(0)) != 12)
            return;
        // A group is one status byte followed by phone and account number in turn. 4294967295 and
        // 2147483648 do not fit a signed 32-bit integer, so they survive only if read as unsigned.
        const QByteArray groupA = EkWireWriter().u8(1).text32("139:4294967295:138:2147483648").packet();
        // "abc" and "-5" are not unsigned numbers and come out as account 0, but their phones stay
        // in the list with the group's status 3.
        const QByteArray groupB = EkWireWriter().u8(3).text32("137:abc:136:-5:135:501").packet();
        server.writeFrame(connection, EkWireWriter().u8(12).u8(0).i32(2).bytes(groupA + groupB).packet());
    });
    QSignalSpy spy(facade(), &EkContactList::onGetPartUserStatus);
    facade()->getPartUserStatus(2, {QStringLiteral("139"), QStringLiteral("138")});
    QVERIFY(spy.wait());
    // After account 77 come the type 2, the text length 7 and the phones joined by a colon.
    QCOMPARE(m_sub->tcpPackets.at(0), QByteArray::fromHex("0c4d0000000207000000") + "139:138");
    QCOMPARE(spy.at(0).at(0).value<uchar>(), uchar(0));
    const auto contacts = spy.at(0).at(1).value<QList<EkContact>>();
    QStringList found;
    for (const EkContact &contact : contacts)
        found << QStringLiteral("%1/%2/%3").arg(contact.phone).arg(contact.ekid).arg(contact.status);
    QCOMPARE(found, QStringList({"139/4294967295/1", "138/2147483648/1", "137/0/3", "136/0/3", "135/501/3"}));
}

void TestEkContactList::phoneLookUpGoesOverUdp()
{
    QSignalSpy spy(facade(), &EkContactList::onGetPhoneByEkid);
    connect(m_sub.get(), &LoopbackServer::udpPacket, this, [this](const QByteArray &packet) {
        // The reply holds command 13, result 0, account 501 (0x1f5) and a one-byte length, 0x0b
        // for the eleven digits that follow.
        if (quint8(packet.at(0)) == 13)
            m_sub->sendDatagram(LoopbackServer::frame(QByteArray::fromHex("0d00f50100000b") + "13800000000"));
    });
    facade()->getPhoneByEkid(501);
    QVERIFY(spy.wait());
    QCOMPARE(m_sub->udpPackets, QList<QByteArray>({QByteArray::fromHex("0d4d000000f5010000")}));
    // value(0) yields 0 for an empty list, so building the failure text needs no check of its own.
    QVERIFY2(m_sub->tcpPackets.isEmpty(), qPrintable(QString::number(m_sub->tcpCommands().value(0))));
    QCOMPARE(spy.at(0).at(0).value<uchar>(), uchar(0));
    const auto contact = spy.at(0).at(1).value<EkContact>();
    QCOMPARE(contact.ekid, 501u);
    QCOMPARE(contact.phone, QStringLiteral("13800000000"));
    // The reply has no status field; 2 is what a contact shows when no status was looked up, as in
    // the backup cards.
    QCOMPARE(contact.status, 2);
}

void TestEkContactList::eachAnswerReachesTheFacadeOnce()
{
    facade();
    QSignalSpy backups(facade(), &EkContactList::onGetContactList);
    QSignalSpy status(facade(), &EkContactList::onGetPartUserStatus);
    QSignalSpy phones(facade(), &EkContactList::onGetPhoneByEkid);
    QThread *emittedOn = nullptr;
    connect(facade(), &EkContactList::onGetPhoneByEkid, this, [&emittedOn] { emittedOn = QThread::currentThread(); });

    // A backup of zero cards is complete with its first piece and must still be reported.
    parseOnOtherThread(core()->getProtocol(Protocol::GetContactBackup), backupPiece(0, 0, ""));
    parseOnOtherThread(core()->getProtocol(Protocol::GetPartUserStatus), QByteArray::fromHex("0c0000000000"));
    // This answer stops after result 3, so the contact passed on has account 0 and an empty phone.
    parseOnOtherThread(core()->getProtocol(Protocol::GetPhoneByEkid), QByteArray::fromHex("0d03"));
    // The sum only tells when to stop waiting; the separate counts below rule out one signal
    // arriving twice in place of another.
    QTRY_COMPARE(backups.count() + status.count() + phones.count(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(backups.count(), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(phones.count(), 1);
    QCOMPARE(emittedOn, QThread::currentThread());
    QVERIFY(backups.at(0).at(0).value<EkContactListArgs>().cards.isEmpty());
    QVERIFY(status.at(0).at(1).value<QList<EkContact>>().isEmpty());
    const auto contact = phones.at(0).at(1).value<EkContact>();
    QCOMPARE(phones.at(0).at(0).value<uchar>(), uchar(3));
    QCOMPARE(contact.ekid, 0u);
    QVERIFY(contact.phone.isEmpty());
}

EK_TEST_GUILESS_MAIN(TestEkContactList)
#include "tst_ekcontactlist.moc"
