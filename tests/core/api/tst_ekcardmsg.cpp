#include "ekcardmsg.h"
#include "ekglobal.h"
#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "protocol_cardmsg.h"
#include "protocol_getcard.h"
#include "protocol_savecard.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <memory>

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

DataManager *data()
{
    return DataManager::getInstance();
}

Core *core()
{
    return Core::getInstance();
}

EkCardMsg *facade()
{
    return EkCardMsg::getInstance();
}

EkCard ownCard()
{
    EkCard card;
    card.name = QStringLiteral("张三");
    card.sex = QStringLiteral("男");
    card.post = QStringLiteral("经理");
    card.company = QStringLiteral("Acme");
    card.address = QStringLiteral("Road 1");
    card.phones = {EkContact(77, QStringLiteral("13800000000"))};
    card.nickname = QStringLiteral("zs");
    return card;
}

QByteArray cardReply(quint8 kind, quint8 result, const QByteArray &payload, qint32 version)
{
    return EkWireWriter().u8(81).u32(501).u8(kind).u8(result).i32(version).text32(payload).packet();
}

// A card message of the peer 501 to the own account 77.
QByteArray peerCardMsg(quint8 kind, const QByteArray &part)
{
    return EkWireWriter().u8(83).u32(501).u32(77).u8(kind).i32(9).bytes(part).packet();
}

QList<QByteArray> packetsOf(const LoopbackServer &server, int command)
{
    QList<QByteArray> found;
    for (const QByteArray &packet : server.tcpPackets)
        if (quint8(packet.at(0)) == command)
            found.append(packet);
    return found;
}

QString logText()
{
    QFile file(EkPaths::logFolder() + QStringLiteral("/eksdk.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestEkCardMsg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handlersAndRecordsAreRegistered();
    void savesTheOwnCard();
    void fetchedCardsBecomeRecords();
    void refusedFetchIsNotAnnounced();
    void exchangeRequestsGoOutInTheirKinds();
    void tooLongCaptionIsNotSent();
    void peerCardMessagesBecomeRecords_data();
    void peerCardMessagesBecomeRecords();
    void eachAnswerReachesTheFacadeOnce();

private:
    void answerWith(int command, const QByteArray &reply);

    std::unique_ptr<LoopbackServer> m_sub;
};

void TestEkCardMsg::initTestCase()
{
    EkTimings::setScale(0.05);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {QStringLiteral("Protocol_cardMsg")},
                                                   Trace);
}

void TestEkCardMsg::init()
{
    m_sub.reset(new LoopbackServer(true));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 2;
    data()->user.update([](EkUser &user) { user.setEkid(77); });
    core()->recreateSocket(-1);
}

void TestEkCardMsg::cleanup()
{
    m_sub.reset();
}

void TestEkCardMsg::answerWith(int command, const QByteArray &reply)
{
    m_sub->setAnswerer([command, reply](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (connection && quint8(packet.at(0)) == command)
            server.writeFrame(connection, reply);
    });
}

void TestEkCardMsg::handlersAndRecordsAreRegistered()
{
    QVERIFY(core()->protocol<Protocol_getCard>(Protocol::GetCard));
    QVERIFY(core()->protocol<Protocol_saveCard>(Protocol::SaveCard));
    QVERIFY(core()->protocol<Protocol_cardMsg>(Protocol::CardMsg));
    for (const char *name : {"EkCard", "EkCardMsgResultArgs", "EkCardMsgArgs", "EkCardMsgExchangeArgs"}) {
        const int id = QMetaType::type(name);
        QVERIFY2(id != QMetaType::UnknownType, name);
        QCOMPARE(QMetaType::type(QByteArray("eksdk::") + name), id);
    }
    // The operations can be invoked by name.
    facade();
    QVERIFY(QMetaType::type("EkCardType") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("EkCardResult") != QMetaType::UnknownType);
    QVERIFY(facade()->metaObject()->indexOfMethod("getCard(EkContact,EkCardType,int)") >= 0);
}

void TestEkCardMsg::savesTheOwnCard()
{
    answerWith(82, QByteArray::fromHex("524d0000000006"));
    QSignalSpy spy(facade(), &EkCardMsg::onSaveSelfCardResult);
    facade()->saveSelfCard(EkCard());
    facade()->saveSelfCard(ownCard());
    facade()->saveSelfCardImage(QByteArray::fromHex("ffd800"));
    facade()->saveSelfSysPic(QStringLiteral("3"));
    QTRY_COMPARE(spy.count(), 4);
    const QByteArray head = QByteArray::fromHex("524d000000");
    const QByteArray text = ownCard().toString(QStringLiteral(":")).toUtf8();
    QCOMPARE(packetsOf(*m_sub, 82),
             QList<QByteArray>({head + QByteArray::fromHex("000d000000") + QByteArray(13, ':'),
                                head + QByteArray(1, '\0') + EkWireWriter().text32(text).packet(),
                                head + QByteArray::fromHex("0103000000ffd800"),
                                head + QByteArray::fromHex("020100000033")}));
    QVERIFY(text.contains(":13800000000:"));
    const auto args = spy.at(0).at(0).value<EkCardMsgResultArgs>();
    QCOMPARE(int(args.result), 6);
    QCOMPARE(int(args.type), 0);
    QCOMPARE(args.sender, static_cast<EkObject *>(facade()));
}

void TestEkCardMsg::fetchedCardsBecomeRecords()
{
    QSignalSpy spy(facade(), &EkCardMsg::onGetCard);
    answerWith(81, cardReply(0, 0, "n:s:p:c:a:139:t:e", 4));
    facade()->getCard(EkContact(501), NameCard, 0);
    QVERIFY(spy.wait());
    QCOMPARE(packetsOf(*m_sub, 81), QList<QByteArray>({QByteArray::fromHex("51f50100000000000000")}));
    auto args = spy.at(0).at(0).value<EkCardMsgArgs>();
    QCOMPARE(int(args.result), 0);
    QCOMPARE(args.type, NameCard);
    QCOMPARE(args.card.toString(QStringLiteral(":")), QStringLiteral("n:s:p:c:a:139:t:e::::::"));
    QCOMPARE(args.card.phones.at(0).ekid, 501u);
    QCOMPARE(args.contact.ekid, 501u);
    QVERIFY(args.contact.phone.isEmpty());
    QVERIFY(args.picture.isEmpty());
    QCOMPARE(args.version, 4);
    QCOMPARE(args.sender, static_cast<EkObject *>(facade()));

    const QByteArray picture = QByteArray::fromHex("89504e470000");
    answerWith(81, cardReply(1, 0, picture, 2));
    facade()->getCard(EkContact(501), CardImage, 0);
    QVERIFY(spy.wait());
    args = spy.at(1).at(0).value<EkCardMsgArgs>();
    QCOMPARE(args.type, CardImage);
    QCOMPARE(args.picture, picture);
    QCOMPARE(args.card.toStringList(), emptyTexts(14));
    QCOMPARE(args.card.phones.size(), 1);
    QCOMPARE(args.card.phones.at(0).ekid, 501u);

    answerWith(81, cardReply(2, 0, "七", 0));
    facade()->getCard(EkContact(501), SysPic, 0);
    QVERIFY(spy.wait());
    args = spy.at(2).at(0).value<EkCardMsgArgs>();
    QCOMPARE(args.type, SysPic);
    QCOMPARE(args.picture, QStringLiteral("七").toUtf8());
}

void TestEkCardMsg::refusedFetchIsNotAnnounced()
{
    auto *handler = core()->protocol<Protocol_getCard>(Protocol::GetCard);
    QSignalSpy spy(facade(), &EkCardMsg::onGetCard);
    QVERIFY(handler->parse(cardReply(0, 1, "n", 0)));
    QVERIFY(handler->parse(cardReply(0, 0, "m", 0)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<EkCardMsgArgs>().card.name, QStringLiteral("m"));
}

void TestEkCardMsg::exchangeRequestsGoOutInTheirKinds()
{
    const EkContact peer(501);
    const EkCard card = ownCard();
    facade()->startExchangeCard(9, peer, card);
    facade()->responsExchangeCard(9, peer, EkCardResult(300));
    facade()->sendCard(10, peer, card, QString());
    facade()->sendCardMsg(11, peer, card, QStringLiteral("看看"));
    QTRY_COMPARE(packetsOf(*m_sub, 83).size(), 4);
    const QList<QByteArray> sent = packetsOf(*m_sub, 83);
    const QByteArray head = QByteArray::fromHex("534d000000f5010000");
    const QByteArray cardText = card.toString(QStringLiteral(":")).toUtf8();
    QCOMPARE(sent.at(0), head + QByteArray::fromHex("0109000000") + EkWireWriter().text8("张三:男:Road 1:Acme").packet());
    QCOMPARE(sent.at(1), head + QByteArray::fromHex("02090000002c"));
    // An empty caption is replaced by the card's name.
    QCOMPARE(sent.at(2), head + QByteArray::fromHex("030a000000")
                             + EkWireWriter().text8(card.name.toUtf8()).text32(cardText).packet());
    QCOMPARE(sent.at(3), head + QByteArray::fromHex("000b000000")
                             + EkWireWriter().text8(QStringLiteral("看看").toUtf8()).text32(cardText).packet());
}

void TestEkCardMsg::tooLongCaptionIsNotSent()
{
    const QString line = QStringLiteral("Protocol_cardMsg::sendCardMsg: a text of");
    const int linesBefore = logText().count(line);
    EkCard card = ownCard();
    facade()->sendCardMsg(1, EkContact(501), card, QString(256, QLatin1Char('c')));
    card.name = QString(100, QChar(0x5F20)); // 300 bytes, the caption in place of an empty one
    facade()->sendCard(2, EkContact(501), card, QString());
    facade()->startExchangeCard(3, EkContact(501), card);
    QCOMPARE(logText().count(line), linesBefore + 3);
    facade()->sendCardMsg(4, EkContact(501), ownCard(), QStringLiteral("ok"));
    QTRY_COMPARE(packetsOf(*m_sub, 83).size(), 1);
    QCOMPARE(EkWireReader(packetsOf(*m_sub, 83).at(0), 10).i32(), 4);
    QCoreApplication::processEvents();
    QCOMPARE(m_sub->tcpPackets.size(), 1);
}

void TestEkCardMsg::peerCardMessagesBecomeRecords_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("cardText");
    QTest::addColumn<int>("phoneEntries");
    QTest::addColumn<int>("result");
    const QByteArray text = ownCard().toString(QStringLiteral(":")).toUtf8();
    QTest::newRow("card message") << peerCardMsg(0, EkWireWriter().text8("名片").text32(text).packet()) << 0 << "名片"
                                  << QString::fromUtf8(text) << 1 << 0;
    QTest::newRow("card") << peerCardMsg(3, EkWireWriter().text8("").text32(text).packet()) << 3 << ""
                          << QString::fromUtf8(text) << 1 << 0;
    QTest::newRow("exchange request") << peerCardMsg(1, EkWireWriter().text8("n:s:a:c").packet()) << 1 << ""
                                      << "n:s::c:a:::::::::" << 0 << 0;
    QTest::newRow("exchange answer") << peerCardMsg(2, QByteArray::fromHex("01")) << 2 << "" << QString(13, ':') << 0
                                     << 1;
}

void TestEkCardMsg::peerCardMessagesBecomeRecords()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QString, cardText);
    QFETCH(int, phoneEntries);
    QFETCH(int, result);
    // Any packet opens the connection; the peer's message then arrives on it.
    answerWith(52, packet);
    QSignalSpy spy(facade(), &EkCardMsg::onGetExchangeCard);
    core()->sendTcp(QByteArray::fromHex("3401"));
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    const auto args = spy.at(0).at(0).value<EkCardMsgExchangeArgs>();
    QCOMPARE(int(args.type), type);
    QCOMPARE(args.msgId, 9);
    QCOMPARE(args.caption, caption);
    QCOMPARE(args.card.toString(QStringLiteral(":")), cardText);
    QCOMPARE(args.card.phones.size(), phoneEntries);
    if (phoneEntries)
        QCOMPARE(args.card.phones.at(0).ekid, 0u);
    QCOMPARE(int(args.result), result);
    QCOMPARE(args.contact.ekid, 501u);
    QCOMPARE(args.contact.status, 2);
    QVERIFY(args.picture.isEmpty());
    QCOMPARE(args.version, 0);
    QCOMPARE(args.sender, static_cast<EkObject *>(facade()));
}

void TestEkCardMsg::eachAnswerReachesTheFacadeOnce()
{
    facade();
    QSignalSpy cards(facade(), &EkCardMsg::onGetCard);
    QSignalSpy saves(facade(), &EkCardMsg::onSaveSelfCardResult);
    QSignalSpy messages(facade(), &EkCardMsg::onGetExchangeCard);
    QSignalSpy others(facade(), &EkCardMsg::onGetOtherCard);
    const QList<QPair<Protocol::ProtocolDefine, QByteArray>> answers = {
        {Protocol::GetCard, cardReply(0, 0, "n", 0)},
        {Protocol::SaveCard, QByteArray::fromHex("52000000000000")},
        {Protocol::CardMsg, peerCardMsg(2, QByteArray::fromHex("00"))},
    };
    for (const auto &answer : answers) {
        Protocol *handler = core()->getProtocol(answer.first);
        const QByteArray packet = answer.second;
        std::unique_ptr<QThread> thread(QThread::create([handler, packet] { handler->parse(packet); }));
        thread->start();
        thread->wait();
    }
    QTRY_COMPARE(cards.count() + saves.count() + messages.count(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(cards.count(), 1);
    QCOMPARE(saves.count(), 1);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(others.count(), 0);
}

EK_TEST_GUILESS_MAIN(TestEkCardMsg)
#include "tst_ekcardmsg.moc"
