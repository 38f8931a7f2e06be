#include "cachedecoys.h"
#include "testscene.h"
#include "cdatabase.h"
#include "chatcontroller.h"
#include "core.h"
#include "datamanager.h"
#include "ekenterprise.h"
#include "ektimings.h"
#include "ektestgui.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "grouptranscontroller.h"
#include "harness.h"
#include "mediamsgcontent.h"
#include "msgrecordlistmodel.h"
#include "onlinestatcontroller.h"
#include "orgsteps.h"
#include "injectedtone.h"
#include "programsteps.h"
#include "sdkdatamanager.h"
#include "utils.h"

#include <QCryptographicHash>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

using L = FileListModel;

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001; // the program under test, QML interface
const QString kBob = QStringLiteral("10002"); // 王芳, peer 0
const int kWaitMs = 30000;

ChatController *chat()
{
    return ChatController::getInstance();
}

GroupTransController *group()
{
    return GroupTransController::getInstance();
}

using ProgramSteps::count;

QVariantMap row(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QVariantMap found;
    if (query.exec() && query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            found.insert(query.record().fieldName(i), query.value(i));
    }
    return found;
}

// A one-to-one record by row id with its newest attachment of image type 0.
QVariantMap recordWithFile(int id)
{
    return row("select msgrecord.id, msgrecord.msgid, msgrecord.msgstate, msgrecord.nodesplay, msgrecord.content, "
               "filemsg.id as fileid, filemsg.filestate, filemsg.filetrantype, filemsg.filepath, filemsg.localname "
               "from msgrecord left join filemsg on filemsg.msgid = msgrecord.id and filemsg.imagetype = 0 and "
               "filemsg.category = msgrecord.category where msgrecord.id = ? order by filemsg.id desc",
        { id });
}

int recordIdOf(const QString &uuid)
{
    return row("select id from msgrecord where msgid = ? and category = 0", { QUuid(uuid).toString() }).value("id").toInt();
}

QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QJsonObject message(int type, const QString &text, const QStringList &extra, const QString &uuid)
{
    return { { "contact", QJsonObject { { "ekid", double(kAlice) }, { "status", 2 } } }, { "uuid", uuid },
        { "msg", text }, { "type", type }, { "sign", 0 }, { "extraList", QJsonArray::fromStringList(extra) } };
}

QString newUuid()
{
    return QUuid::createUuid().toString();
}

QModelIndex rowOfRecord(FileListModel *list, int recordId)
{
    return list->index(list->indexByMsgId(recordId), 0);
}

// What the chat view's model gives for a record of the conversation with B; invalid while the
// model holds no such record.
QVariant shownOfRecord(int recordId, int role)
{
    auto *records = static_cast<QAbstractItemModel *>(chat()->getModel(kBob));
    for (int row = 0; row < records->rowCount(); ++row) {
        const QModelIndex index = records->index(row, 0);
        if (index.data(MsgBaseListModel::IdRole).toInt() == recordId)
            return index.data(role);
    }
    return QVariant();
}

} // namespace

// Files, pictures and voice clips of the QML chat controller and the group sending in this process
// (张伟, A), against the stand-in with 王芳 (B) as a test peer.
class TestChatTransfer : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;
    QTemporaryDir m_files;

    QString localFile(const QString &name, int size, char fill)
    {
        return writeBytes(m_files.filePath(name), QByteArray(size, fill));
    }

    // B uploads a file through the file server; its remote name, empty (with a warning) when the
    // upload did not end well.
    QString bobUploads(const QString &path)
    {
        const int id = m_bob->invoke("EkFileTrans.uploadFile", { path, "", newUuid(), 2 }).result.toInt(-1);
        if (id < 0) {
            qWarning("B's upload of %s refused: %d", qPrintable(path), id);
            return QString();
        }
        // Finished, cancelled or failed: the end of the upload.
        const QJsonObject end = OrgSteps::firstObject(m_bob->waitForSignal("EkFileTrans.onTransStatusChanged",
            [id](const QJsonArray &a) {
                return a.first()["transId"].toInt() == id && QList<int>({ 4, 5, 6 }).contains(a.first()["status"].toInt());
            },
            kWaitMs));
        // The path may go again.
        m_bob->invoke("EkFileTrans.remove", { id });
        if (end.value("status").toInt() != 4) {
            qWarning("B's upload of %s ended with status %d, result %d", qPrintable(path), end.value("status").toInt(-1),
                end.value("result").toInt(-1));
            return QString();
        }
        return end.value("remoteName").toString();
    }

    // B sends A a message; its uuid.
    QString bobSends(int type, const QString &text, const QStringList &extra, QString uuid = QString())
    {
        if (uuid.isEmpty())
            uuid = newUuid();
        return OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { message(type, text, extra, uuid) }).isEmpty()
            ? uuid
            : QString();
    }

    // B offers A a file of those bytes directly, its offer naming sizeText: B's transfer id once
    // it waits for A, negative when B could not offer it.
    int bobOffersDirectly(const QString &name, const QByteArray &bytes, const QString &sizeText, const QString &uuid)
    {
        const QString source = writeBytes(m_bob->home() + "/direct/" + name, bytes);
        const int bobId = m_bob->invoke("EkFileTrans.uploadFile", { source, "", uuid, 0 }).result.toInt(-1);
        if (bobId < 0)
            return bobId;
        const QJsonObject waiting = OrgSteps::firstObject(m_bob->waitForSignal("EkFileTrans.onTransStatusChanged",
            [bobId](const QJsonArray &a) { return a.first()["transId"].toInt() == bobId && a.first()["status"].toInt() == 9; },
            kWaitMs));
        const QString suffix = QFileInfo(name).suffix();
        const QString sent = bobSends(3, waiting.value("remoteName").toString(),
            { name, sizeText, "2026-12-14", suffix, "0", "0" }, uuid);
        return waiting.isEmpty() || sent.isEmpty() ? -1 : bobId;
    }

    // The message B gets with that uuid (or, without one, the next of that type).
    QJsonObject bobGets(const QString &uuid, int type = -1)
    {
        return OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage",
            [uuid, type](const QJsonArray &a) {
                const QJsonObject m = a.first().toObject();
                return (uuid.isEmpty() || QUuid(m["uuid"].toString()) == QUuid(uuid))
                    && (type < 0 || m["type"].toInt() == type);
            },
            kWaitMs));
    }

    // A server-side history answer of B's entries, as the service gives it.
    static QVariantMap history(const QVariantList &entries)
    {
        return { { "result", 0 }, { "msglist", entries } };
    }

    static QVariantMap historyEntry(int type, const QString &guid, const QString &text, const QStringList &extra)
    {
        QVariantList ex;
        for (int i = 0; i < extra.size(); ++i)
            ex << QVariantMap { { QString::number(i + 1), extra.at(i) } };
        return { { "msgtype", type }, { "fromekid", kBob }, { "toekid", QString::number(kAlice) }, { "status", 1 },
            { "guid", guid }, { "uuid", newUuid() }, { "sendtime", "2026-12-14T10:00:00.000" }, { "sign", 0 },
            { "msgtxt", text }, { "ex", ex } };
    }

    // A direct file that B has not taken waits at the file server; its record id.
    int offerWaiting(const QString &name)
    {
        FileListModel *list = chat()->fileModel(kBob, 3);
        chat()->sendFiles(kBob, { QUrl::fromLocalFile(localFile(name, 8000, 'w')) }, 2);
        const int id = list->index(list->rowCount() - 1, 0).data(L::MsgIdRole).toInt();
        bobGets(recordWithFile(id).value("msgid").toString(), 3);
        return id;
    }

private slots:
    void initTestCase()
    {
        Utils::getInstance()->writeConfig("showwidget", "model", false);
        // At the harness's scale B's transfers time out after a fraction of a second, which a
        // loaded machine exceeds, and a missed heartbeat or two sends B into a re-login.
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        m_bob = &m_harness.peer(0);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        const int filePort = m_harness.server().port("file");
        EK_CALL(*m_bob, "DataManager.setFileServer", { "127.0.0.1", filePort });
        chat();
        group();
        OnlineStatController::getInstance();
        QCOMPARE(ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword).value("result").toInt(), 0);
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = quint16(filePort);
        QTRY_VERIFY_WITH_TIMEOUT(count("select count(*) from emp where ekid = '10004'") == 1, kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Three files through the file server: two upload, the third waits and starts when one ends.
    void offlineFilesRunTwoAtATime()
    {
        QList<int> records;
        QStringList paths;
        FileListModel *list = chat()->fileModel(kBob, 3);
        for (int i = 0; i < 3; ++i) {
            paths << localFile(QString("队列%1.bin").arg(i), 200000 + i, char('q' + i));
            chat()->sendFile(kBob, QUrl::fromLocalFile(paths.last()), 2, 3);
            records << list->index(list->rowCount() - 1, 0).data(L::MsgIdRole).toInt();
        }
        // No report can have come yet: the queue is as the sending left it.
        QCOMPARE(list->rowCount(), 3);
        QVERIFY(rowOfRecord(list, records[0]).data(L::TransIdRole).toInt() >= 0);
        QVERIFY(rowOfRecord(list, records[1]).data(L::TransIdRole).toInt() >= 0);
        QCOMPARE(rowOfRecord(list, records[2]).data(L::TransIdRole).toInt(), -1);
        QCOMPARE(rowOfRecord(list, records[2]).data(L::SpeedRole).toString(), QString("传输队列中..."));
        const TransQueue queue = chat()->transferQueues(2, 3).value(kBob);
        QCOMPARE(queue.freeSlots, 0);
        QCOMPARE(queue.waitingIds, QList<int>({ records[2] }));
        // A picture counts against the media queue only.
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkRed);
        const QString picturePath = m_files.filePath("同时.png");
        QVERIFY(picture.save(picturePath));
        chat()->sendFile(kBob, QUrl::fromLocalFile(picturePath), 2, 2);
        QVERIFY(chat()->fileModel(kBob, 2)->index(0, 0).data(L::TransIdRole).toInt() >= 0);

        for (int i = 0; i < 3; ++i) {
            const QJsonObject got = bobGets(QUuid(recordWithFile(records[i]).value("msgid").toString()).toString(), 3);
            QCOMPARE(got.value("msg").toString(), md5Of(paths[i]));
            const QStringList extra = got.value("extraList").toVariant().toStringList();
            QCOMPARE(extra.value(0), QString("队列%1.bin").arg(i));
            QCOMPARE(extra.value(5), QString("2"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
        for (int id : records) {
            QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(id).value("filestate").toInt(), 0, kWaitMs);
            QVERIFY(QList<int>({ 1, 2, 4 }).contains(recordWithFile(id).value("msgstate").toInt()));
        }
        QVERIFY(!chat()->transferQueues(2, 3).contains(kBob));
        QVERIFY(bobGets(QString(), 2).value("msg").toString().size() == 32);
        QTRY_VERIFY_WITH_TIMEOUT(!chat()->transferQueues(2, 2).contains(kBob), kWaitMs);
    }

    // B offers a file through the file server; A takes it beside a file of the same name, and keeps
    // it when a cancel comes late.
    void offeredFileIsSavedBesideAnExistingOne()
    {
        const QString remote = bobUploads(writeBytes(m_bob->home() + "/offer/合同.txt", QByteArray(40000, 'o')));
        QCOMPARE(remote.size(), 32);
        const QString existing = MediaMsgContent::pathInFolder(Core::getInstance()->getDefaultDir(), "合同.txt");
        QVERIFY(!writeBytes(existing, "older").isEmpty());
        FileListModel *list = chat()->fileModel(kBob, 3);
        QSignalSpy opened(chat(), &ChatController::openFileTransView);
        const QString uuid = bobSends(3, remote, { "合同.txt", "39.1KB", "2026-12-14", "txt", "0", "2" });
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        QCOMPARE(opened.size(), 1);
        QVERIFY(chat()->hasRecvFile(kBob));
        QCOMPARE(list->index(0, 0).data(L::TransIdRole).toInt(), -1);
        const int id = recordIdOf(uuid);
        QCOMPARE(recordWithFile(id).value("msgstate").toInt(), -1);

        chat()->downloadFile(kBob, 0);
        const QString saved = QFileInfo(existing).absolutePath() + "/合同(1).txt";
        QJsonObject notice = bobGets(QString(), 8);
        QCOMPARE(QUuid(notice.value("msg").toString()), QUuid(uuid));
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(id).value("msgstate").toInt(), 1, kWaitMs);
        QCOMPARE(md5Of(saved), remote);
        QCOMPARE(recordWithFile(id).value("filestate").toInt(), 1);
        QCOMPARE(recordWithFile(id).value("localname").toString(), QString("合同(1).txt"));
        QCOMPARE(QFile(existing).size(), 5);
        QCOMPARE(list->rowCount(), 0);

        // B's cancel that comes after the whole file leaves it received.
        const QString late = bobSends(31, "x", { "7", recordWithFile(id).value("msgid").toString() });
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", OrgSteps::with({ { "uuid", late }, { "status", 1 } })));
        QCOMPARE(recordWithFile(id).value("filestate").toInt(), 1);
        QCOMPARE(recordWithFile(id).value("msgstate").toInt(), 1);
        QCOMPARE(md5Of(saved), remote);
    }

    // Sent directly (B is on line on one desktop), then switched to the file server.
    void directTransferSwitchedToTheServer()
    {
        const QString path = localFile("直传.bin", 120000, 'd');
        FileListModel *list = chat()->fileModel(kBob, 3);
        chat()->sendFiles(kBob, { QUrl::fromLocalFile(path) }, 2);
        QCOMPARE(list->rowCount(), 1);
        const int id = list->index(0, 0).data(L::MsgIdRole).toInt();
        const QString uuid = recordWithFile(id).value("msgid").toString();
        // The offer goes out once the sender waits for B.
        const QJsonObject offer = bobGets(uuid, 3);
        QCOMPARE(offer.value("extraList").toVariant().toStringList().value(5), QString("0"));
        QCOMPARE(rowOfRecord(list, id).data(L::FileTranTypeRole).toInt(), 0);
        QSignalSpy warnings(chat(), &ChatController::sysWarnDisplay);
        chat()->changeFileTransType(kBob, list->indexByMsgId(id));
        const QJsonObject control = bobGets(QString(), 31);
        QCOMPARE(control.value("extraList").toVariant().toStringList(), QStringList({ "26", QUuid(uuid).toString() }));
        // Under a new uuid: B's library hands one uuid on once.
        const QString switched = recordWithFile(id).value("msgid").toString();
        QVERIFY(QUuid(switched) != QUuid(uuid));
        const QJsonObject again = bobGets(switched, 3);
        QCOMPARE(again.value("msg").toString(), md5Of(path));
        QCOMPARE(again.value("extraList").toVariant().toStringList().value(5), QString("2"));
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(id).value("filestate").toInt(), 0, kWaitMs);
        QCOMPARE(recordWithFile(id).value("filetrantype").toInt(), 2);
        QVERIFY(!warnings.isEmpty());
        QCOMPARE(warnings.first().at(1).toString(), QString("文件\"直传.bin\"(117.2KB)已转为离线发送。"));
        QTRY_COMPARE(list->rowCount(), 0);
    }

    // B offers a file directly; A cancels the receive and B hears of it.
    void cancelledDirectReceiveTellsThePeer()
    {
        const QString uuid = newUuid();
        const int bobId = bobOffersDirectly("报告.pdf", QByteArray(90000, 'r'), "87.9KB", uuid);
        QVERIFY(bobId >= 0);
        FileListModel *list = chat()->fileModel(kBob, 3);
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        QVERIFY(list->index(0, 0).data(L::TransIdRole).toInt() >= 0);
        const int id = list->index(0, 0).data(L::MsgIdRole).toInt();
        chat()->cancelFile(kBob, 0);
        QCOMPARE(list->rowCount(), 0);
        const QJsonObject control = bobGets(QString(), 31);
        QCOMPARE(control.value("extraList").toVariant().toStringList(), QStringList({ "8", QUuid(uuid).toString() }));
        QCOMPARE(recordWithFile(id).value("msgstate").toInt(), 3);
        QCOMPARE(recordWithFile(id).value("filestate").toInt(), 3);
        EK_CALL(*m_bob, "EkFileTrans.cancel", { bobId });
    }

    // B offers 90,000 bytes directly as "80B": once A takes it and B's client names their size, the
    // receive is refused with nothing written, B hears that A ended it, and the record tells why.
    void directFileLargerThanItsOfferIsRefused()
    {
        const int bobId = bobOffersDirectly("小文件.txt", QByteArray(90000, 's'), "80B", newUuid());
        QVERIFY(bobId >= 0);
        FileListModel *list = chat()->fileModel(kBob, 3);
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        const int id = list->index(0, 0).data(L::MsgIdRole).toInt();
        chat()->downloadFile(kBob, 0);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(id).value("filestate").toInt(), 31, kWaitMs);
        QCOMPARE(recordWithFile(id).value("msgstate").toInt(), 3);
        QVERIFY(m_bob->waitForSignal("EkFileTrans.onTransStatusChanged",
            [bobId](const QJsonArray &a) { return a.first()["transId"].toInt() == bobId && a.first()["status"].toInt() == 6; },
            kWaitMs));
        const QDir folder(Core::getInstance()->getDefaultDir());
        QVERIFY2(folder.entryList({ "小文件*" }, QDir::Files | QDir::Hidden).isEmpty(), qPrintable(folder.path()));
        EK_CALL(*m_bob, "EkFileTrans.remove", { bobId });
    }

    // The file server cuts an upload: the record fails; sending it again answers 0, and its
    // other answers for a missing record, a listed one and a missing file.
    void cutUploadIsSentAgain()
    {
        const QString path = localFile("断开.bin", 150000, 'c');
        m_harness.server().control("file-cut bytes 40000");
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-cut off"); });
        FileListModel *list = chat()->fileModel(kBob, 3);
        chat()->sendFile(kBob, QUrl::fromLocalFile(path), 2, 3);
        const int id = list->index(list->rowCount() - 1, 0).data(L::MsgIdRole).toInt();
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(id).value("msgstate").toInt(), 3, kWaitMs);
        QVERIFY2(QList<int>({ 4, 5, 27 }).contains(recordWithFile(id).value("filestate").toInt()),
            qPrintable(recordWithFile(id).value("filestate").toString()));
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(!chat()->transferQueues(2, 3).contains(kBob));

        const int fileId = recordWithFile(id).value("fileid").toInt();
        QCOMPARE(chat()->reSendFile(fileId, 999999, 3), 1);
        QCOMPARE(chat()->reSendFile(fileId, id, 3), 0);
        QCOMPARE(recordWithFile(id).value("nodesplay").toInt(), 2);
        QCOMPARE(list->rowCount(), 1);
        const int again = list->index(0, 0).data(L::MsgIdRole).toInt();
        QVERIFY(again != id);
        const int againFile = recordWithFile(again).value("fileid").toInt();
        QCOMPARE(chat()->reSendFile(againFile, again, 3), 2);
        // Sent again directly (B is on line): its offer reaches B.
        bobGets(recordWithFile(again).value("msgid").toString(), 3);
        chat()->cancelFiles(kBob);
        QCOMPARE(list->rowCount(), 0);
        QFile::remove(path);
        QCOMPARE(chat()->reSendFile(againFile, again, 3), 3);
    }

    // B's picture: the thumbnail comes by itself, the full picture on opening.
    void pictureThumbnailThenFullSize()
    {
        QImage picture(1000, 500, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString source = m_bob->home() + "/pic/风景.png";
        QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
        QVERIFY(picture.save(source));
        // A message naming no stored file would fail its thumbnail as "not on the server" (9).
        const QString remote = bobUploads(source);
        QCOMPARE(remote.size(), 32);
        const QString uuid = bobSends(2, remote, { "风景.png", "3KB", "2026-12-14", "png" });
        QTRY_VERIFY_WITH_TIMEOUT(recordIdOf(uuid) > 0, kWaitMs);
        const int id = recordIdOf(uuid);
        QCOMPARE(count("select count(*) from filemsg where msgid = ? and category = 0", { id }), 2);
        QTRY_COMPARE_WITH_TIMEOUT(
            count("select filestate from filemsg where msgid = ? and imagetype = 1", { id }), 1, kWaitMs);
        const QString thumbnail = QUrl(row("select filepath from filemsg where msgid = ? and imagetype = 1", { id })
                                           .value("filepath").toString()).toLocalFile();
        QCOMPARE(QImage(thumbnail).width(), 200);
        QCOMPARE(count("select filestate from filemsg where msgid = ? and imagetype = 0", { id }), -1);
        QSignalSpy over(chat(), &ChatController::downloadImageFileOver);
        chat()->downloadImageFile(id);
        QVERIFY(over.wait(kWaitMs));
        QCOMPARE(over.first(), QVariantList({ id, 0 }));
        const QVariantMap full = chat()->getImageFileInfo(id).toMap();
        QCOMPARE(full.value("imagetype").toInt(), 0);
        QCOMPARE(QImage(QUrl(full.value("filepath").toString()).toLocalFile()).size(), QSize(1000, 500));
        QCOMPARE(chat()->getPreImageList(kBob, QString::number(id + 1)).contains(QString::number(id)), true);
    }

    // A clip recorded from a stand-in microphone goes as kind 1 and plays at B.
    void recordedClipGoesAndPlays()
    {
        const InjectedTone microphone(700, 1.0, this);
        QSignalSpy toneDone(microphone.tone(), &PeerToneSource::finished);
        const QUrl clip = chat()->startRecord();
        QVERIFY(!clip.isEmpty());
        QVERIFY(toneDone.wait(kWaitMs));
        chat()->stopRecord();
        // A second clip within the same second gets a file of its own.
        const QUrl second = chat()->startRecord();
        chat()->stopRecord();
        QVERIFY(!second.isEmpty());
        QVERIFY(second != clip);
        QVERIFY(MediaMsgContent::isInside(DataManager::getInstance()->getTempDir(), clip.toLocalFile()));

        chat()->sendFile(kBob, clip, 2, 1, 1, 0);
        const QJsonObject got = bobGets(QString(), 1);
        QCOMPARE(got.value("msg").toString(), md5Of(clip.toLocalFile()));
        QCOMPARE(got.value("extraList").toVariant().toStringList().mid(4), QStringList({ "1", "2" }));
        const QJsonObject played
            = OrgSteps::downloadAndPlayClip(*m_bob, got.value("msg").toString(), m_bob->home() + "/clip", kWaitMs);
        QVERIFY(played.value("bytes").toInt() > 8000);
        QVERIFY2(std::abs(played.value("dominantHz").toDouble() - 700) <= 15,
            qPrintable(QString::number(played.value("dominantHz").toDouble())));
    }

    void pictureTakesTheServersTimeAndStaysInTheChat_data()
    {
        QTest::addColumn<int>("serverClock");
        QTest::newRow("server clock as the user's") << 0;
        QTest::newRow("server clock 600 s behind") << -600;
    }

    // A sent picture takes the file server's time once uploaded, which the server gives to the
    // second. With the clocks alike, the picture stays the newest record, even within the second
    // of the texts before it; a server whose clock is behind puts it before every text the open
    // chat loaded, and the chat, read again, still shows it there.
    void pictureTakesTheServersTimeAndStaysInTheChat()
    {
        QFETCH(int, serverClock);
        const QString peer = serverClock == 0 ? QStringLiteral("10003") : QStringLiteral("10004");
        auto *model = qobject_cast<MsgRecordListModel *>(chat()->getModel(peer));
        QVERIFY(model);
        QCOMPARE(m_harness.server().control(QStringLiteral("file-clock %1").arg(serverClock)).value("fileClock").toInt(),
            serverClock);
        const auto clockBack = qScopeGuard([this] { m_harness.server().control("file-clock off"); });
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString name = QStringLiteral("图%1.png").arg(-serverClock);
        QVERIFY(picture.save(m_files.filePath(name)));
        // The texts and the upload start early in a second: mostly they end within it.
        QTRY_VERIFY(QTime::currentTime().msec() < 100);
        for (int i = 0; i < 3; ++i)
            QVERIFY(chat()->addSendMsgRecord(QStringLiteral("先发的字 %1").arg(i), peer, QUuid::createUuid(), 0, 0, true, 0) > 0);
        chat()->updateModel(peer, 0);
        QCOMPARE(model->rowCount(), 3);
        chat()->sendFile(peer, QUrl::fromLocalFile(m_files.filePath(name)), 2, 2, 0, 0);
        const int id = count("select max(msgid) from filemsg where localname = ? and category = 0", { name });
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(id).value("filestate").toInt(), 0, kWaitMs);
        const QDateTime taken = row("select datetime from msgrecord where id = ?", { id }).value("datetime").toDateTime();
        QVERIFY2(qAbs(taken.secsTo(QDateTime::currentDateTime()) + serverClock) < 60, qPrintable(taken.toString(Qt::ISODateWithMs)));
        // The model's first row is the newest.
        const int place = serverClock == 0 ? 0 : 3;
        for (int reload = 0; reload < 2; ++reload) {
            QCOMPARE(model->rowCount(), 4);
            QCOMPARE(model->index(place, 0).data(MsgBaseListModel::IdRole).toInt(), id);
            chat()->updateModel(peer, 0);
        }
    }

    // Names from a peer and from history end inside the download and cache folders.
    void hostileNamesStayInTheirFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("up") << "../x";
        QTest::newRow("absolute") << "/etc/x";
        QTest::newRow("sub-folder") << "a/b";
        QTest::newRow("empty") << "";
    }

    void hostileNamesStayInTheirFolders()
    {
        QFETCH(QString, name);
        // Bytes of their own: a name stored already is not uploaded again.
        const QString remote = bobUploads(writeBytes(m_bob->home() + "/hostile.bin", QByteArray(3000, 'h') + QTest::currentDataTag()));
        QCOMPARE(remote.size(), 32);
        const QString downloads = Core::getInstance()->getDefaultDir();
        const QString cache = DataManager::getInstance()->getTempDir();
        FileListModel *files = chat()->fileModel(kBob, 3);
        const QString offer = bobSends(3, remote, { name, "2.9KB", "2026-12-14", "bin", "0", "2" });
        QTRY_COMPARE_WITH_TIMEOUT(files->rowCount(), 1, kWaitMs);
        chat()->downloadFile(kBob, 0);
        const int offerId = recordIdOf(offer);
        QTRY_VERIFY2_WITH_TIMEOUT(recordWithFile(offerId).value("msgstate").toInt() == 1,
            QJsonDocument(QJsonObject::fromVariantMap(recordWithFile(offerId))).toJson().constData(),
            kWaitMs);
        const QString saved = QUrl(recordWithFile(offerId).value("filepath").toString()).toLocalFile();
        QVERIFY2(MediaMsgContent::isInside(downloads, saved), qPrintable(saved));
        QCOMPARE(md5Of(saved), remote);

        const QString clip = bobSends(1, remote, { name, "2.9KB", "2026-12-14", "", "3", "2" });
        QTRY_VERIFY_WITH_TIMEOUT(recordIdOf(clip) > 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(recordIdOf(clip)).value("filestate").toInt(), 1, kWaitMs);
        const QString clipPath = QUrl(recordWithFile(recordIdOf(clip)).value("filepath").toString()).toLocalFile();
        QVERIFY2(MediaMsgContent::isInside(cache, clipPath), qPrintable(clipPath));

        // The same from history: a file listed, a clip fetched.
        const QString fromHistory = newUuid();
        const QString clipFromHistory = newUuid();
        chat()->slot_onGetRoamMessage(history({ historyEntry(3, fromHistory, remote, { name, "2.9KB", "2026-12-14", "bin" }),
            historyEntry(1, clipFromHistory, remote, { name, "2.9KB", "2026-12-14", "", "3", "2" }) }));
        QTRY_VERIFY_WITH_TIMEOUT(recordIdOf(clipFromHistory) > 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(recordIdOf(clipFromHistory)).value("filestate").toInt(), 1, kWaitMs);
        QVERIFY(MediaMsgContent::isInside(
            cache, QUrl(recordWithFile(recordIdOf(clipFromHistory)).value("filepath").toString()).toLocalFile()));
        QTRY_COMPARE_WITH_TIMEOUT(files->rowCount(), 1, kWaitMs);
        chat()->downloadFile(kBob, 0);
        const int historyId = recordIdOf(fromHistory);
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(historyId).value("filestate").toInt(), 1, kWaitMs);
        QVERIFY(MediaMsgContent::isInside(downloads, QUrl(recordWithFile(historyId).value("filepath").toString()).toLocalFile()));
        QVERIFY(!QFileInfo::exists("/etc/x"));
        QVERIFY(!QFileInfo::exists(QDir(downloads).filePath("../x")));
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
        const QString remote = bobUploads(source);
        QCOMPARE(remote.size(), 32);
        const QString uuid = newUuid();
        const QString cache = DataManager::getInstance()->getTempDir();
        const CacheDecoys cached(CacheDecoys::thumbnailPaths(cache, uuid, remote));
        QVERIFY(cached.written());
        bobSends(2, remote, { "覆盖.png", "3KB", "2026-12-14", "png" }, uuid);
        QTRY_VERIFY_WITH_TIMEOUT(recordIdOf(uuid) > 0, kWaitMs);
        const int id = recordIdOf(uuid);
        QTRY_COMPARE_WITH_TIMEOUT(count("select filestate from filemsg where msgid = ? and imagetype = 1", { id }), 1, kWaitMs);
        const QString thumbnail = QUrl(row("select filepath from filemsg where msgid = ? and imagetype = 1", { id })
                                           .value("filepath").toString()).toLocalFile();
        QVERIFY2(!cached.contains(thumbnail), qPrintable(thumbnail));
        QVERIFY(MediaMsgContent::isInside(cache, thumbnail));
        QCOMPARE(QImage(thumbnail).width(), 200);
        QVERIFY(cached.untouched());
    }

    // A picture in history: its thumbnail fetched, two attachment rows, none doubled on a second fetch.
    void historyPictureIsStoredOnce()
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::darkYellow);
        const QString source = m_bob->home() + "/history/历史.png";
        QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
        QVERIFY(picture.save(source));
        const QString remote = bobUploads(source);
        QCOMPARE(remote.size(), 32);
        const QString guid = newUuid();
        const QVariantMap answer = history({ historyEntry(2, guid, remote, { "历史.png", "5KB", "2026-12-14", "png", "0", "2" }) });
        chat()->slot_onGetRoamMessage(answer);
        QTRY_VERIFY_WITH_TIMEOUT(recordIdOf(guid) > 0, kWaitMs);
        const int id = recordIdOf(guid);
        QTRY_COMPARE_WITH_TIMEOUT(count("select filestate from filemsg where msgid = ? and imagetype = 1", { id }), 1, kWaitMs);
        QCOMPARE(count("select count(*) from filemsg where msgid = ? and category = 0", { id }), 2);
        QSignalSpy stored(chat(), &ChatController::signal_chatmsgmodelchanged);
        chat()->slot_onGetRoamMessage(answer);
        QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), kWaitMs);
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { QUuid(guid).toString() }), 1);
        QCOMPARE(count("select count(*) from filemsg where msgid = ? and category = 0", { id }), 2);
        QCOMPARE(chat()->fileModel(kBob, 2)->rowCount(), 0);
    }

    // File control acts on a record of the same peer only; one without its uuid is acknowledged only.
    void fileControlOfOthersChangesNothing()
    {
        const QString path = localFile("控制.bin", 5000, 'k');
        m_harness.server().control("file-silence on");
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-silence off"); });
        FileListModel *list = chat()->fileModel(kBob, 3);
        chat()->sendFile(kBob, QUrl::fromLocalFile(path), 2, 3);
        const int id = list->index(list->rowCount() - 1, 0).data(L::MsgIdRole).toInt();
        const QString uuid = recordWithFile(id).value("msgid").toString();
        EKSDK_NAMESPACE::EkMessageArgs control;
        control.contact = EKSDK_NAMESPACE::EkContact(10003);
        control.uuid = QUuid::createUuid();
        control.type = 31;
        control.extraList = QStringList { "8", uuid };
        chat()->slot_onGetMessage(control);
        QVERIFY(list->indexByMsgId(id) >= 0);
        const QString shortOne = bobSends(31, "x", { "8" });
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", OrgSteps::with({ { "uuid", shortOne }, { "status", 1 } })));
        QVERIFY(list->indexByMsgId(id) >= 0);
        // B's "switched to the file server" is about a file B sent: the user's own sending stays.
        const QString switched = bobSends(31, "x", { "26", uuid });
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", OrgSteps::with({ { "uuid", switched }, { "status", 1 } })));
        QVERIFY(list->indexByMsgId(id) >= 0);
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { uuid }), 1);
        // From B it cancels, and the chat view's record shows it, loaded while it was sending.
        chat()->updateModel(kBob);
        QCOMPARE(shownOfRecord(id, MsgBaseListModel::MsgStateRole).toInt(), 0);
        bobSends(31, "x", { "8", uuid });
        QTRY_COMPARE_WITH_TIMEOUT(list->indexByMsgId(id), -1, kWaitMs);
        QCOMPARE(recordWithFile(id).value("filestate").toInt(), 8);
        QCOMPARE(recordWithFile(id).value("msgstate").toInt(), 3);
        QCOMPARE(shownOfRecord(id, MsgBaseListModel::MsgStateRole).toInt(), 3);
        QCOMPARE(shownOfRecord(id, MsgBaseListModel::ContentRole).toMap().value("filestate").toInt(), 8);
    }

    // B going off line fails the direct files waiting for it (29).
    void peerOffLineFailsDirectFiles()
    {
        FileListModel *list = chat()->fileModel(kBob, 3);
        const int direct = offerWaiting("直传等待.bin");
        EK_CALL(*m_bob, "EkGlobal.logout");
        QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(direct).value("filestate").toInt(), 29, kWaitMs);
        QCOMPARE(recordWithFile(direct).value("msgstate").toInt(), 3);
        QCOMPARE(list->indexByMsgId(direct), -1);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
    }

    // Group sending: three colleagues and a department ticked; a text, then four files of which
    // the fourth waits; the ticks cleared while they upload change nothing of their recipients.
    void groupSendingReachesItsRecipients()
    {
        const QStringList recipients { "10002", "10003", "10004" };
        QCOMPARE(group()->getSelectedCount(false, recipients), 3);
        QCOMPARE(group()->getSelectedDept(false, { "2" }), 1);
        QVERIFY(group()->isDeptSelected("2"));
        auto *records = qobject_cast<MsgRecordListModel *>(group()->getGroupTransMsgModel(QString::number(kAlice), 0));
        QVERIFY(records);
        group()->sendGroupTransMsg("群发的一句话");
        QCOMPARE(count("select count(*) from msgrecord where category = 2 and content = '群发的一句话' and "
                       "gtekidlist = '10002,10003,10004' and msgstate = 0"),
            1);
        QVERIFY(bobGets(QString(), 0).value("msg").toString() == "群发的一句话");
        QTRY_COMPARE_WITH_TIMEOUT(
            count("select count(*) from msgrecord where category = 0 and content = '群发的一句话' and send = 1"), 3, kWaitMs);
        records->fetchMore(QModelIndex());
        QVERIFY(records->rowCount() > 0);

        QList<QUrl> urls;
        for (int i = 0; i < 4; ++i)
            urls << QUrl::fromLocalFile(localFile(QString("群发%1.dat").arg(i), 100000 + i, char('g' + i)));
        group()->sendGroupTransFiles(urls);
        auto *list = qobject_cast<FileListModel *>(group()->getGroupTransFileModel(QString::number(kAlice)));
        QCOMPARE(list->rowCount(), 4);
        for (int i = 0; i < 3; ++i)
            QVERIFY(list->index(i, 0).data(L::TransIdRole).toInt() >= 0);
        QCOMPARE(list->index(3, 0).data(L::TransIdRole).toInt(), -1);
        QCOMPARE(list->index(3, 0).data(L::SpeedRole).toString(), QString("传输队列中..."));
        QCOMPARE(group()->freeSlots(3), 0);
        QCOMPARE(group()->waitingIds(3).size(), 1);
        // The window closes: its ticks go.
        group()->getSelectedCount(false);
        group()->getSelectedDept(false);
        group()->delGroupTransMsgModel(QString::number(kAlice));
        QStringList names;
        for (int i = 0; i < 4; ++i) {
            const QJsonObject got = OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage",
                [](const QJsonArray &a) {
                    const QJsonObject m = a.first().toObject();
                    return m["type"].toInt() == 3 && m["extraList"].toArray().first().toString().startsWith("群发");
                },
                kWaitMs));
            names << got.value("extraList").toVariant().toStringList().value(0);
        }
        names.sort();
        QCOMPARE(names, QStringList({ "群发0.dat", "群发1.dat", "群发2.dat", "群发3.dat" }));
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
        QCOMPARE(count("select count(*) from msgrecord where category = 2 and msgtype = 3 and msgstate = 1 and "
                       "gtekidlist = '10002,10003,10004'"),
            4);
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord, filemsg where msgrecord.category = 0 and "
                                        "msgrecord.msgtype = 3 and msgrecord.send = 1 and filemsg.msgid = msgrecord.id and "
                                        "filemsg.category = 0 and filemsg.localname like '群发%' and filemsg.filestate = 0"),
            12, kWaitMs);
        QCOMPARE(group()->freeSlots(3), 3);
        QCOMPARE(group()->getGroupTransEmpName({ "10002", "99999" }), QString("王芳,99999"));
    }

    // A group upload's end reported late, after the user cancelled it, gives no second slot back.
    void lateEndOfCancelledGroupUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("result");
        QTest::newRow("finished") << int(EKSDK_NAMESPACE::StatusFinished) << 0;
        QTest::newRow("failed") << int(EKSDK_NAMESPACE::StatusFailed) << 4;
    }

    void lateEndOfCancelledGroupUpload()
    {
        QFETCH(int, status);
        QFETCH(int, result);
        m_harness.server().control("file-silence on");
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-silence off"); });
        const QString alice = QString::number(kAlice);
        auto *list = qobject_cast<FileListModel *>(group()->getGroupTransFileModel(alice));
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(group()->freeSlots(3), 3);
        const auto cancelRest = qScopeGuard([alice] { group()->cancelGroupTransFiles(alice); });
        const auto send = [this, status](int i) {
            const QString name = QString("迟到%1-%2.dat").arg(status).arg(i);
            group()->sendGroupTransFile(QUrl::fromLocalFile(localFile(name, 6000 + i, char('l' + i))), 3, 0, { kBob });
        };
        for (int i = 0; i < 4; ++i)
            send(i);
        QCOMPARE(list->rowCount(), 4);
        QCOMPARE(group()->freeSlots(3), 0);
        const int cancelled = list->index(0, 0).data(L::TransIdRole).toInt();
        QVERIFY(cancelled >= 0);
        group()->cancelGroupTransFile(alice, 0);
        // The waiting fourth takes the slot the cancel gave back.
        QCOMPARE(list->rowCount(), 3);
        QVERIFY(group()->waitingIds(3).isEmpty());
        QVERIFY(list->index(2, 0).data(L::TransIdRole).toInt() >= 0);
        QCOMPARE(group()->freeSlots(3), 0);

        // The library ended the upload before it saw the cancel; its report comes now.
        EKSDK_NAMESPACE::EkFileTransItem late;
        late.transId = cancelled;
        late.mode = EKSDK_NAMESPACE::ModeUpload;
        late.transType = 2;
        late.status = EKSDK_NAMESPACE::EkFileTransStatus(status);
        late.result = EKSDK_NAMESPACE::EkFileTransResults(result);
        group()->slot_onTransStatusChanged(late);
        QCOMPARE(group()->freeSlots(3), 0);
        QCOMPARE(list->rowCount(), 3);
        // A fifth file waits instead of running as a fourth upload.
        send(4);
        QCOMPARE(list->rowCount(), 4);
        QCOMPARE(list->index(3, 0).data(L::TransIdRole).toInt(), -1);
        QCOMPARE(group()->waitingIds(3).size(), 1);

        group()->cancelGroupTransFiles(alice);
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(group()->freeSlots(3), 3);
        QVERIFY(group()->waitingIds(3).isEmpty());
    }

    // Muted heartbeats fail the listed files (27). Last: the connection stays lost.
    void lostConnectionFailsFileRows()
    {
        FileListModel *list = chat()->fileModel(kBob, 3);
        const int listed = offerWaiting("心跳.bin");
        {
            // The program's clock sped up for this case only: the loss comes after about 2 s.
            const auto fastHeartbeat = ProgramSteps::timingsScaledTo(0.1);
            QVERIFY(ProgramSteps::muteOwnHeartbeats(m_harness.server()));
            using EKSDK_NAMESPACE::EkTimings;
            // The session is lost only after the unanswered heartbeats, each a period apart.
            const int lostAfterMs = EkTimings::ms(EkTimings::HeartbeatTick) * EkTimings::HeartbeatPeriodTicks
                * (EkTimings::HeartbeatMisses + 1);
            QTRY_COMPARE_WITH_TIMEOUT(recordWithFile(listed).value("filestate").toInt(), 27, lostAfterMs + kWaitMs);
            QCOMPARE(recordWithFile(listed).value("msgstate").toInt(), 3);
            QCOMPARE(list->rowCount(), 0);
            m_harness.server().control("unmute-heartbeat");
            QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        }
    }
};

EK_TEST_MAIN(TestChatTransfer)
#include "tst_chattransfer.moc"
