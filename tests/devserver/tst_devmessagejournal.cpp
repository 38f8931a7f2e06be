#include "devstate.h"
#include "ektest.h"

#include <QFile>
#include <QTemporaryDir>

// What the stand-in must not forget at a restart comes back from its data folder: the messages
// with how far each went, the feedback, the packets kept for accounts; a message its addressee's
// client never confirmed waits for the addressee's next log-in.
class TestDevMessageJournal : public QObject
{
    Q_OBJECT

private slots:
    void restartKeepsMessagesAndKeptPackets();
    void unconfirmedMessageWaitsForItsAddressee();
    void lineCutShortIsTheLastOneLost();
    void messagePassedOnTwiceToAConnectionGoesAgainOnce();
    void heldPacketNotSeenTakenWaitsForItsAccount();
};

namespace {

DevChatMessage message(quint32 from, quint32 to, const QString &text)
{
    DevChatMessage message;
    message.orgId = 1001;
    message.from = from;
    message.to = to;
    message.uuid = QUuid::createUuid();
    message.text = text;
    message.extra = QStringList { QStringLiteral("k"), QStringLiteral("v") };
    message.sendDate = 46000.5;
    message.device = QStringLiteral("{device}");
    message.relayed = QByteArray("relay of ") + text.toUtf8();
    return message;
}

// What was kept for the account, handed over as at its log-in.
QList<DevKept> handOver(DevState &state, quint32 ekid)
{
    const QList<DevKept> kept = state.keptForAccount(ekid);
    state.dropKeptForAccount(ekid);
    return kept;
}

QList<QByteArray> payloads(const QList<DevKept> &kept)
{
    QList<QByteArray> found;
    for (const DevKept &entry : kept)
        found << entry.payload;
    return found;
}

} // namespace

void TestDevMessageJournal::restartKeepsMessagesAndKeptPackets()
{
    QTemporaryDir folder;
    const DevChatMessage read = message(10001, 10002, QStringLiteral("读了"));
    const DevChatMessage feedback = message(10001, 800, QStringLiteral("建议"));
    {
        DevState state(folder.path(), 20);
        QVERIFY(state.addMessage(read));
        QVERIFY(state.raiseMessageStatus(read.from, read.to, read.uuid, DevChatMessage::Read));
        QVERIFY(state.addFeedback(feedback));
        state.keepForAccount(10003, "receipt for 10003");
        state.keepForAccount(10004, "taken by 10004");
        QCOMPARE(payloads(handOver(state, 10004)), { QByteArray("taken by 10004") });
    }
    DevState again(folder.path(), 20);
    const DevChatMessage *stored = again.findMessage(read.from, read.uuid);
    QVERIFY(stored);
    QCOMPARE(stored->status, int(DevChatMessage::Read));
    QCOMPARE(stored->text, read.text);
    QCOMPARE(stored->extra, read.extra);
    QCOMPARE(stored->sendDate, read.sendDate);
    QCOMPARE(stored->device, read.device);
    QCOMPARE(stored->relayed, read.relayed);
    QCOMPARE(again.feedback().size(), 1);
    QCOMPARE(again.feedback().first().text, feedback.text);
    QCOMPARE(payloads(handOver(again, 10003)), { QByteArray("receipt for 10003") });
    QVERIFY(handOver(again, 10004).isEmpty());
    QVERIFY(!again.addMessage(read));
}

void TestDevMessageJournal::unconfirmedMessageWaitsForItsAddressee()
{
    QTemporaryDir folder;
    const DevChatMessage passedOn = message(10001, 10002, QStringLiteral("passed on"));
    const DevChatMessage kept = message(10001, 10002, QStringLiteral("kept"));
    const DevChatMessage delivered = message(10003, 10002, QStringLiteral("delivered"));
    {
        DevState state(folder.path(), 20);
        for (const DevChatMessage &each : { passedOn, kept, delivered })
            state.addMessage(each);
        state.noteRelayed(1, passedOn.from, passedOn.uuid);
        state.keepMessage(kept);
        state.raiseMessageStatus(delivered.from, delivered.to, delivered.uuid, DevChatMessage::Delivered);
    }
    // Read twice: a second restart adds no second copy.
    {
        DevState once(folder.path(), 20);
    }
    DevState again(folder.path(), 20);
    const QList<DevKept> waiting = handOver(again, 10002);
    QCOMPARE(waiting.size(), 2);
    QCOMPARE(waiting.at(0).payload, kept.relayed);
    QCOMPARE(waiting.at(0).uuid, kept.uuid);
    QCOMPARE(waiting.at(1).payload, passedOn.relayed);
    QCOMPARE(waiting.at(1).from, passedOn.from);
    QCOMPARE(waiting.at(1).uuid, passedOn.uuid);
}

void TestDevMessageJournal::lineCutShortIsTheLastOneLost()
{
    QTemporaryDir folder;
    {
        DevState state(folder.path(), 20);
        state.keepForAccount(10003, "whole");
    }
    QFile journal(folder.filePath(QStringLiteral("messages.jsonl")));
    QVERIFY(journal.open(QIODevice::Append));
    journal.write("{\"keep\":{\"ekid\":10003,\"payl");
    journal.close();
    {
        DevState state(folder.path(), 20);
        state.keepForAccount(10003, "after");
    }
    DevState again(folder.path(), 20);
    QCOMPARE(payloads(handOver(again, 10003)), (QList<QByteArray> { "whole", "after" }));
}

// A sender's resend passes a message on to the addressee's connection again: when that connection
// goes, the message is passed on again once.
void TestDevMessageJournal::messagePassedOnTwiceToAConnectionGoesAgainOnce()
{
    DevState state(QString(), 20);
    const DevChatMessage once = message(10001, 10002, QStringLiteral("once"));
    const DevChatMessage confirmed = message(10001, 10002, QStringLiteral("confirmed"));
    state.addMessage(once);
    state.addMessage(confirmed);
    for (int copy = 0; copy < 2; ++copy) {
        state.noteRelayed(7, once.from, once.uuid);
        state.noteRelayed(7, confirmed.from, confirmed.uuid);
    }
    state.raiseMessageStatus(confirmed.from, confirmed.to, confirmed.uuid, DevChatMessage::Delivered);
    const QList<DevChatMessage> again = state.takeUnconfirmed(7);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().uuid, once.uuid);
    QVERIFY(state.takeUnconfirmed(7).isEmpty());
}

// A receipt held on a connection is journalled until its client's TCP took it: one a killed stand-in
// never saw taken waits for its account's next log-in, once however often the stand-in restarts.
void TestDevMessageJournal::heldPacketNotSeenTakenWaitsForItsAccount()
{
    QTemporaryDir folder;
    {
        DevState state(folder.path(), 20);
        state.noteHeldTaken(state.noteHeld(10001, "taken receipt"));
        state.noteHeld(10001, "receipt in flight");
        state.noteHeld(10003, "kept packet handed over");
        // Destroyed without a word, as by a kill: nothing more is journalled.
    }
    {
        DevState once(folder.path(), 20);
    }
    DevState again(folder.path(), 20);
    QCOMPARE(payloads(handOver(again, 10001)), { QByteArray("receipt in flight") });
    QCOMPARE(payloads(handOver(again, 10003)), { QByteArray("kept packet handed over") });
}

EK_TEST_GUILESS_MAIN(TestDevMessageJournal)
#include "tst_devmessagejournal.moc"
