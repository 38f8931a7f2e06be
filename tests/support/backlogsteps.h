#pragma once

#include "ektest.h"
#include "harness.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "programsteps.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QUuid>

#include <functional>
#include <limits>

// Texts by the hundred from test peers into the program's conversations, for both interfaces.
namespace BacklogSteps {

const int kArrived = 1; // the sender's status once the addressee's client has the message
// 王芳, in the program, and the colleagues who write to her, each a test peer.
const double kOwn = 10002;
const QString kOwnText = QStringLiteral("10002");
const QStringList kColleagues = { QStringLiteral("zhangwei"), QStringLiteral("lina"), QStringLiteral("liuyang") };
const QStringList kColleagueEkids = { QStringLiteral("10001"), QStringLiteral("10003"), QStringLiteral("10004") };
// Silent that long, a burst on its way has stopped.
const int kProgressWaitMs = 60000;

inline QJsonObject textTo(double ekid, const QString &text)
{
    return { { "contact", QJsonObject { { "ekid", ekid }, { "phone", QString() }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", 0 }, { "sign", 0 } };
}

// The program's records of its account with that colleague.
inline int stored(const QString &own, const QString &ekid)
{
    return ProgramSteps::count("select count(*) from msgrecord where loginekid = ? and ekid = ?", { own, ekid });
}

inline int distinctStored(const QString &own, const QString &ekid)
{
    return ProgramSteps::count(
        "select count(distinct msgid) from msgrecord where loginekid = ? and ekid = ?", { own, ekid });
}

// Waits while a count grows, until it reaches the goal; false when it stopped short. A loaded
// machine slows a burst of hundreds down, it does not stop it.
inline bool waitWhileGrowing(const std::function<int()> &count, int goal)
{
    int reached = -1;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    EkTest::waitUntil(
        [&] {
            const int now = count();
            if (now > reached) {
                reached = now;
                sinceProgress.restart();
            }
            return reached >= goal || sinceProgress.hasExpired(kProgressWaitMs);
        },
        std::numeric_limits<int>::max());
    return reached >= goal;
}

// The peer's texts of its bursts that its addressee's client said it has.
inline int arrivalReceipts(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("PeerMessages.tally"), { kArrived }, kProgressWaitMs)
        .result.toObject()
        .value(QStringLiteral("withStatus"))
        .toInt(-1);
}

// "prefix 1" ... "prefix count", as PeerMessages.sendBurst sends them.
inline QStringList burstTexts(const QString &prefix, int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return texts;
}

inline QList<PeerProcess *> colleaguesOf(Harness &harness)
{
    QList<PeerProcess *> peers;
    for (int i = 0; i < harness.peerCount(); ++i)
        peers << &harness.peer(i);
    return peers;
}

// The stand-in and a peer logged in for each colleague; what failed, empty when nothing did.
inline QString startColleagues(Harness &harness, const QString &password)
{
    if (!harness.start(kColleagues.size(), { QStringLiteral("--seed-password"), password }, Harness::realTimings()))
        return harness.errorText();
    return OrgSteps::logInAll(colleaguesOf(harness), kColleagues, password);
}

// Each colleague sends the program's user one text, listed as a conversation.
inline void startConversations(const QList<PeerProcess *> &colleagues, const QStringList &ekids, double own,
    int timeoutMs)
{
    for (PeerProcess *colleague : colleagues)
        EK_CALL(*colleague, "EkMessage.sendMessage", { textTo(own, QStringLiteral("你好"))});
    for (const QString &ekid : ekids) {
        QTRY_COMPARE_WITH_TIMEOUT(stored(QString::number(qint64(own)), ekid), 1, timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(MessageListController::getInstance()->model()->indexById(ekid, 0).isValid(), timeoutMs);
    }
}

// Every colleague's texts are stored once each and acknowledged to him.
inline void checkStoredOnceAndAcknowledged(
    const QList<PeerProcess *> &colleagues, const QStringList &ekids, const QString &own, int texts)
{
    for (int i = 0; i < colleagues.size(); ++i) {
        QVERIFY2(waitWhileGrowing([&] { return arrivalReceipts(*colleagues.at(i)); }, texts),
            qPrintable(QString("%1 arrival receipts of %2").arg(arrivalReceipts(*colleagues.at(i))).arg(texts)));
        QCOMPARE(stored(own, ekids.at(i)), texts + 1);
        QCOMPARE(distinctStored(own, ekids.at(i)), texts + 1);
    }
}

} // namespace BacklogSteps
