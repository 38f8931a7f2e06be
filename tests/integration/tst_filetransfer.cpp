#include "ektest.h"
#include "testscene.h"
#include "filewireclient.h"
#include "harness.h"
#include "listedfoldersteps.h"
#include "orgsteps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>

#include <functional>

namespace {

const QString kPassword = QStringLiteral("transfer-seed");
const QString kOrg = QStringLiteral("1001");
const quint32 kAlice = 10001;
const quint32 kBob = 10002;
// The user numbers of the seeded accounts 10001, 10002.
const QString kUserNumbers[] = { QStringLiteral("zhangwei"), QStringLiteral("wangfang") };
// Transfers run at real timings: a loaded machine held a running transfer up for longer than the
// 1250 ms of a quarter. A cut link is noticed after 5 s.
const double kTimingScale = 1.0;
// Where the test is the time-out itself: a quarter.
const double kTimeoutScale = 0.25;
const int kTransferWaitMs = 60000;

const int kOffline = 2;
const int kOnlineRelayed = 1;
const int kOnlineDirect = 0;

const int kStatusLoggingIn = 1;
const int kStatusConnecting = 2;
const int kStatusTransferring = 3;
const int kStatusFinished = 4;
const int kStatusCancelled = 5;
const int kStatusFailed = 6;
const int kStatusPreparing = 7;
const int kStatusSwitched = 8;
const int kStatusOnlineLoggedIn = 9;

const int kResultContentMismatch = 30;
const int kResultSizeMismatch = 31;

bool isFinal(int status)
{
    return status == kStatusFinished || status == kStatusCancelled || status == kStatusFailed
        || status == kStatusSwitched;
}

QString newCid()
{
    return QUuid::createUuid().toString();
}

// A call that must answer; its result.
QJsonValue resultOf(PeerProcess &peer, const QString &method, const QJsonArray &args = {})
{
    const PeerReply reply = peer.invoke(method, args);
    if (!reply.ok())
        qWarning().noquote() << method << reply.describe();
    return reply.result;
}

int statusOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("status")).toInt(-1);
}

enum AtTheEnd { RemoveTransfer, KeepTransfer };

// Every report of one transfer up to its first final status (or up to the deadline); then the
// transfer is removed at once, as the program does, unless it is to be kept.
QList<QJsonObject> reportsUntilFinal(PeerProcess &peer, int transId, AtTheEnd end = RemoveTransfer)
{
    QList<QJsonObject> reports;
    for (;;) {
        const auto args = peer.waitForSignal(
            QStringLiteral("EkFileTrans.onTransStatusChanged"),
            [transId](const QJsonArray &a) {
                return a.at(0).toObject().value(QStringLiteral("transId")).toInt(-1) == transId;
            },
            kTransferWaitMs);
        if (!args)
            return reports;
        reports.append(args->at(0).toObject());
        if (isFinal(statusOf(reports.last()))) {
            if (end == RemoveTransfer)
                peer.invoke(QStringLiteral("EkFileTrans.remove"), { transId });
            return reports;
        }
    }
}

// The statuses of the reports with repeats in a row folded.
QList<int> statusSequence(const QList<QJsonObject> &reports)
{
    QList<int> statuses;
    for (const QJsonObject &report : reports) {
        if (statuses.isEmpty() || statuses.last() != statusOf(report))
            statuses.append(statusOf(report));
    }
    return statuses;
}

bool waitForStatus(PeerProcess &peer, int transId, int status)
{
    return bool(peer.waitForSignal(QStringLiteral("EkFileTrans.onTransStatusChanged"), [=](const QJsonArray &a) {
        const QJsonObject record = a.at(0).toObject();
        return record.value(QStringLiteral("transId")).toInt(-1) == transId && statusOf(record) == status;
    }));
}

// Whether the peer has reported a final status of the transfer, without taking the report.
bool hasFinalReport(const PeerProcess &peer, int transId)
{
    for (const QJsonObject &line : peer.lines()) {
        if (line.value(QStringLiteral("signal")).toString() != QLatin1String("EkFileTrans.onTransStatusChanged"))
            continue;
        const QJsonObject record = line.value(QStringLiteral("args")).toArray().at(0).toObject();
        if (record.value(QStringLiteral("transId")).toInt(-1) == transId && isFinal(statusOf(record)))
            return true;
    }
    return false;
}

QString describe(const QList<QJsonObject> &reports)
{
    QStringList lines;
    for (const QJsonObject &report : reports)
        lines.append(QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)));
    return lines.join(QLatin1Char('\n'));
}

int countLog(const DevServerProcess &server, const QString &pattern, int fromLine = 0)
{
    const QRegularExpression expression(pattern);
    int count = 0;
    const QStringList lines = server.logLines();
    for (int i = fromLine; i < lines.size(); ++i)
        count += expression.match(lines.at(i)).hasMatch() ? 1 : 0;
    return count;
}

} // namespace

class TestFileTransfer : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void uploadReportsItsStatusesAndTheServerHoldsTheFile();
    void emptyFileUploadEnds();
    void fileChangedAfterItWasHashedGoesUnderItsNewMd5_data();
    void fileChangedAfterItWasHashedGoesUnderItsNewMd5();
    void brokenDownloadResumesToAnEqualFile();
    void downloadOfAnotherSizeThanOfferedIsRefusedUnwritten_data();
    void downloadOfAnotherSizeThanOfferedIsRefusedUnwritten();
    void brokenUploadResumesFromWhatTheServerHolds();
    void onlineTransferDeliversTheFile_data();
    void onlineTransferDeliversTheFile();
    void onlineReceiveOfAnotherSizeThanOfferedIsRefusedUnwritten_data();
    void onlineReceiveOfAnotherSizeThanOfferedIsRefusedUnwritten();
    void brokenOnlineReceiveLeavesNoResumeFiles();
    void senderEndsWhenTheFinishedReceiverIsRemovedAtOnce();
    void folderArrivesWhole();
    void entriesChangedAfterTheListingAreLeftOut();
    void hostileFolderEntryIsRefused_data();
    void hostileFolderEntryIsRefused();
    void serverFaultsEndTheUploadAsFailed_data();
    void serverFaultsEndTheUploadAsFailed();
    void refusedLogOutStillEndsBothTransfers();
    void quitEndsTheTransferThreadsAtOnce();

private:
    // The stand-in and count peers, peer i logged in as account 10001 + i, with the file server
    // of the stand-in as theirs.
    bool startSignedIn(Harness &harness, int count, double timingScale = kTimingScale);
    bool signIn(Harness &harness, PeerProcess &peer, quint32 ekid);
    // Starts an upload or a download; its transfer id (negative when refused or no answer).
    int upload(PeerProcess &peer, const QString &path, const QString &remoteName, const QString &cid, int type);
    int download(PeerProcess &peer, bool resume, const QString &remoteName, const QString &path, const QString &cid,
        int type, const QString &offeredSize = QString());
    QJsonObject stored(Harness &harness, const QString &name);
    // Alice offers her tree/ online, and once Bob waits to take it into in/tree and beforeTaken
    // ran, he takes it: his target when both ended done (Alice's reports in *sent), else empty.
    QString sendFolder(PeerProcess &alice, PeerProcess &bob, const std::function<bool()> &beforeTaken, QList<QJsonObject> *sent);

    QString m_failure;
};

bool TestFileTransfer::startSignedIn(Harness &harness, int count, double timingScale)
{
    if (!harness.start(0, { QStringLiteral("--seed-password"), kPassword })) {
        m_failure = harness.errorText();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        PeerOptions options;
        options.timingScale = timingScale;
        PeerProcess *peer = harness.addPeer(options);
        if (!peer || !signIn(harness, *peer, kAlice + quint32(i))) {
            if (m_failure.isEmpty())
                m_failure = harness.errorText();
            return false;
        }
    }
    return true;
}

// The organisation log-in of the account (user number and password, as the program makes it),
// then the stand-in's file server as the session's: no server here announces one.
// The organisation log-in as the program makes it, then the stand-in announces its file server
// to the session (server information, 126) as the service does.
bool TestFileTransfer::signIn(Harness &harness, PeerProcess &peer, quint32 ekid)
{
    m_failure.clear();
    const QJsonObject login = OrgSteps::logIn(peer, kUserNumbers[ekid - kAlice], kPassword);
    if (login.value(QStringLiteral("result")).toInt(-1) != 0) {
        m_failure = QStringLiteral("organisation log-in of %1 refused").arg(ekid);
        return false;
    }
    const QJsonObject pushed = harness.server().control(QStringLiteral("server-info %1").arg(ekid));
    const int filePort = harness.server().port(QStringLiteral("file"));
    QJsonObject session;
    const bool announced = pushed.value(QStringLiteral("sent")).toInt() == 1 && QTest::qWaitFor([&] {
        session = resultOf(peer, QStringLiteral("DataManager.fileSession")).toObject();
        return session.value(QStringLiteral("fileServerPort")).toInt() == filePort;
    });
    if (!announced || session.value(QStringLiteral("fileServerHost")).toString() != QLatin1String("127.0.0.1")
        || session.value(QStringLiteral("ekid")).toDouble() != ekid
        || session.value(QStringLiteral("orgId")).toString() != kOrg
        || session.value(QStringLiteral("loginState")).toInt() != 1)
        m_failure
            = QStringLiteral("session after the log-in: %1").arg(QString::fromUtf8(QJsonDocument(session).toJson()));
    return m_failure.isEmpty();
}

int TestFileTransfer::upload(
    PeerProcess &peer, const QString &path, const QString &remoteName, const QString &cid, int type)
{
    return resultOf(peer, QStringLiteral("EkFileTrans.uploadFile"), { path, remoteName, cid, type }).toInt(-100);
}

int TestFileTransfer::download(PeerProcess &peer, bool resume, const QString &remoteName, const QString &path,
    const QString &cid, int type, const QString &offeredSize)
{
    return resultOf(peer, QStringLiteral("EkFileTrans.downloadFile"), { resume, remoteName, path, cid, type, offeredSize })
        .toInt(-100);
}

QJsonObject TestFileTransfer::stored(Harness &harness, const QString &name)
{
    return harness.server().control(QStringLiteral("file-stored %1 %2").arg(kOrg, name));
}

void TestFileTransfer::uploadReportsItsStatusesAndTheServerHoldsTheFile()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const qint64 size = 5 * 1024 * 1024;
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("up/five.bin"), double(size), 1 })
              .toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    QCOMPARE(md5.size(), 32);

    const int first = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), newCid(), kOffline);
    QVERIFY2(first >= 0, qPrintable(QString::number(first)));
    QList<QJsonObject> reports = reportsUntilFinal(alice, first);
    QVERIFY2(!reports.isEmpty(), "no report");
    // Hashing, log-in, ask, then data (reported at most once a second), then the end.
    QList<int> statuses = statusSequence(reports);
    QVERIFY2(statuses.mid(0, 3) == (QList<int> { kStatusPreparing, kStatusLoggingIn, kStatusConnecting }),
        qPrintable(describe(reports)));
    QVERIFY2(statuses.last() == kStatusFinished, qPrintable(describe(reports)));
    QVERIFY2(statuses.size() == 4 || statuses.mid(3) == (QList<int> { kStatusTransferring, kStatusFinished }),
        qPrintable(describe(reports)));
    const QJsonObject done = reports.last();
    QCOMPARE(done.value(QStringLiteral("remoteName")).toString(), md5);
    QCOMPARE(done.value(QStringLiteral("doneBytes")).toDouble(), double(size));
    QCOMPARE(done.value(QStringLiteral("totalBytes")).toDouble(), double(size));
    QVERIFY(!done.value(QStringLiteral("serverTime")).toString().isEmpty());

    const QJsonObject kept = stored(harness, md5);
    QCOMPARE(kept.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(kept.value(QStringLiteral("size")).toDouble(), double(size));
    // The chunks are logged as one line: all of them, numbered from 1.
    const int chunks = int((size + 31999) / 32000);
    QCOMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=4 data=")), 1);
    QCOMPARE(countLog(harness.server(),
                 QStringLiteral("^file recv .* action=4 data=%1 chunks=%2 .*packids=1-%2 ").arg(size).arg(chunks)),
        1);
    // The account's password never reached the stand-in's log.
    QVERIFY(!harness.server().log().contains(kPassword));

    // The same file again: log-in, ask, log-out, and not one byte of data. Counted from the first
    // upload's log-out: the stand-in's log may bring it after the upload's end was reported.
    QTRY_COMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=1 ")), 1);
    const int fromLine = harness.server().logLines().size();
    const int second = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), newCid(), kOffline);
    QVERIFY(second > first);
    reports = reportsUntilFinal(alice, second);
    QVERIFY2(statusSequence(reports)
            == (QList<int> { kStatusPreparing, kStatusLoggingIn, kStatusConnecting, kStatusFinished }),
        qPrintable(describe(reports)));
    QCOMPARE(reports.last().value(QStringLiteral("doneBytes")).toDouble(), double(size));
    // The stand-in's log arrives on its own pipe: the log-out line ends what this upload sent.
    QTRY_COMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=1 "), fromLine), 1);
    QCOMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=4 "), fromLine), 0);
    QCOMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=3 "), fromLine), 0);
}

void TestFileTransfer::emptyFileUploadEnds()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("up/empty.bin"), 0.0, 1 }).toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    QCOMPARE(md5, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));

    const int id = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), newCid(), kOffline);
    QVERIFY2(id >= 0, qPrintable(QString::number(id)));
    const QList<QJsonObject> reports = reportsUntilFinal(alice, id);
    QVERIFY2(!reports.isEmpty() && statusSequence(reports).last() == kStatusFinished, qPrintable(describe(reports)));
    QCOMPARE(reports.last().value(QStringLiteral("remoteName")).toString(), md5);
    QCOMPARE(stored(harness, md5).value(QStringLiteral("size")).toDouble(), 0.0);
    QTRY_COMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=1 ")), 1);
    QCOMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=4 ")), 0);
}

void TestFileTransfer::fileChangedAfterItWasHashedGoesUnderItsNewMd5_data()
{
    QTest::addColumn<double>("newSize");
    QTest::newRow("same size") << 300000.0;
    QTest::newRow("grown") << 300001.0;
}

// The first upload hashes the file and keeps its MD5; once the file is rewritten, the name taken
// before is refused before anything is sent, and an upload without a name goes under the new MD5
// (which the stand-in checks against what arrives).
void TestFileTransfer::fileChangedAfterItWasHashedGoesUnderItsNewMd5()
{
    QFETCH(double, newSize);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const QString name = QStringLiteral("up/changing.bin");
    const QJsonObject before = resultOf(alice, QStringLiteral("peer.writeFile"), { name, 300000.0, 1 }).toObject();
    const QString path = before.value(QStringLiteral("path")).toString();
    const QString oldMd5 = before.value(QStringLiteral("md5")).toString();
    QList<QJsonObject> reports = reportsUntilFinal(alice, upload(alice, path, QString(), newCid(), kOffline));
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    QCOMPARE(reports.last().value(QStringLiteral("remoteName")).toString(), oldMd5);

    const QJsonObject after = resultOf(alice, QStringLiteral("peer.writeFile"), { name, newSize, 2 }).toObject();
    const QString newMd5 = after.value(QStringLiteral("md5")).toString();
    QVERIFY(newMd5 != oldMd5);
    QTRY_COMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=1 ")), 1);
    const int fromLine = harness.server().logLines().size();
    reports = reportsUntilFinal(alice, upload(alice, path, oldMd5, newCid(), kOffline));
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    QCOMPARE(reports.last().value(QStringLiteral("result")).toInt(), kResultContentMismatch);

    reports = reportsUntilFinal(alice, upload(alice, path, QString(), newCid(), kOffline));
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    QCOMPARE(reports.last().value(QStringLiteral("remoteName")).toString(), newMd5);
    const QJsonObject kept = stored(harness, newMd5);
    QCOMPARE(kept.value(QStringLiteral("md5")).toString(), newMd5);
    QCOMPARE(kept.value(QStringLiteral("size")).toDouble(), newSize);
    // Only the upload under the new name logged in: the refused one never reached the stand-in.
    QTRY_COMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=1 "), fromLine), 1);
    QCOMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=0 "), fromLine), 1);
}

void TestFileTransfer::downloadOfAnotherSizeThanOfferedIsRefusedUnwritten_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("refused");
    QTest::newRow("200,000 bytes offered as 80B") << QStringLiteral("80B") << true;
    QTest::newRow("offered as 190 KB") << QStringLiteral("190.0KB") << true;
    QTest::newRow("offered as they are") << QStringLiteral("195.3KB") << false;
    QTest::newRow("offered in another form") << QStringLiteral("195.3 kb") << false;
    QTest::newRow("80B and a zero-width space") << QStringLiteral("80B\u200B") << true;
    QTest::newRow("80B in full-width digits") << QStringLiteral("８０B") << true;
    QTest::newRow("80 in Cyrillic kilobytes") << QStringLiteral("80\u041A\u0412") << true;
    QTest::newRow("80 terabytes") << QStringLiteral("80TB") << true;
    QTest::newRow("their size behind a direction mark") << QStringLiteral("\u202D195.3KB") << false;
}

// A peer uploads 200,000 bytes and offers them under a smaller size: the download is refused at the
// server's answer, before any data is asked for, and nothing lies in the target's folder.
void TestFileTransfer::downloadOfAnotherSizeThanOfferedIsRefusedUnwritten()
{
    QFETCH(QString, offered);
    QFETCH(bool, refused);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("小文件.txt"), 200000.0, 3 }).toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    QList<QJsonObject> reports
        = reportsUntilFinal(alice, upload(alice, file.value(QStringLiteral("path")).toString(), md5, newCid(), kOffline));
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));

    EK_CALL(bob, "peer.makeDir", { QStringLiteral("down") });
    const QString target = bob.home() + QStringLiteral("/down/小文件.txt");
    const int fromLine = harness.server().logLines().size();
    reports = reportsUntilFinal(bob, download(bob, true, md5, target, newCid(), kOffline, offered));
    QVERIFY(!reports.isEmpty());
    const QJsonArray kept = resultOf(bob, QStringLiteral("peer.tree"), { QStringLiteral("down") }).toArray();
    if (!refused) {
        QVERIFY2(statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
        QCOMPARE(kept.size(), 1);
        return;
    }
    QVERIFY2(statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    QCOMPARE(reports.last().value(QStringLiteral("result")).toInt(), kResultSizeMismatch);
    QCOMPARE(countLog(harness.server(), QStringLiteral("^file recv .* action=6 "), fromLine), 0);
    QVERIFY2(kept.isEmpty(), qPrintable(QJsonDocument(kept).toJson()));
}

void TestFileTransfer::brokenDownloadResumesToAnEqualFile()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const qint64 size = 10 * 1024 * 1024;
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("big.bin"), double(size), 2 }).toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    const int up = upload(alice, file.value(QStringLiteral("path")).toString(), md5, newCid(), kOffline);
    QVERIFY(up >= 0);
    QList<QJsonObject> reports = reportsUntilFinal(alice, up);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));

    // The link breaks at the 320th chunk, nineteen chunks after the receiver last kept its place
    // on its way.
    QCOMPARE(
        harness.server().control(QStringLiteral("file-cut chunks 320")).value(QStringLiteral("fileCut")).toString(),
        QStringLiteral("chunks 320"));
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("down") });
    const QString target = bob.home() + QStringLiteral("/down/big.bin");
    const int broken = download(bob, true, md5, target, newCid(), kOffline);
    QVERIFY(broken >= 0);
    reports = reportsUntilFinal(bob, broken);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^file cut .* chunks=320 "))));
    qint64 arrived = 0;
    for (const QJsonObject &report : reports)
        arrived = qMax(arrived, qint64(report.value(QStringLiteral("doneBytes")).toDouble()));
    QVERIFY2(arrived > 301 * 32000 && arrived < size, qPrintable(describe(reports)));
    QVERIFY(!resultOf(bob, QStringLiteral("peer.fileInfo"), { target })
                 .toObject()
                 .value(QStringLiteral("exists"))
                 .toBool());
    // What came is kept beside the target: the partial data and the resume record.
    QStringList kept;
    for (const QJsonValue &entry : resultOf(bob, QStringLiteral("peer.tree"), { QStringLiteral("down") }).toArray())
        kept.append(entry.toObject().value(QStringLiteral("path")).toString().section(QLatin1Char('.'), 1));
    QCOMPARE(kept, (QStringList { QStringLiteral("ekdownloading"), QStringLiteral("ekdownloadingcfg") }));

    const int fromLine = harness.server().logLines().size();
    const int resumed = download(bob, true, md5, target, newCid(), kOffline);
    QVERIFY(resumed > broken);
    reports = reportsUntilFinal(bob, resumed);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    const QJsonObject received = resultOf(bob, QStringLiteral("peer.fileInfo"), { target }).toObject();
    QCOMPARE(received.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(received.value(QStringLiteral("size")).toDouble(), double(size));

    // The second download asked for the bytes from where the data had stopped, and left no resume
    // files behind.
    const QRegularExpression sent(QStringLiteral("^file send name=%1 from=(\\d+) ").arg(md5));
    qint64 from = -1;
    for (const QString &line : harness.server().logLines().mid(fromLine)) {
        const QRegularExpressionMatch match = sent.match(line);
        if (match.hasMatch())
            from = match.captured(1).toLongLong();
    }
    QCOMPARE(from, arrived);
    const QJsonArray folder = resultOf(bob, QStringLiteral("peer.tree"), { QStringLiteral("down") }).toArray();
    QCOMPARE(folder.size(), 1);
    QCOMPARE(folder.at(0).toObject().value(QStringLiteral("path")).toString(), QStringLiteral("big.bin"));
}

// The link breaks after 50 chunks, one megabyte of them in the server's file and the rest still
// held in its memory: the next upload of the file starts after the 50th chunk and sends the rest.
void TestFileTransfer::brokenUploadResumesFromWhatTheServerHolds()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const qint64 size = 3 * 1024 * 1024;
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("cut.bin"), double(size), 9 }).toObject();
    const QString path = file.value(QStringLiteral("path")).toString();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    QCOMPARE(harness.server().control(QStringLiteral("file-cut chunks 50")).value(QStringLiteral("fileCut")).toString(),
        QStringLiteral("chunks 50"));
    const int broken = upload(alice, path, md5, newCid(), kOffline);
    QVERIFY(broken >= 0);
    QList<QJsonObject> reports = reportsUntilFinal(alice, broken);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^file cut .* chunks=50 "))));
    QCOMPARE(stored(harness, md5).value(QStringLiteral("exists")).toBool(), false);

    const int fromLine = harness.server().logLines().size();
    const int resumed = upload(alice, path, md5, newCid(), kOffline);
    QVERIFY(resumed > broken);
    reports = reportsUntilFinal(alice, resumed);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    const QJsonObject kept = stored(harness, md5);
    QCOMPARE(kept.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(kept.value(QStringLiteral("size")).toDouble(), double(size));
    const qint64 held = 50 * 32000;
    QCOMPARE(countLog(harness.server(),
                 QStringLiteral("^file upload name=%1 total=%2 start=%3 ").arg(md5).arg(size).arg(held), fromLine),
        1);
    QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^file stored name=%1 ").arg(md5))));
    QCOMPARE(
        countLog(harness.server(), QStringLiteral("^file recv .* action=4 data=%1 ").arg(size - held), fromLine), 1);
}

void TestFileTransfer::onlineTransferDeliversTheFile_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("relayed by the server") << kOnlineRelayed;
    QTest::newRow("over the direct link") << kOnlineDirect;
}

void TestFileTransfer::onlineTransferDeliversTheFile()
{
    QFETCH(int, type);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QJsonObject file = resultOf(
        alice, QStringLiteral("peer.writeFile"), { QStringLiteral("out/online.bin"), double(3 * 1024 * 1024 + 123), 3 })
                                 .toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    const QString cid = newCid();

    const int sending = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), cid, type);
    QVERIFY(sending >= 0);
    QVERIFY(waitForStatus(alice, sending, kStatusOnlineLoggedIn));
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("in") });
    const QString target = bob.home() + QStringLiteral("/in/online.bin");
    const int receiving = download(bob, true, md5, target, cid, type);
    QVERIFY(receiving >= 0);
    QVERIFY(waitForStatus(bob, receiving, kStatusOnlineLoggedIn));
    if (type == kOnlineDirect) {
        // Both sides left the server for the direct link before the transfer starts.
        QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^file logout ekid=")), 2));
    }
    QCOMPARE(resultOf(bob, QStringLiteral("EkFileTrans.startOnline"), { receiving, target, false }).toInt(), 1);

    const QList<QJsonObject> received = reportsUntilFinal(bob, receiving, KeepTransfer);
    const QList<QJsonObject> sent = reportsUntilFinal(alice, sending);
    EK_CALL(bob, "EkFileTrans.remove", { receiving });
    QVERIFY2(!received.isEmpty() && statusOf(received.last()) == kStatusFinished, qPrintable(describe(received)));
    QVERIFY2(!sent.isEmpty() && statusOf(sent.last()) == kStatusFinished, qPrintable(describe(sent)));
    QCOMPARE(
        resultOf(bob, QStringLiteral("peer.fileInfo"), { target }).toObject().value(QStringLiteral("md5")).toString(),
        md5);

    const int relayedChunks = countLog(harness.server(), QStringLiteral("^file relay action=11 data=[1-9]"));
    if (type == kOnlineDirect) {
        QCOMPARE(relayedChunks, 0);
        QCOMPARE(received.last().value(QStringLiteral("directLink")).toInt(), 1);
        QCOMPARE(sent.last().value(QStringLiteral("directLink")).toInt(), 1);
    } else {
        QCOMPARE(relayedChunks, int((file.value(QStringLiteral("size")).toDouble() + 31999) / 32000));
        QCOMPARE(countLog(harness.server(), QStringLiteral("^file direct link offered")), 0);
    }
}

void TestFileTransfer::onlineReceiveOfAnotherSizeThanOfferedIsRefusedUnwritten_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("refused");
    QTest::newRow("relayed, 200,000 bytes offered as 80B") << kOnlineRelayed << QStringLiteral("80B") << true;
    QTest::newRow("direct, 200,000 bytes offered as 80B") << kOnlineDirect << QStringLiteral("80B") << true;
    QTest::newRow("direct, offered as 190 KB") << kOnlineDirect << QStringLiteral("190.0KB") << true;
    QTest::newRow("direct, offered as they are") << kOnlineDirect << QStringLiteral("195.3KB") << false;
    QTest::newRow("relayed, 80B and a left-to-right mark") << kOnlineRelayed << QStringLiteral("80B\u200E") << true;
    QTest::newRow("direct, 80 in a Chinese unit") << kOnlineDirect << QStringLiteral("80字节") << true;
}

// A peer offers 200,000 bytes online under a smaller size and announces their real size once the
// receiver accepts: the receiver asks for no data, writes nothing and tells the sender it ended.
void TestFileTransfer::onlineReceiveOfAnotherSizeThanOfferedIsRefusedUnwritten()
{
    QFETCH(int, type);
    QFETCH(QString, offered);
    QFETCH(bool, refused);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("小文件.txt"), 200000.0, 3 }).toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    const QString cid = newCid();
    const int sending = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), cid, type);
    QVERIFY(sending >= 0);
    QVERIFY(waitForStatus(alice, sending, kStatusOnlineLoggedIn));
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("in") });
    const QString target = bob.home() + QStringLiteral("/in/小文件.txt");
    const int receiving = download(bob, true, md5, target, cid, type, offered);
    QVERIFY(receiving >= 0);
    QVERIFY(waitForStatus(bob, receiving, kStatusOnlineLoggedIn));
    if (type == kOnlineDirect)
        QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^file logout ekid=")), 2));
    QCOMPARE(resultOf(bob, QStringLiteral("EkFileTrans.startOnline"), { receiving, target, false }).toInt(), 1);

    const QList<QJsonObject> received = reportsUntilFinal(bob, receiving);
    const QList<QJsonObject> sent = reportsUntilFinal(alice, sending);
    QVERIFY(!received.isEmpty() && !sent.isEmpty());
    const QJsonArray kept = resultOf(bob, QStringLiteral("peer.tree"), { QStringLiteral("in") }).toArray();
    if (!refused) {
        QVERIFY2(statusOf(received.last()) == kStatusFinished, qPrintable(describe(received)));
        QCOMPARE(kept.size(), 1);
        return;
    }
    QVERIFY2(statusOf(received.last()) == kStatusFailed, qPrintable(describe(received)));
    QCOMPARE(received.last().value(QStringLiteral("result")).toInt(), kResultSizeMismatch);
    QVERIFY2(statusOf(sent.last()) == kStatusFailed, qPrintable(describe(sent)));
    QVERIFY2(kept.isEmpty(), qPrintable(QJsonDocument(kept).toJson()));
}

// A relayed receive that the sender cancels after data arrived leaves nothing in the receiver's
// folder: no download goes on from the files of an online receive.
void TestFileTransfer::brokenOnlineReceiveLeavesNoResumeFiles()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QJsonObject file = resultOf(
        alice, QStringLiteral("peer.writeFile"), { QStringLiteral("out/broken.bin"), double(300 * 32000), 4 })
                                 .toObject();
    const QString cid = newCid();
    const int sending = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), cid, kOnlineRelayed);
    QVERIFY(sending >= 0);
    QVERIFY(waitForStatus(alice, sending, kStatusOnlineLoggedIn));
    EK_CALL(bob, "peer.makeDir", { QStringLiteral("in") });
    const QString target = bob.home() + QStringLiteral("/in/broken.bin");
    const int receiving = download(bob, true, file.value(QStringLiteral("md5")).toString(), target, cid, kOnlineRelayed);
    QVERIFY(receiving >= 0);
    QVERIFY(waitForStatus(bob, receiving, kStatusOnlineLoggedIn));
    // The relay keeps the data back past its first 100000 bytes: the receive stalls with them.
    QVERIFY(!harness.server().control(QStringLiteral("file-relay-hold 100000")).contains(QStringLiteral("error")));
    const auto release = qScopeGuard([&harness] { harness.server().control(QStringLiteral("file-relay-hold off")); });
    QCOMPARE(resultOf(bob, QStringLiteral("EkFileTrans.startOnline"), { receiving, target, false }).toInt(), 1);
    QVERIFY(EkTest::waitUntil(
        [&] { return harness.server().control(QStringLiteral("file-relayed")).value(QStringLiteral("held")).toInt() > 0; },
        kTransferWaitMs));

    EK_CALL(alice, "EkFileTrans.cancel", { sending });
    const QList<QJsonObject> received = reportsUntilFinal(bob, receiving);
    QVERIFY2(!received.isEmpty() && isFinal(statusOf(received.last())) && statusOf(received.last()) != kStatusFinished,
        qPrintable(describe(received)));
    QCOMPARE(resultOf(bob, QStringLiteral("peer.tree"), { QStringLiteral("in") }).toArray(), QJsonArray());
}

// The program removes a transfer as soon as it reports its end; the receiver's closing message
// must still reach the sender, which otherwise waits for its time-out.
void TestFileTransfer::senderEndsWhenTheFinishedReceiverIsRemovedAtOnce()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("small.bin"), 100000, 8 }).toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    const QString cid = newCid();
    const int sending = upload(alice, file.value(QStringLiteral("path")).toString(), md5, cid, kOnlineRelayed);
    QVERIFY(waitForStatus(alice, sending, kStatusOnlineLoggedIn));
    const QString target = bob.home() + QStringLiteral("/small.bin");
    const int receiving = download(bob, true, md5, target, cid, kOnlineRelayed);
    QVERIFY(waitForStatus(bob, receiving, kStatusOnlineLoggedIn));
    QCOMPARE(resultOf(bob, QStringLiteral("EkFileTrans.startOnline"), { receiving, target, false }).toInt(), 1);

    const QList<QJsonObject> received = reportsUntilFinal(bob, receiving, RemoveTransfer);
    QVERIFY2(!received.isEmpty() && statusOf(received.last()) == kStatusFinished, qPrintable(describe(received)));
    const QList<QJsonObject> sent = reportsUntilFinal(alice, sending);
    QVERIFY2(!sent.isEmpty() && statusOf(sent.last()) == kStatusFinished, qPrintable(describe(sent)));
    QCOMPARE(countLog(harness.server(), QStringLiteral("^file relay action=12 ")), 1);
}

void TestFileTransfer::folderArrivesWhole()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/a.txt"), 1000, 4 });
    EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/zero.bin"), 0, 0 });
    EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/nested/b.txt"), 70000, 5 });
    EK_CALL(alice, "peer.writeFile", { QStringLiteral("tree/nested/inner/deep.bin"), 100000, 6 });
    EK_CALL(alice, "peer.makeDir", { QStringLiteral("tree/empty") });
    EK_CALL(alice, "peer.makeDir", { QStringLiteral("tree/nested/inner/void") });
    // Links out of the folder, to a key and to a folder of Alice's: neither is read nor sent.
    EK_CALL(alice, "peer.writeFile", { QStringLiteral(".ssh/id_rsa"), 3000, 7 });
    EK_CALL(alice, "peer.makeDir", { QStringLiteral("tree/report") });
    EK_CALL(alice, "peer.makeLink", { alice.home() + QStringLiteral("/.ssh/id_rsa"), QStringLiteral("tree/report/data.txt") });
    EK_CALL(alice, "peer.makeLink", { alice.home() + QStringLiteral("/.ssh"), QStringLiteral("tree/keys") });
    QList<QJsonObject> sent;
    const QString target = sendFolder(alice, bob, [] { return true; }, &sent);
    QVERIFY(!target.isEmpty());
    // Every file with its bytes, every folder (the empty ones too), and nothing else: no
    // settings file, no partial file, nothing the links lead to.
    QJsonArray original;
    for (const QJsonValue &entry : resultOf(alice, QStringLiteral("peer.tree"), { QStringLiteral("tree") }).toArray()) {
        const QString path = entry.toObject().value(QStringLiteral("path")).toString();
        if (path != QLatin1String("report/data.txt") && !path.startsWith(QLatin1String("keys")))
            original.append(entry);
    }
    const QJsonArray copy = resultOf(bob, QStringLiteral("peer.tree"), { target }).toArray();
    QCOMPARE(original.size(), 9);
    QVERIFY2(copy == original, QJsonDocument(copy).toJson().constData());
}

// Alice offers tree/ (a.txt, keep.txt, grown.txt, sub/b.txt, sub/c.txt, sub/d.txt); before Bob
// takes it, a.txt and sub/b.txt become links to files outside the folder, sub/c.txt another file
// of the same size, and grown.txt is written over in place. Bob gets keep.txt and sub/d.txt only,
// nothing of the files outside and no part of grown.txt; Alice's transfer ends done and says it
// left 4 entries out.
QString TestFileTransfer::sendFolder(
    PeerProcess &alice, PeerProcess &bob, const std::function<bool()> &beforeTaken, QList<QJsonObject> *sent)
{
    const QString cid = newCid();
    const int sending = upload(alice, alice.home() + QStringLiteral("/tree"), QString(), cid, kOnlineRelayed);
    const QString target = bob.home() + QStringLiteral("/in/tree");
    if (sending < 0 || !waitForStatus(alice, sending, kStatusOnlineLoggedIn)
        || !OrgSteps::callFails(bob, QStringLiteral("peer.makeDir"), { QStringLiteral("in") }).isEmpty())
        return QString();
    const int receiving = download(bob, true, QStringLiteral("tree"), target, cid, kOnlineRelayed);
    if (receiving < 0 || !waitForStatus(bob, receiving, kStatusOnlineLoggedIn) || !beforeTaken()
        || resultOf(bob, QStringLiteral("EkFileTrans.startOnline"), { receiving, target, false }).toInt() != 1)
        return QString();
    const QList<QJsonObject> received = reportsUntilFinal(bob, receiving, KeepTransfer);
    *sent = reportsUntilFinal(alice, sending);
    OrgSteps::callFails(bob, QStringLiteral("EkFileTrans.remove"), { receiving });
    const bool done = !received.isEmpty() && statusOf(received.last()) == kStatusFinished && !sent->isEmpty()
        && statusOf(sent->last()) == kStatusFinished;
    if (!done)
        qWarning("received: %s\nsent: %s", qPrintable(describe(received)), qPrintable(describe(*sent)));
    return done ? target : QString();
}

void TestFileTransfer::entriesChangedAfterTheListingAreLeftOut()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 2), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QString failure;
    const QJsonArray expected = ListedFolderSteps::writeFolder(alice, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Listed with the offer; changed while it waits for Bob.
    QList<QJsonObject> sent;
    const QString target = sendFolder(alice, bob, [&alice] { return ListedFolderSteps::changeFolder(alice.home()); }, &sent);
    QVERIFY(!target.isEmpty());
    QCOMPARE(sent.last().value(QStringLiteral("leftOut")).toInt(), ListedFolderSteps::kChanged);
    const QJsonArray copy = resultOf(bob, QStringLiteral("peer.tree"), { target }).toArray();
    QVERIFY2(copy == expected, QJsonDocument(copy).toJson().constData());
}

void TestFileTransfer::hostileFolderEntryIsRefused_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("escape"); // where the entry would land, from the receiver's HOME
    QTest::newRow("parent") << QStringLiteral("../x") << QStringLiteral("in/x");
    QTest::newRow("deeper parent") << QStringLiteral("a/../../../x") << QStringLiteral("x");
    const QString absolute = QStringLiteral("/tmp/ekvo-hostile-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    QTest::newRow("absolute") << absolute << absolute;
}

// A sender that is not this system's: it announces a folder whose entry leaves the target.
void TestFileTransfer::hostileFolderEntryIsRefused()
{
    QFETCH(QString, entry);
    QFETCH(QString, escape);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    EK_CALL(alice, "peer.makeDir", { QStringLiteral("in") });
    const QString target = alice.home() + QStringLiteral("/in/evil");
    const QString cid = newCid();
    const int receiving = download(alice, true, QStringLiteral("evil"), target, cid, kOnlineRelayed);
    QVERIFY(receiving >= 0);
    QVERIFY(waitForStatus(alice, receiving, kStatusOnlineLoggedIn));

    FileWireClient rogue(harness.server().port(QStringLiteral("file")));
    QVERIFY(rogue.connected());
    QCOMPARE(rogue.login(kBob, kOrg.toUInt(), kPassword, cid, kOnlineRelayed, 1).number(QStringLiteral("error")), 0);
    QCOMPARE(resultOf(alice, QStringLiteral("EkFileTrans.startOnline"), { receiving, target, false }).toInt(), 1);
    QCOMPARE(rogue.next().action(), 9);

    const QByteArray bytes("hello");
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const auto announce = [&](int itemType, const QString &name, const QString &remoteName, qint64 size, bool more) {
        rogue.send(10,
            { { QStringLiteral("cid"), cid }, { QStringLiteral("filetrantype"), kOnlineRelayed },
                { QStringLiteral("itemtype"), itemType }, { QStringLiteral("filename"), name },
                { QStringLiteral("remoteName"), remoteName }, { QStringLiteral("totalSize"), QString::number(size) },
                { QStringLiteral("packageSize"), 32000 }, { QStringLiteral("hasnextitem"), more },
                { QStringLiteral("createtime"), time }, { QStringLiteral("lastmodifiedtime"), time } });
    };
    announce(2, QStringLiteral("evil"), QStringLiteral("evil"), bytes.size(), true);
    QCOMPARE(rogue.next().action(), 10);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    announce(0, entry, md5, bytes.size(), false);

    // Whatever the receiver asks for, the rogue gives it, until the transfer ends.
    int packId = 0;
    QVERIFY(EkTest::waitUntil(
        [&] {
            while (!rogue.received.isEmpty()) {
                if (rogue.received.takeFirst().action() == 11 && packId == 0) {
                    rogue.send(11,
                        { { QStringLiteral("cid"), cid }, { QStringLiteral("packid"), ++packId },
                            { QStringLiteral("packageSize"), bytes.size() }, { QStringLiteral("startPos"), 0 },
                            { QStringLiteral("totalSize"), bytes.size() }, { QStringLiteral("finish"), 0 },
                            { QStringLiteral("filetrantype"), kOnlineRelayed }, { QStringLiteral("loadType"), 1 },
                            { QStringLiteral("remoteName"), md5 } },
                        bytes);
                }
            }
            return hasFinalReport(alice, receiving);
        },
        kTransferWaitMs));
    const QList<QJsonObject> reports = reportsUntilFinal(alice, receiving);
    QVERIFY2(statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    const QString escaped = QDir::isAbsolutePath(escape) ? escape : alice.home() + QLatin1Char('/') + escape;
    QVERIFY2(!resultOf(alice, QStringLiteral("peer.fileInfo"), { escaped })
                  .toObject()
                  .value(QStringLiteral("exists"))
                  .toBool(),
        qPrintable(escaped));
    QCOMPARE(packId, 0);
}

void TestFileTransfer::serverFaultsEndTheUploadAsFailed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::newRow("log-in refused") << QStringLiteral("file-error 0") << 11;
    QTest::newRow("upload refused") << QStringLiteral("file-error 3") << 12;
    QTest::newRow("chunk refused") << QStringLiteral("file-error 4") << 13;
    QTest::newRow("answers without cid") << QStringLiteral("file-no-cid on") << 16;
    QTest::newRow("server silent") << QStringLiteral("file-silence on") << 4;
    QTest::newRow("link cut part-way") << QStringLiteral("file-cut chunks 2") << 4;
}

void TestFileTransfer::serverFaultsEndTheUploadAsFailed()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1, kTimeoutScale), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("f.bin"), 100000, 7 }).toObject();
    QVERIFY(!harness.server().control(fault).contains(QStringLiteral("error")));
    const int id = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), newCid(), kOffline);
    QVERIFY(id >= 0);
    const QList<QJsonObject> reports = reportsUntilFinal(alice, id);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFailed, qPrintable(describe(reports)));
    QCOMPARE(reports.last().value(QStringLiteral("result")).toInt(), result);
    QCOMPARE(
        stored(harness, file.value(QStringLiteral("md5")).toString()).value(QStringLiteral("exists")).toBool(), false);
}

// The server's answer to the log-out carries an error after the data went through: the upload
// (stored) and the download (complete) both end as finished.
void TestFileTransfer::refusedLogOutStillEndsBothTransfers()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const QJsonObject file
        = resultOf(alice, QStringLiteral("peer.writeFile"), { QStringLiteral("f.bin"), 100000, 8 }).toObject();
    const QString md5 = file.value(QStringLiteral("md5")).toString();
    QVERIFY(!harness.server().control(QStringLiteral("file-error 1")).contains(QStringLiteral("error")));

    const int up = upload(alice, file.value(QStringLiteral("path")).toString(), md5, newCid(), kOffline);
    QVERIFY(up >= 0);
    QList<QJsonObject> reports = reportsUntilFinal(alice, up);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    QCOMPARE(stored(harness, md5).value(QStringLiteral("exists")).toBool(), true);

    const QString target = alice.home() + QStringLiteral("/copy.bin");
    const int down = download(alice, true, md5, target, newCid(), kOffline);
    QVERIFY(down >= 0);
    reports = reportsUntilFinal(alice, down);
    QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    QCOMPARE(resultOf(alice, QStringLiteral("peer.fileInfo"), { target }).toObject().value(QStringLiteral("md5")).toString(),
        md5);
}

// Transfers that ended but were never removed keep their threads: a peer quitting ends them while
// its application object exists, instead of waiting 5 s for each after main has returned.
void TestFileTransfer::quitEndsTheTransferThreadsAtOnce()
{
    Harness harness;
    QVERIFY2(startSignedIn(harness, 1), qPrintable(m_failure));
    PeerProcess &alice = harness.peer(0);
    const int sessions = 4;
    for (int i = 0; i < sessions; ++i) {
        const QJsonObject file = resultOf(alice, QStringLiteral("peer.writeFile"),
            { QStringLiteral("q%1.bin").arg(i), 20000, 20 + i })
                                     .toObject();
        const int id = upload(alice, file.value(QStringLiteral("path")).toString(), QString(), newCid(), kOffline);
        QVERIFY(id >= 0);
        const QList<QJsonObject> reports = reportsUntilFinal(alice, id, KeepTransfer);
        QVERIFY2(!reports.isEmpty() && statusOf(reports.last()) == kStatusFinished, qPrintable(describe(reports)));
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(alice.stop(30000));
    // Ending them in turn after main took 5 s each.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
}

EK_TEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
