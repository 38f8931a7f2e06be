#include "cdatabase.h"
#include "caudiodevices.h"
#include "chatcontrollerwidget.h"
#include "core.h"
#include "datamanager.h"
#include "ekaudiotools.h"
#include "ektestgui.h"
#include "ektone.h"
#include "filelistmodel.h"
#include "harness.h"
#include "mediamsgcontent.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "sdkdatamanager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001; // the program under test
const quint32 kBob = 10002;   // peer 0
const quint32 kLina = 10003;  // never logged in
const QString kBobText = QStringLiteral("10002");
const int kWaitMs = 30000;

ChatControllerWidget *chat()
{
    return ChatControllerWidget::getInstance();
}

using ProgramSteps::count;

// One row of a statement, by column name.
QVariantMap row(const QString &sql, const QVariantList &values)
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

// A record of the program by message uuid, with its newest attachment of image type 0.
QVariantMap recordWithFile(const QString &uuid)
{
    return row("select msgrecord.id, msgrecord.msgstate, msgrecord.msgtype, msgrecord.send, msgrecord.content, "
               "msgrecord.sign, filemsg.id as fileid, filemsg.filestate, filemsg.filetrantype, filemsg.filepath, "
               "filemsg.localname from msgrecord left join filemsg on filemsg.msgid = msgrecord.id and "
               "filemsg.imagetype = 0 and filemsg.category = 0 where msgrecord.msgid = ? order by filemsg.id desc",
        { QUuid(uuid).toString() });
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

QJsonObject message(quint32 to, int type, const QString &text, const QStringList &extra, const QString &uuid)
{
    return { { "contact", QJsonObject { { "ekid", double(to) }, { "status", 2 } } }, { "uuid", uuid }, { "msg", text },
        { "type", type }, { "sign", 0 }, { "extraList", QJsonArray::fromStringList(extra) } };
}

QString newUuid()
{
    return QUuid::createUuid().toString();
}

} // namespace

// Files, pictures and voice clips of the widget interface's chat controller in this process,
// logged in as 张伟 (A), with 王芳 (B) as a test peer.
class TestChatMedia : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;
    QTemporaryDir m_files;

    // B uploads a file through the file server; its remote name.
    QString bobUploads(const QString &path)
    {
        const PeerReply reply = m_bob->invoke("EKFileTransferManager.uploadFile", { path, newUuid(), 2 });
        const uint id = uint(reply.result.toDouble());
        if (!reply.ok() || id == 0)
            return QString();
        const QJsonObject done = OrgSteps::firstObject(m_bob->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
            [id](const QJsonArray &a) {
                const QJsonObject r = a.first().toObject();
                return uint(r["nTransferId"].toDouble()) == id && r["eStatus"].toInt() == 4;
            },
            kWaitMs));
        return done.value("strRemoteName").toString();
    }

    // B sends a message to A; its uuid.
    QString bobSends(int type, const QString &text, const QStringList &extra, QString uuid = QString())
    {
        if (uuid.isEmpty())
            uuid = newUuid();
        const QString failure = OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { message(kAlice, type, text, extra, uuid) });
        return failure.isEmpty() ? uuid : QString();
    }

    // The session of the newest organisation log-in of an account.
    int newestSession(quint32 ekid)
    {
        int newest = -1;
        for (const QJsonValue &login : m_harness.server().control("logins").value("logins").toArray()) {
            if (quint32(login["ekid"].toDouble()) == ekid)
                newest = qMax(newest, login["session"].toInt());
        }
        return newest;
    }

    QString localFile(const QString &name, int size, char fill)
    {
        return writeBytes(m_files.filePath(name), QByteArray(size, fill));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        m_bob = &m_harness.peer(0);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        const int filePort = m_harness.server().port("file");
        EK_CALL(*m_bob, "DataManager.setFileServer", { "127.0.0.1", filePort });
        chat();
        const QVariantMap answer = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword);
        QCOMPARE(answer.value("result").toInt(), 0);
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = quint16(filePort);
        QTRY_VERIFY_WITH_TIMEOUT(count("select count(*) from emp where ekid = '10002'") == 1, kWaitMs);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void fileGoesByThePeersPlatforms_data()
    {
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
        const QString peer = platforms.isEmpty() ? QString::number(kLina) : kBobText;
        std::unique_ptr<PeerProcess> secondBob;
        if (platforms == "2")
            QVERIFY(!m_harness.server().control(QString("device-platform %1 1").arg(newestSession(kBob))).contains("error"));
        if (platforms == "1,2") {
            PeerProcess *other = m_harness.addPeer();
            QVERIFY(other);
            QCOMPARE(OrgSteps::logIn(*other, "wangfang", kPassword).value("result").toInt(-1), 0);
            QVERIFY(!m_harness.server().control(QString("device-platform %1 1").arg(newestSession(kBob))).contains("error"));
        }
        const QString tag = QTest::currentDataTag();
        const QString name = QString("发送%1.bin").arg(qHash(tag));
        QString path = localFile(name, 70000, 'a' + char(qHash(tag) % 20));
        if (folder) {
            path = m_files.filePath("folder" + QString::number(qHash(tag)));
            QVERIFY(!writeBytes(path + "/inner.txt", "x").isEmpty());
        }
        QSignalSpy warnings(chat(), &ChatControllerWidget::sigWarning);
        QSignalSpy opened(chat(), &ChatControllerWidget::openFileTransView);
        FileListModel *list = chat()->fileListModel(peer, 3);
        const int recordsBefore = count("select count(*) from msgrecord where msgtype = 3 and send = 1 and ekid = ?", { peer });
        const int logFrom = m_harness.server().logLines().size();
        chat()->sendFiles(peer, { QUrl::fromLocalFile(path) }, onLineState, 3);
        if (!warning.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(warnings.size(), 1, kWaitMs);
            QCOMPARE(warnings.first().first().toString(), warning);
            QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
            QCOMPARE(count("select count(*) from msgrecord where msgtype = 3 and send = 1 and ekid = ?", { peer }), recordsBefore);
        } else {
            QCOMPARE(list->rowCount(), 1);
            QCOMPARE(opened.size(), 1);
            const QString uuid = list->data(list->index(0, 0), FileListModel::UuidRole).toString();
            QCOMPARE(list->data(list->index(0, 0), FileListModel::TotalSizeRole).toString(), QString("68.4KB"));
            if (transferType == 0) {
                // B takes the direct offer into a file of its own.
                const QJsonObject offer = OrgSteps::firstObject(m_bob->waitForSignal(
                    "EkMessage.onGetMessage", OrgSteps::with({ { "uuid", uuid } }), kWaitMs));
                QCOMPARE(offer.value("type").toInt(), 3);
                const QStringList extra = offer.value("extraList").toVariant().toStringList();
                QCOMPARE(extra.value(0), name);
                QCOMPARE(extra.value(5), QString("0"));
                const QString target = m_bob->home() + "/direct/" + name;
                QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
                const uint id = uint(m_bob->invoke("EKFileTransferManager.downloadFile",
                    { target, uuid, true, offer.value("msg").toString(), 0 }).result.toDouble());
                QVERIFY(id != 0);
                QVERIFY(m_bob->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                    [id](const QJsonArray &a) {
                        const QJsonObject r = a.first().toObject();
                        return uint(r["nTransferId"].toDouble()) == id && r["eStatus"].toInt() == 9;
                    },
                    kWaitMs));
                // Both sides have left the file server for their direct link.
                QTRY_VERIFY_WITH_TIMEOUT(m_harness.server().logLines().mid(logFrom).filter("file logout ekid=").size() >= 2, kWaitMs);
                QCOMPARE(m_bob->invoke("EKFileTransferManager.startOnlineTransfer", { double(id), target }).result.toBool(), true);
                QTRY_COMPARE_WITH_TIMEOUT(md5Of(target), md5Of(path), kWaitMs);
            }
            // Written when the transfer ends; the server's acknowledgement of its message may follow.
            QTRY_VERIFY_WITH_TIMEOUT(!recordWithFile(uuid).isEmpty(), kWaitMs);
            const QVariantMap stored = recordWithFile(uuid);
            QVERIFY2(QList<int>({ 1, 2, 4 }).contains(stored.value("msgstate").toInt()), qPrintable(stored.value("msgstate").toString()));
            QCOMPARE(stored.value("filetrantype").toInt(), transferType);
            QCOMPARE(stored.value("content").toString(), md5Of(path));
            QCOMPARE(stored.value("localname").toString(), name);
            QVERIFY2(QList<int>({ 0, 24 }).contains(stored.value("filestate").toInt()), qPrintable(stored.value("filestate").toString()));
            QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 0, kWaitMs);
            if (transferType == 2 && peer == kBobText) {
                const QJsonObject got = OrgSteps::firstObject(m_bob->waitForSignal(
                    "EkMessage.onGetMessage", OrgSteps::with({ { "uuid", uuid } }), kWaitMs));
                QCOMPARE(got.value("type").toInt(), 3);
                QCOMPARE(got.value("msg").toString(), md5Of(path));
                const QStringList extra = got.value("extraList").toVariant().toStringList();
                QCOMPARE(extra.size(), 6);
                QCOMPARE(extra.at(0), name);
                QCOMPARE(extra.at(1), QString("68.4KB"));
                QCOMPARE(extra.at(3), QString("bin"));
                QCOMPARE(extra.mid(4), QStringList({ "0", "2" }));
            }
        }
        if (platforms == "2" || platforms == "1,2")
            m_harness.server().control(QString("device-platform %1 54").arg(newestSession(kBob)));
        if (platforms == "1,2") {
            PeerProcess &other = m_harness.peer(m_harness.peerCount() - 1);
            EK_CALL(other, "EkGlobal.logout");
        }
    }
};

EK_TEST_MAIN(TestChatMedia)
#include "tst_chatmedia.moc"
