/*
 * Runs a development file server inside the test process and talks to it over loopback sockets as
 * the file clients do. Requests are messages with a numbered action: a log-in (0) opens a
 * connection for one transfer id, then come the ask (2), the upload (3, then 4 per chunk), the
 * download (5, then 6) or the messages relayed between two paired sides (9 to 13). Control lines
 * switch faults on and read back what the server stored or relayed, and captured log lines show
 * what it did. Each test gets a fresh server and data folder, so no state passes from one to the
 * next.
 */
#include "devcontrol.h"
#include "devfileserver.h"
#include "devfilesession.h"
#include "devlog.h"
#include "devseed.h"
#include "devserver.h"
#include "ektest.h"
#include "filewireclient.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QUuid>

#include <memory>

#include <poll.h>
#include <sys/socket.h>

using Message = FileWireClient::Message;

namespace {

// init() seeds the accounts with this password. The log-in test searches the whole log for it, so
// it must be a text that no ordinary log line contains.
const QString kPassword = QStringLiteral("file-seed");
const quint32 kOrg = DevSeed::kOrgId;
const quint32 kAlice = DevSeed::kFirstEkid;
const quint32 kBob = DevSeed::kFirstEkid + 1;
// Size of a full chunk in both directions. Positions such as 32000, 64000 and 96000 are written
// out in the tests below, and the download test expects the server to cut its chunks to this size
// too, so changing it means changing those.
const int kChunk = 32000;

// Makes repeatable content, so a test can rebuild the expected bytes instead of keeping them.
// Different seeds give different files of the same size.
QByteArray bytesOf(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The multiplication alone would repeat every 256 bytes; the shifted index changes each such
    // block, so data put at a wrong position shows up. With seed 1, byte 0 is 7 and byte 256 is 6.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7) ^ (i >> 8));
    return bytes;
}

// Lower-case hex of the content's MD5. Files are uploaded under this name, and the server then
// compares it with the bytes it received.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The server pairs two connections by this id, so a fresh one per transfer keeps unrelated log-ins
// from meeting.
QString newCid()
{
    return QUuid::createUuid().toString();
}

// One upload chunk as the clients send it.
QJsonObject chunkFields(const QString &cid, const QString &name, int packId, qint64 startPos, int length, qint64 total)
{
    // The finish member is 0 on the last chunk and 1 before it: 4000 bytes at 96000 of 100000 end
    // the file and give 0. Positions go out as JSON numbers, and a double holds whole numbers
    // exactly up to 2^53.
    return { { QStringLiteral("cid"), cid }, { QStringLiteral("remoteName"), name },
        { QStringLiteral("packid"), packId }, { QStringLiteral("startPos"), double(startPos) },
        { QStringLiteral("packageSize"), length }, { QStringLiteral("totalSize"), double(total) },
        { QStringLiteral("finish"), startPos + length == total ? 0 : 1 }, { QStringLiteral("filetrantype"), 2 },
        { QStringLiteral("loadType"), 1 } };
}

// Fields of the request that opens an upload. remoteName is the key the file is stored under,
// while filename is a fixed text no test looks up; packageSize stays a full chunk even if the file
// is shorter.
QJsonObject uploadFields(const QString &cid, const QString &name, qint64 total)
{
    return { { QStringLiteral("cid"), cid }, { QStringLiteral("remoteName"), name },
        { QStringLiteral("totalSize"), double(total) }, { QStringLiteral("packageSize"), kChunk },
        { QStringLiteral("filename"), QStringLiteral("a.bin") }, { QStringLiteral("filetrantype"), 2 } };
}

// 0 means the request was accepted. Tests compare with a certain other code just where they set
// that code themselves, and otherwise check for non-zero.
int errorOf(const Message &message)
{
    return int(message.number(QStringLiteral("error")));
}

// Both sides of an online transfer of that type, logged in on connections of their own.
bool logInPair(FileWireClient &sender, FileWireClient &receiver, const QString &cid, int transferType)
{
    // The last log-in argument tells the sides apart, 1 for the sender and 2 for the receiver; the
    // shared cid makes them a pair. The sender logs in first, and the chain stops at the first
    // failure.
    return sender.connected() && receiver.connected()
        && errorOf(sender.login(kAlice, kOrg, kPassword, cid, transferType, 1)) == 0
        && errorOf(receiver.login(kBob, kOrg, kPassword, cid, transferType, 2)) == 0;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and, for those with a _data()
// function, around each row, so a row may rely on an empty file store and an empty log.
class TestDevFileServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginChecksAccountOrganisationAndPassword_data();
    void loginChecksAccountOrganisationAndPassword();
    void requestsBeforeLoginAreRefused();
    void uploadResumesFromWhatTheServerHolds();
    void uploadWhoseBytesDoNotMatchItsNameIsNotStored();
    void chunkOutOfPlaceIsRefused();
    void chunkIsCheckedAlikeInEveryShape_data();
    void chunkIsCheckedAlikeInEveryShape();
    void hostileNamesAreRefused_data();
    void hostileNamesAreRefused();
    void downloadSendsChunksFromTheAskedPosition();
    void thumbnailIsAScaledPicture();
    void onlinePairRelaysAndOffersTheDirectLink();
    void messagesForAnAbsentSideWaitForItsLogin();
    void faultSwitches();
    void relayHoldKeepsDataBackUntilSwitchedOff();
    void stalledHoldReadsNothingMoreFromTheSender();
    void cutEndsTheConnectionAfterChunks();
    void messageBeforeAResetIsRelayedWhenAWriteFailsFirst();

private:
    DevServer &server() { return *m_server; }
    // The port is picked when the server starts to listen, so this has a usable value only after
    // init().
    quint16 filePort() { return m_server->fileServer().port(); }
    // Runs a control line directly in the process, without a socket, and returns its JSON answer.
    // A malformed line comes back with an "error" member.
    QJsonObject control(const QString &line) { return m_control->execute(line); }
    // Uploads the bytes under the name on a connection of its own; the last answer.
    Message upload(const QString &name, const QByteArray &bytes);
    // cleanup() deletes this folder with all its content, so it must stay inside the test home.
    QString dataFolder() const { return EkTest::TestEnvironment::home() + QStringLiteral("/devserver"); }

    // m_control is built on a reference to this server, so it must be created later and destroyed
    // earlier.
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<DevControl> m_control;
    // Log lines of the current test. They are searched for expected entries and printed if the
    // test fails.
    QStringList m_log;
};

void TestDevFileServer::init()
{
    m_log.clear();
    // Installed before the server exists so that its start-up lines are captured too. The sink
    // holds a pointer to this object, so cleanup() has to take it out again.
    DevLog::setSink([this](const QString &line) { m_log.append(line); });
    DevServerSettings settings;
    // Nothing here relies on a fixed port; the number is read back from the server once it
    // listens.
    settings.useFreePorts();
    settings.seedPassword = kPassword;
    settings.dataFolder = dataFolder();
    m_server = std::make_unique<DevServer>(settings);
    QString error;
    QVERIFY2(m_server->listen(&error), qPrintable(error));
    QVERIFY(filePort() != 0);
    QCOMPARE(m_server->portsJson().value(QStringLiteral("file")).toInt(), int(filePort()));
    m_control = std::make_unique<DevControl>(*m_server);
}

// Runs after failed tests as well, so the next test starts clean whatever happened in this one.
void TestDevFileServer::cleanup()
{
    // The server's log often explains a failure, but would only be noise after a test that passed.
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_log.join(QLatin1Char('\n'));
    // The order matters: the control goes before the server it refers to, the server before the
    // folder it writes to, and the sink last so that lines logged during the shutdown still have
    // somewhere to go.
    m_control.reset();
    m_server.reset();
    QDir(dataFolder()).removeRecursively();
    DevLog::setSink({});
}

Message TestDevFileServer::upload(const QString &name, const QByteArray &bytes)
{
    // The client lives as long as this call, so its connection is closed on return and the file
    // has to be found again through another one.
    FileWireClient client(filePort());
    const QString cid = newCid();
    if (!client.connected() || errorOf(client.login(kAlice, kOrg, kPassword, cid)) != 0)
        return Message();
    // The answer tells how much of the file the server already holds, and sending begins there. An
    // empty file needs no chunk, so for it this is also the final answer.
    Message answer = client.ask(3, uploadFields(cid, name, bytes.size()));
    qint64 position = answer.decimal(QStringLiteral("startPos"));
    // The next position is taken from the server's answer, not counted here. 40000 bytes go out as
    // 32000 at 0 and 8000 at 32000; a refusal ends the loop and is what the caller gets.
    for (int packId = 1; position < bytes.size() && errorOf(answer) == 0; ++packId) {
        const int length = int(qMin<qint64>(kChunk, bytes.size() - position));
        answer = client.ask(
            4, chunkFields(cid, name, packId, position, length, bytes.size()), bytes.mid(int(position), length));
        position = answer.decimal(QStringLiteral("startPos"));
    }
    return answer;
}

// Every refused row differs from the accepted one in a single value, so a refusal can be put down
// to that value.
void TestDevFileServer::loginChecksAccountOrganisationAndPassword_data()
{
    QTest::addColumn<quint32>("ekid");
    QTest::addColumn<quint32>("org");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("seeded account") << kAlice << kOrg << kPassword << true;
    QTest::newRow("wrong password") << kAlice << kOrg << QStringLiteral("123456") << false;
    QTest::newRow("empty password") << kAlice << kOrg << QString() << false;
    QTest::newRow("other organisation") << kAlice << kOrg + 1 << kPassword << false;
    QTest::newRow("unknown account") << quint32(99999) << kOrg << kPassword << false;
    QTest::newRow("account that has left") << quint32(DevSeed::kDepartedEkid) << kOrg << kPassword << false;
}

void TestDevFileServer::loginChecksAccountOrganisationAndPassword()
{
    QFETCH(quint32, ekid);
    QFETCH(quint32, org);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    const Message answer = client.login(ekid, org, password, cid);
    // A refused log-in is answered like an accepted one: same action, the cid echoed and the
    // server's time included. Only the error differs.
    QCOMPARE(answer.action(), 0);
    QCOMPARE(errorOf(answer) == 0, accepted);
    QCOMPARE(answer.text(QStringLiteral("cid")), cid);
    QVERIFY(QDateTime::fromString(answer.text(QStringLiteral("servertime")), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
    // The log names the account, never the password.
    QVERIFY(!m_log.join(QLatin1Char('\n')).contains(kPassword));
    // One line per attempt, refused ones included. The count works because init() cleared the log
    // for this row.
    QVERIFY(m_log.filter(QStringLiteral("file login ekid=%1").arg(ekid)).size() == 1);
}

void TestDevFileServer::requestsBeforeLoginAreRefused()
{
    // The file is stored first so that the refusals below come from the missing log-in and not
    // from a missing file.
    upload(QStringLiteral("kept.bin"), bytesOf(10, 1));
    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const Message ask = client.ask(2, { { QStringLiteral("remoteName"), QStringLiteral("kept.bin") } });
    // A refusal carries the action of its request, which lets a client match the two.
    QCOMPARE(ask.action(), 2);
    QVERIFY(errorOf(ask) != 0);
    const Message download = client.ask(5, { { QStringLiteral("remoteName"), QStringLiteral("kept.bin") } });
    QCOMPARE(download.action(), 5);
    QVERIFY(errorOf(download) != 0);

    // A refused log-in leaves the connection as it was.
    QVERIFY(errorOf(client.login(kAlice, kOrg, QStringLiteral("wrong"), newCid())) != 0);
    QVERIFY(errorOf(client.ask(2, { { QStringLiteral("remoteName"), QStringLiteral("kept.bin") } })) != 0);
}

void TestDevFileServer::uploadResumesFromWhatTheServerHolds()
{
    // 100000 bytes make three full chunks and a last one of 4000. Two chunks go over the first
    // connection, the other two over the second.
    const QByteArray bytes = bytesOf(100000, 2);
    const QString name = md5Of(bytes);
    {
        FileWireClient client(filePort());
        QVERIFY(client.connected());
        const QString cid = newCid();
        QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 0);
        const Message ask = client.ask(2, { { QStringLiteral("remoteName"), name }, { QStringLiteral("cid"), cid } });
        QVERIFY(errorOf(ask) != 0); // not on the server
        const Message start = client.ask(3, uploadFields(cid, name, bytes.size()));
        QCOMPARE(errorOf(start), 0);
        QCOMPARE(start.text(QStringLiteral("cid")), cid);
        // Compared as a JSON value, so the type is checked as well: the server sends positions as
        // text, not as a number.
        QCOMPARE(start.value(QStringLiteral("startPos")), QJsonValue(QStringLiteral("0")));
        for (int i = 0; i < 2; ++i) {
            const Message answer = client.ask(
                4, chunkFields(cid, name, i + 1, i * kChunk, kChunk, bytes.size()), bytes.mid(i * kChunk, kChunk));
            QCOMPARE(answer.action(), 4);
            QCOMPARE(errorOf(answer), 0);
            // startPos in a chunk's answer is the position the server expects next, which equals
            // the bytes it holds: 32000 after the first chunk, 64000 after the second.
            QCOMPARE(answer.value(QStringLiteral("startPos")), QJsonValue(QString::number((i + 1) * kChunk)));
        }
    } // the link breaks

    FileWireClient client(filePort());
    QVERIFY(client.connected());
    // A new id on purpose: the part already held must be found by the file's name, not by the
    // transfer that left it.
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 0);
    // A partial upload does not count as stored, so asking for the name still fails.
    QVERIFY(errorOf(client.ask(2, { { QStringLiteral("remoteName"), name } })) != 0);
    const Message start = client.ask(3, uploadFields(cid, name, bytes.size()));
    QCOMPARE(start.value(QStringLiteral("startPos")), QJsonValue(QStringLiteral("64000")));
    // packid starts again at 1 on the new connection, although this is the file's third chunk; the
    // position decides where the data goes.
    Message answer = client.ask(4, chunkFields(cid, name, 1, 64000, kChunk, bytes.size()), bytes.mid(64000, kChunk));
    QCOMPARE(answer.value(QStringLiteral("startPos")), QJsonValue(QStringLiteral("96000")));
    // The last chunk is shorter, and its packageSize says so: 96000 + 4000 reaches the total,
    // which sets finish to 0.
    answer = client.ask(4, chunkFields(cid, name, 2, 96000, 4000, bytes.size()), bytes.mid(96000));
    QCOMPARE(errorOf(answer), 0);
    QCOMPARE(answer.value(QStringLiteral("startPos")), QJsonValue(QStringLiteral("100000")));
    const Message logout = client.ask(1, { { QStringLiteral("cid"), cid }, { QStringLiteral("loadType"), 1 } });
    QCOMPARE(logout.action(), 1);
    QCOMPARE(errorOf(logout), 0);

    // Another account of the same organisation finds the file, so what is stored belongs to the
    // organisation and not to the uploader.
    FileWireClient other(filePort());
    QVERIFY(other.connected());
    QCOMPARE(errorOf(other.login(kBob, kOrg, kPassword, newCid(), 2, 2)), 0);
    QCOMPARE(errorOf(other.ask(2, { { QStringLiteral("remoteName"), name } })), 0);
    // Asks the store itself, so the size and MD5 come from what was kept and not from what the
    // client announced.
    const QJsonObject stored = control(QStringLiteral("file-stored %1 %2").arg(kOrg).arg(name));
    QCOMPARE(stored.value(QStringLiteral("md5")).toString(), name);
    QCOMPARE(stored.value(QStringLiteral("size")).toDouble(), 100000.0);
}

void TestDevFileServer::uploadWhoseBytesDoNotMatchItsNameIsNotStored()
{
    const QByteArray bytes = bytesOf(40000, 3);
    // The name belongs to other content of the same length, so a check of the size alone would let
    // this upload through. The error comes with the last chunk's answer at the latest, which
    // upload() returns.
    const QString name = md5Of(bytesOf(40000, 4));
    QVERIFY(errorOf(upload(name, bytes)) != 0);
    QCOMPARE(control(QStringLiteral("file-stored %1 %2").arg(kOrg).arg(name)).value(QStringLiteral("exists")).toBool(),
        false);

    // A name that is no MD5 stores what it is given, an empty file included.
    QCOMPARE(errorOf(upload(QStringLiteral("notes.txt"), bytes)), 0);
    QCOMPARE(control(QStringLiteral("file-stored %1 notes.txt").arg(kOrg)).value(QStringLiteral("md5")).toString(),
        md5Of(bytes));
    // No chunk is ever sent for zero bytes, so the request that opens the upload must already
    // store the file.
    QCOMPARE(errorOf(upload(md5Of(QByteArray()), QByteArray())), 0);
    QCOMPARE(control(QStringLiteral("file-stored %1 %2").arg(kOrg).arg(md5Of(QByteArray())))
                 .value(QStringLiteral("exists"))
                 .toBool(),
        true);
}

void TestDevFileServer::chunkOutOfPlaceIsRefused()
{
    // 70000 bytes need three chunks, so a first chunk marked as the last one is plainly wrong.
    const QByteArray bytes = bytesOf(70000, 5);
    const QString name = md5Of(bytes);
    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 0);
    QCOMPARE(errorOf(client.ask(3, uploadFields(cid, name, bytes.size()))), 0);

    // A gap, a chunk past the size, a length that is not the packageSize, a last chunk too early.
    Message answer = client.ask(4, chunkFields(cid, name, 1, kChunk, kChunk, bytes.size()), bytes.mid(kChunk, kChunk));
    QVERIFY(errorOf(answer) != 0);
    QCOMPARE(answer.value(QStringLiteral("startPos")), QJsonValue(QStringLiteral("0")));
    QJsonObject longChunk = chunkFields(cid, name, 1, 0, kChunk, bytes.size());
    // The message says 100 bytes but carries 32000.
    longChunk.insert(QStringLiteral("packageSize"), 100);
    QVERIFY(errorOf(client.ask(4, longChunk, bytes.left(kChunk))) != 0);
    QJsonObject early = chunkFields(cid, name, 1, 0, kChunk, bytes.size());
    // finish 0 claims the end of the file at 32000 of 70000 bytes.
    early.insert(QStringLiteral("finish"), 0);
    QVERIFY(errorOf(client.ask(4, early, bytes.left(kChunk))) != 0);
    // Nothing of that was kept: the upload still starts at 0.
    answer = client.ask(4, chunkFields(cid, name, 1, 0, kChunk, bytes.size()), bytes.left(kChunk));
    QCOMPARE(errorOf(answer), 0);
    QCOMPARE(answer.value(QStringLiteral("startPos")), QJsonValue(QStringLiteral("32000")));
}

// Chunks in the shape the clients send are read without a JSON object; a chunk with a text that
// reader leaves (an escape, a character beyond ASCII) goes through the JSON reader. Both ways the
// same members are read and the same checks made.
void TestDevFileServer::chunkIsCheckedAlikeInEveryShape_data()
{
    QTest::addColumn<QJsonObject>("members"); // over the members the clients send; "-" takes one away
    QTest::addColumn<bool>("accepted");

    // chunkFields() sends no filename, so the empty text stands for the plain shape. The quote
    // must be escaped in JSON and the last name lies beyond ASCII; the 11 rows below run once per
    // shape, 33 in total.
    for (const QString &filename : { QString(), QStringLiteral("a\"b"), QStringLiteral("报告.pdf") }) {
        const char *shape = filename.isEmpty()      ? "as sent"
            : filename.startsWith(QLatin1Char('a')) ? "escaped text"
                                                    : "not ASCII";
        // Takes the members by value, so adding the filename changes this row's copy alone. The
        // shape goes into the row's name to keep the names distinct.
        const auto row = [&](const char *what, QJsonObject members, bool accepted) {
            if (!filename.isEmpty())
                members.insert(QStringLiteral("filename"), filename);
            QTest::addRow("%s, %s", what, shape) << members << accepted;
        };
        row("startPos a number", {}, true);
        row("startPos a decimal text", { { QStringLiteral("startPos"), QStringLiteral("0") } }, true);
        // Both members may be absent, but if they are there they are checked, as the rows below
        // show.
        row("no packageSize, no finish",
            { { QStringLiteral("packageSize"), QStringLiteral("-") },
                { QStringLiteral("finish"), QStringLiteral("-") } },
            true);
        row("packageSize not the data's", { { QStringLiteral("packageSize"), 100 } }, false);
        // The value is right but the type is not: packageSize must be a number, whereas startPos
        // may be a number or a decimal text.
        row("packageSize as text", { { QStringLiteral("packageSize"), QStringLiteral("32000") } }, false);
        row("last chunk too early", { { QStringLiteral("finish"), 0 } }, false);
        row("negative startPos", { { QStringLiteral("startPos"), -1 } }, false);
        row("startPos a text with a sign", { { QStringLiteral("startPos"), QStringLiteral("-1") } }, false);
        row("startPos missing", { { QStringLiteral("startPos"), QStringLiteral("-") } }, false);
        // The name must be the one the upload was opened with.
        row("another file's name", { { QStringLiteral("remoteName"), QStringLiteral("other.bin") } }, false);
        // packid is not held to a type, unlike packageSize.
        row("packid as text", { { QStringLiteral("packid"), QStringLiteral("1") } }, true);
    }
}

void TestDevFileServer::chunkIsCheckedAlikeInEveryShape()
{
    QFETCH(QJsonObject, members);
    QFETCH(bool, accepted);
    const QByteArray bytes = bytesOf(70000, 6);
    const QString name = md5Of(bytes);
    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 0);
    QCOMPARE(errorOf(client.ask(3, uploadFields(cid, name, bytes.size()))), 0);
    QJsonObject fields = chunkFields(cid, name, 1, 0, kChunk, bytes.size());
    // Lays the row's members over a correct first chunk. "-" is the mark for removal, so no row
    // can send that text as a real value.
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (member.value() == QJsonValue(QStringLiteral("-")))
            fields.remove(member.key());
        else
            fields.insert(member.key(), member.value());
    }
    const Message answer = client.ask(4, fields, bytes.left(kChunk));
    QCOMPARE(answer.action(), 4);
    QCOMPARE(errorOf(answer) == 0, accepted);
    // The position is part of the check: after a refusal the server must still expect 0, so none
    // of the refused data was kept.
    QCOMPARE(
        answer.value(QStringLiteral("startPos")), QJsonValue(accepted ? QStringLiteral("32000") : QStringLiteral("0")));
    QCOMPARE(answer.text(QStringLiteral("cid")), cid);
}

void TestDevFileServer::hostileNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("../x");
    QTest::newRow("parent only") << QStringLiteral("..");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("absolute") << QStringLiteral("/tmp/ekvo-escape");
    QTest::newRow("nested") << QStringLiteral("a/b");
    // On Unix a backslash is an ordinary character in a file name, yet the server has to refuse it
    // as well.
    QTest::newRow("backslash") << QStringLiteral("..\\x");
    QTest::newRow("empty") << QString();
}

void TestDevFileServer::hostileNamesAreRefused()
{
    QFETCH(QString, name);
    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 0);
    // Each request that takes a name is tried, as each could lead to a path on disk. The chunk is
    // sent although the upload was refused, and with 10 of 10 bytes it would complete a file at
    // once.
    QVERIFY(errorOf(client.ask(2, { { QStringLiteral("remoteName"), name } })) != 0);
    QVERIFY(errorOf(client.ask(3, uploadFields(cid, name, 10))) != 0);
    QVERIFY(errorOf(client.ask(4, chunkFields(cid, name, 1, 0, 10, 10), bytesOf(10, 6))) != 0);
    QVERIFY(errorOf(client.ask(5, { { QStringLiteral("remoteName"), name } })) != 0);

    // Nothing was written anywhere: the file store holds no file at all.
    QDirIterator it(dataFolder() + QStringLiteral("/files"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // The message looks again for an entry before calling next(), since it may be evaluated even
    // when the check holds.
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/ekvo-escape")));
    // Where "../x" would lead from a folder one level below the file store.
    QVERIFY(!QFileInfo::exists(dataFolder() + QStringLiteral("/files/x")));
}

void TestDevFileServer::downloadSendsChunksFromTheAskedPosition()
{
    // 96500 bytes. Read from 40000, which is not a chunk boundary, 56500 remain: one chunk of
    // 32000 and a last one of 24500, hence packids 1 and 2.
    const QByteArray bytes = bytesOf(3 * kChunk + 500, 7);
    const QString name = md5Of(bytes);
    QCOMPARE(errorOf(upload(name, bytes)), 0);

    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kBob, kOrg, kPassword, cid, 2, 2)), 0);
    QCOMPARE(errorOf(client.ask(2, { { QStringLiteral("remoteName"), name } })), 0);
    const Message size = client.ask(5, { { QStringLiteral("remoteName"), name }, { QStringLiteral("cid"), cid } });
    QCOMPARE(errorOf(size), 0);
    QCOMPARE(size.text(QStringLiteral("cid")), cid);
    // The size comes as text, like the positions in the upload answers.
    QCOMPARE(size.value(QStringLiteral("totalSize")), QJsonValue(QString::number(bytes.size())));

    // One request starts the whole stream; the chunks follow without being asked for one by one,
    // so send() is used and next() collects them.
    client.send(6,
        { { QStringLiteral("remoteName"), name }, { QStringLiteral("startPos"), 40000 },
            { QStringLiteral("loadType"), 2 }, { QStringLiteral("cid"), cid } });
    QByteArray received;
    QList<qint64> packIds;
    // Ends at the chunk with finish 0. A failed comparison leaves the test at once, so a wrong or
    // missing chunk cannot keep the loop going.
    for (;;) {
        const Message chunk = client.next();
        QCOMPARE(chunk.action(), 6);
        QCOMPARE(chunk.text(QStringLiteral("cid")), cid);
        received += chunk.data();
        packIds.append(chunk.number(QStringLiteral("packid")));
        if (chunk.number(QStringLiteral("finish")) == 0)
            break;
        // Reached for all but the last chunk, which alone may be shorter.
        QCOMPARE(chunk.data().size(), kChunk);
    }
    QCOMPARE(received, bytes.mid(40000));
    QCOMPARE(packIds, (QList<qint64> { 1, 2 }));
    QCOMPARE(errorOf(client.ask(1, { { QStringLiteral("cid"), cid }, { QStringLiteral("loadType"), 2 } })), 0);

    // A name not stored is an error for the ask and the download alike.
    QCOMPARE(errorOf(client.login(kBob, kOrg, kPassword, cid, 2, 2)), 0);
    const QString missing = md5Of("missing");
    QVERIFY(errorOf(client.ask(2, { { QStringLiteral("remoteName"), missing } })) != 0);
    QVERIFY(errorOf(client.ask(5, { { QStringLiteral("remoteName"), missing } })) != 0);
}

void TestDevFileServer::thumbnailIsAScaledPicture()
{
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    // Bytes that are no picture, to see what the server does when it cannot scale.
    const QByteArray text = bytesOf(5000, 8);
    QCOMPARE(errorOf(upload(md5Of(png), png)), 0);
    QCOMPARE(errorOf(upload(md5Of(text), text)), 0);

    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kBob, kOrg, kPassword, cid, 2, 2)), 0);
    // Fetches a name in full over the connection shared by the three calls below. The text
    // "refused" stands for a rejected ask or download, so the result can be compared directly.
    const auto download = [&](const QString &name) {
        QByteArray bytes;
        if (errorOf(client.ask(2, { { QStringLiteral("remoteName"), name } })) != 0
            || errorOf(client.ask(5, { { QStringLiteral("remoteName"), name } })) != 0)
            return QByteArray("refused");
        client.send(6, { { QStringLiteral("remoteName"), name }, { QStringLiteral("startPos"), 0 } });
        // Any message that is not a chunk ends the loop too, so an unexpected answer gives short
        // data instead of an endless wait.
        for (Message chunk = client.next(); chunk.action() == 6; chunk = client.next()) {
            bytes += chunk.data();
            if (chunk.number(QStringLiteral("finish")) == 0)
                break;
        }
        return bytes;
    };
    // Nobody uploaded a name ending in "_min"; the server derives the answer from the stored
    // original. 800 by 400 becomes 200 by 100, keeping the proportions.
    const QImage thumbnail = QImage::fromData(download(md5Of(png) + QStringLiteral("_min")), "PNG");
    QCOMPARE(thumbnail.size(), QSize(200, 100));
    // Without a picture to scale, the original bytes come back unchanged; only a missing original
    // is refused.
    QCOMPARE(download(md5Of(text) + QStringLiteral("_min")), text);
    QCOMPARE(download(md5Of("none") + QStringLiteral("_min")), QByteArray("refused"));
}

void TestDevFileServer::onlinePairRelaysAndOffersTheDirectLink()
{
    const QString cid = newCid();
    FileWireClient sender(filePort());
    FileWireClient receiver(filePort());
    QVERIFY(sender.connected());
    QVERIFY(receiver.connected());
    // The sender reports an address of its own and leaves the receiver's empty. The receiver
    // reports nothing, which shows how the server fills the gap.
    const QJsonObject senderAddress { { QStringLiteral("sendp2pip"), QStringLiteral("10.0.0.1") },
        { QStringLiteral("sendp2pport"), 4001 }, { QStringLiteral("recvp2pip"), QString() },
        { QStringLiteral("recvp2pport"), 0 } };
    QCOMPARE(errorOf(sender.login(kAlice, kOrg, kPassword, cid, 0, 1, senderAddress)), 0);
    QCOMPARE(errorOf(receiver.login(kBob, kOrg, kPassword, cid, 0, 2)), 0);

    // Both learn each other's addresses: as reported, and as the server sees the connections.
    for (FileWireClient *client : { &sender, &receiver }) {
        const Message link = client->next();
        QCOMPARE(link.action(), 13);
        QCOMPARE(link.text(QStringLiteral("sendp2pip")), QStringLiteral("10.0.0.1"));
        QCOMPARE(link.number(QStringLiteral("sendp2pport")), 4001);
        QCOMPARE(link.text(QStringLiteral("recvp2pip")), QStringLiteral("127.0.0.1"));
        QCOMPARE(link.number(QStringLiteral("recvp2pport")), qint64(receiver.socket.localPort()));
        QCOMPARE(link.number(QStringLiteral("extsendport")), qint64(sender.socket.localPort()));
        QCOMPARE(link.number(QStringLiteral("extrecvport")), qint64(receiver.socket.localPort()));
    }

    receiver.send(
        9, { { QStringLiteral("cid"), cid }, { QStringLiteral("error"), 0 }, { QStringLiteral("wait"), false } });
    // The receiver's action 9 goes to both sides, so its own sender gets a copy as well.
    for (FileWireClient *client : { &sender, &receiver }) {
        const Message connect = client->next();
        QCOMPARE(connect.action(), 9);
        QCOMPARE(connect.text(QStringLiteral("cid")), cid);
        QCOMPARE(errorOf(connect), 0);
        QCOMPARE(connect.flag(QStringLiteral("wait")), false);
    }
    const QJsonObject announce { { QStringLiteral("cid"), cid }, { QStringLiteral("totalSize"), QStringLiteral("5") } };
    sender.send(10, announce);
    // Compares the whole message: a relayed announcement must arrive with no member added, changed
    // or lost.
    QCOMPARE(receiver.next().json(), Message(10, announce).json());
    // Action 11 serves both ways: the receiver asks for data from a position, the sender answers
    // with the data itself.
    receiver.send(11, { { QStringLiteral("cid"), cid }, { QStringLiteral("startPos"), QStringLiteral("0") } });
    QCOMPARE(sender.next().action(), 11);
    sender.send(11, { { QStringLiteral("cid"), cid }, { QStringLiteral("finish"), 0 } }, "hello");
    const Message data = receiver.next();
    QCOMPARE(data.action(), 11);
    QCOMPARE(data.data(), QByteArray("hello"));
    receiver.send(12, { { QStringLiteral("cid"), cid }, { QStringLiteral("error"), 24 } });
    QCOMPARE(errorOf(sender.next()), 24);

    // Another pair of type 1 is relayed but never offered the direct link; one of another
    // organisation's session id is not paired with this one.
    const QString relayOnly = newCid();
    FileWireClient third(filePort());
    FileWireClient fourth(filePort());
    QVERIFY(third.connected());
    QVERIFY(fourth.connected());
    QCOMPARE(errorOf(third.login(kAlice, kOrg, kPassword, relayOnly, 1, 1)), 0);
    QCOMPARE(errorOf(fourth.login(kBob, kOrg, kPassword, relayOnly, 1, 2)), 0);
    fourth.send(
        9, { { QStringLiteral("cid"), relayOnly }, { QStringLiteral("error"), 0 }, { QStringLiteral("wait"), true } });
    // The first message after the log-in is already the relayed 9. An offer of the direct link
    // would have come before it.
    QCOMPARE(third.next().action(), 9);
    QCOMPARE(fourth.next().flag(QStringLiteral("wait")), true);
    QVERIFY(third.received.isEmpty());
    // Nothing of the second pair's exchange reached the first one, although the same accounts are
    // logged in on both.
    QVERIFY(sender.received.isEmpty());
}

void TestDevFileServer::messagesForAnAbsentSideWaitForItsLogin()
{
    const QString cid = newCid();
    FileWireClient receiver(filePort());
    QVERIFY(receiver.connected());
    QCOMPARE(errorOf(receiver.login(kBob, kOrg, kPassword, cid, 1, 2)), 0);
    // The sender has not logged in yet. The receiver still gets its own copy at once, while the
    // sender's is kept.
    receiver.send(
        9, { { QStringLiteral("cid"), cid }, { QStringLiteral("error"), 0 }, { QStringLiteral("wait"), false } });
    QCOMPARE(receiver.next().action(), 9);

    FileWireClient sender(filePort());
    QVERIFY(sender.connected());
    QCOMPARE(errorOf(sender.login(kAlice, kOrg, kPassword, cid, 1, 1)), 0);
    // Comes right after the log-in's answer, without the receiver sending anything again.
    const Message kept = sender.next();
    QCOMPARE(kept.action(), 9);
    QCOMPARE(kept.text(QStringLiteral("cid")), cid);

    // The newest log-in of a side takes the transfer over.
    FileWireClient again(filePort());
    QVERIFY(again.connected());
    // Same account, cid and side as before, over a second connection while the first is still
    // open.
    QCOMPARE(errorOf(again.login(kAlice, kOrg, kPassword, cid, 1, 1)), 0);
    receiver.send(11, { { QStringLiteral("cid"), cid }, { QStringLiteral("startPos"), QStringLiteral("0") } });
    QCOMPARE(again.next().action(), 11);
    QVERIFY(sender.received.isEmpty());
}

void TestDevFileServer::faultSwitches()
{
    const QByteArray bytes = bytesOf(1000, 9);
    const QString name = md5Of(bytes);
    QCOMPARE(errorOf(upload(name, bytes)), 0);
    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 0);
    const QJsonObject askFields { { QStringLiteral("remoteName"), name } };

    // Silence: the ask is not answered; the answer to the next one is the first to come.
    QCOMPARE(control(QStringLiteral("file-silence on")).value(QStringLiteral("fileSilent")).toBool(), true);
    // send() and not ask(), since ask() would wait for an answer that does not come.
    client.send(5, askFields);
    // The server must have read the request while still silent. Switched off sooner, it would
    // answer, and the check below would see action 5.
    QVERIFY(EkTest::waitUntil([this] { return m_log.filter(QStringLiteral("action=5")).size() == 1; }, 5000));
    control(QStringLiteral("file-silence off"));
    QCOMPARE(client.ask(2, askFields).action(), 2);
    QVERIFY(client.received.isEmpty());

    // Error answers, for one action at a time, with the code asked for.
    QVERIFY(control(QStringLiteral("file-error x")).contains(QStringLiteral("error")));
    control(QStringLiteral("file-error 5 14"));
    QCOMPARE(errorOf(client.ask(5, askFields)), 14);
    // The switch applies to action 5, so the ask for the same file still succeeds.
    QCOMPARE(errorOf(client.ask(2, askFields)), 0);
    control(QStringLiteral("file-error 0"));
    // Without a code in the control line the answer carries 1. The line also replaced the earlier
    // one for action 5.
    QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 1);
    control(QStringLiteral("file-error off"));
    QCOMPARE(errorOf(client.login(kAlice, kOrg, kPassword, cid)), 0);

    // No cid: the answers lack the member the clients compare.
    control(QStringLiteral("file-no-cid on"));
    const Message bare = client.ask(5, askFields);
    QCOMPARE(errorOf(bare), 0);
    QVERIFY(!bare.contains(QStringLiteral("cid")));
    control(QStringLiteral("file-no-cid off"));
    // The request itself has no cid, so the one in the answer comes from the connection's log-in.
    QCOMPARE(client.ask(5, askFields).text(QStringLiteral("cid")), cid);

    // Without the direct-link switch a pair of type 0 is only relayed.
    control(QStringLiteral("file-direct off"));
    const QString online = newCid();
    FileWireClient sender(filePort());
    FileWireClient receiver(filePort());
    QVERIFY(logInPair(sender, receiver, online, 0));
    receiver.send(
        9, { { QStringLiteral("cid"), online }, { QStringLiteral("error"), 0 }, { QStringLiteral("wait"), false } });
    QCOMPARE(sender.next().action(), 9);
    QCOMPARE(receiver.next().action(), 9);
}

// The sender's data past the limit waits at the server; everything else goes on, and what waited
// follows in order once the hold is off.
void TestDevFileServer::relayHoldKeepsDataBackUntilSwitchedOff()
{
    QVERIFY(control(QStringLiteral("file-relay-hold x")).contains(QStringLiteral("error")));
    // The limit is looked at before a piece is relayed, and pieces are not split. The first brings
    // the count to 10, the second still starts below 15 and brings it to 20, and the other two are
    // held.
    QCOMPARE(control(QStringLiteral("file-relay-hold 15")).value(QStringLiteral("fileRelayHold")).toInt(), 15);
    const QString cid = newCid();
    FileWireClient sender(filePort());
    FileWireClient receiver(filePort());
    QVERIFY(logInPair(sender, receiver, cid, 1));
    const QJsonObject fields { { QStringLiteral("cid"), cid } };
    for (const QByteArray &piece :
        { QByteArray("0123456789"), QByteArray("abcdefghij"), QByteArray("ABCDEFGHIJ"), QByteArray("klmnopqrst") })
        sender.send(11, fields, piece);
    // Sent after the four pieces but received after two: only data is held back, so the cancel
    // overtakes the rest.
    sender.send(12, { { QStringLiteral("cid"), cid }, { QStringLiteral("error"), 7 } });
    QCOMPARE(receiver.next().data(), QByteArray("0123456789"));
    QCOMPARE(receiver.next().data(), QByteArray("abcdefghij"));
    QCOMPARE(errorOf(receiver.next()), 7);
    QJsonObject counts = control(QStringLiteral("file-relayed"));
    // Both counts are bytes: 20 passed on and 20 waiting.
    QCOMPARE(counts.value(QStringLiteral("relayed")).toInt(), 20);
    QCOMPARE(counts.value(QStringLiteral("held")).toInt(), 20);
    // The receiver's requests are never held.
    receiver.send(11, { { QStringLiteral("cid"), cid }, { QStringLiteral("startPos"), QStringLiteral("20") } });
    QCOMPARE(sender.next().text(QStringLiteral("startPos")), QStringLiteral("20"));

    QCOMPARE(control(QStringLiteral("file-relay-hold off")).value(QStringLiteral("fileRelayHold")).toString(),
        QStringLiteral("off"));
    QCOMPARE(receiver.next().data(), QByteArray("ABCDEFGHIJ"));
    QCOMPARE(receiver.next().data(), QByteArray("klmnopqrst"));
    counts = control(QStringLiteral("file-relayed"));
    // What was released counts as relayed, so 20 + 20 gives 40 and nothing is left waiting.
    QCOMPARE(counts.value(QStringLiteral("relayed")).toInt(), 40);
    QCOMPARE(counts.value(QStringLiteral("held")).toInt(), 0);
    // Sent after the hold ended, this goes straight through.
    sender.send(11, fields, "uvwxyz");
    QCOMPARE(receiver.next().data(), QByteArray("uvwxyz"));
}

// Stalled, the hold leaves what the sender writes after the data it kept unread: the sender's
// cancel, which a plain hold passes at once, comes after that data once the hold is off.
void TestDevFileServer::stalledHoldReadsNothingMoreFromTheSender()
{
    QVERIFY(control(QStringLiteral("file-relay-hold 15 x")).contains(QStringLiteral("error")));
    QCOMPARE(control(QStringLiteral("file-relay-hold 15 stall")).value(QStringLiteral("fileRelayStall")).toBool(), true);
    const QString cid = newCid();
    FileWireClient sender(filePort());
    FileWireClient receiver(filePort());
    QVERIFY(logInPair(sender, receiver, cid, 1));
    const QJsonObject fields { { QStringLiteral("cid"), cid } };
    // With the limit of 15 the first two pieces pass and the third is kept, and from then on the
    // server stops reading this sender.
    for (const QByteArray &piece : { QByteArray("0123456789"), QByteArray("abcdefghij"), QByteArray("ABCDEFGHIJ") })
        sender.send(11, fields, piece);
    QCOMPARE(receiver.next().data(), QByteArray("0123456789"));
    QCOMPARE(receiver.next().data(), QByteArray("abcdefghij"));
    // Waits until the third piece is really held, so the cancel that follows is written to a
    // connection already stalled.
    QVERIFY(EkTest::waitUntil(
        [this] { return control(QStringLiteral("file-relayed")).value(QStringLiteral("held")).toInt() == 10; }, 5000));
    sender.send(12, { { QStringLiteral("cid"), cid }, { QStringLiteral("error"), 7 } });
    // The receiver is still read.
    receiver.send(11, { { QStringLiteral("cid"), cid }, { QStringLiteral("startPos"), QStringLiteral("20") } });
    QCOMPARE(sender.next().text(QStringLiteral("startPos")), QStringLiteral("20"));

    control(QStringLiteral("file-relay-hold off"));
    // The order is the point here: the held data comes first and the cancel after it, because the
    // cancel was still unread when the hold ended.
    QCOMPARE(receiver.next().data(), QByteArray("ABCDEFGHIJ"));
    QCOMPARE(errorOf(receiver.next()), 7);
}

void TestDevFileServer::cutEndsTheConnectionAfterChunks()
{
    const QByteArray bytes = bytesOf(10 * kChunk, 10);
    const QString name = md5Of(bytes);
    // Uploaded before the cut is set, so the upload itself runs undisturbed.
    QCOMPARE(errorOf(upload(name, bytes)), 0);
    QCOMPARE(control(QStringLiteral("file-cut chunks 4")).value(QStringLiteral("fileCut")).toString(),
        QStringLiteral("chunks 4"));

    FileWireClient client(filePort());
    QVERIFY(client.connected());
    const QString cid = newCid();
    QCOMPARE(errorOf(client.login(kBob, kOrg, kPassword, cid, 2, 2)), 0);
    QCOMPARE(errorOf(client.ask(5, { { QStringLiteral("remoteName"), name } })), 0);
    client.send(6, { { QStringLiteral("remoteName"), name }, { QStringLiteral("startPos"), 0 } });
    // Ten chunks were asked for, and the server closes the connection after the fourth.
    QVERIFY(client.waitForDisconnected());
    // Exactly the chunks before the cut arrived, whole.
    QCOMPARE(client.received.size(), 4);
    QCOMPARE(client.received.last().data(), bytes.mid(3 * kChunk, kChunk));

    // The cut fires once: the next download runs to its end.
    FileWireClient again(filePort());
    QVERIFY(again.connected());
    QCOMPARE(errorOf(again.login(kBob, kOrg, kPassword, cid, 2, 2)), 0);
    QCOMPARE(errorOf(again.ask(5, { { QStringLiteral("remoteName"), name } })), 0);
    // Goes on at 128000, where the cut left off, so 6 of the 10 chunks remain.
    again.send(6, { { QStringLiteral("remoteName"), name }, { QStringLiteral("startPos"), 4 * kChunk } });
    QVERIFY(EkTest::waitUntil([&] { return again.received.size() == 6; }, 5000));
    QCOMPARE(again.received.last().number(QStringLiteral("finish")), 0);
    QCOMPARE(again.socket.state(), QAbstractSocket::ConnectedState);

    // An upload cut after its second chunk keeps both for the resume.
    control(QStringLiteral("file-cut bytes 64000"));
    const QByteArray other = bytesOf(5 * kChunk, 11);
    FileWireClient uploader(filePort());
    QVERIFY(uploader.connected());
    QCOMPARE(errorOf(uploader.login(kAlice, kOrg, kPassword, cid)), 0);
    QCOMPARE(errorOf(uploader.ask(3, uploadFields(cid, md5Of(other), other.size()))), 0);
    QCOMPARE(
        errorOf(uploader.ask(4, chunkFields(cid, md5Of(other), 1, 0, kChunk, other.size()), other.left(kChunk))), 0);
    // send() and not ask(): the connection ends instead of an answer coming back.
    uploader.send(4, chunkFields(cid, md5Of(other), 2, kChunk, kChunk, other.size()), other.mid(kChunk, kChunk));
    QVERIFY(uploader.waitForDisconnected());
    FileWireClient resumer(filePort());
    QVERIFY(resumer.connected());
    QCOMPARE(errorOf(resumer.login(kAlice, kOrg, kPassword, cid)), 0);
    // The second chunk was never acknowledged, but the server counts it as held: 2 times 32000.
    QCOMPARE(resumer.ask(3, uploadFields(cid, md5Of(other), other.size())).value(QStringLiteral("startPos")),
        QJsonValue(QStringLiteral("64000")));
}

// A client that cancels and closes at once resets a connection with data still coming to it. When
// the stand-in's next write to it fails before it has read the cancel, the cancel must still be
// handled: it reached the server before the reset.
void TestDevFileServer::messageBeforeAResetIsRelayedWhenAWriteFailsFirst()
{
    const QString cid = newCid();
    FileWireClient sender(filePort());
    FileWireClient receiver(filePort());
    QVERIFY(logInPair(sender, receiver, cid, 1));
    // The server runs in this process, so its side of the receiver's connection can be reached
    // directly; load type 2 marks the receiver.
    DevFileSession *session = nullptr;
    for (DevFileSession *each : m_server->fileServer().sessions()) {
        if (each->loadType() == 2)
            session = each;
    }
    QVERIFY(session);
    // Copied now because the session may be gone by the time the log is checked for it.
    const int sessionId = session->id();
    QTcpSocket *receiving = session->findChild<QTcpSocket *>();
    QVERIFY(receiving);

    // No event is processed from here on until the write: the stand-in has not read the cancel.
    receiver.send(12, { { QStringLiteral("cid"), cid }, { QStringLiteral("error"), 8 } });
    // Hands the cancel to the system without running the event loop, which would let the server
    // read it too early.
    QVERIFY(receiver.socket.flush());
    // Lingering switched on with a time of zero makes the close send a reset instead of an orderly
    // end. It must be set before abort() closes the socket.
    const linger reset { 1, 0 };
    QCOMPARE(::setsockopt(int(receiver.socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    receiver.socket.abort();
    // No events are asked for, since poll() reports errors and hang-ups anyway. Asking for
    // readable data would return as soon as the cancel arrived, before the reset.
    pollfd reached { int(receiving->socketDescriptor()), 0, 0 }; // waits for the reset alone
    QVERIFY(::poll(&reached, 1, 5000) == 1 && (reached.revents & (POLLERR | POLLHUP)));

    // A chunk for the receiver is written as the write notifier would, before the read notifier.
    session->send({ { QStringLiteral("action"), 11 }, { QStringLiteral("cid"), cid } }, bytesOf(kChunk, 12));
    // Forces the write now, on a connection already reset, so it fails while the cancel is still
    // unread.
    receiving->flush();
    // Waiting here runs the event loop again, so this is where the server gets to handle the
    // cancel and relay it.
    const Message cancel = sender.next();
    QCOMPARE(cancel.action(), 12);
    QCOMPARE(errorOf(cancel), 8);
    // The session must also end properly after the failed write, not just pass the cancel on.
    QVERIFY(m_log.contains(QStringLiteral("file closed session=%1").arg(sessionId)));
}

// The include below brings in the moc output, which a Q_OBJECT class declared in a .cpp file
// needs.
EK_TEST_GUILESS_MAIN(TestDevFileServer)
#include "tst_devfileserver.moc"
