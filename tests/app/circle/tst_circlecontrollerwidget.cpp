#include "authmsgtablemodel.h"
#include "testscene.h"
#include "cachedecoys.h"
#include "cdatabase.h"
#include "circlecontrollerwidget.h"
#include "circlelistmodel.h"
#include "circlemsgbaselistmodel.h"
#include "circletablemodel.h"
#include "core.h"
#include "ekcircle.h"
#include "ekcircleroammsgthreadwidget.h"
#include "datamanager.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "file.h"
#include "filelistmodel.h"
#include "harness.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "sdkdatamanager.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QWidget>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
using Accept = std::function<bool(const QJsonArray &)>;
using ProgramSteps::count;
using L = FileListModel;

CircleControllerWidget *circles()
{
    return CircleControllerWidget::getInstance();
}

QJsonObject first(const QJsonArray &args)
{
    return args.at(0).toObject();
}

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

QVariantMap record(const QString &guid)
{
    return row("select * from circlemsg where msgid = ?", { QUuid(guid).toString() });
}

// The record with its attachment of that image type.
QVariantMap attachment(int recordId, int imagetype = 0)
{
    return row("select * from filemsg where msgid = ? and category = 1 and imagetype = ? order by id desc",
        { recordId, imagetype });
}

QJsonObject message(const QString &circleId, const QString &text, int type = 0, const QStringList &extra = {},
    const QString &uuid = QUuid::createUuid().toString())
{
    static int msgid = 500;
    return { { "circleid", circleId.toInt() }, { "msgid", ++msgid }, { "uuid", uuid }, { "msg", text },
        { "type", type }, { "extraList", QJsonArray::fromStringList(extra) } };
}

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

QByteArray pngBytes(const QColor &colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The widget interface's circle controller in this process, logged in as 张伟 (A, 10001), with
// 王芳 (B, 10002) and 李娜 (C, 10003) as test peers: B's circle 周会群 holds all three, C's
// 读书会 holds C and A, C's 闲聊组 holds C and B only.
class TestCircleControllerWidget : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_b = nullptr;
    PeerProcess *m_c = nullptr;
    QTemporaryDir m_files;
    QString m_weekly;
    QString m_reading;
    QString m_chat;

    DevServerProcess &server() { return m_harness.server(); }

    // B uploads a file through the file server; its remote name.
    QString uploads(PeerProcess &peer, const QString &path)
    {
        const QString uuid = QUuid::createUuid().toString();
        const PeerReply reply = peer.invoke("EKFileTransferManager.uploadFile", { path, uuid, 2 });
        if (!reply.ok() || reply.result.toDouble() == 0)
            return QString();
        return OrgSteps::firstObject(peer.waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                                         [uuid](const QJsonArray &a) {
                                             const QJsonObject r = a.first().toObject();
                                             return r["strUuid"].toString() == uuid && r["eStatus"].toInt() == 4;
                                         },
                                         kWaitMs))
            .value("strRemoteName")
            .toString();
    }

    int countLog(const QString &pattern) { return server().countLogLines(QRegularExpression(pattern)); }

    void logInA()
    {
        QCOMPARE(ProgramSteps::logIn(server(), "zhangwei", kPassword).value("result").toInt(), 0);
        auto *data = EKSDK_NAMESPACE::DataManager::getInstance();
        data->fileServerHost = QStringLiteral("127.0.0.1");
        data->fileServerPort = server().port("file");
    }

private slots:
    void initTestCase()
    {
        // A peer that re-logs in after a heartbeat loss fails what it sends meanwhile.
        QVERIFY2(m_harness.start(2, { "--seed-password", kPassword }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        m_b = &m_harness.peer(0);
        m_c = &m_harness.peer(1);
        QCOMPARE(OrgSteps::logIn(*m_b, "wangfang", kPassword).value("result").toInt(-1), 0);
        QCOMPARE(OrgSteps::logIn(*m_c, "lina", kPassword).value("result").toInt(-1), 0);
        for (PeerProcess *peer : { m_b, m_c })
            EK_CALL(*peer, "DataManager.setFileServer", { "127.0.0.1", server().port("file") });
        // 闲聊组 is whole before A logs in: A reads a circle's members only when the circle is new to
        // its list, and a listing between its creation and B's addition would leave A one member.
        m_chat = OrgSteps::createCircle(*m_c, "闲聊组", { 10002 });
        circles();
        logInA();
        m_weekly = OrgSteps::createCircle(*m_b, "周会群", { 10001, 10003 });
        m_reading = OrgSteps::createCircle(*m_c, "读书会", { 10001 });
        QVERIFY(!m_weekly.isEmpty() && !m_reading.isEmpty() && !m_chat.isEmpty());
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // The organisation's circles fill the list model, each new circle its members.
    void listsAndMembersFillTheModels()
    {
        circles()->getEnCircle("1001");
        CircleListModel *list = circles()->enmodel();
        // The organisation's circles, 闲聊组 too.
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from circleuser where circleid = ?", { m_weekly }), 3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from circleuser where circleid = ?", { m_reading }), 2, kWaitMs);
        // Before the lists fail: a member read still under way would be refused for good.
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from circleuser where circleid = ?", { m_chat }), 2, kWaitMs);
        auto *members = qobject_cast<QAbstractItemModel *>(circles()->getUserModel(m_weekly));
        QCOMPARE(members->rowCount(), 3);
        QCOMPARE(circles()->getCircleFromLocal(m_weekly).value("circlename").toString(), QString("周会群"));
        QVERIFY(!circles()->isloginEkidCircleAdmin(m_weekly));
        // A failing answer sweeps nothing.
        server().control("circle-list-fail on");
        QSignalSpy answers(EKSDK_NAMESPACE::EkCircle::getInstance(), &EKSDK_NAMESPACE::EkCircle::recvEnCircle);
        circles()->getEnCircle("1001");
        QVERIFY(answers.wait(kWaitMs));
        server().control("circle-list-fail off");
        // The controller's queued answer was posted before the spy saw it.
        QCoreApplication::processEvents();
        list->refresh();
        QCOMPARE(list->rowCount(), 3);
    }

    // Pieces of 900 characters never split a surrogate pair; the verdicts reach the rows.
    void longTextsGoInPiecesAndStatesReachTheRows()
    {
        const QString text = QString(899, QLatin1Char('a')) + QStringLiteral("😀") + QString(900, QLatin1Char('b'));
        QCOMPARE(text.size(), 1801);
        const int before = countLog(QString("circle message ekid=10001 circle=%1 ").arg(m_weekly));
        circles()->sendCircleMsg(m_weekly, text);
        QVERIFY(server().waitForLog(
            QRegularExpression(QString("circle message ekid=10001 circle=%1 ").arg(m_weekly)), before + 3, kWaitMs));
        QCOMPARE(count("select count(*) from circlemsg where circleid = ? and send = 1", { m_weekly }), 3);
        QTRY_COMPARE_WITH_TIMEOUT(
            count("select count(*) from circlemsg where circleid = ? and send = 1 and msgstate = 2", { m_weekly }), 3,
            kWaitMs);
        QString received;
        for (int i = 0; i < 3; ++i) {
            const QJsonObject got = first(*m_b->waitForSignal("EkCircle.sigRecvCircleMsg"));
            QVERIFY(!QChar(got.value("msg").toString().back()).isHighSurrogate());
            received += got.value("msg").toString();
        }
        QCOMPARE(received, text);

        // Not a member of 闲聊组: refused, state 3.
        circles()->sendCircleMsg(m_chat, "不该送到");
        QTRY_COMPARE_WITH_TIMEOUT(
            row("select msgstate from circlemsg where circleid = ? and msg = ?", { m_chat, "不该送到" }).value("msgstate").toInt(),
            3, kWaitMs);
    }

    // B's mention while A's window is open; the same message twice gives one row and two receipts.
    void mentionAndDuplicate()
    {
        QWidget window;
        WindowManager *windows = WindowController::getInstance()->getCircleChatWindowManager();
        const QString key = windows->getKey(QVariantMap { { "ekid", m_weekly } });
        windows->insert(key, &window);
        QSignalSpy mentioned(circles(), &CircleControllerWidget::atCircleUser);
        const int receipts = countLog(QString("circle receipt ekid=10001 circle=%1 ").arg(m_weekly));
        const QJsonObject sent = message(m_weekly, "@张伟 请看 <b>议程</b>", 0, { "10001:10003" });
        EK_CALL(*m_b, "EkCircle.sendCircleMsg", { sent });
        QTRY_VERIFY_WITH_TIMEOUT(!mentioned.isEmpty(), kWaitMs);
        QCOMPARE(mentioned.first().first().toMap().value("circleid").toString(), m_weekly);
        const QVariantMap stored = record(sent.value("uuid").toString());
        QCOMPARE(stored.value("atread").toInt(), 0);
        QCOMPARE(stored.value("atuserlist").toString(), QString("10001:10003"));
        const QVariantList alerts = circles()->getAtMsgAlert(m_weekly);
        QCOMPARE(alerts.size(), 1);
        QVERIFY(!alerts.first().toMap().value("msg").toString().contains("<b>"));
        QVERIFY(alerts.first().toMap().value("msg").toString().contains("&lt;b&gt;"));
        QVERIFY(circles()->atmsgReadClicked(stored.value("id").toInt()));
        QVERIFY(circles()->getAtMsgAlert(m_weekly).isEmpty());

        QCOMPARE(server().control("circle-redeliver " + sent.value("uuid").toString()).value("sent").toInt() > 0, true);
        QVERIFY(server().waitForLog(
            QRegularExpression(QString("circle receipt ekid=10001 circle=%1 ").arg(m_weekly)), receipts + 2, kWaitMs));
        QCOMPARE(count("select count(*) from circlemsg where msgid = ?", { QUuid(sent.value("uuid").toString()).toString() }), 1);
        QCOMPARE(mentioned.size(), 1);
        windows->remove(key, &window);
    }

    // B's picture: its thumbnail "<remote>_min" is fetched into a cache file named after the guid;
    // two pictures of one server name both get their rows.
    void pictureFetchesItsThumbnail()
    {
        const QString remote = uploads(*m_b, writeBytes(m_files.filePath("p.png"), pngBytes(Qt::red)));
        QVERIFY(!remote.isEmpty());
        QStringList guids;
        for (int i = 0; i < 2; ++i) {
            const QJsonObject sent = message(m_weekly, remote, 2, { "p.png", "2KB", "2026-12-14", "png", remote });
            guids << sent.value("uuid").toString();
            EK_CALL(*m_b, "EkCircle.sendCircleMsg", { sent });
        }
        for (const QString &guid : qAsConst(guids)) {
            QTRY_VERIFY_WITH_TIMEOUT(!record(guid).isEmpty(), kWaitMs);
            const int id = record(guid).value("id").toInt();
            QTRY_COMPARE_WITH_TIMEOUT(attachment(id, 1).value("filestate").toInt(), 1, kWaitMs);
            const QString thumbnail = QUrl(attachment(id, 1).value("filepath").toString()).toLocalFile();
            QVERIFY2(QFileInfo(thumbnail).fileName().startsWith(QUuid(guid).toString(QUuid::WithoutBraces)), qPrintable(thumbnail));
            QVERIFY(QFileInfo(thumbnail).size() > 0);
            QVERIFY(!attachment(id, 0).isEmpty());
        }
        QVERIFY(countLog(QString("file download.*%1_min").arg(remote)) >= 1);
    }

    // A peer's clip or picture never lands on a file of the cache: not on the file its own name and
    // uuid would make, and not on one a hostile name climbs to.
    void mediaNeverLandsOnACachedFile()
    {
        const QByteArray clip = QByteArray::fromHex("00000001") + QByteArray(400, 'c');
        const QString remote = uploads(*m_b, writeBytes(m_files.filePath("clip.ekv"), clip));
        QVERIFY(!remote.isEmpty());
        const QString guid = QUuid::createUuid().toString();
        const QString cache = DataManager::getInstance()->getTempDir();
        const CacheDecoys cached({ cache + "/" + QUuid(guid).toString(QUuid::WithoutBraces) + "_clip.ekv",
            cache + "/clip.ekv" });
        QVERIFY(cached.written());
        EK_CALL(*m_b, "EkCircle.sendCircleMsg",
            { message(m_weekly, remote, 1, { "../clip.ekv", "1KB", "2026-12-14", "ekv", "3" }, guid) });
        QTRY_VERIFY_WITH_TIMEOUT(!record(guid).isEmpty(), kWaitMs);
        const int id = record(guid).value("id").toInt();
        QTRY_COMPARE_WITH_TIMEOUT(attachment(id).value("filestate").toInt(), 1, kWaitMs);
        const QString path = QUrl(attachment(id).value("filepath").toString()).toLocalFile();
        QVERIFY2(!cached.contains(path), qPrintable(path));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(cache).absoluteFilePath());
        QCOMPARE(attachment(id).value("localname").toString(), QString("clip.ekv"));
        QFile received(path);
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(received.readAll(), clip);
        QVERIFY(cached.untouched());
    }

    // B's file is listed, not fetched; accepting it beside a file of that name saves "name(1)".
    void fileOfferAcceptedBesideAnExistingOne()
    {
        const QByteArray bytes(70000, 'f');
        const QString remote = uploads(*m_b, writeBytes(m_files.filePath("计划.txt"), bytes));
        QVERIFY(!remote.isEmpty());
        QSignalSpy opened(circles(), &CircleControllerWidget::openFileTransView);
        const QJsonObject sent = message(m_weekly, remote, 3, { "../计划.txt", "68.4KB", "2026-12-14", "txt", remote });
        EK_CALL(*m_b, "EkCircle.sendCircleMsg", { sent });
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), kWaitMs);
        FileListModel *list = circles()->fileListModel(m_weekly, 3);
        QCOMPARE(list->rowCount(), 1);
        const QModelIndex entry = list->index(0, 0);
        QCOMPARE(entry.data(L::TransIdRole).toInt(), 0);
        QCOMPARE(entry.data(L::LocalNameRole).toString(), QString("计划.txt"));
        QCOMPARE(record(sent.value("uuid").toString()).value("msgstate").toInt(), -1);
        QVERIFY(circles()->hasRecvFile(m_weekly));

        const QString folder = Core::getInstance()->getDefaultDir();
        QVERIFY(!writeBytes(folder + "/计划.txt", "mine").isEmpty());
        circles()->downloadFile(m_weekly, 0);
        const int id = record(sent.value("uuid").toString()).value("id").toInt();
        QTRY_COMPARE_WITH_TIMEOUT(attachment(id).value("filestate").toInt(), 1, kWaitMs);
        QCOMPARE(list->rowCount(), 0);
        QFile saved(folder + "/计划(1).txt");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
        QFile mine(folder + "/计划.txt");
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
        QCOMPARE(record(sent.value("uuid").toString()).value("msgstate").toInt(), 1);
    }

    // B offers 70,000 bytes of the file server as 80 bytes: "接收" is refused before a byte is
    // written, and the record keeps the state its bubble tells (the widget bubble's text is
    // tst_chatmediawindow's).
    void fileLargerThanItsOfferIsRefused()
    {
        const QByteArray bytes(70000, 'g');
        const QString remote = uploads(*m_b, writeBytes(m_files.filePath("小文件.txt"), bytes));
        QVERIFY(!remote.isEmpty());
        const QJsonObject sent = message(m_weekly, remote, 3, { "小文件.txt", "80B", "2026-12-14", "txt", remote });
        EK_CALL(*m_b, "EkCircle.sendCircleMsg", { sent });
        FileListModel *list = circles()->fileListModel(m_weekly, 3);
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        circles()->downloadFile(m_weekly, 0);
        const int id = record(sent.value("uuid").toString()).value("id").toInt();
        QTRY_COMPARE_WITH_TIMEOUT(attachment(id).value("filestate").toInt(), 31, kWaitMs);
        const QDir folder(Core::getInstance()->getDefaultDir());
        QVERIFY2(folder.entryList({ "小文件*" }, QDir::Files | QDir::Hidden).isEmpty(), qPrintable(folder.path()));
    }

    // B's clip or picture of 300,000 bytes of the file server under a size naming fewer, in forms
    // the check once read as no size at all: the clip, and the thumbnail the service makes of what
    // is no picture, are refused at the server's answer and nothing of them is stored.
    void mediaLargerThanTheirOfferAreRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("size");
        QTest::newRow("clip, 80B and a zero-width space") << 1 << QString("80B\u200B");
        QTest::newRow("clip, 80B in full-width digits") << 1 << QString("８０B");
        QTest::newRow("clip, no size") << 1 << QString();
        QTest::newRow("picture, 80B and a direction mark") << 2 << QString("80B\u200E");
        QTest::newRow("picture, 80 terabytes") << 2 << QString("80TB");
    }

    void mediaLargerThanTheirOfferAreRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, size);
        const QString guid = QUuid::createUuid().toString();
        const QString remote
            = uploads(*m_b, writeBytes(m_files.filePath("big.bin"), QByteArray(300000, 'x') + guid.toUtf8()));
        QVERIFY(!remote.isEmpty());
        const QStringList extras = type == 1 ? QStringList { "clip.amr", size, "2026-12-14", "amr", "3" }
                                             : QStringList { "p.png", size, "2026-12-14", "png", remote };
        EK_CALL(*m_b, "EkCircle.sendCircleMsg", { message(m_weekly, remote, type, extras, guid) });
        QTRY_VERIFY_WITH_TIMEOUT(!record(guid).isEmpty(), kWaitMs);
        const int id = record(guid).value("id").toInt();
        const int imagetype = type == 2 ? 1 : 0;
        QTRY_COMPARE_WITH_TIMEOUT(attachment(id, imagetype).value("filestate").toInt(), 31, kWaitMs);
        const QString path = QUrl(attachment(id, imagetype).value("filepath").toString()).toLocalFile();
        QVERIFY2(!QFileInfo::exists(path) || QFileInfo(path).size() == 0, qPrintable(path));
    }

    // A's file, voice clip and picture: each upload ends with its circle message (five extras, six
    // for the clip) and a record in state 1, which the service's verdict then moves on.
    void sendingMediaSendsTheirMessagesAfterUpload_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("extras");
        QTest::newRow("file") << 3 << "报告.pdf" << 5;
        QTest::newRow("voice clip") << 1 << "clip.amr" << 6;
        QTest::newRow("picture") << 2 << "photo.png" << 5;
    }

    void sendingMediaSendsTheirMessagesAfterUpload()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, extras);
        const QByteArray bytes = type == 2 ? pngBytes(Qt::blue) : QByteArray(50000 + type, char('a' + type));
        const QString path = writeBytes(m_files.filePath(name), bytes);
        FileListModel *list = circles()->fileListModel(m_reading, type);
        int stateAtEnd = -100;
        QMetaObject::Connection watch = connect(list, &FileListModel::sigRemoveFile, this,
            [&stateAtEnd](int id) { stateAtEnd = row("select msgstate from circlemsg where id = ?", { id }).value("msgstate").toInt(); });
        circles()->sendFile(m_reading, QUrl::fromLocalFile(path), type, type == 1 ? 7 : 0);
        QCOMPARE(list->rowCount(), 1);
        const QString guid = list->index(0, 0).data(L::UuidRole).toString();
        const QJsonObject got = first(*m_c->waitForSignal("EkCircle.sigRecvCircleMsg",
            [guid](const QJsonArray &args) { return QUuid(first(args).value("uuid").toString()) == QUuid(guid); }, kWaitMs));
        disconnect(watch);
        const QJsonArray extra = got.value("extraList").toArray();
        QCOMPARE(extra.size(), extras);
        QCOMPARE(extra.at(0).toString(), name);
        QCOMPARE(extra.last().toString(), got.value("msg").toString());
        if (type == 1)
            QCOMPARE(extra.at(4).toString(), QString("7"));
        QCOMPARE(stateAtEnd, 1);
        QCOMPARE(list->rowCount(), 0);
        const QVariantMap stored = record(guid);
        QCOMPARE(stored.value("msg").toString(), got.value("msg").toString());
        QCOMPARE(attachment(stored.value("id").toInt()).value("filestate").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(record(guid).value("msgstate").toInt(), 2, kWaitMs);
    }

    // Receiving a picture again replaces the cached copy only once the new one is whole; the
    // user's own sent original is never written.
    void receivingAgainReplacesOnlyAWholeCopy()
    {
        const int id = row("select id from circlemsg where circleid = ? and msgtype = 2 and send = 0 order by id",
            { m_weekly }).value("id").toInt();
        const QVariantMap thumbnail = attachment(id, 1);
        const QString cached = QUrl(thumbnail.value("filepath").toString()).toLocalFile();
        QFile file(cached);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        QVERIFY(!writeBytes(cached, "stale").isEmpty());

        // The service has lost the file: the stale copy stays as it was.
        server().control("file-error 5 9");
        circles()->redownFile(thumbnail.value("id").toInt(), id, 2);
        // The manager's failure code, whichever it is, stands in the attachment.
        QTRY_VERIFY_WITH_TIMEOUT(attachment(id, 1).value("filestate").toInt() > 1, kWaitMs);
        server().control("file-error off");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("stale"));
        file.close();
        QVERIFY(!QFileInfo::exists(cached + ".ekredown"));

        circles()->redownFile(thumbnail.value("id").toInt(), id, 2);
        QTRY_COMPARE_WITH_TIMEOUT(attachment(id, 1).value("filestate").toInt(), 1, kWaitMs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), whole);
        file.close();

        // A's own picture: fetched into the cache, the original untouched.
        const int own = row("select id from circlemsg where circleid = ? and msgtype = 2 and send = 1", { m_reading })
                            .value("id")
                            .toInt();
        const QString original = QUrl(attachment(own).value("filepath").toString()).toLocalFile();
        QCOMPARE(original, m_files.filePath("photo.png"));
        QVERIFY(!writeBytes(original, "edited since").isEmpty());
        QSignalSpy over(circles(), &CircleControllerWidget::downloadImageFileOver);
        circles()->downloadImageFile(own);
        QVERIFY(over.wait(kWaitMs));
        QCOMPARE(over.first().at(1).toInt(), 0);
        QFile kept(original);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("edited since"));
        const QString fetched = QUrl(attachment(own).value("filepath").toString()).toLocalFile();
        QVERIFY(fetched != original);
        QVERIFY(QFileInfo(fetched).size() > 0);
    }

    // Cancelling writes 2 for an upload and 3 for a download; a resend of a file gone from disk
    // returns 3 and keeps its record.
    void cancelAndResend()
    {
        server().control("file-silence on");
        const QString path = writeBytes(m_files.filePath("取消.bin"), QByteArray(40000, 'c'));
        circles()->sendFile(m_reading, QUrl::fromLocalFile(path), 3);
        FileListModel *files = circles()->fileListModel(m_reading, 3);
        QCOMPARE(files->rowCount(), 1);
        const int upload = files->index(0, 0).data(L::MsgIdRole).toInt();
        circles()->cancelFile(m_reading, 0);
        QCOMPARE(files->rowCount(), 0);
        QCOMPARE(attachment(upload).value("filestate").toInt(), 2);
        QCOMPARE(row("select msgstate from circlemsg where id = ?", { upload }).value("msgstate").toInt(), 3);

        const QJsonObject offer = message(m_reading, "0123456789abcdef0123456789abcdef", 3, { "书.txt", "1KB", "2026-12-14", "txt" });
        EK_CALL(*m_c, "EkCircle.sendCircleMsg", { offer });
        QTRY_COMPARE_WITH_TIMEOUT(files->rowCount(), 1, kWaitMs);
        circles()->downloadFile(m_reading, 0);
        QVERIFY(files->index(0, 0).data(L::TransIdRole).toInt() > 0);
        const int download = files->index(0, 0).data(L::MsgIdRole).toInt();
        circles()->cancelFile(m_reading, 0);
        QCOMPARE(attachment(download).value("filestate").toInt(), 3);
        server().control("file-silence off");

        QVERIFY(QFile::remove(path));
        const int fileId = attachment(upload).value("id").toInt();
        QCOMPARE(circles()->resendFile(fileId, upload, 3), 3);
        QCOMPARE(count("select count(*) from circlemsg where id = ?", { upload }), 1);
        QCOMPARE(count("select count(*) from filemsg where id = ?", { fileId }), 1);
        QCOMPARE(circles()->resendFile(fileId, 999999, 3), 1);
    }

    // B and C write while A is off line: the log-in stores each message once, whether it comes
    // kept or from the history, and a second history answer adds nothing.
    void offLineMessagesAreStoredOnce()
    {
        EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->logout();
        QVERIFY(server().waitForLog(QRegularExpression("presence notice ekid=10001 status=1"), 1, kWaitMs));
        QStringList guids;
        for (int i = 0; i < 3; ++i) {
            const QJsonObject fromB = message(m_weekly, QString("B 离线 %1").arg(i));
            const QJsonObject fromC = message(m_reading, QString("C 离线 %1").arg(i));
            EK_CALL(*m_b, "EkCircle.sendCircleMsg", { fromB });
            EK_CALL(*m_c, "EkCircle.sendCircleMsg", { fromC });
            guids << fromB.value("uuid").toString() << fromC.value("uuid").toString();
        }
        // Both senders' last messages are with the stand-in before A comes back: one still on its way
        // would reach A live, not in the history answer.
        const QString lastOfB = guids.at(guids.size() - 2);
        QVERIFY(m_b->waitForSignal("EkCircle.sigSendStatusChanged",
            [&lastOfB](const QJsonArray &args) { return first(args).value("uuid").toString() == lastOfB; }, kWaitMs));
        QVERIFY(m_c->waitForSignal("EkCircle.sigSendStatusChanged",
            [&guids](const QJsonArray &args) { return first(args).value("uuid").toString() == guids.last(); }, kWaitMs));
        QSignalSpy answers(EKSDK_NAMESPACE::EkCircle::getInstance(), &EKSDK_NAMESPACE::EkCircle::recvCircleRoamMsg);
        logInA();
        for (const QString &guid : qAsConst(guids))
            QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from circlemsg where msgid = ?", { QUuid(guid).toString() }), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
        const QVariantMap answer = answers.first().first().toMap();
        QCOMPARE(answer.value("msglist").toList().size() >= guids.size(), true);

        // The same answer imported by a thread of the controller's kind, the offline entries under
        // new guids (not stored yet): each stored once, each circle refreshed; a second import of it
        // adds nothing.
        QVariantMap renewed = answer;
        QVariantList entries;
        for (const QVariant &value : answer.value("msglist").toList()) {
            QVariantMap entry = value.toMap();
            if (guids.contains(entry.value("guid").toString()))
                entry.insert("guid", QUuid::createUuid().toString());
            entries << entry;
        }
        renewed.insert("msglist", entries);
        const int before = count("select count(*) from circlemsg");
        EkCircleRoamMsgThreadWidget import;
        QSignalSpy refreshed(&import, &EkCircleRoamMsgThreadWidget::sig_updateRelatedModel);
        import.manageCircleRoamMsg(renewed);
        QCOMPARE(count("select count(*) from circlemsg"), before + guids.size());
        QSet<QString> circlesRefreshed;
        for (const QList<QVariant> &signal : qAsConst(refreshed))
            circlesRefreshed << signal.first().toString();
        QCOMPARE(circlesRefreshed, (QSet<QString> { m_weekly, m_reading }));
        refreshed.clear();
        import.manageCircleRoamMsg(renewed);
        QCOMPARE(count("select count(*) from circlemsg"), before + guids.size());
        QCOMPARE(refreshed.size(), 1);

        // The controller's own import of a second answer adds nothing either.
        QSignalSpy weekly(circles()->getMsgModel(m_weekly, 1), &QAbstractItemModel::modelReset);
        answers.clear();
        circles()->getCircelRoamMsg({ { "roomid", m_weekly }, { "count", 30 } });
        QVERIFY(answers.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!weekly.isEmpty(), kWaitMs);
        QCOMPARE(count("select count(*) from circlemsg"), before + guids.size());
    }

    // A lost connection turns the open chat views' rows still being sent into timed out, and
    // cancels the file-kind transfers only.
    void mutedHeartbeatTimesOutSendingRows()
    {
        CircleMsgBaseListModel *chat = circles()->getMsgModel(m_weekly, 0);
        chat->refresh();
        const QString offerRemote = "fedcba9876543210fedcba9876543210";
        EK_CALL(*m_b, "EkCircle.sendCircleMsg", { message(m_weekly, offerRemote, 3, { "offer.txt", "1KB", "2026-12-14", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_weekly), 1, kWaitMs);
        // A picture still listed: not a file-kind transfer, so it stays.
        FileListModel *pictures = circles()->fileListModel(m_weekly, 2);
        const int listedPictures = pictures->rowCount();
        pictures->addFile(new File(987654, 987654, false, "file:///tmp/x.png", "x.png", "abc", "2026-12-14", "png", "1KB",
            2, QVariantMap(), "0B", "0KB/s", "0.0", false, QUuid::createUuid().toString(), 0, -1));
        QVERIFY(!server().control("silence 97 on").contains("error"));
        // A loss of the busy machine's own, just before, would leave the client in re-login mode,
        // where the muted heartbeats are never reported lost: start from a session that beats.
        QSignalSpy lost(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        circles()->sendCircleMsg(m_weekly, "无人应答");
        const QVariantMap waiting = row("select * from circlemsg where msg = ?", { "无人应答" });
        QCOMPARE(waiting.value("msgstate").toInt(), 0);
        const int accepted = count("select count(*) from circlemsg where circleid = ? and send = 1 and msgstate = 2", { m_weekly });
        // The re-login every 3 s stays unanswered until the connection is given back.
        server().control("orglogin-silence on");
        QVERIFY(ProgramSteps::muteOwnHeartbeats(server()));
        QTRY_VERIFY_WITH_TIMEOUT(lost.contains(QVariantList { 1 }), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(row("select msgstate from circlemsg where id = ?", { waiting.value("id") }).value("msgstate").toInt(), 7, kWaitMs);
        QCOMPARE(count("select count(*) from circlemsg where circleid = ? and send = 1 and msgstate = 2", { m_weekly }), accepted);
        QCOMPARE(circles()->getFileCount(m_weekly), 0);
        QCOMPARE(pictures->rowCount(), listedPictures + 1);
        pictures->removeFile(pictures->modelIndexById(987654));
        // The re-login asks for the circle list and the history again; both land on task threads,
        // and the next case must not have them store a circle's rows after it removed them.
        bool listAnswered = false;
        bool listMerged = false;
        EKSDK_NAMESPACE::EkCircle *service = EKSDK_NAMESPACE::EkCircle::getInstance();
        QSignalSpy histories(service, &EKSDK_NAMESPACE::EkCircle::recvCircleRoamMsg);
        const QMetaObject::Connection answered
            = connect(service, &EKSDK_NAMESPACE::EkCircle::recvEnCircle, this, [&listAnswered] { listAnswered = true; });
        const QMetaObject::Connection merged = connect(circles()->enmodel(), &QAbstractItemModel::modelReset, this,
            [&listAnswered, &listMerged] { listMerged = listMerged || listAnswered; });
        const auto forget = qScopeGuard([answered, merged] {
            disconnect(answered);
            disconnect(merged);
        });
        server().control("unmute-heartbeat");
        server().control("silence 97 off");
        server().control("orglogin-silence off");
        QTRY_COMPARE_WITH_TIMEOUT(EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->getLoginStatus(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!histories.isEmpty() && listMerged, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!circles()->importingHistory(), kWaitMs);
    }

    // B's notice is stored with its prefix and time; then B removes A from 周会群.
    void noticeThenRemoval()
    {
        QSignalSpy notices(circles(), &CircleControllerWidget::recvNotice);
        EK_CALL(*m_b, "EkCircle.sendNotice", { QJsonObject { { "circleid", m_weekly.toInt() }, { "packid", 1 },
                                                  { "orgid", 1001 }, { "notice", QJsonObject { { "gonggao", "周五开会" } } } } });
        QVERIFY(m_b->waitForSignal("EkCircle.sendNoticeResult"));
        circles()->getNotice(m_weekly);
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), kWaitMs);
        const QVariantMap circle = row("select circlenotice, noticetime from circle where circleid = ?", { m_weekly });
        QCOMPARE(circle.value("circlenotice").toString(), QString("公告:周五开会"));
        QVERIFY(!circle.value("noticetime").toString().isEmpty());

        QSignalSpy closed(circles(), &CircleControllerWidget::closeCircleChatView);
        EK_CALL(*m_b, "EkCircle.manageCircleUser",
            { QJsonObject { { "type", 2 }, { "circleid", m_weekly.toInt() },
                { "userlist", QJsonArray { QJsonObject { { "userekid", 10001 }, { "usertype", 0 }, { "name", "成员10001" } } } } } });
        QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), kWaitMs);
        QCOMPARE(closed.first().at(0).toString(), m_weekly);
        QCOMPARE(closed.first().at(1).toInt(), 0);
        QCOMPARE(count("select count(*) from circlemsg where circleid = ?", { m_weekly }), 0);
        QCOMPARE(count("select count(*) from circleuser where circleid = ?", { m_weekly }), 0);
        QCOMPARE(count("select count(*) from circle where circleid = ?", { m_weekly }), 0);
        QCOMPARE(row("select authinfo, authstate from authmsg where circleid = ?", { m_weekly }).value("authinfo").toString(),
            QString("你已被管理员移出群组 周会群"));
        QCOMPARE(circles()->getCircleAuthMsgUnRead(), 1);
    }

    // 闲聊组 is listed (the organisation's circles) with its two members read; C adds A to it and
    // A's member rows follow, though the circle list itself brings nothing new.
    void addedToAListedCircleReadsItsMembers()
    {
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from circleuser where circleid = ?", { m_chat }), 2, kWaitMs);
        EK_CALL(*m_c, "EkCircle.manageCircleUser",
            { QJsonObject { { "type", 0 }, { "circleid", m_chat.toInt() },
                { "userlist", QJsonArray { QJsonObject { { "userekid", 10001 }, { "usertype", 0 }, { "name", "张伟" } } } } } });
        QVERIFY(m_c->waitForSignal("EkCircle.manageUserResult", OrgSteps::with({ { "type", 0 } })));
        QTRY_COMPARE_WITH_TIMEOUT(
            count("select count(*) from circleuser where circleid = ? and userekid = '10001'", { m_chat }), 1, kWaitMs);
        QCOMPARE(count("select count(*) from circleuser where circleid = ?", { m_chat }), 3);
    }

    // A's own circle with C: B's join request agreed, B leaving, A's edit of C and A's removal of
    // C. The service tells the other members of each change, never A's own session: A's member
    // rows and list follow all the same.
    void ownCircleMembersFollowEveryChange()
    {
        QSignalSpy saved(circles(), &CircleControllerWidget::saveCircleResult);
        circles()->saveCircle(QVariantMap { { "type", 1 }, { "name", "张伟的群组" }, { "roomtype", 5 },
            { "property", 1 }, { "orgid", 1001 } });
        QVERIFY(saved.count() || saved.wait(kWaitMs));
        const QString circle = QString::number(saved.first().first().toMap().value("circleid").toInt());
        QVERIFY(circle.toInt() > 0);
        auto members = [&circle] { return count("select count(*) from circleuser where circleid = ?", { circle }); };
        auto has = [&circle](const char *ekid) {
            return count("select count(*) from circleuser where circleid = ? and userekid = ?", { circle, ekid });
        };
        auto change = [&circle](int type, int ekid, const QString &card) {
            circles()->manageCircleUser(QVariantMap { { "type", type }, { "circleid", circle },
                { "userlist", QVariantList { QVariantMap { { "userekid", ekid }, { "usertype", 0 }, { "name", card } } } } });
        };
        change(0, 10003, "李娜");
        QTRY_COMPARE_WITH_TIMEOUT(members(), 2, kWaitMs);
        QCOMPARE(circles()->getCircleUserFromLocal(circle).size(), 2);
        auto *list = qobject_cast<QAbstractItemModel *>(circles()->getUserModel(circle));
        QCOMPARE(list->rowCount(), 2);

        EK_CALL(*m_b, "EkCircle.applyCircle", { QJsonObject { { "circleid", circle }, { "authinfo", "我是王芳" } } });
        QTRY_COMPARE_WITH_TIMEOUT(
            count("select count(*) from authmsg where circleid = ? and ekid = '10002' and authstate = 0", { circle }), 1,
            kWaitMs);
        const int request = count("select id from authmsg where circleid = ? and ekid = '10002'", { circle });
        QSignalSpy replied(circles(), &CircleControllerWidget::applyReplyResult);
        circles()->applyCircleReply(
            QVariantMap { { "id", request }, { "circleid", circle }, { "toekid", "10002" }, { "reply", 0 } });
        QVERIFY(replied.count() || replied.wait(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(has("10002"), 1, kWaitMs);
        QTRY_COMPARE(list->rowCount(), 3);

        EK_CALL(*m_b, "EkCircle.quitCircle", { QJsonObject { { "circleid", circle.toInt() } } });
        QTRY_COMPARE_WITH_TIMEOUT(has("10002"), 0, kWaitMs);
        QCOMPARE(members(), 2);
        QTRY_COMPARE(list->rowCount(), 2);

        change(1, 10003, "李娜娜:::::13800010003");
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getCircleUserInfoByEkid(circle, "10003").value("name").toString(),
            QString("李娜娜"), kWaitMs);
        change(2, 10003, "李娜娜");
        QTRY_COMPARE_WITH_TIMEOUT(has("10003"), 0, kWaitMs);
        QCOMPARE(has("10001"), 1);
        QTRY_COMPARE(list->rowCount(), 1);
    }
};

EK_TEST_MAIN(TestCircleControllerWidget)
#include "tst_circlecontrollerwidget.moc"
