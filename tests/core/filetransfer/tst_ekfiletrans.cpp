/*
 * Drives the process-wide file transfer facade against a fake file server on the loopback address,
 * with the login state set by hand instead of by a real log-in. A test starts transfers through
 * upload() or download(), Reports gathers the status signals by transfer id, and the test waits on
 * those reports before it compares the files on disk and the messages the server recorded. The
 * records are looked up by cid and side, 1 for the sender and 2 for the receiver, so each test
 * brings its own cids. Facade, server and reports outlive a test; the directory and the list of
 * ids do not.
 */
#include "ekdownloadresume.h"
#include "ekfiletrans.h"
#include "ektest.h"
#include "ektimings.h"
#include "fakefileserver.h"
#include "sdkdatamanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace EKSDK_NAMESPACE;

namespace {
const QString kPassword = QStringLiteral("org-secret");
// The fake server's log-out answer is expected to carry this time; finding it in serverTime shows
// that the answer was taken in.
const QString kLogoutTime = QStringLiteral("2017-01-18 10:00:01");
// Upper bound in milliseconds for one wait, far above the scaled time-outs, so that a time-out
// inside the facade is reported before the test gives up.
const int kWait = 30000;
const double kScale = 0.5;

// Repeatable pseudo-random bytes: the same size and seed give the same content, and a shorter size
// gives a prefix of the longer one. The multiplier is odd, so different seeds start from different
// 32-bit states.
QByteArray pattern(int size, int seed)
{
    // The buffer starts with undefined content; the loop must write every byte. Size 0 gives an
    // empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        // Relies on unsigned wrap-around at 32 bits. With seed 0 the state starts at 1 and becomes
        // 1015568748, whose top byte, the first one returned, is 60.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Lower-case hexadecimal, 32 characters: the name a file gets on the server when the upload names
// none.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders, so callers can write nested paths directly. A failed check
    // below marks the test as failed but returns only from this helper, not from the calling test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, so a missing file shows up only in a comparison
    // with non-empty content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Relative path -> content ("<dir>" for folders) of every entry below root, hidden ones included.
QMap<QString, QByteArray> tree(const QString &root)
{
    // The map sorts by relative path, so two trees compare equal whatever order the file system
    // lists them in.
    QMap<QString, QByteArray> entries;
    QDirIterator walk(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relative = QDir(root).relativeFilePath(path);
        entries.insert(relative, walk.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path));
    }
    return entries;
}

DataManager *session()
{
    return DataManager::getInstance();
}

EkFileTrans *facade()
{
    return EkFileTrans::getInstance();
}

// Every report of the facade, by transfer id.
class Reports : public QObject
{
public:
    Reports()
    {
        // With this object as context the connection ends with it, and a signal emitted from
        // another thread is delivered through this object's event loop, so byId is touched from
        // one thread.
        connect(facade(), &EkFileTrans::onTransStatusChanged, this,
            [this](const EkFileTransItem &item) { byId[item.transId].append(item); });
    }

    // The status history with adjacent repeats folded into one, since progress reports repeat the
    // current status: 7, 1, 2, 2, 2, 4 becomes 7, 1, 2, 4. A status that comes back later is
    // listed again.
    QList<int> statuses(int id) const
    {
        QList<int> list;
        for (const EkFileTransItem &item : byId.value(id))
            if (list.isEmpty() || list.last() != int(item.status))
                list.append(int(item.status));
        return list;
    }

    // The newest report, or a default item when the id has none yet, so it can be polled right
    // after a transfer was started.
    EkFileTransItem last(int id) const
    {
        const QList<EkFileTransItem> list = byId.value(id);
        return list.isEmpty() ? EkFileTransItem() : list.last();
    }

    // Searches the whole history, so a status that was already left again still counts.
    // waitFinal() looks at the newest report only.
    bool waitStatus(int id, int status, int timeoutMs = kWait) const
    {
        return EkTest::waitUntil([&] { return statuses(id).contains(status); }, timeoutMs);
    }

    bool waitFinal(int id, int timeoutMs = kWait) const
    {
        return EkTest::waitUntil([&] { return isFinalStatus(int(last(id).status)); }, timeoutMs);
    }

    // Never cleared between tests; this works because the facade gives no id twice.
    QHash<int, QList<EkFileTransItem>> byId;
};

// True when wanted is a subsequence of list; other values may lie between. For 7, 1, 2, 4 and
// wanted 1, 4 the index moves on at 1 and at 4 and ends at 2, the size of wanted. An empty wanted
// list matches anything.
bool containsInOrder(const QList<int> &list, const QList<int> &wanted)
{
    int next = 0;
    for (int value : list)
        if (next < wanted.size() && value == wanted[next])
            ++next;
    return next == wanted.size();
}
} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each of
// its data rows. cleanup() also runs when a check has made the test return early, so what must be
// undone in any case belongs there.
class TestEkFileTrans : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void facadeCodes();
    void offlineUpload();
    void storedFileSendsNoData();
    void uploadNamedByAnotherContentSendsNothing();
    void shortReadEndsTheUpload();
    void downloadCutThenResumed();
    void existingTargetIsTruncated_data();
    void existingTargetIsTruncated();
    void failedRenameIsAFailure();
    void onlineRelayed();
    void queuedReceiveStartsWhenItsTurnComes();
    void lostChunkIsAskedForAgain();
    void onlineOverDirectLink();
    void folderTransfer();
    void emptyFolderTransfers();
    void hostileEntryRefused_data();
    void hostileEntryRefused();
    void onlineCancelTellsThePeer();

private:
    // Both helpers pass the facade's return value on. The tests use type 2 for transfers through
    // files stored on the server and 0 or 1 for online ones between two sides.
    int upload(const QString &path, const QString &remoteName, const QString &cid, int type);
    int download(bool resume, const QString &remoteName, const QString &path, const QString &cid, int type);

    FakeFileServer *m_server = nullptr;
    Reports *m_reports = nullptr;
    QTemporaryDir *m_dir = nullptr;
    // Ids the facade accepted in the current test; cleanup() removes these transfers.
    QList<int> m_ids;
    // Counter for the cids of data-driven tests. It is not reset by init(), so rows never share a
    // cid and their server records stay apart.
    int m_cid = 0;
};

void TestEkFileTrans::initTestCase()
{
    // Time-outs of 2.5 s (connect, receive) and 7.5 s (online): short, yet safe on a busy machine.
    EkTimings::setScale(kScale);
    m_server = new FakeFileServer(this);
    DataManager *data = session();
    // 1 counts as logged in; facadeCodes() sets 0 for a moment to see transfers refused.
    data->loginState = 1;
    data->fileServerHost = QStringLiteral("127.0.0.1");
    data->fileServerPort = m_server->port();
    // This id and the ekid below are part of what identifies a download's interim files. The tests
    // build EkDownloadResume with the same "1001" and "10001" and would look at other files if the
    // values drifted apart.
    data->orgIdText = QStringLiteral("1001");
    data->orgPassword = kPassword;
    data->subServerHost = QStringLiteral("sub.example");
    data->user.update([](EkUser &user) { user.setEkid(10001); });
    m_reports = new Reports;
}

void TestEkFileTrans::init()
{
    m_server->clear();
    m_dir = new QTemporaryDir;
    m_ids.clear();
}

void TestEkFileTrans::cleanup()
{
    // Transfers go before the directory that holds their files. A test may have removed an id
    // itself already; the return code is therefore ignored.
    for (int id : qAsConst(m_ids))
        facade()->remove(id);
    delete m_dir;
    m_dir = nullptr;
    EkTimings::setScale(kScale);
}

int TestEkFileTrans::upload(const QString &path, const QString &remoteName, const QString &cid, int type)
{
    const int id = facade()->uploadFile(path, remoteName, cid, type);
    // Negative values are refusal codes, not ids, and leave nothing to remove. Tests that expect a
    // refusal mostly call the facade directly.
    if (id >= 0)
        m_ids.append(id);
    return id;
}

int TestEkFileTrans::download(bool resume, const QString &remoteName, const QString &path, const QString &cid, int type)
{
    const int id = facade()->downloadFile(resume, remoteName, path, cid, type);
    if (id >= 0)
        m_ids.append(id);
    return id;
}

// Pins the facade's return codes: -2 while not logged in, -3 for a path that is already taken, -1
// for an unknown id, 1 for success, and otherwise the new id.
void TestEkFileTrans::facadeCodes()
{
    const QString path = m_dir->filePath("a.bin");
    writeFile(path, "abc");
    session()->loginState = 0;
    QCOMPARE(facade()->uploadFile(path, QString(), "codes-0", 2), -2);
    QCOMPARE(facade()->downloadFile(true, "r", path, "codes-0", 2), -2);
    // A refused call must not leave its path registered.
    QVERIFY(!facade()->isContainsFile(path));
    session()->loginState = 1;

    const int first = upload(path, "r", "codes-1", 2);
    QVERIFY(first >= 0);
    // The URL form of a path has to match the plain path it was registered with.
    QVERIFY(facade()->isContainsFile("file://" + path));
    QCOMPARE(facade()->uploadFile(path, "r", "codes-2", 2), -3);
    // The path is also taken for the opposite direction and for an online type, while the online
    // upload of the same path just below is accepted.
    QCOMPARE(facade()->downloadFile(false, "r", path, "codes-3", 0), -3);
    const int online = upload(path, "r", "codes-4", 0);
    // The two refused calls in between used up no id.
    QCOMPARE(online, first + 1);
    QCOMPARE(facade()->remove(first), 1);
    // The online upload of this path has not been removed, yet it does not count here.
    QVERIFY(!facade()->isContainsFile(path));
    QCOMPARE(facade()->getItem(first).cid, QString());
    const int again = upload(path, "r", "codes-5", 2);
    QCOMPARE(again, first + 2); // ids are never handed out twice

    // 1048576, far above any id this run reaches.
    const int unknown = 1 << 20;
    QCOMPARE(facade()->cancel(unknown), -1);
    QCOMPARE(facade()->remove(unknown), -1);
    QCOMPARE(facade()->startOnline(unknown, m_dir->filePath("x"), false), -1);
    QCOMPARE(facade()->switchOnlineToOffline(unknown), -1);
    QCOMPARE(int(facade()->getItem(unknown).status), 0);
}

// 100000 bytes: three chunks of 32000 and one of 4000, status 7, 1, 2, then 4 with all bytes done.
void TestEkFileTrans::offlineUpload()
{
    const QByteArray bytes = pattern(100000, 1);
    const QString path = m_dir->filePath("up.bin");
    writeFile(path, bytes);
    // No remote name is given, so the facade has to use the content's MD5, which the checks below
    // look for.
    const int id = upload(path, QString(), "up-1", 2);
    QVERIFY(m_reports->waitFinal(id));
    const EkFileTransItem last = m_reports->last(id);
    QCOMPARE(last.status, StatusFinished);
    QCOMPARE(last.remoteName, md5Of(bytes));
    QCOMPARE(last.doneBytes, qint64(bytes.size()));
    QCOMPARE(last.totalBytes, qint64(bytes.size()));
    QCOMPARE(last.serverTime, kLogoutTime);
    const QList<int> statuses = m_reports->statuses(id);
    QVERIFY2(containsInOrder(statuses, { StatusPreparing, StatusLoggingIn, StatusConnecting, StatusFinished }),
        qPrintable(QString::number(statuses.size())));
    QCOMPARE(m_server->files.value(md5Of(bytes)), bytes);

    // Pins the exact conversation: log-in, question, announcement, four data messages, log-out. An
    // additional or missing message fails the test.
    QCOMPARE(m_server->actions("up-1", 1),
        (QList<int> { ActionLogin, ActionAsk, ActionUpload, ActionUploadData, ActionUploadData, ActionUploadData,
            ActionUploadData, ActionLogout }));
    const QList<EkFileMessage> chunks = m_server->messages("up-1", 1, ActionUploadData);
    qint64 position = 0;
    // For 100000 bytes the chunks carry packid 1 to 4 and start at 0, 32000, 64000 and 96000, each
    // start being the sum of the sizes before it.
    for (int i = 0; i < chunks.size(); ++i) {
        QCOMPARE(chunks[i].number("packid"), qint64(i + 1));
        QCOMPARE(chunks[i].number("startPos"), position);
        QCOMPARE(chunks[i].number("packageSize"), qint64(chunks[i].data().size()));
        // The flag reads the other way round from its name: 1 while more chunks follow, 0 on the
        // last one.
        QCOMPARE(chunks[i].number("finish"), qint64(i + 1 == chunks.size() ? 0 : 1));
        position += chunks[i].data().size();
    }
    // The password goes to the file server only, never into a record.
    QCOMPARE(m_server->messages("up-1", 1, ActionLogin).value(0).text("password"), kPassword);
    QCOMPARE(m_server->messages("up-1", 1, ActionLogin).value(0).number("platform"), qint64(54));
    for (const EkFileTransItem &item : m_reports->byId.value(id))
        QVERIFY(item.password.isEmpty());
    // The stored item is checked as well as the reported ones, because callers can get at both.
    QVERIFY(facade()->getItem(id).password.isEmpty());
}

void TestEkFileTrans::storedFileSendsNoData()
{
    const QByteArray bytes = pattern(100000, 2);
    const QString path = m_dir->filePath("stored.bin");
    writeFile(path, bytes);
    // The server already holds the content under its MD5, so the answer to ActionAsk lets the
    // client go straight to the log-out. The item must still show all bytes as done.
    m_server->files.insert(md5Of(bytes), bytes);
    const int id = upload(path, QString(), "stored-1", 2);
    QVERIFY(m_reports->waitFinal(id));
    QCOMPARE(m_reports->last(id).status, StatusFinished);
    QCOMPARE(m_reports->last(id).doneBytes, qint64(bytes.size()));
    QCOMPARE(m_reports->last(id).totalBytes, qint64(bytes.size()));
    QCOMPARE(m_server->actions("stored-1", 1), (QList<int> { ActionLogin, ActionAsk, ActionLogout }));
}

// A name of 32 hexadecimal digits is the content's MD5 on the file server: a file with another
// content is not sent under it, not even announced; with its own content (in any case) it goes.
void TestEkFileTrans::uploadNamedByAnotherContentSendsNothing()
{
    const QByteArray bytes = pattern(60000, 4);
    const QString path = m_dir->filePath("private.bin");
    writeFile(path, bytes);
    // Well-formed MD5 of another content of the same length, so neither the form of the name nor
    // the size gives the mismatch away; only hashing the file does.
    const QString other = md5Of(pattern(60000, 5));
    const int refused = upload(path, other, "mismatch-1", 2);
    QVERIFY(m_reports->waitFinal(refused));
    QCOMPARE(m_reports->last(refused).status, StatusFailed);
    QCOMPARE(m_reports->last(refused).result, ResultContentMismatch);
    // Not even a log-in is recorded: the content is checked before the server is contacted.
    QVERIFY(m_server->actions("mismatch-1", 1).isEmpty());
    QVERIFY(!m_server->files.contains(other));
    // Gives the path up before it is uploaded again; facadeCodes() shows that a path still held is
    // refused with -3.
    QCOMPARE(facade()->remove(refused), 1);
    const int sent = upload(path, md5Of(bytes).toUpper(), "match-1", 2);
    QVERIFY(m_reports->waitFinal(sent));
    QCOMPARE(m_reports->last(sent).status, StatusFinished);
    // The digits are compared without regard to case, but the file is stored under the name
    // exactly as it was given.
    QCOMPARE(m_server->files.value(md5Of(bytes).toUpper()), bytes);
}

// The file shrinks after the upload was announced: what was read is sent as read, then the
// transfer fails instead of sending chunks of the wrong length.
void TestEkFileTrans::shortReadEndsTheUpload()
{
    const QString path = m_dir->filePath("shrinks.bin");
    writeFile(path, pattern(200000, 3));
    // Holding the answer stops the client between the announcement of 200000 bytes and its first
    // data chunk, so the file surely shrinks in that gap and not at a random point.
    m_server->holdUploadAnswer = true;
    // The name is not 32 hexadecimal digits, so it is not checked against the content.
    const int id = upload(path, "shrinking", "short-1", 2);
    QVERIFY(EkTest::waitUntil([&] { return m_server->actions("short-1", 1).contains(ActionUpload); }, kWait));
    QFile file(path);
    QVERIFY(file.resize(50000));
    m_server->releaseUploadAnswer();
    QVERIFY(m_reports->waitFinal(id));
    QCOMPARE(m_reports->last(id).status, StatusFailed);
    QCOMPARE(m_reports->last(id).result, ResultReadFailed);
    // The client may report its failure before the server has read the last data, hence the wait.
    // The exact comparison after it shows that nothing beyond the 50000 bytes left in the file was
    // sent, that is one full chunk of 32000 and a rest of 18000.
    QVERIFY(EkTest::waitUntil([&] { return m_server->dataBytes("short-1", 1, ActionUploadData) >= 50000; }, kWait));
    QCOMPARE(m_server->dataBytes("short-1", 1, ActionUploadData), qint64(50000));
    const QList<EkFileMessage> chunks = m_server->messages("short-1", 1, ActionUploadData);
    for (const EkFileMessage &chunk : chunks) {
        QCOMPARE(chunk.number("packageSize"), qint64(chunk.data().size()));
        // No chunk may claim to be the last, since the announced 200000 bytes were never reached.
        QCOMPARE(chunk.number("finish"), qint64(1));
    }
}

// A download broken after 310 chunks leaves its resume files, the record at the 310th chunk (the
// one written on the way, at the 301st, lags behind); the next download asks from there and ends
// with an equal file and no interim files.
void TestEkFileTrans::downloadCutThenResumed()
{
    // The receiver must keep its place at the 301st chunk before any wait runs out: a loaded
    // machine can hold the 10 MB up for more than the usual 2.5 s (cleanup() sets it back).
    EkTimings::setScale(1.5);
    const QByteArray bytes = pattern(320 * 32000, 4);
    const QString remote = md5Of(bytes);
    m_server->files.insert(remote, bytes);
    m_server->cutDownloadAfterChunks = 310;
    const QString target = m_dir->filePath("down.bin");
    // Built from the same target, remote name, org id and user as the download, so it points at
    // the interim files the facade uses.
    const EkDownloadResume resume(target, remote, "1001", "10001");

    const int first = download(true, remote, target, "down-1", 2);
    QVERIFY(m_reports->waitFinal(first));
    QCOMPARE(m_reports->last(first).status, StatusFailed);
    // The cut shows as silence: the receive time-out ends the transfer.
    QCOMPARE(m_reports->last(first).result, ResultTimeout);
    // 310 * 32000 = 9920000. A record from the 301st chunk would name less, so this shows that the
    // record is written once more when the transfer fails.
    QCOMPARE(resume.read().value("Pos").toLongLong(), 310LL * 32000);
    // The data may be longer than the record says but never shorter, or a resumed download would
    // leave a gap.
    QVERIFY(QFileInfo(resume.dataPath()).size() >= 310LL * 32000);
    QVERIFY(!QFileInfo::exists(target));
    // Removing the failed transfer frees the target but must leave the interim files, which the
    // second download starts from.
    facade()->remove(first);

    m_server->cutDownloadAfterChunks = -1;
    const int second = download(true, remote, target, "down-2", 2);
    QVERIFY(m_reports->waitFinal(second));
    QCOMPARE(m_reports->last(second).status, StatusFinished);
    // Only the last 10 of 320 chunks, 320000 bytes, are left to fetch.
    QCOMPARE(m_server->messages("down-2", 2, ActionDownloadData).value(0).number("startPos"), 310LL * 32000);
    QCOMPARE(md5Of(readFile(target)), remote);
    QVERIFY(!QFileInfo::exists(resume.dataPath()));
    QVERIFY(!QFileInfo::exists(resume.recordPath()));
}

void TestEkFileTrans::existingTargetIsTruncated_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("resume");
    QTest::newRow("shorter file") << 50000 << false;
    QTest::newRow("empty file") << 0 << false;
    // Only the empty file is tried as resumable: a resumable download with content onto an
    // existing target ends as in failedRenameIsAFailure().
    QTest::newRow("empty file, resumable") << 0 << true;
}

// The new content replaces an older, longer file; nothing of the old bytes is left behind it.
void TestEkFileTrans::existingTargetIsTruncated()
{
    QFETCH(int, size);
    QFETCH(bool, resume);
    const QByteArray bytes = pattern(size, 5);
    m_server->files.insert("short", bytes);
    const QString target = m_dir->filePath("older.bin");
    // Longer than the new content in every row, so leftover bytes would show at the end of the
    // file.
    writeFile(target, QByteArray(200000, 'X'));
    const QString cid = QStringLiteral("trunc-%1").arg(++m_cid);
    const int id = download(resume, "short", target, cid, 2);
    QVERIFY(m_reports->waitFinal(id));
    QCOMPARE(m_reports->last(id).status, StatusFinished);
    QCOMPARE(readFile(target), bytes);
    // Nothing is to be fetched for an empty file, so no data request may reach the server.
    if (size == 0)
        QVERIFY(m_server->messages(cid, 2, ActionDownloadData).isEmpty());
    const EkDownloadResume files(target, "short", "1001", "10001");
    QVERIFY(!QFileInfo::exists(files.dataPath()) && !QFileInfo::exists(files.recordPath()));
}

// The finished data cannot take the name of an existing target: a failure, also after the
// server has answered the log-out.
void TestEkFileTrans::failedRenameIsAFailure()
{
    const QByteArray bytes = pattern(70000, 6);
    m_server->files.insert("taken", bytes);
    const QString target = m_dir->filePath("taken.bin");
    writeFile(target, "keep me");
    const int id = download(true, "taken", target, "rename-1", 2);
    QVERIFY(m_reports->waitFinal(id));
    QCOMPARE(m_reports->last(id).status, StatusFailed);
    QCOMPARE(m_reports->last(id).result, ResultRenameFailed);
    // The log-out answer comes after the failure was reported. Waiting for its time in the item
    // makes sure that it has been handled before the status is checked again, as it must not turn
    // the failure into a success.
    QTRY_COMPARE_WITH_TIMEOUT(facade()->getItem(id).serverTime, kLogoutTime, kWait);
    QCOMPARE(facade()->getItem(id).status, StatusFailed);
    QCOMPARE(m_reports->last(id).status, StatusFailed);
    QCOMPARE(readFile(target), QByteArray("keep me"));
    const EkDownloadResume resume(target, "taken", "1001", "10001");
    // The complete download stays in the interim data file, so the user's bytes are not lost,
    // while the resume record is gone.
    QCOMPARE(readFile(resume.dataPath()), bytes);
    QVERIFY(!QFileInfo::exists(resume.recordPath()));
}

void TestEkFileTrans::onlineRelayed()
{
    const QByteArray bytes = pattern(300000, 7);
    const QString source = m_dir->filePath("send.bin");
    const QString target = m_dir->filePath("received.bin");
    writeFile(source, bytes);
    // Both sides run in this process through the same facade and meet at the server by their
    // common cid.
    const int sender = upload(source, QString(), "online-1", 1);
    // The path given here is not where the file ends up; the one passed to startOnline() replaces
    // it.
    const int receiver = download(true, md5Of(bytes), m_dir->filePath("unused"), "online-1", 1);
    // The receiver may be started only when both sides are in.
    QVERIFY(m_reports->waitStatus(sender, StatusOnlineLoggedIn));
    QVERIFY(m_reports->waitStatus(receiver, StatusOnlineLoggedIn));
    QCOMPARE(facade()->startOnline(receiver, target, false), 1);
    QVERIFY(m_reports->waitFinal(receiver));
    QVERIFY(m_reports->waitFinal(sender));
    QCOMPARE(m_reports->last(receiver).status, StatusFinished);
    QCOMPARE(m_reports->last(sender).status, StatusFinished);
    QVERIFY(containsInOrder(m_reports->statuses(sender), { StatusOnlineLoggedIn, StatusConnecting, StatusFinished }));
    QVERIFY(containsInOrder(m_reports->statuses(receiver), { StatusOnlineLoggedIn, StatusConnecting, StatusFinished }));
    QCOMPARE(readFile(target), bytes);
    const EkDownloadResume resume(target, md5Of(bytes), "1001", "10001");
    QVERIFY(!QFileInfo::exists(resume.dataPath()));
    QVERIFY(!QFileInfo::exists(resume.recordPath()));
}

// The receiver first queues the transfer at the peer, then starts it with the same path.
void TestEkFileTrans::queuedReceiveStartsWhenItsTurnComes()
{
    const QByteArray bytes = pattern(90000, 8);
    const QString source = m_dir->filePath("queued.bin");
    const QString target = m_dir->filePath("queued-in.bin");
    writeFile(source, bytes);
    const int sender = upload(source, QString(), "queued-1", 1);
    const int receiver = download(true, md5Of(bytes), target, "queued-1", 1);
    QVERIFY(m_reports->waitStatus(sender, StatusOnlineLoggedIn));
    QVERIFY(m_reports->waitStatus(receiver, StatusOnlineLoggedIn));
    QCOMPARE(facade()->startOnline(receiver, target, true), 1);
    QVERIFY(m_reports->waitStatus(sender, StatusWaiting));
    // Queueing changes the status on the sender's side only; the receiver stays logged in until
    // the second call starts it.
    QCOMPARE(m_reports->last(receiver).status, StatusOnlineLoggedIn);
    QCOMPARE(facade()->startOnline(receiver, target, false), 1);
    QVERIFY(m_reports->waitFinal(receiver));
    QCOMPARE(m_reports->last(receiver).status, StatusFinished);
    QCOMPARE(readFile(target), bytes);
}

// The server announces the direct link as soon as both sides are in; once both have moved over,
// the whole exchange runs between the two clients.
// A chunk lost on the relay: the receiver writes nothing out of place, asks again from where its
// file stands, and the sender goes back there.
void TestEkFileTrans::lostChunkIsAskedForAgain()
{
    m_server->dropRelayedPackid = 3;
    // 400000 bytes make 13 chunks, so others follow the dropped third one and reach the receiver
    // out of place.
    const QByteArray bytes = pattern(400000, 12);
    const QString source = m_dir->filePath("lossy.bin");
    const QString target = m_dir->filePath("lossy-in.bin");
    writeFile(source, bytes);
    const int sender = upload(source, QString(), "lossy-1", 1);
    const int receiver = download(true, md5Of(bytes), target, "lossy-1", 1);
    QVERIFY(m_reports->waitStatus(sender, StatusOnlineLoggedIn));
    QVERIFY(m_reports->waitStatus(receiver, StatusOnlineLoggedIn));
    QCOMPARE(facade()->startOnline(receiver, target, false), 1);
    QVERIFY(m_reports->waitFinal(receiver));
    QVERIFY(m_reports->waitFinal(sender));
    QCOMPARE(m_reports->last(receiver).status, StatusFinished);
    QCOMPARE(m_reports->last(sender).status, StatusFinished);
    QCOMPARE(readFile(target), bytes);
    // Looks for the repeated request: the third chunk starts behind two whole ones, at 64000. The
    // receiver sends this position as text.
    const QList<EkFileMessage> requests = m_server->messages("lossy-1", 2, ActionOnlineData);
    QVERIFY(std::any_of(requests.cbegin(), requests.cend(),
        [](const EkFileMessage &request) { return request.text("startPos") == QString::number(2 * 32000); }));
}

void TestEkFileTrans::onlineOverDirectLink()
{
    // Set before either side logs in, since the server announces the link at that moment.
    m_server->sendDirectLink = true;
    const QByteArray bytes = pattern(2000000, 9);
    const QString source = m_dir->filePath("direct.bin");
    const QString target = m_dir->filePath("direct-in.bin");
    writeFile(source, bytes);
    const int sender = upload(source, QString(), "direct-1", 0);
    const int receiver = download(true, md5Of(bytes), target, "direct-1", 0);
    // A log-out from both sides is the sign that they have left the relay. Starting earlier could
    // let part of the exchange run through the server and fail the last two checks.
    QVERIFY(EkTest::waitUntil(
        [&] {
            return m_server->actions("direct-1", 1).contains(ActionLogout)
                && m_server->actions("direct-1", 2).contains(ActionLogout);
        },
        kWait));
    QCOMPARE(facade()->startOnline(receiver, target, false), 1);
    QVERIFY(m_reports->waitFinal(receiver));
    QVERIFY(m_reports->waitFinal(sender));
    QCOMPARE(m_reports->last(receiver).status, StatusFinished);
    QCOMPARE(m_reports->last(sender).status, StatusFinished);
    QCOMPARE(readFile(target), bytes);
    QCOMPARE(m_server->messages("direct-1", 1, ActionOnlineData).size(), 0);
    QCOMPARE(m_server->messages("direct-1", 2, ActionOnlineConnect).size(), 0);
}

// A folder with a file, a nested folder, an empty folder and a 0-byte file arrives whole, and the
// folder settings file is gone at the end.
void TestEkFileTrans::folderTransfer()
{
    const QString source = m_dir->filePath("folder");
    writeFile(source + "/x.txt", "hello");
    writeFile(source + "/s/t/u.bin", pattern(100000, 10));
    writeFile(source + "/zero.dat", QByteArray());
    QDir().mkpath(source + "/e");
    // The target has another name than the source, so the received tree must be built below the
    // path chosen here, not below the sender's folder name.
    const QString target = m_dir->filePath("arrived");
    const int sender = upload(source, QString(), "folder-1", 1);
    const int receiver = download(true, "folder", target, "folder-1", 1);
    QVERIFY(m_reports->waitStatus(sender, StatusOnlineLoggedIn));
    QVERIFY(m_reports->waitStatus(receiver, StatusOnlineLoggedIn));
    QCOMPARE(m_reports->last(sender).fileKind, int(WholeFolder));
    QCOMPARE(facade()->startOnline(receiver, target, false), 1);
    QVERIFY(m_reports->waitFinal(receiver));
    QVERIFY(m_reports->waitFinal(sender));
    QCOMPARE(m_reports->last(receiver).status, StatusFinished);
    QCOMPARE(m_reports->last(sender).status, StatusFinished);
    // tree() lists hidden entries too, so a settings file or interim file left behind would make
    // the trees differ.
    QCOMPARE(tree(target), tree(source));
}

void TestEkFileTrans::emptyFolderTransfers()
{
    const QString source = m_dir->filePath("nothing");
    QDir().mkpath(source);
    const QString target = m_dir->filePath("nothing-in");
    const int sender = upload(source, QString(), "empty-1", 1);
    const int receiver = download(true, "nothing", target, "empty-1", 1);
    QVERIFY(m_reports->waitStatus(sender, StatusOnlineLoggedIn));
    QVERIFY(m_reports->waitStatus(receiver, StatusOnlineLoggedIn));
    QCOMPARE(facade()->startOnline(receiver, target, false), 1);
    QVERIFY(m_reports->waitFinal(receiver));
    QVERIFY(m_reports->waitFinal(sender));
    QCOMPARE(m_reports->last(receiver).status, StatusFinished);
    QCOMPARE(m_reports->last(sender).status, StatusFinished);
    // Needed next to the check below, because tree() is also empty for a folder that does not
    // exist.
    QVERIFY(QFileInfo(target).isDir());
    QVERIFY(tree(target).isEmpty());
}

void TestEkFileTrans::hostileEntryRefused_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<int>("itemtype");
    // The item types seen here are 0 for a file and 1 for a leaf folder; the test itself sends 2
    // for the folder header.
    QTest::newRow("parent") << "../x"
                            << "0cc175b9c0f1b6a831c399e269772661" << 0;
    QTest::newRow("absolute") << "ABSOLUTE"
                              << "0cc175b9c0f1b6a831c399e269772661" << 0;
    QTest::newRow("climbs out") << "a/../../x"
                                << "0cc175b9c0f1b6a831c399e269772661" << 0;
    // Where only the slash separates folders this is an ordinary file name, and it is refused all
    // the same.
    QTest::newRow("backslashes") << "..\\x"
                                 << "0cc175b9c0f1b6a831c399e269772661" << 0;
    QTest::newRow("leaf folder outside") << "../x"
                                         << "" << 1;
    // Here the file name is harmless and only the remote name climbs, so both fields have to be
    // checked.
    QTest::newRow("hostile remote name") << "inside.txt"
                                         << "../x" << 0;
}

// The test plays the sending peer: the folder header, then one hostile entry.
void TestEkFileTrans::hostileEntryRefused()
{
    QFETCH(QString, filename);
    QFETCH(QString, remoteName);
    QFETCH(int, itemtype);
    // The target lies one level down in "in", so that "../x" and "a/../../x" both lead to in/x, a
    // place the test can inspect.
    const QString target = m_dir->filePath("in/target");
    const QString outside = m_dir->filePath("in/x");
    // The real absolute path depends on the directory made for this row, so it is filled in here
    // rather than in the data function.
    if (filename == "ABSOLUTE")
        filename = outside;
    const QString cid = QStringLiteral("hostile-%1").arg(++m_cid);
    const int receiver = download(true, "folder", target, cid, 1);
    QVERIFY(m_reports->waitStatus(receiver, StatusOnlineLoggedIn));
    QCOMPARE(facade()->startOnline(receiver, target, false), 1);
    // The header may be pushed only after the receiver has asked to connect.
    QVERIFY(EkTest::waitUntil([&] { return m_server->actions(cid, 2).contains(ActionOnlineConnect); }, kWait));
    m_server->push(cid, 2,
        EkFileMessage(ActionOnlineTransfer,
            { { "cid", cid }, { "filetrantype", 1 }, { "itemtype", 2 }, { "filename", "folder" },
                { "remoteName", "folder" }, { "totalSize", "5" }, { "hasnextitem", true } }));
    // The receiver answers the header with a message of the same action; the entry follows only
    // then, as a sending peer would do it.
    QVERIFY(EkTest::waitUntil([&] { return m_server->actions(cid, 2).contains(ActionOnlineTransfer); }, kWait));
    m_server->push(cid, 2,
        EkFileMessage(ActionOnlineTransfer,
            { { "cid", cid }, { "filetrantype", 1 }, { "itemtype", itemtype }, { "filename", filename },
                { "remoteName", remoteName }, { "totalSize", "5" }, { "hasnextitem", false } }));
    QVERIFY(m_reports->waitFinal(receiver));
    QCOMPARE(m_reports->last(receiver).status, StatusFailed);
    QCOMPARE(m_reports->last(receiver).result, ResultWriteOpenFailed);
    // The receiver must also tell its peer, with error 8 in the log-out; a cancelled transfer
    // sends 7 instead.
    QVERIFY(EkTest::waitUntil([&] { return !m_server->messages(cid, 2, ActionOnlineLogout).isEmpty(); }, kWait));
    QCOMPARE(m_server->messages(cid, 2, ActionOnlineLogout).value(0).number("error"), qint64(8));
    // The entry is turned down before any of its content is asked for.
    QVERIFY(m_server->messages(cid, 2, ActionOnlineData).isEmpty());
    QVERIFY(!QFileInfo::exists(outside));
    const QStringList inFolder = QDir(m_dir->filePath("in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The folder made for the header stays, and nothing may have appeared beside it.
    QCOMPARE(inFolder, QStringList { "target" });
}

void TestEkFileTrans::onlineCancelTellsThePeer()
{
    const QString source = m_dir->filePath("cancel.bin");
    writeFile(source, pattern(1000, 11));
    // No receiver takes part; the log-out recorded by the server stands for what a peer would be
    // told.
    const int sender = upload(source, "named", "cancel-1", 1);
    QVERIFY(m_reports->waitStatus(sender, StatusOnlineLoggedIn));
    QCOMPARE(facade()->cancel(sender), 1);
    QVERIFY(m_reports->waitFinal(sender));
    QCOMPARE(m_reports->last(sender).status, StatusCancelled);
    QCOMPARE(m_reports->last(sender).result, ResultCancelled);
    QVERIFY(EkTest::waitUntil([&] { return !m_server->messages("cancel-1", 1, ActionOnlineLogout).isEmpty(); }, kWait));
    QCOMPARE(m_server->messages("cancel-1", 1, ActionOnlineLogout).value(0).number("error"), qint64(7));
}

// Supplies main() for a run without a GUI. The moc output is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
EK_TEST_GUILESS_MAIN(TestEkFileTrans)
#include "tst_ekfiletrans.moc"
