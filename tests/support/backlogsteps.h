#pragma once

#include "ektest.h"
#include "harness.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "programsteps.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlQuery>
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
// 王芳 logged in through the QML interface's log-in view against the harness's stand-in: the main
// view shown and the colleague `ekid`, whose texts are to come, stored in her directory.
inline void logInThroughTheQmlView(Harness &harness, const QString &password, const QString &ekid, int waitMs)
{
    ProgramSteps::useServer(harness.server());
    QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), waitMs);
    QCOMPARE(ProgramSteps::logInThroughView(QStringLiteral("13800010002@1001"), password, waitMs), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        ProgramSteps::count(QStringLiteral("select count(*) from emp where ekid = ?"), { ekid }) == 1, waitMs);
}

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

// A backlog from four colleagues: the three above and the first of the directory the stand-in
// grows (started with kBacklogServerArguments).
const QStringList kBacklogSenders = kColleagues + QStringList { QStringLiteral("user00001") };
const QStringList kBacklogEkids = kColleagueEkids + QStringList { QStringLiteral("20001") };
const QStringList kBacklogServerArguments = { QStringLiteral("--employees"), QStringLiteral("12") };
// Long enough for a debug build on two busy cores to take 4 x 8,000 texts.
const int kBacklogWaitMs = 600000;

// The stand-in and a peer logged in for each of the backlog's colleagues; what failed, empty when
// nothing did.
inline QString startBacklogSenders(Harness &harness, const QString &password)
{
    if (!harness.start(kBacklogSenders.size(),
            QStringList { QStringLiteral("--seed-password"), password } + kBacklogServerArguments, Harness::realTimings()))
        return harness.errorText();
    return OrgSteps::logInAll(colleaguesOf(harness), kBacklogSenders, password);
}

// While she is logged out every colleague sends her count texts ("<prefix><i> <n>", i his place),
// all four at once; what failed, empty once the service keeps every one.
inline QString sendBacklog(Harness &harness, const QString &prefix, int count)
{
    const QRegularExpression kept(QStringLiteral("^organisation message ekid=\\d+ to=10002 sessions=0 "));
    const int before = harness.server().countLogLines(kept);
    for (int i = 0; i < harness.peerCount(); ++i) {
        const QString failed = OrgSteps::callFails(
            harness.peer(i), QStringLiteral("PeerMessages.sendBurst"), { kOwn, count, prefix + QString::number(i), 0 });
        if (!failed.isEmpty())
            return failed;
    }
    const int goal = before + count * harness.peerCount();
    if (!harness.server().waitForLog(kept, goal, kBacklogWaitMs))
        return QStringLiteral("the service kept %1 texts of %2").arg(harness.server().countLogLines(kept) - before).arg(goal - before);
    return {};
}

// A column of the rows of a statement, in the order it gives them.
inline QStringList column(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QStringList texts;
    if (query.exec()) {
        while (query.next())
            texts << query.value(0).toString();
    }
    return texts;
}

// Where two lists of texts part, for a failure message; empty when they are equal.
inline QString firstDifference(const QStringList &actual, const QStringList &expected)
{
    for (int i = 0; i < qMax(actual.size(), expected.size()); ++i) {
        if (actual.value(i) != expected.value(i)) {
            return QStringLiteral("at %1 of %2 (%3 expected): \"%4\" instead of \"%5\"")
                .arg(i)
                .arg(actual.size())
                .arg(expected.size())
                .arg(actual.value(i), expected.value(i));
        }
    }
    return {};
}

// None of them has a conversation with her yet.
inline void checkNoConversations(const QStringList &ekids)
{
    for (const QString &ekid : ekids)
        QCOMPARE(stored(kOwnText, ekid), 0);
}

// Each of them has a conversation with her, listed.
inline void checkConversationsListed(const QStringList &ekids)
{
    for (const QString &ekid : ekids)
        QVERIFY(MessageListController::getInstance()->model()->indexById(ekid, 0).isValid());
}

// Every colleague's texts of the backlog are stored in the order he sent them, by row (the order
// they were stored in) and by (time, row), and the service's times of all of them, stored in row
// order, never go back: the texts were stored in the order the service passed them on.
inline void checkBacklogStoredInSendOrder(const QString &own, const QStringList &ekids, const QString &prefix, int count)
{
    const QString select = QStringLiteral("select content from msgrecord where loginekid = ? and ekid = ? and content like ? ");
    for (int i = 0; i < ekids.size(); ++i) {
        const QString sender = prefix + QString::number(i);
        const QStringList sent = burstTexts(sender, count);
        const QVariantList values { own, ekids.at(i), sender + QStringLiteral(" %") };
        const QString byRow = firstDifference(column(select + QStringLiteral("order by id"), values), sent);
        QVERIFY2(byRow.isEmpty(), qPrintable(ekids.at(i) + QStringLiteral(" by row ") + byRow));
        const QString byTime = firstDifference(column(select + QStringLiteral("order by datetime, id"), values), sent);
        QVERIFY2(byTime.isEmpty(), qPrintable(ekids.at(i) + QStringLiteral(" by time ") + byTime));
    }
    const QStringList times = column(QStringLiteral("select datetime from msgrecord where loginekid = ? and content like ? order by id"),
        { own, prefix + QStringLiteral("%") });
    QCOMPARE(times.size(), count * ekids.size());
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times.at(i - 1) <= times.at(i), qPrintable(QStringLiteral("row %1 of the backlog stored at %2 after one of %3")
                                                           .arg(i).arg(times.at(i), times.at(i - 1))));
}

} // namespace BacklogSteps
