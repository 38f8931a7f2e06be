#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QJsonArray>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kLiuyang = 10004;
const int kKept = 4; // EkMessage's status of a text the service keeps for an addressee off line
const int kWaitMs = 60000;

QStringList serverArguments()
{
    return { QStringLiteral("--seed-password"), kPassword };
}

int keptCount(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("PeerMessages.tally"), { kKept }, kWaitMs)
        .result.toObject()
        .value(QStringLiteral("withStatus"))
        .toInt();
}

QString sendTo(PeerProcess &peer, quint32 to, const QString &text)
{
    const PeerReply reply
        = peer.invoke(QStringLiteral("PeerMessages.sendBurst"), { double(to), 1, text, 0 });
    return reply.ok() ? QString() : reply.describe();
}

} // namespace

// A data folder is kept by one stand-in at a time: a second one on it refuses to start and names
// the process that holds it, so that what the first confirmed is still there at the next start.
class TestStandInFolder : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void secondStandInOnAHeldFolderRefusesAndNothingKeptIsLost();
    void folderOfAStandInKilledIsTakenOver();
};

void TestStandInFolder::secondStandInOnAHeldFolderRefusesAndNothingKeptIsLost()
{
    Harness harness;
    DevServerProcess &server = harness.server();
    QVERIFY2(server.start(serverArguments()), qPrintable(server.errorText()));
    PeerProcess *lina = harness.addPeer();
    QVERIFY2(lina, qPrintable(harness.errorText()));
    const QString loggedIn = OrgSteps::logInAll({ lina }, { QStringLiteral("lina") }, kPassword);
    QVERIFY2(loggedIn.isEmpty(), qPrintable(loggedIn));

    QCOMPARE(sendTo(*lina, kLiuyang, QStringLiteral("text-1")), QString());
    QVERIFY(EkTest::waitUntil([&] { return keptCount(*lina) == 1; }, kWaitMs));

    DevServerProcess second;
    second.setDataFolder(server.dataFolder());
    QVERIFY2(!second.start(serverArguments()), "a second stand-in started on a folder another one holds");
    QVERIFY2(second.log().contains(QStringLiteral("held by process %1").arg(server.process().processId())),
        qPrintable(second.log()));
    QVERIFY(server.isRunning());

    QCOMPARE(sendTo(*lina, kLiuyang, QStringLiteral("text-2")), QString());
    QVERIFY(EkTest::waitUntil([&] { return keptCount(*lina) == 2; }, kWaitMs));

    // What the holder confirmed as kept reaches the addressee after its next start.
    QVERIFY2(server.restart(), qPrintable(server.errorText()));
    PeerProcess *liuyang = harness.addPeer();
    QVERIFY2(liuyang, qPrintable(harness.errorText()));
    const QString secondLogIn = OrgSteps::logInAll({ liuyang }, { QStringLiteral("liuyang") }, kPassword);
    QVERIFY2(secondLogIn.isEmpty(), qPrintable(secondLogIn));
    QStringList texts;
    const bool both = EkTest::waitUntil(
        [&] {
            texts.clear();
            const QJsonArray arrived = liuyang->invoke(QStringLiteral("PeerMessages.summary"), {}, kWaitMs)
                                           .result.toObject()
                                           .value(QStringLiteral("texts"))
                                           .toArray();
            for (const QJsonValue &text : arrived)
                texts << text.toString();
            return texts.size() >= 2;
        },
        kWaitMs);
    QVERIFY2(both, qPrintable(texts.join(QLatin1Char(','))));
    QCOMPARE(texts, (QStringList { QStringLiteral("text-1 1"), QStringLiteral("text-2 1") }));
}

void TestStandInFolder::folderOfAStandInKilledIsTakenOver()
{
    DevServerProcess server;
    QVERIFY2(server.start(serverArguments()), qPrintable(server.errorText()));
    // Killed, it leaves its lock behind with a process that is gone: the next start takes it.
    QVERIFY2(server.restart(DevServerProcess::kWaitMs, DevServerProcess::Ending::Kill), qPrintable(server.errorText()));
    DevServerProcess second;
    second.setDataFolder(server.dataFolder());
    QVERIFY(!second.start(serverArguments()));
    QVERIFY(server.stop());
    QVERIFY2(second.start(serverArguments()), qPrintable(second.errorText()));
}

EK_TEST_GUILESS_MAIN(TestStandInFolder)
#include "tst_standinfolder.moc"
