/*
 * Runs file transfers between one or two peer processes and a test file server, then checks the
 * reports the peers emit, the server's log lines and the files left on disk. Each test starts its
 * own Harness through startSignedIn, starts jobs with upload and download, or with pairOnline
 * where two clients must meet, and follows one transfer id with nextReport or reportsUntilEnd
 * until endsTheJob holds. An online transfer needs a fixed order: the sender's upload, the
 * receiver's download under the same uuid, both at status 9, then startOnlineTransfer on the
 * receiver. Server faults are armed by control commands ahead of the step they should hit.
 */
#include "ektest.h"
#include "testscene.h"
#include "filewireclient.h"
#include "harness.h"
#include "listedfoldersteps.h"
#include "orgsteps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

// The transfer manager of the widget interface (the pooled stack) in test peers against the
// stand-in's file server.
namespace {

// Also searched for in the server's whole log, so it has to be a text that would not turn up there
// by chance.
const QString kPassword = QStringLiteral("pooled-seed");
// Used as text in the file-stored command and as a number in the raw client's log-in, so it must
// stay purely numeric.
const QString kOrg = QStringLiteral("1001");
// The number of the second signed-in peer (10001 + 1). It picks the receiver's log-in out of the
// server's log; in the one-peer folder entry test the raw client logs in under it, since peer 0
// already holds 10001.
const quint32 kBob = 10002;
// startSignedIn indexes this by peer number without a bounds check: a test that wants a third peer
// needs a third entry first.
const QString kUserNumbers[] = { QStringLiteral("zhangwei"), QStringLiteral("wangfang") };
// Must match the name the peers print letter for letter. nextReport waits on it and reportLine
// compares with it, so another spelling makes waits run out and searches return -1.
const QString kSignal = QStringLiteral("EKFileTransferManager.sigTranferDataChanged");
// Bounds a single wait, not a whole job: reportsUntilEnd starts it afresh for the next report, so
// a job that keeps reporting may run longer than this.
const int kTransferWaitMs = 90000;
// Timing scale of the cases over the direct link. The other cases run shortened, for example at
// 0.5, where silence is noticed after 6 s.
const double kDirectScale = 1.0;

// The transfer types go to the peer as bare integers and come back in eTransferType, so they must
// equal the peer's own values. An offline transfer needs one client and the server's copy; the
// other two need both clients at once.
const int kOffline = 2;
const int kOnlineRelayed = 1;
const int kOnlineDirect = 0;

// Values of eStatus and of transferStatus(). An upload without a worker shows kStatusNew in
// transferStatus() and has sent no report yet. 4, 5 and 6 end a job; 8 does so only on one side,
// see endsTheJob.
const int kStatusNew = 0;
const int kStatusLoggingIn = 1;
const int kStatusConnecting = 2;
const int kStatusTransferring = 3;
const int kStatusFinished = 4;
const int kStatusCancelled = 5;
const int kStatusFailed = 6;
const int kStatusPreparing = 7;
const int kStatusSwitched = 8;
// An online client reports this once it is logged in and waiting for the other side. pairOnline
// holds the receiver's download back until the sender has reached it.
const int kStatusOnlineLoggedIn = 9;

// A fresh one keeps jobs apart. The two clients of one online transfer are the exception: both
// must be given the same uuid.
QString newUuid()
{
    return QUuid::createUuid().toString();
}

// A record without the field gives -1, which is no status. The empty object of a wait that ran out
// therefore fails a comparison instead of reading as kStatusNew, which is 0.
int statusOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("eStatus")).toInt(-1);
}

// The default is -100 because 0 is a real result, that of a finished upload.
int resultOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("eResult")).toInt(-100);
}

// Ids travel as JSON numbers, hence the way through double; a 32-bit id fits into one exactly.
uint idOf(const QJsonObject &record)
{
    return uint(record.value(QStringLiteral("nTransferId")).toDouble(-1));
}

// The end of a job: the switched sender's status 8 (transfer type 2) is not one, it goes on.
bool endsTheJob(const QJsonObject &record)
{
    const int status = statusOf(record);
    // A switched receiver's record still carries its online type and so ends the job, while the
    // sender's has turned to type 2 and more reports follow under the same id. A record without
    // the type reads as 0 and counts as an end.
    return status == kStatusFinished || status == kStatusCancelled || status == kStatusFailed
        || (status == kStatusSwitched && record.value(QStringLiteral("eTransferType")).toInt() != kOffline);
}

// An error reply does not fail the test here. It prints a warning and hands on whatever result the
// reply holds, so the caller's conversion default (0, -100, false) or a later check has to bring
// the failure out.
QJsonValue callResult(PeerProcess &peer, const QString &method, const QJsonArray &args = {})
{
    const PeerReply reply = peer.invoke(method, args);
    if (!reply.ok())
        qWarning().noquote() << method << reply.describe();
    return reply.result;
}

// Returns the transfer id the peer assigned. 0 means the call gave no number, which is why callers
// test for id > 0 before waiting on it.
uint upload(PeerProcess &peer, const QString &path, const QString &uuid, int type)
{
    return uint(callResult(peer, QStringLiteral("EKFileTransferManager.uploadFile"), { path, uuid, type }).toDouble(0));
}

// remoteName is the MD5 of the content for a file, while the tests with folders pass the folder's
// name. offeredSize is text such as "80B" or "68.5KB"; left empty, the offer names no size and the
// size refusal (result 31) is not in play.
uint download(PeerProcess &peer, const QString &path, const QString &uuid, bool resume, const QString &remoteName,
    int type, const QString &offeredSize = QString())
{
    return uint(callResult(peer, QStringLiteral("EKFileTransferManager.downloadFile"),
        { path, uuid, resume, remoteName, type, offeredSize })
                    .toDouble(0));
}

// Two negative answers have to be told apart: -1 comes from the manager for an id it does not
// list, -100 from here when the call itself gave no number.
int transferStatus(PeerProcess &peer, uint id)
{
    return callResult(peer, QStringLiteral("EKFileTransferManager.transferStatus"), { double(id) }).toInt(-100);
}

// The next report of the transfer that accept() takes; empty when none came in time.
QJsonObject nextReport(PeerProcess &peer, uint id, const std::function<bool(const QJsonObject &)> &accept = {})
{
    // The id is compared before accept() is asked, so the predicate sees records of this transfer
    // only and need not check the id itself. Without a predicate the first report of the id will
    // do.
    const auto args = peer.waitForSignal(
        kSignal,
        [&](const QJsonArray &a) {
            const QJsonObject record = a.at(0).toObject();
            return idOf(record) == id && (!accept || accept(record));
        },
        kTransferWaitMs);
    // The empty object makes statusOf give -1, so a timeout shows up in the caller's next
    // comparison.
    return args ? args->at(0).toObject() : QJsonObject();
}

// Every report of the transfer up to the end of its job (or the deadline).
QList<QJsonObject> reportsUntilEnd(PeerProcess &peer, uint id)
{
    QList<QJsonObject> reports;
    // Relies on each wait moving past the report the one before it returned; otherwise the loop
    // would see the same record again and again.
    for (;;) {
        const QJsonObject record = nextReport(peer, id);
        // After a timeout the list holds what came so far and its last entry is not an end.
        // Callers therefore check the status of last(), not just that the list has entries.
        if (record.isEmpty())
            return reports;
        reports.append(record);
        if (endsTheJob(record))
            return reports;
    }
}

// Folds neighbouring repeats, since progress ticks report the same status many times: 7, 1, 2, 3,
// 3, 3, 4 becomes 7, 1, 2, 3, 4. A status that comes back later is listed again.
QList<int> statusSequence(const QList<QJsonObject> &reports)
{
    QList<int> statuses;
    for (const QJsonObject &report : reports) {
        if (statuses.isEmpty() || statuses.last() != statusOf(report))
            statuses.append(statusOf(report));
    }
    return statuses;
}

// One compact JSON object per line, made for failure messages; an empty list gives an empty text.
QString describe(const QList<QJsonObject> &reports)
{
    QStringList lines;
    for (const QJsonObject &report : reports)
        lines.append(QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)));
    return lines.join(QLatin1Char('\n'));
}

// Index in the peer's output of the first report of the transfer that accept() takes; -1 if none.
int reportLine(const PeerProcess &peer, uint id, const std::function<bool(const QJsonObject &)> &accept)
{
    // Looks through the output gathered so far and neither waits nor uses reports up. That makes
    // it fit for showing that no report came, and for comparing the order of reports that
    // nextReport has already taken.
    const QList<QJsonObject> lines = peer.lines();
    for (int i = 0; i < lines.size(); ++i) {
        // Other lines are skipped but still counted, so the indexes found for two transfers of one
        // peer can be compared to tell which reported first.
        if (lines.at(i).value(QStringLiteral("signal")).toString() != kSignal)
            continue;
        const QJsonObject record = lines.at(i).value(QStringLiteral("args")).toArray().at(0).toObject();
        if (idOf(record) == id && accept(record))
            return i;
    }
    return -1;
}

// Takes the log as it stands and does not wait. Where a line may still be on its way, wait for it
// first with QTRY_COMPARE or waitForLog. fromLine is a logLines().size() taken earlier, which
// keeps the lines of former jobs out of the count.
QStringList matchingLog(const DevServerProcess &server, const QString &pattern, int fromLine = 0)
{
    const QRegularExpression expression(pattern);
    QStringList found;
    const QStringList lines = server.logLines();
    for (int i = fromLine; i < lines.size(); ++i) {
        if (expression.match(lines.at(i)).hasMatch())
            found.append(lines.at(i));
    }
    return found;
}

// The content follows from size and seed: the same pair gives equal bytes on either peer, as the
// folder test uses for the file its receiver holds already. The reply's path and md5 feed the
// transfer calls.
QJsonObject writeFile(PeerProcess &peer, const QString &path, qint64 size, int seed)
{
    return callResult(peer, QStringLiteral("peer.writeFile"), { path, double(size), seed }).toObject();
}

// The entries' paths are relative to the folder asked for. Tests compare whole arrays, so two
// equal folders must also be listed in the same order.
QJsonArray treeOf(PeerProcess &peer, const QString &path)
{
    return callResult(peer, QStringLiteral("peer.tree"), { path }).toArray();
}

// Asked of the peer, so relative paths count from that peer's home. A reply without the field
// reads as absent.
bool exists(PeerProcess &peer, const QString &path)
{
    return callResult(peer, QStringLiteral("peer.fileInfo"), { path })
        .toObject()
        .value(QStringLiteral("exists"))
        .toBool();
}

} // namespace

// The tests share no transfer state: ids, stored files and armed faults go with the Harness each
// one builds. Only m_failure passes between a helper and its test.
class TestPooledTransfer : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void uploadReportsTheStatusesAndTheServerHoldsAnEqualCopy();
    void downloadBrokenByTheServerResumesToAnEqualFile();
    void twentyFirstUploadWaitsForAFreeWorker();
    // Qt Test pairs a _data slot with its test by name and runs the test once per row, so the two
    // must be renamed together.
    void onlineFolderArrivesWhole_data();
    void onlineFolderArrivesWhole();
    void entriesChangedAfterTheListingAreLeftOut();
    void switchToTheServerMidTransferFinishesThere();
    void switchedSendKeepsItsIdUntilItEnds();
    void refusalEndsTheJobWithItsResult_data();
    void refusalEndsTheJobWithItsResult();
    void onlineReceiveOfAnotherSizeThanOfferedIsRefused_data();
    void onlineReceiveOfAnotherSizeThanOfferedIsRefused();
    void receiverCancelFailsTheOnlineSender();
    void refusedLogOutStillEndsBothTransfers();
    void hostileFolderEntryIsRefused_data();
    void hostileFolderEntryIsRefused();
    void nextJobAfterAFailedDirectReceiveReachesTheServer();
    void brokenOnlineReceiveLeavesNoInterimFiles();
    void cutRelayedLinkEndsTheSendToo();
    void unansweredRelayedOfferWaits();
    void resumedUploadLogsNoError();

private:
    // The stand-in and count peers, peer i logged in as 10001 + i with the stand-in's file server.
    bool startSignedIn(Harness &harness, int count, double timingScale);
    // The server's record of what it holds under a name, which is the content's MD5. The tests
    // read its exists, size and md5 fields.
    QJsonObject stored(Harness &harness, const QString &name);
    // Uploads through the file server and waits for its end; the final report.
    QJsonObject uploadThroughServer(PeerProcess &peer, const QString &path);
    // Both clients of an online transfer logged in (status 9): the receiver's transfer id.
    uint pairOnline(Harness &harness, PeerProcess &sender, PeerProcess &receiver, const QString &source,
        const QString &target, const QString &remoteName, int type, uint *sendId,
        const QString &offeredSize = QString());

    // Set by startSignedIn and empty on success. It is a member so that the helper can return a
    // bool for QVERIFY2 while the message argument still finds the reason.
    QString m_failure;
};

bool TestPooledTransfer::startSignedIn(Harness &harness, int count, double timingScale)
{
    QStringList users;
    for (int i = 0; i < count; ++i)
        users << kUserNumbers[i];
    // The reason is handed back instead of being checked here: a failing QVERIFY returns from the
    // function it stands in, so inside a helper it would let the test itself run on.
    m_failure = OrgSteps::startForFiles(harness, users, kPassword, timingScale);
    return m_failure.isEmpty();
}

QJsonObject TestPooledTransfer::stored(Harness &harness, const QString &name)
{
    return harness.server().control(QStringLiteral("file-stored %1 %2").arg(kOrg, name));
}

QJsonObject TestPooledTransfer::uploadThroughServer(PeerProcess &peer, const QString &path)
{
    const uint id = upload(peer, path, newUuid(), kOffline);
    // With id 0 there is no transfer to wait for, and waiting would cost the full 90 s. The empty
    // object returned then reads as status -1.
    const QList<QJsonObject> reports = id ? reportsUntilEnd(peer, id) : QList<QJsonObject>();
    return reports.isEmpty() ? QJsonObject() : reports.last();
}

// Brings both clients to the point where only the receiver's acceptance is missing. Any step that
// fails returns 0, which callers catch with QVERIFY(receiveId > 0). The waits take the reports up
// to status 9 on both sides, so the caller's next wait sees what follows. *sendId is written in
// any case.
uint TestPooledTransfer::pairOnline(Harness &harness, PeerProcess &sender, PeerProcess &receiver, const QString &source,
    const QString &target, const QString &remoteName, int type, uint *sendId, const QString &offeredSize)
{
    const QString uuid = newUuid();
    // Taken before either client logs in, so that the log-outs counted below are those of this
    // pair and not of an earlier job.
    const int fromLine = harness.server().logLines().size();
    *sendId = upload(sender, source, uuid, type);
    if (!*sendId || nextReport(sender, *sendId, [](const QJsonObject &r) {
            return statusOf(r) == kStatusOnlineLoggedIn;
        }).isEmpty())
        return 0;
    // Started only once the sender is logged in. The shared uuid is what brings the two clients
    // together on the server.
    const uint receiveId = download(receiver, target, uuid, true, remoteName, type, offeredSize);
    if (!receiveId || nextReport(receiver, receiveId, [](const QJsonObject &r) {
            return statusOf(r) == kStatusOnlineLoggedIn;
        }).isEmpty())
        return 0;
    // Relayed clients stay logged in, since their data runs through the server; waiting for
    // log-outs there would only run into the timeout.
    if (type == kOnlineDirect) {
        // Both sides have left the server for the direct link.
        const QRegularExpression logout(QStringLiteral("^file logout ekid="));
        if (!EkTest::waitUntil(
                [&] {
                    // Counted afresh at every poll over all lines since fromLine, so a line that
                    // arrives between two polls is neither missed nor counted twice. Two are
                    // needed, one from each side.
                    int count = 0;
                    const QStringList lines = harness.server().logLines();
                    for (int i = fromLine; i < lines.size(); ++i)
                        count += logout.match(lines.at(i)).hasMatch() ? 1 : 0;
                    return count >= 2;
                },
                kTransferWaitMs))
            return 0;
    }
    return receiveId;
}

void TestPooledTransfer::uploadReportsTheStatusesAndTheServerHoldsAnEqualCopy()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1, 0.1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    // Two full chunks of 32000 and one byte over: the last chunk holds a single byte, which the
    // sizes=32000*2,1 check below relies on.
    const qint64 size = 64001;
    const QJsonObject file = writeFile(alice, QStringLiteral("up/f.bin"), size, 1);
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    // Guards the comparisons below: with an empty digest, empty answers from the peer and the
    // server would agree with each other.
    QCOMPARE(md5.size(), 32);

    const uint id = upload(alice, file.value(QStringLiteral("path")).toString(), newUuid(), kOffline);
    QVERIFY(id > 0);
    QList<QJsonObject> reports = reportsUntilEnd(alice, id);
    QVERIFY2(!reports.isEmpty(), "no report");
    // Digest, log-in, ask; data (reported by the progress tick, once a second at most); the end.
    const QList<int> statuses = statusSequence(reports);
    QVERIFY2(statuses.mid(0, 3) == (QList<int> { kStatusPreparing, kStatusLoggingIn, kStatusConnecting }),
        qPrintable(describe(reports)));
    // Both endings are right, as so small a file may be through before the first progress tick
    // falls due.
    QVERIFY2(statuses.mid(3) == QList<int> { kStatusFinished }
            || statuses.mid(3) == (QList<int> { kStatusTransferring, kStatusFinished }),
        qPrintable(describe(reports)));
    const QJsonObject done = reports.last();
    // The result depends on the kind of job: a finished upload gives 0, a finished download 1 and
    // a finished online folder 24.
    QCOMPARE(resultOf(done), 0);
    // The server's name for a file is the MD5 of its content. That is also why the second upload
    // below finds its copy there and sends nothing.
    QCOMPARE(done.value(QStringLiteral("strRemoteName")).toString(), md5);
    QCOMPARE(done.value(QStringLiteral("nTransferredSize")).toDouble(), double(size));
    QCOMPARE(done.value(QStringLiteral("nTotalSize")).toDouble(), double(size));
    QVERIFY(!done.value(QStringLiteral("dtTime")).toString().isEmpty());

    const QJsonObject copy = stored(harness, md5);
    QCOMPARE(copy.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(copy.value(QStringLiteral("size")).toDouble(), double(size));
    // Three chunks, one per answer, numbered from 1 (logged as one line); the log-out right after
    // the last.
    const QStringList chunks = matchingLog(harness.server(), QStringLiteral("^file recv .* action=[41] "));
    // One folded line for the three chunks (action=4) and one for the log-out (action=1).
    QCOMPARE(chunks.size(), 2);
    QVERIFY2(chunks.at(0).contains(QStringLiteral(" action=4 data=64001 chunks=3 sizes=32000*2,1 packids=1-3 ")),
        qPrintable(chunks.at(0)));
    QVERIFY2(chunks.at(0).contains(QStringLiteral("\"packid\":3")), qPrintable(chunks.at(0)));
    QVERIFY2(chunks.at(1).contains(QStringLiteral("action=1 ")), qPrintable(chunks.at(1)));
    QVERIFY(!harness.server().log().contains(kPassword));

    // Again: log-in, ask, log-out; not one byte of data.
    const int fromLine = harness.server().logLines().size();
    const uint again = upload(alice, file.value(QStringLiteral("path")).toString(), newUuid(), kOffline);
    QVERIFY(again > 0);
    reports = reportsUntilEnd(alice, again);
    QVERIFY2(statusSequence(reports)
            == (QList<int> { kStatusPreparing, kStatusLoggingIn, kStatusConnecting, kStatusFinished }),
        qPrintable(describe(reports)));
    QCOMPARE(resultOf(reports.last()), 0);
    // Reported as the full size although nothing was sent this time: the figure tells how much the
    // server holds, not how much this job moved.
    QCOMPARE(reports.last().value(QStringLiteral("nTransferredSize")).toDouble(), double(size));
    // The stand-in's log arrives on its own pipe: the log-out line ends what this upload sent.
    QTRY_COMPARE(matchingLog(harness.server(), QStringLiteral("^file recv .* action=1 "), fromLine).size(), 1);
    // Means something only after the log-out line has come in; before that, no match could simply
    // be a log that lags behind.
    QCOMPARE(matchingLog(harness.server(), QStringLiteral("^file recv .* action=[34] "), fromLine).size(), 0);
}

void TestPooledTransfer::downloadBrokenByTheServerResumesToAnEqualFile()
{
    Harness harness;
    // The cut is the event: the silence timer (6 s here) must not beat it under load.
    QVERIFY2(startSignedIn(harness, 2, 0.5), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // 500 chunks, 16,000,000 bytes: enough to lie well beyond the cut at chunk 400.
    const qint64 size = 500 * 32000;
    const QJsonObject file = writeFile(alice, QStringLiteral("big.bin"), size, 2);
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    // Puts the copy on the server before the cut is armed; otherwise the cut could hit this upload
    // instead of the download.
    QCOMPARE(statusOf(uploadThroughServer(alice, file.value(QStringLiteral("path")).toString())), kStatusFinished);

    // The server drops the link at the 400th chunk; the receiver keeps its place where the data
    // stopped.
    QCOMPARE(
        harness.server().control(QStringLiteral("file-cut chunks 400")).value(QStringLiteral("fileCut")).toString(),
        QStringLiteral("chunks 400"));
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("down") });
    const QString target = bob.home() + QStringLiteral("/down/big.bin");
    const uint broken = download(bob, target, newUuid(), true, md5, kOffline);
    QVERIFY(broken > 0);
    QList<QJsonObject> reports = reportsUntilEnd(bob, broken);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    // 27 is the result of a link that was cut. The sender of a cut relayed transfer ends with it
    // too.
    QCOMPARE(resultOf(reports.last()), 27);
    QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^file cut .* chunks=400 "))));
    QVERIFY(!exists(bob, target));
    // The place the second job has to go on from; compared below with the start position in the
    // server's log.
    const double arrived = reports.last().value(QStringLiteral("nTransferredSize")).toDouble();
    // A range, because chunks still on their way when the link drops need not arrive: more than
    // 302 chunks (9,664,000 bytes) and less than the whole 16,000,000.
    QVERIFY2(arrived > 302 * 32000 && arrived < double(size), qPrintable(describe(reports)));
    // section('.', 1) keeps all that follows the first dot, so the names are compared by suffix:
    // x.ekdownloading gives ekdownloading. A further dot in front of the suffix would show in the
    // result and fail the comparison.
    QStringList kept;
    for (const QJsonValue &entry : treeOf(bob, QStringLiteral("down")))
        kept.append(entry.toObject().value(QStringLiteral("path")).toString().section(QLatin1Char('.'), 1));
    QCOMPARE(kept, (QStringList { QStringLiteral("ekdownloading"), QStringLiteral("ekdownloadingcfg") }));

    const int fromLine = harness.server().logLines().size();
    // The uuid is new, while the target and the remote name stay the same: going on from the kept
    // files does not depend on repeating the first job's uuid.
    const uint resumed = download(bob, target, newUuid(), true, md5, kOffline);
    QVERIFY(resumed > 0);
    reports = reportsUntilEnd(bob, resumed);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    QCOMPARE(resultOf(reports.last()), 1);
    const QJsonObject received = callResult(bob, QStringLiteral("peer.fileInfo"), { target }).toObject();
    QCOMPARE(received.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(received.value(QStringLiteral("size")).toDouble(), double(size));
    const QStringList sent
        = matchingLog(harness.server(), QStringLiteral("^file send name=%1 from=").arg(md5), fromLine);
    QCOMPARE(sent.size(), 1);
    // Sent once, from exactly the byte where the first job stopped. The conversion to qint64
    // matters: a double of this size could be written in exponent form and would not match the
    // log.
    QVERIFY2(sent.first().contains(QStringLiteral(" from=%1 ").arg(qint64(arrived))), qPrintable(sent.first()));
    const QJsonArray folder = treeOf(bob, QStringLiteral("down"));
    // The finished file is alone in the folder; both interim files are gone.
    QCOMPARE(folder.size(), 1);
    QCOMPARE(folder.at(0).toObject().value(QStringLiteral("path")).toString(), QStringLiteral("big.bin"));
}

void TestPooledTransfer::twentyFirstUploadWaitsForAFreeWorker()
{
    Harness harness;
    // Silence is noticed after 6 s: long after everything below.
    QVERIFY2(startSignedIn(harness, 1, 0.5), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    QStringList paths;
    // Sizes and seeds differ, so the contents do as well. Upload i has 1000 + i bytes, which lets
    // the 21st be recognised by its 1020 bytes at the end.
    for (int i = 0; i < 22; ++i)
        paths.append(writeFile(alice, QStringLiteral("many/f%1.bin").arg(i), 1000 + i, 100 + i)
                         .value(QStringLiteral("path"))
                         .toString());

    // Twenty uploads hold the twenty workers at their log-in; the 21st finds none free.
    QVERIFY(!harness.server().control(QStringLiteral("file-silence on")).contains(QStringLiteral("error")));
    QList<uint> ids;
    for (int i = 0; i < 21; ++i)
        ids.append(upload(alice, paths.at(i), newUuid(), kOffline));
    // Ids are handed out upwards from 1 and include the waiting job: having an id does not mean
    // having a worker.
    for (int i = 0; i < 21; ++i)
        QCOMPARE(ids.at(i), uint(i + 1));
    QCOMPARE(transferStatus(alice, ids.at(20)), kStatusNew);
    // Twenty log-ins seen at the server show that the workers are really taken. The status check
    // before this line could have come too early to prove that the 21st has to wait.
    QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^file recv .* action=0 ")), 20));
    QCOMPARE(transferStatus(alice, ids.at(20)), kStatusNew);
    // A waiting job sends no report at all, not even one with status 0.
    QCOMPARE(reportLine(alice, ids.at(20), [](const QJsonObject &) { return true; }), -1);
    // One more waits too; cancelled while waiting it is reported without any worker.
    const uint extra = upload(alice, paths.at(21), newUuid(), kOffline);
    QCOMPARE(extra, uint(22));
    QCOMPARE(transferStatus(alice, extra), kStatusNew);
    QVERIFY(callResult(alice, QStringLiteral("EKFileTransferManager.cancelTransfer"), { double(extra) }).toBool());
    const QJsonObject dropped = nextReport(alice, extra);
    QCOMPARE(statusOf(dropped), kStatusCancelled);
    // 2 is the result of a cancelled upload, whether it was still waiting or already had a worker;
    // a cancelled receive gives 3.
    QCOMPARE(resultOf(dropped), 2);
    // The job is forgotten together with its final report, which frees the id again.
    QCOMPARE(transferStatus(alice, extra), -1);
    QVERIFY(!harness.server().control(QStringLiteral("file-silence off")).contains(QStringLiteral("error")));

    // A freed worker takes the 21st: it runs to its end through the file server.
    QVERIFY(callResult(alice, QStringLiteral("EKFileTransferManager.cancelTransfer"), { double(ids.at(0)) }).toBool());
    // Upload 1 has reported its digest and log-in before this, so the predicate passes over those
    // and takes the end.
    const QJsonObject cancelled = nextReport(alice, ids.at(0), endsTheJob);
    QCOMPARE(statusOf(cancelled), kStatusCancelled);
    QCOMPARE(resultOf(cancelled), 2);
    const QList<QJsonObject> reports = reportsUntilEnd(alice, ids.at(20));
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    // The order is the point: worker one must have ended its job before the first report of the
    // 21st, otherwise a twenty-first worker would have been at work.
    QVERIFY(reportLine(alice, ids.at(0), endsTheJob)
        < reportLine(alice, ids.at(20), [](const QJsonObject &) { return true; }));
    const QString md5 = reports.last().value(QStringLiteral("strRemoteName")).toString();
    // The file with index 20, so 1000 + 20 bytes.
    QCOMPARE(stored(harness, md5).value(QStringLiteral("size")).toDouble(), double(1020));

    // The smallest free id is taken again.
    const uint next = upload(alice, paths.at(21), newUuid(), kOffline);
    // 1, 21 and 22 have ended by now while 2 to 20 are still held, so the new job gets 1 and not
    // 23.
    QCOMPARE(next, uint(1));
    QCOMPARE(statusOf(nextReport(alice, next, endsTheJob)), kStatusFinished);
    // Ids 2 to 20 logged in while the server kept quiet and still hold their workers. They are
    // cancelled to end the test in order; their results do not matter.
    for (int i = 1; i < 20; ++i)
        callResult(alice, QStringLiteral("EKFileTransferManager.cancelTransfer"), { double(ids.at(i)) });
}

void TestPooledTransfer::onlineFolderArrivesWhole_data()
{
    // The row's type decides the path the data takes, empty leaves the sender's folder without
    // entries, and scale goes to startSignedIn.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<double>("scale");
    // The direct link's timings are left longer: both sides connect out to each other, the sending
    // side after a delay that keeps the two attempts apart.
    QTest::newRow("over the direct link") << kOnlineDirect << false << kDirectScale;
    QTest::newRow("relayed by the server") << kOnlineRelayed << false << 0.25;
    QTest::newRow("an empty folder") << kOnlineDirect << true << kDirectScale;
}

void TestPooledTransfer::onlineFolderArrivesWhole()
{
    QFETCH(int, type);
    QFETCH(bool, empty);
    QFETCH(double, scale);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, scale), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    EK_CALL(alice, "peer.makeDir", { QStringLiteral("tree") });
    int entries = 0;
    if (!empty) {
        // Entries that need no data between the others: an empty file, empty folders, and a file
        // the receiver holds already.
        EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/a.txt"), 1000, 4 });
        EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/zero.bin"), 0, 0 });
        EK_CALL(alice, "peer.makeDir", { QStringLiteral("tree/empty") });
        EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/nested/b.bin"), 1000000, 5 });
        EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/nested/inner/deep.bin"), 100000, 6 });
        EK_CALL(alice, "peer.makeDir", { QStringLiteral("tree/nested/inner/void") });
        // Same size and seed as Alice's tree/a.txt, so the receiver already holds equal bytes at
        // the place where that entry belongs.
        EK_CALL(bob, "peer.writeFile", { QStringLiteral("in/tree/a.txt"), 1000, 4 });
        // Links out of the folder, to a key and to a folder of Alice's: neither is read nor sent.
        EK_CALL(alice, "peer.writeFile", { QStringLiteral(".ssh/id_rsa"), 3000, 7 });
        EK_CALL(alice, "peer.makeDir", { QStringLiteral("tree/report") });
        // The link lies in a real folder: tree/report must arrive, empty, while the link inside it
        // must not.
        EK_CALL(alice, "peer.makeLink", { alice.home() + QStringLiteral("/.ssh/id_rsa"), QStringLiteral("tree/report/data.txt") });
        EK_CALL(alice, "peer.makeLink", { alice.home() + QStringLiteral("/.ssh"), QStringLiteral("tree/keys") });
        // Five folders (empty, nested, nested/inner, nested/inner/void, report) and four files
        // (a.txt, zero.bin, nested/b.bin, nested/inner/deep.bin). The links are not counted; an
        // entry added above must be added here too.
        entries = 9;
    }
    // Needed by the empty row, where no earlier call has created the folder that the target lies
    // in.
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("in") });
    const QString target = bob.home() + QStringLiteral("/in/tree");
    uint sendId = 0;
    const uint receiveId = pairOnline(
        harness, alice, bob, alice.home() + QStringLiteral("/tree"), target, QStringLiteral("tree"), type, &sendId);
    QVERIFY(receiveId > 0);
    // The receiver's acceptance. Up to here both clients are only logged in, and the path given
    // now is where the folder goes.
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());

    const QList<QJsonObject> received = reportsUntilEnd(bob, receiveId);
    const QList<QJsonObject> sent = reportsUntilEnd(alice, sendId);
    QVERIFY2(!received.isEmpty() && statusOf(received.last()) == kStatusFinished, qPrintable(describe(received)));
    QVERIFY2(!sent.isEmpty() && statusOf(sent.last()) == kStatusFinished, qPrintable(describe(sent)));
    QCOMPARE(resultOf(received.last()), 24);
    QCOMPARE(resultOf(sent.last()), 24);
    // 2 marks a folder; the raw client in hostileFolderEntryIsRefused announces its folder with
    // the same number as itemtype.
    QCOMPARE(received.last().value(QStringLiteral("eFileType")).toInt(), 2);
    // Every file with its bytes, every folder, and nothing else: no marker, no interim file, nothing
    // the links lead to.
    QJsonArray original;
    // Alice's own listing may show the links and what lies behind them, so these are taken out
    // before the comparison. The prefix "keys" covers the linked folder as well as paths below it.
    for (const QJsonValue &entry : treeOf(alice, QStringLiteral("tree"))) {
        const QString path = entry.toObject().value(QStringLiteral("path")).toString();
        if (path != QLatin1String("report/data.txt") && !path.startsWith(QLatin1String("keys")))
            original.append(entry);
    }
    const QJsonArray copy = treeOf(bob, target);
    // Keeps the comparison below honest: two listings that are both too short would be equal as
    // well.
    QCOMPARE(original.size(), entries);
    QVERIFY2(copy == original, QJsonDocument(copy).toJson().constData());
    // Counts for the empty row, where two empty listings say nothing about whether the folder
    // itself was created.
    QVERIFY(exists(bob, target));

    // data=[1-9] leaves out relay messages without a payload. The count shows the path taken: zero
    // over the direct link, above zero when relayed.
    const int relayedChunks = matchingLog(harness.server(), QStringLiteral("^file relay action=11 data=[1-9]")).size();
    if (type == kOnlineDirect)
        QCOMPARE(relayedChunks, 0);
    else
        QVERIFY(relayedChunks > 0);
    // The worker that sent the folder takes the next job through the file server.
    const QJsonObject next = uploadThroughServer(
        alice, writeFile(alice, QStringLiteral("after.bin"), 5000, 9).value(QStringLiteral("path")).toString());
    QCOMPARE(statusOf(next), kStatusFinished);
}

// Alice offers tree/ (a.txt, keep.txt, grown.txt, sub/b.txt, sub/c.txt, sub/d.txt); before Bob
// takes it, a.txt and sub/b.txt become links to files outside the folder, sub/c.txt another file
// of the same size, and grown.txt is written over in place. Bob gets keep.txt and sub/d.txt only,
// nothing of the files outside and no part of grown.txt; Alice's transfer ends done and says it
// left 4 entries out.
void TestPooledTransfer::entriesChangedAfterTheListingAreLeftOut()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, 0.25), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QString failure;
    // The listing Bob's folder must have at the end, not what Alice's holds now: the entries that
    // changeFolder alters are missing from it.
    const QJsonArray expected = ListedFolderSteps::writeFolder(alice, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("in") });
    const QString target = bob.home() + QStringLiteral("/in/tree");
    uint sendId = 0;
    const uint receiveId = pairOnline(harness, alice, bob, alice.home() + QStringLiteral("/tree"), target,
        QStringLiteral("tree"), kOnlineRelayed, &sendId);
    QVERIFY(receiveId > 0);

    // Listed with the offer; changed while it waits for Bob.
    QVERIFY(ListedFolderSteps::changeFolder(alice.home()));

    // Must come after the change. Had Bob accepted earlier, the files could have gone out just as
    // they were listed.
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    const QList<QJsonObject> received = reportsUntilEnd(bob, receiveId);
    const QList<QJsonObject> sent = reportsUntilEnd(alice, sendId);
    QVERIFY2(!received.isEmpty() && statusOf(received.last()) == kStatusFinished, qPrintable(describe(received)));
    QVERIFY2(!sent.isEmpty() && statusOf(sent.last()) == kStatusFinished, qPrintable(describe(sent)));
    // Leaving entries out does not turn the job into a failed one, so the sender's final report
    // has to carry their number.
    QCOMPARE(sent.last().value(QStringLiteral("nLeftOut")).toInt(), ListedFolderSteps::kChanged);
    const QJsonArray copy = treeOf(bob, target);
    QVERIFY2(copy == expected, QJsonDocument(copy).toJson().constData());
}

void TestPooledTransfer::switchToTheServerMidTransferFinishesThere()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, 0.25), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // 48,000,000 bytes, so that the transfer is still under way when the switch is asked for.
    const qint64 size = 1500 * 32000;
    const QJsonObject file = writeFile(alice, QStringLiteral("big.bin"), size, 11);
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    const QString target = bob.home() + QStringLiteral("/big.bin");
    uint sendId = 0;
    const uint receiveId = pairOnline(
        harness, alice, bob, file.value(QStringLiteral("path")).toString(), target, md5, kOnlineRelayed, &sendId);
    QVERIFY(receiveId > 0);
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    // The predicate also takes an end. A transfer that is over too soon then fails the status
    // check at once instead of using up the 90 s wait.
    const QJsonObject moving = nextReport(
        alice, sendId, [&](const QJsonObject &r) { return statusOf(r) == kStatusTransferring || endsTheJob(r); });
    QCOMPARE(statusOf(moving), kStatusTransferring);
    QVERIFY(moving.value(QStringLiteral("nTransferredSize")).toDouble() < double(size));

    EK_CALL(alice, "EKFileTransferManager.switchOfflineSend", { double(sendId) });
    const QJsonObject switched = nextReport(
        alice, sendId, [](const QJsonObject &r) { return statusOf(r) == kStatusSwitched || endsTheJob(r); });
    QCOMPARE(statusOf(switched), kStatusSwitched);
    QCOMPARE(resultOf(switched), 26);
    // This change of type is what makes endsTheJob pass over the record; the same id goes on as an
    // upload to the server.
    QCOMPARE(switched.value(QStringLiteral("eTransferType")).toInt(), kOffline);
    // The count starts again from 0, as what the receiver got online says nothing about what the
    // server holds.
    QCOMPARE(switched.value(QStringLiteral("nTransferredSize")).toDouble(), 0.0);
    const QJsonObject finished = nextReport(alice, sendId, endsTheJob);
    QCOMPARE(statusOf(finished), kStatusFinished);
    // Ends like an ordinary upload with 0; the 26 belongs to the switch report only.
    QCOMPARE(resultOf(finished), 0);
    QCOMPARE(finished.value(QStringLiteral("nTransferredSize")).toDouble(), double(size));
    // The receiver's record has the same status and result as the sender's switch report, but its
    // type is still the online one, so here it is the end.
    const QJsonObject receiverEnd = nextReport(bob, receiveId, endsTheJob);
    QCOMPARE(statusOf(receiverEnd), kStatusSwitched);
    QCOMPARE(resultOf(receiverEnd), 26);
    const QJsonObject copy = stored(harness, md5);
    QCOMPARE(copy.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(copy.value(QStringLiteral("size")).toDouble(), double(size));

    // The receiver forgets the switched transfer and fetches the file from the server.
    EK_CALL(bob, "EKFileTransferManager.removeFileByUuid", { receiverEnd.value(QStringLiteral("strUuid")) });
    // Removing by uuid clears the ended transfer, so that the download below starts as a new job
    // for the same target.
    QCOMPARE(transferStatus(bob, receiveId), -1);
    const uint fetched = download(bob, target, newUuid(), true, md5, kOffline);
    const QList<QJsonObject> fetching = reportsUntilEnd(bob, fetched);
    QVERIFY2(!fetching.isEmpty() && statusOf(fetching.last()) == kStatusFinished, qPrintable(describe(fetching)));
    QCOMPARE(
        callResult(bob, QStringLiteral("peer.fileInfo"), { target }).toObject().value(QStringLiteral("md5")).toString(),
        md5);
}

// Between the report of its switch and its next report a switched send is in neither map; its id
// stays taken all the same.
void TestPooledTransfer::switchedSendKeepsItsIdUntilItEnds()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1, 0.25), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const QString first
        = writeFile(alice, QStringLiteral("one.bin"), 70000, 21).value(QStringLiteral("path")).toString();
    const QString second
        = writeFile(alice, QStringLiteral("two.bin"), 70000, 22).value(QStringLiteral("path")).toString();
    // No receiver takes part in this test: the sender logs in, reports status 9 and waits there
    // until it is switched.
    const uint sendId = upload(alice, first, newUuid(), kOnlineRelayed);
    QCOMPARE(sendId, uint(1));
    QVERIFY(!nextReport(alice, sendId, [](const QJsonObject &r) {
        return statusOf(r) == kStatusOnlineLoggedIn;
    }).isEmpty());

    // The file server keeps quiet: the switched send waits for its log-in answer.
    QVERIFY(!harness.server().control(QStringLiteral("file-silence on")).contains(QStringLiteral("error")));
    EK_CALL(alice, "EKFileTransferManager.switchOfflineSend", { double(sendId) });
    const QJsonObject switched
        = nextReport(alice, sendId, [](const QJsonObject &r) { return statusOf(r) == kStatusSwitched; });
    QCOMPARE(switched.value(QStringLiteral("eTransferType")).toInt(), kOffline);
    // transferStatus() does not find the send at this moment. The -1 therefore does not tell
    // whether an id is free, which the next upload shows.
    QCOMPARE(transferStatus(alice, sendId), -1);
    const uint other = upload(alice, second, newUuid(), kOffline);
    // Had the switched send given its id back, this upload would have got 1, and reports of two
    // jobs would have come under one id.
    QCOMPARE(other, uint(2));

    // Its end (the silence noticed) frees the id.
    const QJsonObject end = nextReport(alice, sendId, endsTheJob);
    QCOMPARE(statusOf(end), kStatusFailed);
    // 4 is the result of a server that does not answer.
    QCOMPARE(resultOf(end), 4);
    // This one meets the same silence. It is waited out so that it has ended before the server
    // starts to answer again; how it ends is not checked.
    nextReport(alice, other, endsTheJob);
    QVERIFY(!harness.server().control(QStringLiteral("file-silence off")).contains(QStringLiteral("error")));
    QCOMPARE(upload(alice, first, newUuid(), kOffline), uint(1));
}

void TestPooledTransfer::refusalEndsTheJobWithItsResult_data()
{
    QTest::addColumn<QString>("fault"); // a control command of the stand-in; empty: none
    QTest::addColumn<bool>("receive");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("offered"); // the size the download's offer named; empty: none
    // The test recognises this row by its result: 18 without receive makes it name a path that
    // does not exist.
    QTest::newRow("source missing") << QString() << false << 18 << QString();
    // The number after file-error is the action whose answer carries the error: 0 the log-in, 3
    // the question to upload, 4 a chunk, 5 the question to download.
    // refusedLogOutStillEndsBothTransfers uses 1, the log-out.
    QTest::newRow("log-in refused") << QStringLiteral("file-error 0") << false << 11 << QString();
    QTest::newRow("upload refused") << QStringLiteral("file-error 3") << false << 12 << QString();
    QTest::newRow("chunk refused") << QStringLiteral("file-error 4") << false << 13 << QString();
    QTest::newRow("upload answer without session key") << QStringLiteral("file-no-cid on") << false << 16 << QString();
    QTest::newRow("file not on the server") << QString() << true << 9 << QString();
    QTest::newRow("download refused") << QStringLiteral("file-error 5") << true << 14 << QString();
    QTest::newRow("download answer without session key") << QStringLiteral("file-no-cid on") << true << 16 << QString();
    // 70,000 bytes on the server: the offer said less, or a little more than its rounding allows.
    QTest::newRow("file larger than its offer") << QString() << true << 31 << QStringLiteral("80B");
    // With 1024 bytes to the KB, 70,000 bytes are 68.36KB, shown as 68.4KB. 68.5KB stands for
    // about 70,093 to 70,195 bytes, so the stored file lies just below what the offer can mean.
    QTest::newRow("file beside its offer's rounding") << QString() << true << 31 << QStringLiteral("68.5KB");
}

void TestPooledTransfer::refusalEndsTheJobWithItsResult()
{
    QFETCH(QString, fault);
    QFETCH(bool, receive);
    QFETCH(int, result);
    QFETCH(QString, offered);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1, 0.25), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const QJsonObject file = writeFile(alice, QStringLiteral("f.bin"), 70000, 41);
    QString remoteName = file.value(QStringLiteral("md5")).toString();
    // A receive row with neither fault nor offer is the one that asks for an absent file. The
    // other receive rows need the file on the server, so it is uploaded first.
    if (receive && fault.isEmpty() && offered.isEmpty())
        remoteName = QString(32, QLatin1Char('0')); // nothing stored under it
    else if (receive)
        QCOMPARE(statusOf(uploadThroughServer(alice, file.value(QStringLiteral("path")).toString())), kStatusFinished);
    // Armed after the preparing upload, which would otherwise run into the fault itself.
    if (!fault.isEmpty())
        QVERIFY(!harness.server().control(fault).contains(QStringLiteral("error")));
    const bool missing = !receive && result == 18;
    callResult(alice, QStringLiteral("peer.makeDir"), { QStringLiteral("down") });
    const QString target = alice.home() + QStringLiteral("/down/copy.bin");
    // Taken after the preparing upload, so that the counts below concern only the job under test.
    const int fromLine = harness.server().logLines().size();

    const uint id = receive
        ? download(alice, target, newUuid(), true, remoteName, kOffline, offered)
        : upload(alice,
            missing ? alice.home() + QStringLiteral("/absent.bin") : file.value(QStringLiteral("path")).toString(),
            newUuid(), kOffline);
    QVERIFY(id > 0);
    const QList<QJsonObject> reports = reportsUntilEnd(alice, id);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    QCOMPARE(resultOf(reports.last()), result);
    // A failed job is forgotten with its final report, just like a cancelled one.
    QCOMPARE(transferStatus(alice, id), -1);
    if (missing) {
        // A missing source ends the job at the digest, before any log-in, so the server's log must
        // show no sign of it.
        QCOMPARE(statusSequence(reports), (QList<int> { kStatusPreparing, kStatusFailed }));
        QCOMPARE(matchingLog(harness.server(), QStringLiteral("^file (recv|login) "), fromLine).size(), 0);
    }
    QVERIFY(!exists(alice, target));
    // Refused at the server's answer: no data asked for, nothing beside the target either.
    if (!offered.isEmpty()) {
        QCOMPARE(matchingLog(harness.server(), QStringLiteral("^file recv .* action=6 "), fromLine).size(), 0);
        QCOMPARE(callResult(alice, QStringLiteral("peer.tree"), { QStringLiteral("down") }).toArray().size(), 0);
    }
}

// The server's answer to the log-out carries an error after the data went through: the upload
// (stored) and the download (complete) both end as finished.
void TestPooledTransfer::refusedLogOutStillEndsBothTransfers()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1, 0.25), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const QJsonObject file = writeFile(alice, QStringLiteral("f.bin"), 70000, 43);
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    // Armed once, ahead of the upload; the download further down runs without another command.
    QVERIFY(!harness.server().control(QStringLiteral("file-error 1")).contains(QStringLiteral("error")));

    const QJsonObject uploaded = uploadThroughServer(alice, file.value(QStringLiteral("path")).toString());
    QCOMPARE(statusOf(uploaded), kStatusFinished);
    // Shows that the finished status is earned: the copy is on the server although the log-out was
    // answered with an error.
    QCOMPARE(stored(harness, md5).value(QStringLiteral("exists")).toBool(), true);

    const QString target = alice.home() + QStringLiteral("/copy.bin");
    const uint id = download(alice, target, newUuid(), true, md5, kOffline);
    QVERIFY(id > 0);
    const QList<QJsonObject> reports = reportsUntilEnd(alice, id);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    // The same for the download: the content is compared, not just the reported status.
    QCOMPARE(callResult(alice, QStringLiteral("peer.fileInfo"), { target }).toObject().value(QStringLiteral("md5")).toString(),
        md5);
}

void TestPooledTransfer::onlineReceiveOfAnotherSizeThanOfferedIsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("scale");
    QTest::newRow("relayed by the server") << kOnlineRelayed << 0.25;
    QTest::newRow("over the direct link") << kOnlineDirect << kDirectScale;
}

// A peer offers 70,000 bytes online as "80B": once the receiver accepts and hears their real size it
// asks for no data, writes nothing, and the sender's job fails by the receiver's end.
void TestPooledTransfer::onlineReceiveOfAnotherSizeThanOfferedIsRefused()
{
    QFETCH(int, type);
    QFETCH(double, scale);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, scale), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QJsonObject file = writeFile(alice, QStringLiteral("f.bin"), 70000, 43);
    callResult(bob, QStringLiteral("peer.makeDir"), { QStringLiteral("down") });
    const QString target = bob.home() + QStringLiteral("/down/f.bin");
    uint sendId = 0;
    // The pairing succeeds in spite of the wrong size. The receiver does not learn the real one
    // until it has accepted, so both sides still reach status 9.
    const uint receiveId = pairOnline(harness, alice, bob, file.value(QStringLiteral("path")).toString(), target,
        file.value(QStringLiteral("md5")).toString(), type, &sendId, QStringLiteral("80B"));
    QVERIFY(receiveId > 0);
    // Accepting returns true as well; the refusal comes later, as the job's final report.
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    const QJsonObject refused = nextReport(bob, receiveId, endsTheJob);
    QCOMPARE(statusOf(refused), kStatusFailed);
    // The same result as for a file on the server that does not fit its offer.
    QCOMPARE(resultOf(refused), 31);
    const QJsonObject failed = nextReport(alice, sendId, endsTheJob);
    QCOMPARE(statusOf(failed), kStatusFailed);
    // The sender gets 8 when the receiver ends the job, be it by this refusal or by a cancel.
    QCOMPARE(resultOf(failed), 8);
    QCOMPARE(callResult(bob, QStringLiteral("peer.tree"), { QStringLiteral("down") }).toArray().size(), 0);
}

// The receiving side cancels a running online transfer: its own job ends as cancelled, the
// sender's as failed by the receiver's cancel.
void TestPooledTransfer::receiverCancelFailsTheOnlineSender()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, 0.25), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // 48,000,000 bytes keep the transfer running long enough to be cancelled in the middle.
    const QJsonObject file = writeFile(alice, QStringLiteral("big.bin"), 1500 * 32000, 42);
    const QString target = bob.home() + QStringLiteral("/big.bin");
    uint sendId = 0;
    const uint receiveId = pairOnline(harness, alice, bob, file.value(QStringLiteral("path")).toString(), target,
        file.value(QStringLiteral("md5")).toString(), kOnlineRelayed, &sendId);
    QVERIFY(receiveId > 0);
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    // Cancelling makes sense only once data flows. An end is accepted too, so that an early
    // failure shows at once.
    const QJsonObject receiving = nextReport(
        bob, receiveId, [](const QJsonObject &r) { return statusOf(r) == kStatusTransferring || endsTheJob(r); });
    QCOMPARE(statusOf(receiving), kStatusTransferring);

    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.cancelTransfer"), { double(receiveId) }).toBool());
    const QJsonObject cancelled = nextReport(bob, receiveId, endsTheJob);
    QCOMPARE(statusOf(cancelled), kStatusCancelled);
    // 3 is the receiving side's result for its own cancel; a cancelled upload has 2.
    QCOMPARE(resultOf(cancelled), 3);
    const QJsonObject failed = nextReport(alice, sendId, endsTheJob);
    QCOMPARE(statusOf(failed), kStatusFailed);
    QCOMPARE(resultOf(failed), 8);
    QVERIFY(!exists(bob, target));
}

void TestPooledTransfer::hostileFolderEntryIsRefused_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("escape"); // where the entry would land, from the receiver's HOME
    QTest::newRow("parent") << QStringLiteral("../x") << QStringLiteral("in/x");
    // The target is in/evil. From in/evil/a the three steps up lead over in/evil and in to the
    // home folder, so the entry would land at x.
    QTest::newRow("deeper parent") << QStringLiteral("a/../../../x") << QStringLiteral("x");
    // A new name for each run, so that a file left under /tmp by something else cannot decide the
    // check.
    const QString absolute
        = QStringLiteral("/tmp/ekvo-pooled-hostile-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    QTest::newRow("absolute") << absolute << absolute;
}

// A sender that is not this system's announces a folder entry that leaves the target folder.
void TestPooledTransfer::hostileFolderEntryIsRefused()
{
    QFETCH(QString, entry);
    QFETCH(QString, escape);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1, 0.25), qPrintable(m_failure));
    // Called bob for his part in the transfer, but as peer 0 he is logged in as 10001; the raw
    // client takes 10002.
    PeerProcess &bob = harness.peer(0);
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("in") });
    const QString target = bob.home() + QStringLiteral("/in/evil");
    const QString uuid = newUuid();
    const uint receiveId = download(bob, target, uuid, true, QStringLiteral("evil"), kOnlineRelayed);
    QVERIFY(receiveId > 0);
    QVERIFY(!nextReport(bob, receiveId, [](const QJsonObject &r) {
        return statusOf(r) == kStatusOnlineLoggedIn;
    }).isEmpty());

    // Speaks the file server's protocol directly, because a peer would only announce entries it
    // has listed itself.
    FileWireClient rogue(harness.server().port(QStringLiteral("file")));
    QVERIFY(rogue.connected());
    // The uuid is the one given to the receiver's download, which makes the server pair the two.
    QCOMPARE(rogue.login(kBob, kOrg.toUInt(), kPassword, uuid, kOnlineRelayed, 1).number(QStringLiteral("error")), 0);
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    // Action 9 is how the sending side hears that the receiver has accepted; entries may be
    // announced from then on.
    QCOMPARE(rogue.next().action(), 9);
    const QByteArray bytes("hello");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    // Sends action 10, which names one item. itemtype is 2 for the folder and 0 for a file, and
    // hasnextitem tells the receiver whether another item follows.
    const auto announce = [&](int itemType, const QString &name, const QString &remoteName, qint64 size, bool more) {
        rogue.send(10,
            { { QStringLiteral("cid"), uuid }, { QStringLiteral("filetrantype"), kOnlineRelayed },
                { QStringLiteral("itemtype"), itemType }, { QStringLiteral("filename"), name },
                { QStringLiteral("remoteName"), remoteName }, { QStringLiteral("totalSize"), QString::number(size) },
                { QStringLiteral("packageSize"), 32000 }, { QStringLiteral("hasnextitem"), more } });
    };
    // The folder itself comes first and must be acknowledged with action 10. This shows that the
    // refusal below is about the entry and not about the transfer as a whole.
    announce(2, QStringLiteral("evil"), QStringLiteral("evil"), bytes.size(), true);
    QCOMPARE(rogue.next().action(), 10);
    announce(0, entry, md5, bytes.size(), false);

    // The receiver refuses: it tells the sender it cancelled, and asks for no data.
    const FileWireClient::Message refusal = rogue.next();
    QCOMPARE(refusal.action(), 12);
    QCOMPARE(refusal.number(QStringLiteral("error")), 8);
    const QJsonObject end = nextReport(bob, receiveId, endsTheJob);
    QCOMPARE(statusOf(end), kStatusFailed);
    // The receiver's own result is 19, the same as when data cannot be written; the 8 above is
    // what it tells the sender.
    QCOMPARE(resultOf(end), 19);
    // The absolute row is looked up as it stands, the others from the receiver's home.
    const QString escaped = QDir::isAbsolutePath(escape) ? escape : bob.home() + QLatin1Char('/') + escape;
    QVERIFY2(!exists(bob, escaped), qPrintable(escaped));
}

// A receive over the direct link that fails on its own side ends its job; the next job of the same
// worker logs in to the file server, not to the old peer.
void TestPooledTransfer::nextJobAfterAFailedDirectReceiveReachesTheServer()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, kDirectScale), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QJsonObject stock = writeFile(alice, QStringLiteral("stock.bin"), 90000, 31);
    // Stored before the direct transfer starts, so that the job after the failure has something to
    // fetch from the server.
    QCOMPARE(statusOf(uploadThroughServer(alice, stock.value(QStringLiteral("path")).toString())), kStatusFinished);
    const QJsonObject file = writeFile(alice, QStringLiteral("direct.bin"), 200000, 32);
    uint sendId = 0;
    const uint receiveId = pairOnline(harness, alice, bob, file.value(QStringLiteral("path")).toString(),
        bob.home() + QStringLiteral("/direct.bin"), file.value(QStringLiteral("md5")).toString(), kOnlineDirect,
        &sendId);
    QVERIFY(receiveId > 0);
    // Accepted into a folder that does not exist: the first data cannot be written.
    const QString nowhere = bob.home() + QStringLiteral("/missing/direct.bin");
    // The path given on acceptance replaces the writable one from pairOnline, and this is what
    // makes the receive fail on its own side.
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), nowhere })
                .toBool());
    const QJsonObject failed = nextReport(bob, receiveId, endsTheJob);
    QCOMPARE(statusOf(failed), kStatusFailed);
    QCOMPARE(resultOf(failed), 19);
    // The sender's job must end too when the receiver gives up; its result is left open here.
    QCOMPARE(statusOf(nextReport(alice, sendId, endsTheJob)), kStatusFailed);

    const QString target = bob.home() + QStringLiteral("/stock.bin");
    // An offline download, so it can succeed only if the peer connects to the file server again.
    const uint fetched
        = download(bob, target, newUuid(), true, stock.value(QStringLiteral("md5")).toString(), kOffline);
    const QList<QJsonObject> reports = reportsUntilEnd(bob, fetched);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    QCOMPARE(
        callResult(bob, QStringLiteral("peer.fileInfo"), { target }).toObject().value(QStringLiteral("md5")).toString(),
        stock.value(QStringLiteral("md5")).toString());
}

// A relayed receive broken off after data arrived leaves nothing in the receiver's folder: no
// download goes on from the files of an online receive.
void TestPooledTransfer::brokenOnlineReceiveLeavesNoInterimFiles()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, 0.5), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // 9,600,000 bytes. The cut after 1,000,000 bytes falls at about the 32nd of 300 chunks: data
    // has arrived, and most is still to come.
    const qint64 size = 300 * 32000;
    const QJsonObject file = writeFile(alice, QStringLiteral("online.bin"), size, 41);
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("down") });
    const QString target = bob.home() + QStringLiteral("/down/online.bin");
    uint sendId = 0;
    const uint receiveId = pairOnline(harness, alice, bob, file.value(QStringLiteral("path")).toString(), target,
        file.value(QStringLiteral("md5")).toString(), kOnlineRelayed, &sendId);
    QVERIFY(receiveId > 0);
    // Armed between pairing and acceptance: the log-ins are done and no file data has moved yet.
    QVERIFY(!harness.server().control(QStringLiteral("file-cut bytes 1000000")).contains(QStringLiteral("error")));
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    const QList<QJsonObject> reports = reportsUntilEnd(bob, receiveId);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    // Without this the empty folder below would prove little, as a receive that never got any data
    // leaves nothing behind either.
    bool arrived = false;
    for (const QJsonObject &report : reports)
        arrived = arrived || report.value(QStringLiteral("nTransferredSize")).toDouble() > 0;
    QVERIFY2(arrived, qPrintable(describe(reports)));
    // Unlike a broken download from the server, which keeps its two interim files to go on from.
    QCOMPARE(treeOf(bob, QStringLiteral("down")), QJsonArray());
}

// The file server closes the sender's link of a relayed transfer part-way: the sender's job ends
// as failed at once (the link is gone), as the receiver's does when its data stops coming.
void TestPooledTransfer::cutRelayedLinkEndsTheSendToo()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, 0.5), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // 100 chunks, 3,200,000 bytes; the cut after 320,000 bytes comes at a tenth of them.
    const QJsonObject file = writeFile(alice, QStringLiteral("cut.bin"), 100 * 32000, 43);
    const QString target = bob.home() + QStringLiteral("/cut.bin");
    uint sendId = 0;
    const uint receiveId = pairOnline(harness, alice, bob, file.value(QStringLiteral("path")).toString(), target,
        file.value(QStringLiteral("md5")).toString(), kOnlineRelayed, &sendId);
    QVERIFY(receiveId > 0);
    QVERIFY(!harness.server().control(QStringLiteral("file-cut bytes 320000")).contains(QStringLiteral("error")));
    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    // A send whose link is gone still reports its speed each second: the wait is for its end.
    const QJsonObject sent = nextReport(alice, sendId, endsTheJob);
    QCOMPARE(statusOf(sent), kStatusFailed);
    QCOMPARE(resultOf(sent), 27);
    // Makes sure that the link was cut part-way and not after the last chunk.
    QVERIFY(sent.value(QStringLiteral("nTransferredSize")).toDouble() < 100 * 32000);
    QCOMPARE(transferStatus(alice, sendId), -1);
    // Only the status is checked on this side, since the receiver notices the missing data in its
    // own way.
    QCOMPARE(statusOf(nextReport(bob, receiveId, endsTheJob)), kStatusFailed);
    // The worker takes its next job through the file server.
    const QJsonObject next = uploadThroughServer(
        alice, writeFile(alice, QStringLiteral("after.bin"), 5000, 44).value(QStringLiteral("path")).toString());
    QCOMPARE(statusOf(next), kStatusFinished);
}

// Nobody accepts a relayed offer for longer than the links' receive watch: both links carry only
// heartbeats then, which the file server does not answer. The offer waits all the same, and once
// accepted the file arrives whole.
void TestPooledTransfer::unansweredRelayedOfferWaits()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2, 0.5), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // 1,280,017 bytes: 40 full chunks and a last one of 17 bytes.
    const qint64 size = 40 * 32000 + 17;
    const QJsonObject file = writeFile(alice, QStringLiteral("doc3.bin"), size, 45);
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    const QString target = bob.home() + QStringLiteral("/doc3.bin");
    uint sendId = 0;
    const uint receiveId = pairOnline(
        harness, alice, bob, file.value(QStringLiteral("path")).toString(), target, md5, kOnlineRelayed, &sendId);
    QVERIFY(receiveId > 0);
    // The stand-in's log arrives on its own pipe.
    const QString login = QStringLiteral("^file login ekid=%1 org=\\d+ type=%2 load=2 accepted ").arg(kBob).arg(kOnlineRelayed);
    // Waited for, because both clients may report status 9 before the server's log line has come
    // through.
    QVERIFY(harness.server().waitForLog(QRegularExpression(login)));
    const QStringList logins = matchingLog(harness.server(), login);
    QCOMPARE(logins.size(), 1);
    // What follows " accepted " names the link the receiver logged in on, and the same text opens
    // that link's later log lines.
    const QString origin = logins.first().section(QStringLiteral(" accepted "), 1);
    // Escaped because the text goes into a regular expression, where characters such as dots would
    // have a meaning of their own.
    const QString heartbeat = QStringLiteral("^file recv %1 action=16 ").arg(QRegularExpression::escape(origin));

    // Eight of the receiver's heartbeats, 2000 ms apart, outlast the 12000 ms watch since its log-in
    // was answered.
    const auto ended = [&] {
        // Uses reportLine, so that looking for an end does not use up the reports that
        // reportsUntilEnd reads after the acceptance.
        return reportLine(alice, sendId, endsTheJob) >= 0 || reportLine(bob, receiveId, endsTheJob) >= 0;
    };
    // Leaves the wait on an early end as well, so a wrong end fails at once in the two checks
    // below, which also name the side it came from.
    QVERIFY(EkTest::waitUntil(
        [&] { return ended() || matchingLog(harness.server(), heartbeat).size() >= 8; }, kTransferWaitMs));
    QVERIFY2(reportLine(alice, sendId, endsTheJob) < 0, "the unanswered offer ended on the sender's side");
    QVERIFY2(reportLine(bob, receiveId, endsTheJob) < 0, "the unanswered offer ended on the receiver's side");

    QVERIFY(callResult(bob, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { double(receiveId), target })
                .toBool());
    const QList<QJsonObject> received = reportsUntilEnd(bob, receiveId);
    const QList<QJsonObject> sent = reportsUntilEnd(alice, sendId);
    QVERIFY2(!received.isEmpty() && statusOf(received.last()) == kStatusFinished, qPrintable(describe(received)));
    QVERIFY2(!sent.isEmpty() && statusOf(sent.last()) == kStatusFinished, qPrintable(describe(sent)));
    const QJsonObject copy = callResult(bob, QStringLiteral("peer.fileInfo"), { target }).toObject();
    QCOMPARE(copy.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(copy.value(QStringLiteral("size")).toDouble(), double(size));
}

// An upload broken off and started again goes on where the server's copy ends; that is no error
// in the sender's log.
void TestPooledTransfer::resumedUploadLogsNoError()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1, 0.5), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    // 200 chunks, with the cut after 100, so there is a copy to go on from and data left to send.
    const qint64 size = 200 * 32000;
    const QJsonObject file = writeFile(alice, QStringLiteral("resumed.bin"), size, 42);
    const QString path = file.value(QStringLiteral("path")).toString();
    QVERIFY(!harness.server().control(QStringLiteral("file-cut chunks 100")).contains(QStringLiteral("error")));
    QCOMPARE(statusOf(uploadThroughServer(alice, path)), kStatusFailed);
    const int fromLine = harness.server().logLines().size();
    // uploadThroughServer makes a new uuid for each job, so the server finds the partial copy
    // without help from the first one's.
    QCOMPARE(statusOf(uploadThroughServer(alice, path)), kStatusFinished);
    // start=[1-9] matches a position other than 0, so an upload begun all over again would not be
    // counted.
    const QStringList resumed = matchingLog(harness.server(), QStringLiteral("^file upload name=.* start=[1-9]"), fromLine);
    QCOMPARE(resumed.size(), 1);
    // The peer's own log, read straight from its home folder without going through a call.
    QFile log(alice.home() + QStringLiteral("/Documents/Ekvo Enterprise/log/eksdk.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    // The whole log is searched, both uploads included; on failure only its last 2000 characters
    // are printed.
    QVERIFY2(!written.contains(QStringLiteral("Receive Server Start Position")), qPrintable(written.right(2000)));
}

// The Q_OBJECT class is defined in a .cpp, so the moc output must be included here, after the
// class it refers to.
EK_TEST_GUILESS_MAIN(TestPooledTransfer)
#include "tst_pooledtransfer.moc"
