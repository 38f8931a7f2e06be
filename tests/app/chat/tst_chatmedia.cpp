/*
 * Drives the chat controller of this process, logged in as 10001, against a peer process logged in
 * as 10002, and checks what files, pictures and voice clips leave in the file list, the database,
 * on disk and at the peer. Setup starts a server, points both sides at one file server port and
 * waits for the contact table; the tests then share that login, controller and database. Counts
 * are therefore compared with a value taken earlier in the same test, and a changed platform or a
 * silenced file server is put back. A typical test sends through chat() or bobSends(), keeps the
 * message uuid and follows it through the FileListModel row and recordWithFile(), polling because
 * transfers end asynchronously.
 */
#include "cachedecoys.h"
#include "testscene.h"
#include "cdatabase.h"
#include "caudiodevices.h"
#include "chatcontrollerwidget.h"
#include "core.h"
#include "datamanager.h"
#include "ekaudiotools.h"
#include "ekfiletransfermanager.h"
#include "ektestgui.h"
#include "ektone.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "msgbaselistmodel.h"
#include "harness.h"
#include "mediamsgcontent.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "sdkdatamanager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Seeded into the server at its start and used for each login here, so the two uses must stay the
// same value.
const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001; // the program under test
const quint32 kBob = 10002;   // peer 0
const quint32 kLina = 10003;  // never logged in
// The same number as kBob, in the text form that the controller's conversation calls and the ekid
// column comparisons take.
const QString kBobText = QStringLiteral("10002");
// An upper limit for each wait, not a delay: the polls go on as soon as their condition holds, so
// a generous value costs time only when a test fails.
const int kWaitMs = 30000;

ChatControllerWidget *chat()
{
    return ChatControllerWidget::getInstance();
}

using ProgramSteps::count;
using ProgramSteps::row;

// A record of the program by message uuid, with its newest attachment of image type 0.
QVariantMap recordWithFile(const QString &uuid)
{
    // The attachment conditions stand in the join and not in the where clause, so a message
    // without a full-size attachment still gives its record, with null file columns that read as 0
    // through toInt(). Parsing the uuid and printing it again brings upper case or missing braces
    // to the lower-case braced form that msgid is compared with.
    return row("select msgrecord.id, msgrecord.msgstate, msgrecord.msgtype, msgrecord.send, msgrecord.content, "
               "msgrecord.sign, filemsg.id as fileid, filemsg.filestate, filemsg.filetrantype, filemsg.filepath, "
               "filemsg.localname from msgrecord left join filemsg on filemsg.msgid = msgrecord.id and "
               "filemsg.imagetype = 0 and filemsg.category = 0 where msgrecord.msgid = ? order by filemsg.id desc",
        { QUuid(uuid).toString() });
}

QString md5Of(const QString &path)
{
    // A file that cannot be opened gives a null string, which lets the polling checks call this
    // before the file exists: such a round simply does not match yet. Otherwise the result is 32
    // lower-case hex digits, the form in which the tests compare it with the names uploads get on
    // the file server.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    // QFile does not create folders, so the parent path is made first. An existing file is
    // truncated and replaced. Success returns the path, so a call can stand directly as an
    // argument; failure returns an empty string, which callers can test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QJsonObject message(quint32 to, int type, const QString &text, const QStringList &extra, const QString &uuid)
{
    // QJsonValue has no constructor for an unsigned 32-bit number, and passing one would be
    // ambiguous, hence the conversion to double, which holds each such value exactly.
    return { { "contact", QJsonObject { { "ekid", double(to) }, { "status", 2 } } }, { "uuid", uuid }, { "msg", text },
        { "type", type }, { "sign", 0 }, { "extraList", QJsonArray::fromStringList(extra) } };
}

QString newUuid()
{
    // Keeps the braces, because several queries compare msgid with this text directly instead of
    // going through recordWithFile().
    return QUuid::createUuid().toString();
}

} // namespace

// Files, pictures and voice clips of the widget interface's chat controller in this process,
// logged in as 张伟 (A), with 王芳 (B) as a test peer.
class TestChatMedia : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    // Stays null until initTestCase() has added the peer. The tests use it without a check, which
    // holds because Qt Test runs no test function once initTestCase() has failed.
    PeerProcess *m_bob = nullptr;
    // Holds the files A sends. It lives as long as the test object, so a source path stays
    // readable for a transfer that is still running when a check is made.
    QTemporaryDir m_files;

    // B sends a message to A; its uuid.
    QString bobSends(int type, const QString &text, const QStringList &extra, QString uuid = QString())
    {
        // A caller passes its own uuid when it must be known before the message exists, for
        // instance to link the message with a transfer already started under it. An empty result
        // means the peer's call failed, so it can be checked like any other uuid.
        if (uuid.isEmpty())
            uuid = newUuid();
        const QString failure = OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { message(kAlice, type, text, extra, uuid) });
        return failure.isEmpty() ? uuid : QString();
    }

    // Cancels file transfers with B and waits until the transfer manager has let go of each one the
    // list held: the list forgets a row at once, the manager frees its path only when the worker
    // reports the end.
    bool cancelAndWait(const std::function<void()> &cancel)
    {
        using namespace EKSDK_NAMESPACE;
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        // The ids are gathered before cancelling, because the rows they are read from disappear at
        // once.
        QSet<uint> pending;
        for (int row = 0; row < list->rowCount(); ++row)
            pending.insert(list->data(list->index(row, 0), FileListModel::TransIdRole).toUInt());
        // Id 0 marks a row whose transfer has not started, such as an offer waiting to be
        // accepted. No worker would report its end, so leaving it in the set would make the wait
        // run to its limit.
        pending.remove(0);
        // The spy is connected before cancel() runs, so a report sent during the call itself is
        // caught as well.
        QSignalSpy reports(EKFileTransferManager::getInstance(), &EKFileTransferManager::sigTranferDataChanged);
        cancel();
        return EkTest::waitUntil(
            [&] {
                // Only a cancelled status releases an id; progress reports are passed over. With
                // ids 5 and 6 pending, a cancelled report for 5 leaves 6 and the wait goes on. The
                // const view keeps the loop from detaching the spy's list.
                for (const QList<QVariant> &report : qAsConst(reports)) {
                    const auto item = report.first().value<EKFileTransferItem>();
                    if (item.eStatus == StatusCancelled)
                        pending.remove(item.nTransferId);
                }
                // Each round starts with an empty spy, so a report is examined once. What earlier
                // rounds learned is kept in the pending set.
                reports.clear();
                return pending.isEmpty();
            },
            kWaitMs);
    }

    QString localFile(const QString &name, int size, char fill)
    {
        // Each test picks its own fill character or size, which gives its file an MD5 of its own;
        // content and remote names are compared by that hash.
        return writeBytes(m_files.filePath(name), QByteArray(size, fill));
    }

private slots:
    void initTestCase()
    {
        // Started with no peers, since the only one wanted at this point needs its own timing
        // options and is added below.
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        // B's transfers at real timings too: a silence timer must not run out on a busy machine.
        m_bob = m_harness.addPeer(Harness::realTimings());
        QVERIFY2(m_bob, qPrintable(m_harness.errorText()));
        // The default of -1 keeps an answer without a result from reading as 0, which is the
        // success value.
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        const int filePort = m_harness.server().port("file");
        EK_CALL(*m_bob, "DataManager.setFileServer", { "127.0.0.1", filePort });
        chat();
        const QVariantMap answer = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword);
        QCOMPARE(answer.value("result").toInt(), 0);
        // This is the SDK's DataManager, a different class from the global DataManager whose
        // getTempDir() the picture and clip tests use. Both sides need the same port, or a file
        // uploaded by one could not be fetched by the other.
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = quint16(filePort);
        // The login answer can arrive before the contacts are in the database. The tests address B
        // as a contact, so none starts until B's row is there.
        QTRY_VERIFY_WITH_TIMEOUT(count("select count(*) from emp where ekid = '10002'") == 1, kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        // Qt Test calls this after each data row as well, so the logs printed belong to the row
        // that has just failed, and passing rows print none.
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void fileGoesByThePeersPlatforms_data()
    {
        // An empty platforms value stands for a peer that is not logged in. An onLineState of -1
        // leaves the way of sending to the controller, while 2 asks for the server. The expected
        // transferType is 0 for direct, 2 for the server and -1 where the sending is refused. So
        // one session on platform 1 gets a direct file, and the same session with onLineState 2
        // gets it through the server.
        QTest::addColumn<QString>("platforms");
        QTest::addColumn<int>("onLineState");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("transferType");
        QTest::addColumn<QString>("warning");
        QTest::newRow("[1] direct") << "1" << -1 << false << 0 << QString();
        QTest::newRow("[] server") << "" << -1 << false << 2 << QString();
        QTest::newRow("[2] server") << "2" << -1 << false << 2 << QString();
        QTest::newRow("[1, 2] server") << "1,2" << -1 << false << 2 << QString();
        QTest::newRow("chosen server") << "1" << 2 << false << 2 << QString();
        QTest::newRow("[2] folder refused") << "2" << -1 << true << -1
                                            << "文件夹传输失败，对方不在线或多平台在线。 文件夹不支持离线传输!";
        QTest::newRow("chosen server folder refused") << "1" << 2 << true << -1
                                                      << "文件夹传输失败，对方不在线或多平台在线。 文件夹不支持离线传输!";
    }

    void fileGoesByThePeersPlatforms()
    {
        QFETCH(QString, platforms);
        QFETCH(int, onLineState);
        QFETCH(bool, folder);
        QFETCH(int, transferType);
        QFETCH(QString, warning);
        // kLina has no session at all, which gives the offline case without logging B out and
        // disturbing the rows that follow.
        const QString peer = platforms.isEmpty() ? QString::number(kLina) : kBobText;
        std::unique_ptr<PeerProcess> secondBob;
        // The value sent to the server is a device platform and not the number in the row's name.
        // B's only session is changed here and set to 54 again at the end of the function.
        if (platforms == "2")
            QVERIFY(!m_harness.server().control(QString("device-platform %1 1").arg(m_harness.server().newestSession(kBob))).contains("error"));
        // A second process logs in to the same account, so its session becomes the newest one and
        // is the one whose platform is changed. B's first session keeps its own, and the account
        // is then online twice.
        if (platforms == "1,2") {
            PeerProcess *other = m_harness.addPeer(Harness::realTimings());
            QVERIFY(other);
            QCOMPARE(OrgSteps::logIn(*other, "wangfang", kPassword).value("result").toInt(-1), 0);
            QVERIFY(!m_harness.server().control(QString("device-platform %1 1").arg(m_harness.server().newestSession(kBob))).contains("error"));
        }
        const QString tag = QTest::currentDataTag();
        // The hash of the row's tag goes into the name, so that rows do not meet each other's
        // files in the shared folders. It also picks the fill character: the remainder is 0 to 19,
        // giving 'a' to 't'.
        const QString name = QString("发送%1.bin").arg(qHash(tag));
        QString path = localFile(name, 70000, 'a' + char(qHash(tag) % 20));
        if (folder) {
            path = m_files.filePath("folder" + QString::number(qHash(tag)));
            QVERIFY(!writeBytes(path + "/inner.txt", "x").isEmpty());
        }
        // Before a direct file, B's text is the conversation's line.
        const auto line = [peer] {
            return MessageListController::getInstance()->model()->indexById(peer, 0).data(MessageListModel::ContentRole).toString();
        };
        // Gives the conversation a known line first. When it later reads "[文件]", the change must
        // come from this sending and not from an earlier row.
        if (transferType == 0) {
            QVERIFY(!bobSends(0, "先看这个", {}).isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(line(), QString("先看这个"), kWaitMs);
        }
        QSignalSpy warnings(chat(), &ChatControllerWidget::sigWarning);
        QSignalSpy opened(chat(), &ChatControllerWidget::openFileTransView);
        FileListModel *list = chat()->fileListModel(peer, 3);
        // Records of earlier rows stay in the database, so the refused case is judged by an
        // unchanged count and not by zero.
        const int recordsBefore = count("select count(*) from msgrecord where msgtype = 3 and send = 1 and ekid = ?", { peer });
        // Earlier rows have left file server logouts in the same log; only lines from this
        // position on are counted for this transfer.
        const int logFrom = m_harness.server().logLines().size();
        chat()->sendFiles(peer, { QUrl::fromLocalFile(path) }, onLineState, 3);
        if (!warning.isEmpty()) {
            // A refusal must leave nothing behind: one warning with the exact text, an empty file
            // list and no new record of a sent file.
            QTRY_COMPARE_WITH_TIMEOUT(warnings.size(), 1, kWaitMs);
            QCOMPARE(warnings.first().first().toString(), warning);
            QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
            QCOMPARE(count("select count(*) from msgrecord where msgtype = 3 and send = 1 and ekid = ?", { peer }), recordsBefore);
        } else {
            // Checked without waiting: the row must be in the list and the transfer view asked for
            // by the time sendFiles() returns.
            QCOMPARE(list->rowCount(), 1);
            QCOMPARE(opened.size(), 1);
            // Read now because the row goes away when the transfer ends; from then on the uuid is
            // the only link to the record and to the message at the peer.
            const QString uuid = list->data(list->index(0, 0), FileListModel::UuidRole).toString();
            // 70000 bytes divided by 1024 is 68.36, shown with one decimal as 68.4KB.
            QCOMPARE(list->data(list->index(0, 0), FileListModel::TotalSizeRole).toString(), QString("68.4KB"));
            if (transferType == 0) {
                // B takes the direct offer into a file of its own.
                const QJsonObject offer = OrgSteps::firstObject(m_bob->waitForSignal(
                    "EkMessage.onGetMessage", OrgSteps::with({ { "uuid", uuid } }), kWaitMs));
                QCOMPARE(offer.value("type").toInt(), 3);
                const QStringList extra = offer.value("extraList").toVariant().toStringList();
                // value() gives an empty string for a missing entry where at() would assert, so a
                // short list fails the comparison instead of ending the program. Entry 5 carries
                // the transfer type, here 0 for direct.
                QCOMPARE(extra.value(0), name);
                QCOMPARE(extra.value(5), QString("0"));
                const QString target = m_bob->home() + "/direct/" + name;
                QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
                // B joins the transfer by the uuid of the offer and passes on the offer's text. A
                // returned id of 0 means nothing was started.
                const uint id = uint(m_bob->invoke("EKFileTransferManager.downloadFile",
                    { target, uuid, true, offer.value("msg").toString(), 0 }).result.toDouble());
                QVERIFY(id != 0);
                // B must have reported status 9 for this uuid before it may ask for the bytes with
                // startOnlineTransfer() below.
                QVERIFY(m_bob->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                    [uuid](const QJsonArray &a) {
                        const QJsonObject r = a.first().toObject();
                        return r["strUuid"].toString() == uuid && r["eStatus"].toInt() == 9;
                    },
                    kWaitMs));
                // Both sides have left the file server for their direct link.
                QTRY_VERIFY_WITH_TIMEOUT(m_harness.server().logLines().mid(logFrom).filter("file logout ekid=").size() >= 2, kWaitMs);
                QCOMPARE(m_bob->invoke("EKFileTransferManager.startOnlineTransfer", { double(id), target }).result.toBool(), true);
                // The target grows while the bytes arrive, so its hash is polled until it equals
                // that of the source.
                QTRY_COMPARE_WITH_TIMEOUT(md5Of(target), md5Of(path), kWaitMs);
                // Once sent the file is the conversation's line.
                QTRY_COMPARE_WITH_TIMEOUT(line(), QString("[文件]"), kWaitMs);
            }
            // Written when the transfer ends; the server's acknowledgement of its message may follow.
            QTRY_VERIFY_WITH_TIMEOUT(!recordWithFile(uuid).isEmpty(), kWaitMs);
            const QVariantMap stored = recordWithFile(uuid);
            QVERIFY2(QList<int>({ 1, 2, 4 }).contains(stored.value("msgstate").toInt()), qPrintable(stored.value("msgstate").toString()));
            QCOMPARE(stored.value("filetrantype").toInt(), transferType);
            // The record's content is the MD5 of the file, the same text the peer receives as the
            // message of a file sent through the server.
            QCOMPARE(stored.value("content").toString(), md5Of(path));
            QCOMPARE(stored.value("localname").toString(), name);
            QVERIFY2(QList<int>({ 0, 24 }).contains(stored.value("filestate").toInt()), qPrintable(stored.value("filestate").toString()));
            QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
            // The row for the offline peer also goes through the server, but nobody is logged in
            // there who could report the message.
            if (transferType == 2 && peer == kBobText) {
                const QJsonObject got = OrgSteps::firstObject(m_bob->waitForSignal(
                    "EkMessage.onGetMessage", OrgSteps::with({ { "uuid", uuid } }), kWaitMs));
                QCOMPARE(got.value("type").toInt(), 3);
                QCOMPARE(got.value("msg").toString(), md5Of(path));
                const QStringList extra = got.value("extraList").toVariant().toStringList();
                // The order is name, size text, an entry not compared here, suffix, and two
                // numbers, of which the last is the transfer type: 2 for the server.
                QCOMPARE(extra.size(), 6);
                QCOMPARE(extra.at(0), name);
                QCOMPARE(extra.at(1), QString("68.4KB"));
                QCOMPARE(extra.at(3), QString("bin"));
                QCOMPARE(extra.mid(4), QStringList({ "0", "2" }));
            }
        }
        // The later rows reuse B's session and count on it being on the platform it had after
        // login.
        if (platforms == "2" || platforms == "1,2")
            m_harness.server().control(QString("device-platform %1 54").arg(m_harness.server().newestSession(kBob)));
        if (platforms == "1,2") {
            // The pointer from above is out of scope, but the second process was the last one
            // added. It logs out so that the account is back to one session for the rows and tests
            // that follow.
            PeerProcess &other = m_harness.peer(m_harness.peerCount() - 1);
            EK_CALL(other, "EkGlobal.logout");
        }
    }

    void cancelledUploadIsRecordedAsCancelled()
    {
        // The file server keeps quiet: the upload never ends by itself.
        m_harness.server().control("file-silence on");
        const QString path = localFile("取消.bin", 5000, 'c');
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        chat()->sendFiles(kBobText, { QUrl::fromLocalFile(path) }, 2, 3);
        QCOMPARE(list->rowCount(), 1);
        const QString uuid = list->data(list->index(0, 0), FileListModel::UuidRole).toString();
        // Connected before the cancel, since the row can be removed while cancelFile() is still
        // running.
        QSignalSpy removed(list, &FileListModel::sigRemoveFile);
        QVERIFY(cancelAndWait([] { chat()->cancelFile(kBobText, 0); }));
        // Lifted only after the cancelled report has come, so the server cannot answer in between
        // and let the upload finish.
        m_harness.server().control("file-silence off");
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(removed.size(), 1);
        const QVariantMap stored = recordWithFile(uuid);
        // A sending cancelled by the user is stored with message state 3 and file state 2. Turning
        // down a peer's offer gives file state 3 instead, as the last test checks.
        QCOMPARE(stored.value("msgstate").toInt(), 3);
        QCOMPARE(stored.value("filestate").toInt(), 2);
        QCOMPARE(stored.value("filetrantype").toInt(), 2);
        // The removal signal carries the id of the database record, so the record has to be
        // written before the row is reported as gone.
        QCOMPARE(removed.first().first().toInt(), stored.value("id").toInt());
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { uuid }), 1);
    }

    void offeredFileIsSavedBesideAnExistingOne()
    {
        const QString source = writeBytes(m_bob->home() + "/offer/合同.txt", QByteArray(40000, 'o'));
        const QString remote = OrgSteps::uploadThroughFileServer(*m_bob, source);
        QCOMPARE(remote.size(), 32);
        // Puts a file of the offered name into the download folder, so that accepting the offer
        // has to choose another name.
        const QString existing = MediaMsgContent::pathInFolder(Core::getInstance()->getDefaultDir(), "合同.txt");
        QVERIFY(!writeBytes(existing, "older").isEmpty());
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        QSignalSpy opened(chat(), &ChatControllerWidget::openFileTransView);
        // The extras follow the order a real sending uses, ending with 2 for a file that lies on
        // the server. The size text matches the content: 40000 / 1024 is 39.06, so 39.1KB.
        const QString uuid = bobSends(3, remote, { "合同.txt", "39.1KB", "2026-12-14", "txt", "0", "2" });
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        QCOMPARE(opened.size(), 1);
        // A plain model index is good only while its row exists. It is read up to the start of the
        // download; after the row has gone, the checks turn to the stored record.
        const QModelIndex index = list->index(0, 0);
        QCOMPARE(index.data(FileListModel::UuidRole).toString(), uuid);
        QCOMPARE(index.data(FileListModel::SendRole).toBool(), false);
        // A file lying on the server needs no transfer until the user accepts it, so its row waits
        // with id 0. A direct offer has an id from the start, as the switch test shows.
        QCOMPARE(index.data(FileListModel::TransIdRole).toInt(), 0);
        // Hidden from the chat until it is received.
        QCOMPARE(recordWithFile(uuid).value("msgstate").toInt(), -1);

        chat()->downloadFile(kBobText, 0);
        QCOMPARE(index.data(FileListModel::ClickBtnRole).toBool(), true);
        QCOMPARE(index.data(FileListModel::LocalNameRole).toString(), QString("合同(1).txt"));
        // Accepting tells the sender: B gets a message of type 8 whose text is the uuid of its own
        // offer. The match is on that text, because the notice has a uuid of its own.
        const QJsonObject notice = OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage",
            [&uuid](const QJsonArray &a) { return a.first()["type"].toInt() == 8 && a.first()["msg"] == uuid; }, kWaitMs));
        QCOMPARE(notice.value("msg").toString(), uuid);
        const QString saved = QFileInfo(existing).absolutePath() + "/合同(1).txt";
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(saved), remote, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(uuid).value("msgstate").toInt(), 1, kWaitMs);
        const QVariantMap stored = recordWithFile(uuid);
        QCOMPARE(stored.value("filestate").toInt(), 1);
        QCOMPARE(stored.value("localname").toString(), QString("合同(1).txt"));
        // The path is stored as a file URL, so it is converted before it is compared with a path
        // on disk.
        QCOMPARE(QUrl(stored.value("filepath").toString()).toLocalFile(), saved);
        QCOMPARE(list->rowCount(), 0);
        // Five bytes is the length of "older": the file that was there first has not been
        // overwritten.
        QCOMPARE(QFile(existing).size(), 5);
    }

    // B offers 90,000 bytes directly as "80B": once A takes it and B's client names their size, the
    // receive is refused with nothing written, B hears that A ended it, and the record tells why.
    void directFileLargerThanItsOfferIsRefused()
    {
        const QString source = writeBytes(m_bob->home() + "/direct/小文件.txt", QByteArray(90000, 's'));
        const QString uuid = QUuid::createUuid().toString();
        // The transfer starts before the message is sent and under the same uuid, which is how A's
        // side finds it when the offer is accepted.
        const uint bobId = uint(m_bob->invoke("EKFileTransferManager.uploadFile", { source, uuid, 0 }).result.toDouble());
        QVERIFY(bobId != 0);
        const auto bobReports = [&](int status) {
            return m_bob->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                [&uuid, status](const QJsonArray &a) {
                    const QJsonObject r = a.first().toObject();
                    return r["strUuid"].toString() == uuid && r["eStatus"].toInt() == status;
                },
                kWaitMs);
        };
        // B's upload must have reached status 9 before the offer goes out, or A could accept a
        // transfer that is not ready yet.
        QVERIFY(bobReports(9));
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        // The hash in the offer is the true one; only the size is false, 80 bytes instead of
        // 90000. The refusal therefore has to come from the size.
        bobSends(3, md5Of(source), { "小文件.txt", "80B", "2026-12-14", "txt", "0", "0" }, uuid);
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        chat()->downloadFile(kBobText, 0);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(uuid).value("filestate").toInt(), 31, kWaitMs);
        QCOMPARE(recordWithFile(uuid).value("msgstate").toInt(), 3);
        QVERIFY(bobReports(6));
        const QDir folder(Core::getInstance()->getDefaultDir());
        // The pattern also finds numbered names such as 小文件(1).txt and partial files with
        // something added to the name, so no trace of the receive may remain in the folder.
        QVERIFY2(folder.entryList({ "小文件*" }, QDir::Files | QDir::Hidden).isEmpty(), qPrintable(folder.path()));
    }

    void switchToTheServerLeavesOneNotice()
    {
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        // Counted before the offer arrives, so the result below covers offer and switch together:
        // whatever was stored for the offer is gone and one notice has been added.
        const int before = count("select count(*) from msgrecord where ekid = ?", { kBobText });
        const QString uuid = bobSends(3, "0123456789abcdef0123456789abcdef", { "直传.doc", "2KB", "2026-12-14", "doc", "0", "0" });
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        // A direct offer gets a transfer id as soon as it is listed, before the user does
        // anything.
        QVERIFY(list->data(list->index(0, 0), FileListModel::TransIdRole).toInt() != 0);
        QCOMPARE(list->data(list->index(0, 0), FileListModel::FileTranTypeRole).toInt(), 0);
        // A control message: type 31, with 26 as the first extra and the uuid of the file it
        // speaks of as the second.
        bobSends(31, "0123456789abcdef0123456789abcdef", { "26", uuid });
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
        QCOMPARE(count("select count(*) from msgrecord where ekid = ?", { kBobText }), before + 1);
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { uuid }), 0);
        const QVariantMap notice = row("select msgtype, content from msgrecord where ekid = ? order by id desc", { kBobText });
        QCOMPARE(notice.value("msgtype").toInt(), 8);
        QCOMPARE(notice.value("content").toString(), QString("对方已将文件\"直传.doc\" 转为离线发送。 "));
    }

    void pictureShowsItsThumbnailThenItsFullSize()
    {
        // Twice as wide as high and much wider than a thumbnail, so the 200 pixel copy and the
        // 1000 by 500 original cannot be mistaken for each other.
        QImage picture(1000, 500, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString source = m_bob->home() + "/pic/风景.png";
        QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
        QVERIFY(picture.save(source));
        const QString remote = OrgSteps::uploadThroughFileServer(*m_bob, source);
        QCOMPARE(remote.size(), 32);
        const QString uuid = bobSends(2, remote, { "风景.png", "3KB", "2026-12-14", "png", "0", "2" });
        // The thumbnail is the attachment with image type 1 and needs a query of its own, because
        // recordWithFile() looks only at type 0, the full picture.
        QTRY_COMPARE_WITH_TIMEOUT(row("select filestate from filemsg where msgid = (select id from msgrecord where msgid = ?) "
                                      "and imagetype = 1", { uuid }).value("filestate").toInt(), 1, kWaitMs);
        const QVariantMap thumbnail = row("select filepath from filemsg where imagetype = 1 and msgid = "
                                          "(select id from msgrecord where msgid = ?)", { uuid });
        const QString thumbnailPath = QUrl(thumbnail.value("filepath").toString()).toLocalFile();
        QCOMPARE(QFileInfo(thumbnailPath).fileName(), QUuid(uuid).toString(QUuid::WithoutBraces) + "_" + remote + "_min.png");
        QVERIFY(MediaMsgContent::isInside(DataManager::getInstance()->getTempDir(), thumbnailPath));
        QCOMPARE(QImage(thumbnailPath).width(), 200);
        QCOMPARE(recordWithFile(uuid).value("msgstate").toInt(), 1);
        // The message already shows, but its full-size attachment stays at -1 until
        // downloadImageFile() asks for it.
        QCOMPARE(recordWithFile(uuid).value("filestate").toInt(), -1);

        const int id = recordWithFile(uuid).value("id").toInt();
        QSignalSpy over(chat(), &ChatControllerWidget::downloadImageFileOver);
        chat()->downloadImageFile(id);
        // wait() sees only signals that arrive after it has begun, so the download has to report
        // its end through the event loop and not from within the call above.
        QVERIFY(over.wait(kWaitMs));
        QCOMPARE(over.first(), QVariantList({ id, 0 }));
        const QVariantMap full = chat()->getImageFileInfo(id).toMap();
        QCOMPARE(full.value("imagetype").toInt(), 0);
        QCOMPARE(full.value("filestate").toInt(), 1);
        const QString fullPath = QUrl(full.value("filepath").toString()).toLocalFile();
        QCOMPARE(QImage(fullPath).size(), QSize(1000, 500));
        QVERIFY(MediaMsgContent::isInside(DataManager::getInstance()->getTempDir(), fullPath));
        QVERIFY(QFileInfo(fullPath).fileName().endsWith("_风景.png"));
    }

    // A peer's "switched to the file server" names a file by its uuid: it touches only a file that
    // peer sent the user, never the user's own sending to it.
    void switchNamingTheOwnFileTouchesNothing()
    {
        m_harness.server().control("file-silence on");
        // A failing check returns from the function at once. The guard still lifts the silence
        // then, which would otherwise stall the transfers of all later tests.
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-silence off"); });
        const QString path = localFile("自己的.bin", 5000, 's');
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        chat()->sendFiles(kBobText, { QUrl::fromLocalFile(path) }, 2, 3);
        QCOMPARE(list->rowCount(), 1);
        const QString uuid = list->data(list->index(0, 0), FileListModel::UuidRole).toString();
        const int records = count("select count(*) from msgrecord where ekid = ?", { kBobText });
        const QString control = bobSends(31, "x", { "26", uuid });
        // The receipt follows the handling of the control.
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", OrgSteps::with({ { "uuid", control }, { "status", 1 } }), kWaitMs));
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->data(list->index(0, 0), FileListModel::UuidRole).toString(), uuid);
        QCOMPARE(count("select count(*) from msgrecord where ekid = ?", { kBobText }), records);
        // The user's own cancel ends it, recorded as the user's.
        QVERIFY(cancelAndWait([] { chat()->cancelFile(kBobText, 0); }));
        QCOMPARE(recordWithFile(uuid).value("msgstate").toInt(), 3);
        QCOMPARE(recordWithFile(uuid).value("filestate").toInt(), 2);
    }

    // A picture's thumbnail never lands on a file of the cache, whatever the server's name and the
    // message's uuid make of its name.
    void pictureNeverLandsOnACachedFile()
    {
        QImage picture(600, 300, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        const QString source = m_bob->home() + "/pic/覆盖.png";
        QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
        QVERIFY(picture.save(source));
        const QString remote = OrgSteps::uploadThroughFileServer(*m_bob, source);
        QCOMPARE(remote.size(), 32);
        // Chosen before sending, because the decoys must already lie at the paths that follow from
        // the cache folder, this uuid and the server's name.
        const QString uuid = newUuid();
        const QString cache = DataManager::getInstance()->getTempDir();
        const CacheDecoys cached(CacheDecoys::thumbnailPaths(cache, uuid, remote));
        QVERIFY(cached.written());
        bobSends(2, remote, { "覆盖.png", "3KB", "2026-12-14", "png", "0", "2" }, uuid);
        QTRY_COMPARE_WITH_TIMEOUT(row("select filestate from filemsg where msgid = (select id from msgrecord where msgid = ?) "
                                      "and imagetype = 1", { uuid }).value("filestate").toInt(), 1, kWaitMs);
        const QString thumbnail = QUrl(row("select filepath from filemsg where imagetype = 1 and msgid = "
                                           "(select id from msgrecord where msgid = ?)", { uuid }).value("filepath").toString())
                                      .toLocalFile();
        // Three things together prove the point: the thumbnail has a path that is none of the
        // decoys', it is still inside the cache, and the decoys themselves are unchanged.
        QVERIFY2(!cached.contains(thumbnail), qPrintable(thumbnail));
        QVERIFY(MediaMsgContent::isInside(cache, thumbnail));
        QCOMPARE(QImage(thumbnail).width(), 200);
        QVERIFY(cached.untouched());
    }

    void hostileNamesEndInsideTheirFolders_data()
    {
        // One name for each way out of a folder: a step upwards, an absolute path, and a separator
        // that would lead into another folder.
        QTest::addColumn<QString>("name");
        QTest::newRow("up") << "../x";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("sub-folder") << "a/b";
    }

    void hostileNamesEndInsideTheirFolders()
    {
        QFETCH(QString, name);
        // 3000 bytes come to 2.93 KB, which the offers below state as 2.9KB. The same upload
        // serves both the file and the clip, so one hash checks both results.
        const QString remote = OrgSteps::uploadThroughFileServer(*m_bob, writeBytes(m_bob->home() + "/hostile.bin", QByteArray(3000, 'h')));
        // A file offer, accepted into the download folder.
        FileListModel *files = chat()->fileListModel(kBobText, 3);
        const QString fileUuid = bobSends(3, remote, { name, "2.9KB", "2026-12-14", "bin", "0", "2" });
        QTRY_COMPARE_WITH_TIMEOUT(files->rowCount(), 1, kWaitMs);
        chat()->downloadFile(kBobText, 0);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(fileUuid).value("msgstate").toInt(), 1, kWaitMs);
        const QString saved = QUrl(recordWithFile(fileUuid).value("filepath").toString()).toLocalFile();
        QVERIFY2(MediaMsgContent::isInside(Core::getInstance()->getDefaultDir(), saved), qPrintable(saved));
        QCOMPARE(md5Of(saved), remote);
        // A voice clip, fetched into the cache at once.
        const QString clipUuid = bobSends(1, remote, { name, "2.9KB", "2026-12-14", "", "3", "2" });
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(clipUuid).value("filestate").toInt(), 1, kWaitMs);
        const QString clip = QUrl(recordWithFile(clipUuid).value("filepath").toString()).toLocalFile();
        QVERIFY2(MediaMsgContent::isInside(DataManager::getInstance()->getTempDir(), clip), qPrintable(clip));
        QCOMPARE(md5Of(clip), remote);
    }

    void downloadedNoticeAnswersOnlyTheUsersSendingToItsSender()
    {
        const QString toLina = newUuid();
        QVERIFY(chat()->addSendMsgRecord("f", QString::number(kLina), QUuid(toLina), 3, 1, true, 0) > 0);
        const QString toBob = newUuid();
        const int bobRecord = chat()->addSendMsgRecord("f", kBobText, QUuid(toBob), 3, 1, true, 0);
        QVERIFY(bobRecord > 0);
        // The cast is unchecked and rests on the table name: "filemsg" has to give the model that
        // has addFileMsg().
        auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel("filemsg"));
        // The notice takes the file's name and size from this attachment, so the expected text
        // below repeats 给王芳.txt and 1KB.
        files->addFileMsg("给王芳.txt", "1KB", "2026-12-14", "txt", "file:///x/给王芳.txt", bobRecord, 0, 0, 2, 0, 0);
        const int before = count("select count(*) from msgrecord where msgtype = 8");
        // Naming the user's sending to somebody else: nothing; upper case without braces: found.
        const QString other = bobSends(8, toLina, {});
        const QString mine = bobSends(8, QUuid(toBob).toString(QUuid::WithoutBraces).toUpper(), {});
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where msgtype = 8"), before + 1, kWaitMs);
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { other }), 0);
        // The notice is stored under the uuid of the message that brought it, not under that of
        // the file it confirms.
        QCOMPARE(row("select content from msgrecord where msgid = ?", { mine }).value("content").toString(),
            QString("对方已成功接收了您发送的离线文件\"给王芳.txt\"(1KB)。 "));
    }

    void recordedClipIsSentReceivedAndPlayed()
    {
        // B records a second of a tone from the library's stand-in microphone and sends it.
        const QString clipPath = m_bob->home() + "/voice.ekv";
        EK_CALL(*m_bob, "PeerMedia.injectTone", { 700, 1.0 });
        QCOMPARE(m_bob->invoke("EkAudioTools.startRecord", { clipPath }).result.toInt(-1), 0);
        // Recording is stopped only after the whole tone has been fed in; stopping sooner would
        // cut the clip short.
        QVERIFY(m_bob->waitForSignal("PeerMedia.sourceFinished"));
        EK_CALL(*m_bob, "EkAudioTools.stopRecord");
        const QString remote = OrgSteps::uploadThroughFileServer(*m_bob, clipPath);
        QCOMPARE(remote.size(), 32);
        const QString uuid = bobSends(1, remote, { "voice", "1KB", "2026-12-14", "", "1", "2" });
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(uuid).value("filestate").toInt(), 1, kWaitMs);
        // Clips are fetched without the user's doing and must not show up as rows waiting to be
        // accepted.
        QCOMPARE(chat()->fileListModel(kBobText, 1)->rowCount(), 0);
        const QString clip = QUrl(recordWithFile(uuid).value("filepath").toString()).toLocalFile();
        QCOMPARE(md5Of(clip), remote);

        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        // Playback goes into memory instead of to a sound device. The buffer is a local variable,
        // so the output is reset below before the buffer goes out of scope.
        EKSDK_NAMESPACE::CAudioDevices::setOutput(&sink);
        auto *player = EKSDK_NAMESPACE::EkAudioTools::getInstance();
        QSignalSpy finished(player, &EKSDK_NAMESPACE::EkAudioTools::sigPlayFinish);
        QCOMPARE(player->startPlay(clip), 0);
        QVERIFY(finished.wait(kWaitMs));
        EKSDK_NAMESPACE::CAudioDevices::setOutput(nullptr);
        // The first 1600 bytes are left out of the measurement. If less than that was played,
        // mid() gives an empty array and the size check fails before a frequency is computed.
        const QByteArray played = sink.data().mid(1600);
        QVERIFY(played.size() > 8000);
        // A tolerance of 15 around the injected 700 accepts a measured frequency from 685 to 715.
        QVERIFY2(std::abs(EkTone::dominantFrequency(played) - 700) <= 15, qPrintable(QString::number(EkTone::dominantFrequency(played))));

        // And A sends it back as a clip of its own: a record in state 1 once uploaded.
        QSignalSpy updates(chat()->getModel(kBobText, 0), &MsgBaseListModel::sigUpdateItem);
        chat()->sendFiles(kBobText, { QUrl::fromLocalFile(clip) }, 2, 1, 1, 1);
        // The update must have come during sendFiles() itself, since nothing waits here. Its first
        // argument is the uuid of the new message.
        QVERIFY(updates.size() >= 1);
        const QString sent = updates.first().first().toString();
        const QJsonObject got = OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage",
            OrgSteps::with({ { "uuid", sent } }), kWaitMs));
        QCOMPARE(got.value("type").toInt(), 1);
        QCOMPARE(got.value("sign").toInt(), 1);
        // The same bytes have the same MD5, so the clip sent back carries the name B's upload was
        // given.
        QCOMPARE(got.value("msg").toString(), remote);
        QCOMPARE(got.value("extraList").toVariant().toStringList().mid(4), QStringList({ "1", "2" }));
        QVERIFY(QList<int>({ 1, 2, 4 }).contains(recordWithFile(sent).value("msgstate").toInt()));
        QCOMPARE(recordWithFile(sent).value("filestate").toInt(), 0);
    }

    void refusedContinueKeepsTheOldRecord()
    {
        // The file is still being sent: a second sending of the same path is refused.
        m_harness.server().control("file-silence on");
        const QString path = localFile("续传.bin", 9000, 'k');
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        chat()->sendFiles(kBobText, { QUrl::fromLocalFile(path) }, 2, 3);
        QCOMPARE(list->rowCount(), 1);
        const QString old = newUuid();
        // Builds by hand an earlier sending of the same path that failed: a record in state 3 and,
        // below, its attachment. 9000 / 1024 is 8.79, hence 8.8KB.
        const int id = chat()->addSendMsgRecord("remote", kBobText, QUuid(old), 3, 3, true, 0);
        auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel("filemsg"));
        files->addFileMsg("续传.bin", "8.8KB", "2026-12-14", "bin", QUrl::fromLocalFile(path).toString(), id, 0, 0, 2, 4, 0);
        const int fileId = row("select id from filemsg where msgid = ?", { id }).value("id").toInt();
        QSignalSpy warnings(chat(), &ChatControllerWidget::sigWarning);
        QVERIFY(!chat()->continueSendFile(fileId, id, QUrl::fromLocalFile(path), kBobText));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first().first().toString(), QString("此文件正在发送，请稍后再试！"));
        // A value of 0 keeps the old record visible. Had it been hidden before the refusal, the
        // user would have lost both the old entry and the new sending.
        QCOMPARE(row("select nodesplay from msgrecord where id = ?", { id }).value("nodesplay").toInt(), 0);
        QCOMPARE(count("select count(*) from filemsg where id = ?", { fileId }), 1);
        QCOMPARE(list->rowCount(), 1);
        // A continue is free to go once the cancel has ended the transfer, not before.
        QVERIFY(cancelAndWait([] { chat()->cancelFiles(kBobText); }));
        QCOMPARE(list->rowCount(), 0);
        m_harness.server().control("file-silence off");
        // With the way clear it goes, and only then the old record is hidden.
        QVERIFY(chat()->continueSendFile(fileId, id, QUrl::fromLocalFile(path), kBobText));
        QCOMPARE(row("select nodesplay from msgrecord where id = ?", { id }).value("nodesplay").toInt(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
    }

    void reportsOfNothingShowAsComplete()
    {
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        // The transfer id and the record id are made up, so no running transfer and no stored
        // message can interfere with the reports passed in below.
        list->addFile(new File(987654, -77, false, "file:///x", "空.txt", "r", "2026-12-14", "txt", "0B", 2, QVariantMap(),
            "0B", "0KB/s", "0.0", false, newUuid(), 0, -1));
        EKSDK_NAMESPACE::EKFileTransferItem item;
        item.nTransferId = 987654;
        item.eStatus = EKSDK_NAMESPACE::StatusTransferring;
        item.eTransferType = EKSDK_NAMESPACE::TransferOffline;
        // With a total of 0 a plain quotient of bytes done and total would be 0 / 0. The row is
        // expected to show a full 1.0 instead.
        item.nTotalSize = 0;
        item.dSpeed = 1.0;
        chat()->onFileTransferDataChanged(item);
        const QModelIndex index = list->modelIndexById(987654);
        QCOMPARE(index.data(FileListModel::ProgressRole).toDouble(), 1.0);
        QCOMPARE(index.data(FileListModel::SpeedRole).toString(), QString("☆ 1.0KB/s"));
        // A report for an id no list holds, and one of id 0, change nothing.
        item.nTransferId = 0;
        chat()->onFileTransferDataChanged(item);
        item.nTransferId = 987655;
        chat()->onFileTransferDataChanged(item);
        item.nTransferId = 987654;
        item.eStatus = EKSDK_NAMESPACE::StatusCancelled;
        chat()->onFileTransferDataChanged(item);
        QVERIFY(!list->modelIndexById(987654).isValid());
    }

    void pendingOfflineFilesAreListedOnce()
    {
        FileListModel *list = chat()->fileListModel(kBobText, 3);
        // Serves twice: as the count to compare with, and as the position of the new row, which is
        // expected at the end of the list.
        const int before = list->rowCount();
        // Only four extras, without the two trailing numbers the other offers have, and the file
        // still has to be listed.
        const QString uuid = bobSends(3, "0123456789abcdef0123456789abcdef", { "待收.txt", "1KB", "2026-12-14", "txt" });
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), before + 1, kWaitMs);
        // The offer is already in the list, so each refresh meets a file it must recognise; two
        // calls in a row would show a duplicate added by either.
        chat()->refreshRecvFailedFile(kBobText);
        chat()->refreshRecvFailedFile(kBobText);
        QCOMPARE(list->rowCount(), before + 1);
        QCOMPARE(list->data(list->index(before, 0), FileListModel::UuidRole).toString(), uuid);
        chat()->cancelFile(kBobText, before);
        QCOMPARE(recordWithFile(uuid).value("filestate").toInt(), 3);
    }
};

// Supplies main(). The generated moc source is included after it because the Q_OBJECT class is
// defined in a source file and not in a header.
EK_TEST_MAIN(TestChatMedia)
#include "tst_chatmedia.moc"
