#include "cdatabase.h"
#include "testscene.h"
#include "chatcontroller.h"
#include "datamanager.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "ektone.h"
#include "filedialogsteps.h"
#include "filelistmodel.h"
#include "logincontroller.h"
#include "messageboxcloser.h"
#include "onlinestatcontroller.h"
#include "injectedtone.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "qmlpeertest.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTime>

#include <cmath>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
// B's chat window with A, and A's with B.
const QString kBobsChat = QStringLiteral("chatView_10001");
const QString kAlicesChat = QStringLiteral("chatView_10002");

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5) : QByteArray();
}
} // namespace

// Files between two QML clients on a real X server against the stand-in: 张伟 (A) in this process
// sends through the chat window's file dialog, 王芳 (B) in ekvo-qmlpeer takes or loses them in
// hers. B is on line on one desktop, so the files go directly; pictures go through the file
// server.
class TestChatFilePeers : public QmlPeerTest
{
    Q_OBJECT

private:
    QTemporaryDir m_files;

    static QQuickWindow *alicesChat() { return window(kAlicesChat); }

    // The texts of the visible items of that name in B's chat window.
    QStringList bobTexts(const QString &name)
    {
        return m_bob.invoke(QStringLiteral("Quick.texts"), { kBobsChat, name }).result.toVariant().toStringList();
    }

    // The texts of the visible items of that name in A's chat window.
    static QStringList aliceTexts(const QString &name) { return EkTest::visibleTexts(alicesChat(), name); }

    // A file of that name and size in the test's folder, chosen in A's file dialog.
    void aliceSends(const QString &name, int size)
    {
        QFile file(m_files.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, char('a' + size % 26)));
        file.close();
        click(alicesChat(), "fileButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { name }, kWaitMs));
    }

    // B drops a file of that name on her chat window with A, A logged in again when a test before
    // ended the session: B offers it to A directly.
    void bobOffersAFile(const QString &name)
    {
        if (!LoginController::getInstance()->getLogined()) {
            QTRY_VERIFY_WITH_TIMEOUT(
                ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
            QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        }
        QFile file(m_files.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(15000, 'z'));
        file.close();
        bobCalls("Quick.drop", { kBobsChat, QJsonArray { file.fileName() } });
    }

    // The newest one-to-one record of an attachment of that name at A.
    static int recordOfFile(const QString &name)
    {
        return ProgramSteps::count("select max(msgid) from filemsg where category = 0 and localname = ?", { name });
    }

    // A named item of A's transfer view row of a record, null while there is none.
    static QQuickItem *transferItem(int record, const QString &name)
    {
        QQuickItem *row = EkTest::windowItem(alicesChat(), QStringLiteral("fileTransRow_%1").arg(record));
        return row ? EkTest::findItem(row, name) : nullptr;
    }

    // B's records of a message type (2 pictures, 1 voice clips) of the chat with A: the model's
    // content beside the stored rows.
    QJsonArray bobsRecords(int msgtype = 2)
    {
        return m_bob.invoke(QStringLiteral("Quick.attachmentRecords"), { "10001", msgtype }).result.toArray();
    }

    int bobsNewestRecord(int msgtype)
    {
        int newest = 0;
        for (const QJsonValue &record : bobsRecords(msgtype))
            newest = qMax(newest, record["id"].toInt());
        return newest;
    }

    // B's newest record of a message type, once there is one newer than the record after.
    QJsonObject bobsNewRecord(int msgtype, int after)
    {
        QJsonObject newest;
        const bool came = QTest::qWaitFor([&] {
            for (const QJsonValue &record : bobsRecords(msgtype)) {
                if (record["id"].toInt() > qMax(after, newest.value("id").toInt()))
                    newest = record.toObject();
            }
            return !newest.isEmpty();
        }, kWaitMs);
        return came ? newest : QJsonObject();
    }

    // A's newest picture record as stored and as its row in the chat window shows it.
    static QByteArray alicesPictureState()
    {
        const int record = ProgramSteps::count("select max(id) from msgrecord where msgtype = 2");
        const QVariantMap stored = ProgramSteps::row("select msgstate, datetime from msgrecord where id = ?", { record });
        const QVariantMap file = ProgramSteps::row(
            "select filestate, imagetype, filepath from filemsg where msgid = ? and category = 0", { record });
        QQuickItem *row = EkTest::windowItem(alicesChat(), QStringLiteral("record_%1").arg(record));
        QQuickItem *list = EkTest::windowItem(alicesChat(), QStringLiteral("recordList"));
        const QVariantMap shown = row ? row->property("content").toMap() : QVariantMap();
        return QStringLiteral("%1 record %2 stored %3 file %4; row %5 shows %6; list count %7")
            .arg(QTime::currentTime().toString("hh:mm:ss.zzz"))
            .arg(record)
            .arg(QString::fromUtf8(QJsonDocument::fromVariant(stored).toJson(QJsonDocument::Compact)))
            .arg(QString::fromUtf8(QJsonDocument::fromVariant(file).toJson(QJsonDocument::Compact)))
            .arg(row ? (row->isVisible() ? "visible" : "hidden") : "none")
            .arg(QString::fromUtf8(QJsonDocument::fromVariant(shown).toJson(QJsonDocument::Compact)))
            .arg(list ? list->property("count").toInt() : -1)
            .toUtf8();
    }

    // What B's bubble of a picture record shows, what the model gives it and what is stored.
    QByteArray bobsPictureState(int record)
    {
        const QString bubble = QStringLiteral("record_%1/imageBubble").arg(record);
        const QJsonObject shown { { "atHand", bob(kBobsChat, bubble, "atHand") }, { "path", bob(kBobsChat, bubble, "path") },
            { "state", bob(kBobsChat, bubble + "/pictureState") } };
        return QJsonDocument(QJsonObject { { "bubble", shown }, { "records", bobsRecords() } }).toJson(QJsonDocument::Compact);
    }

private slots:
    void initTestCase()
    {
        // Real timings on both sides: no transfer's silence timer runs out on a busy machine.
        logInBoth(kPassword, EKVO_QMLPEER, "10002", 1);
        const quint16 filePort = quint16(m_server.port("file"));
        for (const char *ekid : { "10001", "10002" })
            QCOMPARE(m_server.control(QStringLiteral("server-info ") + ekid).value("sent").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort, filePort, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStatEkid("10002"), int(OnlineStatController::OnLine), kWaitMs);

        QQuickWindow *main = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(main && main->isExposed(), kWaitMs);
        click(main, "orgTab");
        for (const QString &row : { QStringLiteral("treeRow_dept2"), QStringLiteral("treeRow_dept4") }) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(main, row), kWaitMs);
            click(main, row);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(main, "treeRow_10002"), kWaitMs);
        QVERIFY(EkTest::clickNamed(main, "treeRow_10002", Qt::LeftButton, true));
        QTRY_VERIFY_WITH_TIMEOUT(alicesChat() && alicesChat()->isExposed(), kWaitMs);
        peerOpensChatWith(m_bob, { "dept1" }, "10001");
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        m_server.control("file-relay-hold off");
        m_server.control("file-silence off");
        m_server.control("file-direct on");
        m_server.control("file-end off");
        if (QTest::currentTestFailed()) {
            qInfo("%s", qPrintable(m_bob.log()));
            qInfo("%s", qPrintable(m_server.timedLog()));
        }
    }

    void cleanupTestCase() { quitBob(); }

    // "接收" at B stores A's file beside the one of that name B has: "合同(1).txt", the older kept.
    void takenFileGetsAFreeName()
    {
        const QString folder = m_bob.invoke("Quick.defaultDir").result.toString();
        QVERIFY(!folder.isEmpty());
        QVERIFY(QDir().mkpath(folder));
        QFile older(folder + "/合同.txt");
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older");
        older.close();

        aliceSends("合同.txt", 30000);
        QVERIFY(bobSees(kBobsChat, "receiveLink", true, "visible"));
        QCOMPARE(bob(kBobsChat, "transName").toString(), "接收: " + EkTest::isolated("合同.txt"));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-offered.png") });
        bobCalls("Quick.click", { kBobsChat, "receiveLink" });

        const QString saved = folder + "/合同(1).txt";
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(saved).size(), qint64(30000), kWaitMs);
        QCOMPARE(md5Of(saved), md5Of(m_files.filePath("合同.txt")));
        QCOMPARE(QFileInfo(older.fileName()).size(), qint64(5));
        QVERIFY(QTest::qWaitFor([this] { return bobTexts("fileState").contains("在线接收文件成功"); }, kWaitMs));
        QVERIFY(QTest::qWaitFor([this] { return bobTexts("fileName").contains("[文件] " + EkTest::isolated("合同(1).txt")); }, kWaitMs));
        QVERIFY(bobSees(kBobsChat, "fileTransList", 0, "count"));
        QTRY_VERIFY_WITH_TIMEOUT(aliceTexts("fileState").contains("在线发送文件成功"), kWaitMs);
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-saved.png") });
        screenshot(alicesChat(), "chatfilepeers-a-sent.png");
    }

    void senderCancelsWhileBReceives_data()
    {
        QTest::addColumn<bool>("fileServerSilent");
        QTest::newRow("through the chat and the file server") << false;
        // B hears of it from the file-control message alone.
        QTest::newRow("through the chat alone") << true;
    }

    // A cancels a file B is receiving: B's row leaves its transfer view and B's bubble says the
    // sender cancelled, A's that A cancelled. The data goes through the stand-in's relay, which
    // holds it back past the first bytes: the file cannot be complete at B before the cancel.
    void senderCancelsWhileBReceives()
    {
        QFETCH(bool, fileServerSilent);
        const int cancelledAtB = bobTexts("fileState").count("对方取消发送文件") + 1;
        const QString step = fileServerSilent ? QStringLiteral("-chat-alone") : QString();
        QCOMPARE(m_server.control("file-direct off").value("fileDirect").toBool(), false);
        QCOMPARE(m_server.control("file-relay-hold 20000").value("fileRelayHold").toInt(), 20000);
        aliceSends("报告.bin", 300000);
        QVERIFY(bobSees(kBobsChat, "receiveLink", true, "visible"));
        QCOMPARE(bob(kBobsChat, "transName").toString(), "接收: " + EkTest::isolated("报告.bin"));
        bobCalls("Quick.click", { kBobsChat, "receiveLink" });
        // B asked for the data and has its first bytes; the rest waits at the stand-in.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.control("file-relayed").value("held").toInt() > 0, kWaitMs);
        const int relayed = m_server.control("file-relayed").value("relayed").toInt();
        QVERIFY2(relayed > 0 && relayed < 300000, qPrintable(QString::number(relayed)));
        QVERIFY(bobSees(kBobsChat, "receiveLink", false, "visible"));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-receiving" + step + ".png") });

        const int record = recordOfFile("报告.bin");
        QTRY_VERIFY(transferItem(record, "cancelLink") && transferItem(record, "cancelLink")->isVisible());
        if (fileServerSilent)
            QCOMPARE(m_server.control("file-silence on").value("fileSilent").toBool(), true);
        QVERIFY(EkTest::clickItem(alicesChat(), transferItem(record, "cancelLink")));

        QVERIFY(bobSees(kBobsChat, "fileTransList", 0, "count"));
        QVERIFY2(
            QTest::qWaitFor([&] { return bobTexts("fileState").count("对方取消发送文件") == cancelledAtB; }, kWaitMs),
            qPrintable(bobTexts("fileState").join(" | ")));
        QTRY_COMPARE(aliceTexts("fileState").count("取消在线发送文件"), cancelledAtB);
        QTRY_VERIFY(!transferItem(record, "cancelLink"));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-cancelled" + step + ".png") });
        screenshot(alicesChat(), "chatfilepeers-a-cancelled" + step + ".png");
    }

    // A's picture from the picture button opens from its bubble in the chat window's one viewer,
    // as sent, and again after the viewer was closed.
    void ownPictureOpensInTheViewer()
    {
        QImage picture(900, 600, QImage::Format_RGB32);
        picture.fill(QColor("#2e8b57"));
        QVERIFY(picture.save(m_files.filePath("风景.png")));
        click(alicesChat(), "pictureButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { "风景.png" }, kWaitMs));

        QTRY_VERIFY2_WITH_TIMEOUT(shown(alicesChat(), "bubblePicture"), alicesPictureState().constData(), kWaitMs);
        for (int opening = 0; opening < 2; ++opening) {
            click(alicesChat(), "bubblePicture");
            QQuickWindow *viewer = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((viewer = window("pictureViewer")) != nullptr, kWaitMs);
            QTRY_COMPARE(EkTest::windowItem(viewer, "viewerPicture")->property("status").toInt(), 1);
            QCOMPARE(EkTest::windowItem(viewer, "viewerPicture")->property("sourceSize").toSize(), QSize(900, 600));
            screenshot(viewer, "chatfilepeers-a-viewer.png");
            // Escape closes it.
            QVERIFY(EkTest::activateWindow(viewer, kWaitMs));
            QTest::keyClick(viewer, Qt::Key_Escape);
            QTRY_VERIFY(!window("pictureViewer"));
        }
    }

    // A's picture reaches B's bubble as its thumbnail, fetched by itself; the bubble opens B's
    // viewer, which fetches the full picture and shows it once it has come, as does the bubble.
    void pictureReachesBThumbnailFirst()
    {
        const int newest = bobsNewestRecord(2);
        QImage picture(1200, 800, QImage::Format_RGB32);
        picture.fill(QColor("#8b3a62"));
        QVERIFY(picture.save(m_files.filePath("晚霞.png")));
        click(alicesChat(), "pictureButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { "晚霞.png" }, kWaitMs));

        const int record = bobsNewRecord(2, newest).value("id").toInt();
        QVERIFY2(record > 0, QJsonDocument(bobsRecords()).toJson().constData());
        const QString bubble = QStringLiteral("record_%1/bubblePicture").arg(record);
        QVERIFY2(bobSees(kBobsChat, bubble, 1, "status"), bobsPictureState(record).constData());
        const QString thumbnail = QUrl(bob(kBobsChat, bubble, "source").toString()).toLocalFile();
        QVERIFY2(thumbnail.contains("_min."), qPrintable(thumbnail));
        QCOMPARE(QImage(thumbnail).width(), 200);
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-thumbnail.png") });

        bobCalls("Quick.click", { kBobsChat, bubble });
        QVERIFY(QTest::qWaitFor([this] { return m_bob.invoke("Quick.shown", { "pictureViewer" }).result.toBool(); }, kWaitMs));
        QString full;
        QVERIFY2(QTest::qWaitFor([&] {
            full = QUrl(bob("pictureViewer", "viewerPicture", "source").toString()).toLocalFile();
            return !full.isEmpty() && !full.contains("_min.") && bob("pictureViewer", "viewerPicture", "status") == 1;
        }, kWaitMs), bobsPictureState(record).constData());
        QCOMPARE(bob("pictureViewer", "viewerPicture", "implicitWidth").toInt(), 1200);
        QCOMPARE(QImage(full).size(), QSize(1200, 800));
        bobCalls("Quick.screenshot", { "pictureViewer", EkTest::screenshotPath("chatfilepeers-b-viewer.png") });
        const QJsonValue shown = bob("pictureViewer", "viewerPicture", "source");
        QVERIFY2(QTest::qWaitFor([&] { return bob(kBobsChat, bubble, "source") == shown; }, kWaitMs),
            bobsPictureState(record).constData());
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-whole.png") });
    }

    // A clip recorded in A's window from a stand-in microphone goes as a voice clip; B's bubble
    // of it plays the tone through B's loudspeaker.
    void recordedClipPlaysAtB()
    {
        const int newest = bobsNewestRecord(1);
        const InjectedTone microphone(700, 0, this);
        click(alicesChat(), "recordButton");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::windowItem(alicesChat(), "recordButton")->property("seconds").toInt() >= 2, kWaitMs);
        // The microphone gives its pieces on its own clock, which a loaded machine slows: the clip
        // ends once two seconds of tone were given (and read as they came).
        const qint64 twoSeconds = 2 * EkTone::kRate * 2;
        QTRY_VERIFY_WITH_TIMEOUT(microphone.tone()->produced() >= twoSeconds, kWaitMs);
        click(alicesChat(), "recordButton");
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from msgrecord where ekid = '10002' and msgtype = 1"), 1, kWaitMs);

        const int record = bobsNewRecord(1, newest).value("id").toInt();
        QVERIFY2(record > 0, QJsonDocument(bobsRecords(1)).toJson().constData());
        const QString bubble = QStringLiteral("record_%1/fileName").arg(record);
        QVERIFY2(QTest::qWaitFor([&] {
            for (const QJsonValue &clip : bobsRecords(1)) {
                if (clip["id"].toInt() == record)
                    return clip["content"]["filestate"].toInt() == 1;
            }
            return false;
        }, kWaitMs), QJsonDocument(bobsRecords(1)).toJson().constData());
        QVERIFY(bob(kBobsChat, bubble).toString().startsWith("[语音] "));
        bobCalls("Quick.listen", {});
        bobCalls("Quick.click", { kBobsChat, bubble });
        QVERIFY(m_bob.waitForSignal("EkAudioTools.sigPlayFinish", {}, kWaitMs));
        const QJsonObject heard = m_bob.invoke("Quick.heard", { 1600 }).result.toObject();
        // All of it plays: whole frames of 80 samples, a remainder short of one left out.
        QVERIFY2(heard["bytes"].toInt() > twoSeconds - 2 * 80, qPrintable(QString::number(heard["bytes"].toInt())));
        QVERIFY2(std::abs(heard["dominantHz"].toDouble() - 700) <= 15, qPrintable(QString::number(heard["dominantHz"].toDouble())));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-clip.png") });
    }

    // "文件夹" sends a folder chosen in the folder dialog; B takes it whole, but for a link to a
    // key outside it, which A's transfer row says it leaves out.
    void folderFromTheFolderButton()
    {
        QDir folder(m_files.filePath("资料"));
        QVERIFY(folder.mkpath("图"));
        for (const QString &name : { QStringLiteral("甲.txt"), QStringLiteral("图/乙.txt"), QStringLiteral("../id_rsa") }) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8().repeated(1000));
        }
        QVERIFY(QFile::link(m_files.filePath("id_rsa"), folder.filePath("图/密钥")));
        click(alicesChat(), "folderButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { "资料" }, kWaitMs));
        QVERIFY(bobSees(kBobsChat, "receiveLink", true, "visible"));
        QQuickItem *leftOut = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(leftOut = transferItem(recordOfFile("资料"), "transLeftOut"), kWaitMs);
        QTRY_VERIFY(leftOut->isVisible());
        QCOMPARE(leftOut->property("text").toString(), QString("未发送其中的 1 个隐藏文件、链接或特殊文件"));
        // Sent directly, a folder offers no "转离线传": the library sends nothing for a folder
        // switched over, and the controller refuses it too.
        QQuickItem *offline = transferItem(recordOfFile("资料"), "offlineLink");
        QVERIFY(offline && !offline->isVisible());
        QQuickItem *cancel = transferItem(recordOfFile("资料"), "cancelLink");
        QVERIFY(cancel && cancel->isVisible());
        auto *sends = qobject_cast<FileListModel *>(ChatController::getInstance()->getFileModel("10002", 3));
        QVERIFY(sends);
        const int folderRow = sends->indexByMsgId(recordOfFile("资料"));
        QVERIFY(folderRow >= 0);
        ChatController::getInstance()->changeFileTransType("10002", folderRow);
        QVERIFY(!sends->index(folderRow).data(FileListModel::ClickBtnRole).toBool());
        screenshot(alicesChat(), "chatfilepeers-a-folder.png");
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-folder-offered.png") });
        QCOMPARE(bob(kBobsChat, "transName").toString(), "接收: " + EkTest::isolated("资料"));
        bobCalls("Quick.click", { kBobsChat, "receiveLink" });
        const QString received = m_bob.invoke("Quick.defaultDir").result.toString() + "/资料";
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(received + "/图/乙.txt").size(), qint64(QByteArray("图/乙.txt").size() * 1000), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(received + "/甲.txt").size(), qint64(QByteArray("甲.txt").size() * 1000), kWaitMs);
        QVERIFY(!QFileInfo::exists(received + "/图/密钥"));
        // Its bubble shows where the folder lies, with the links that open it, as a file's does.
        QVERIFY2(QTest::qWaitFor([&] { return bobTexts("filePath").contains(QFileInfo(received).absoluteFilePath()); }, kWaitMs),
            qPrintable(bobTexts("filePath").join(", ")));
        QVERIFY(bobTexts("fileOpen").size() == bobTexts("filePath").size());
        // Both bubbles show a folder, with the folder's picture.
        QVERIFY2(bobTexts("fileName").contains("[文件夹] " + EkTest::isolated("资料")), qPrintable(bobTexts("fileName").join(", ")));
        QQuickItem *sent = EkTest::windowItem(alicesChat(), QStringLiteral("record_%1").arg(recordOfFile("资料")));
        QVERIFY(sent);
        QCOMPARE(EkTest::findItem(sent, "fileName")->property("text").toString(), "[文件夹] " + EkTest::isolated("资料"));
        QVERIFY(EkTest::findItem(sent, "fileIcon")->property("source").toString().endsWith("icon-folder.png"));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-folder-received.png") });

        // A folder dropped on the chat window goes the same way.
        QVERIFY(folder.mkpath("../拖入"));
        QFile dropped(m_files.filePath("拖入/丙.txt"));
        QVERIFY(dropped.open(QIODevice::WriteOnly));
        dropped.write(QByteArray(5000, 'c'));
        dropped.close();
        EkTest::dropOn(alicesChat(), { QUrl::fromLocalFile(m_files.filePath("拖入")) });
        QVERIFY(bobSees(kBobsChat, "transName", "接收: " + EkTest::isolated("拖入")));
        bobCalls("Quick.click", { kBobsChat, "receiveLink" });
        QTRY_COMPARE_WITH_TIMEOUT(
            QFileInfo(m_bob.invoke("Quick.defaultDir").result.toString() + "/拖入/丙.txt").size(), qint64(5000), kWaitMs);

        // Before B takes a folder offered, one of its files becomes a link to the key outside and
        // another is written over in place, larger: B gets the rest, nothing of the key and no part
        // of the file written over, and A is told what was left out.
        QVERIFY(folder.mkpath("../变了"));
        for (const QString &name : { QStringLiteral("丁.txt"), QStringLiteral("戊.txt"), QStringLiteral("己.txt") }) {
            QFile file(m_files.filePath("变了/" + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4000, 'd'));
        }
        click(alicesChat(), "folderButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { "变了" }, kWaitMs));
        QVERIFY(bobSees(kBobsChat, "transName", "接收: " + EkTest::isolated("变了")));
        QVERIFY(QFile::remove(m_files.filePath("变了/丁.txt")));
        QVERIFY(QFile::link(m_files.filePath("id_rsa"), m_files.filePath("变了/丁.txt")));
        QFile writtenOver(m_files.filePath("变了/己.txt"));
        QVERIFY(writtenOver.open(QIODevice::ReadWrite));
        QCOMPARE(writtenOver.write(QByteArray(6000, 'e')), qint64(6000));
        writtenOver.close();
        bobCalls("Quick.click", { kBobsChat, "receiveLink" });
        const QString changed = m_bob.invoke("Quick.defaultDir").result.toString() + "/变了";
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(changed + "/戊.txt").size(), qint64(4000), kWaitMs);
        const QString sentNotice = QStringLiteral("文件夹“变了”中有 2 个文件在发送前已改变，未发送");
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(alicesChat(), "warningText"), sentNotice, kWaitMs);
        QVERIFY(!QFileInfo::exists(changed + "/丁.txt"));
        QVERIFY(!QFileInfo::exists(changed + "/己.txt"));
        // The strip goes after a while; both chats keep a line of what was left out, and both
        // bubbles say how much came.
        QTRY_VERIFY_WITH_TIMEOUT(aliceTexts("noticeLine").contains(sentNotice), kWaitMs);
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where msgtype = 8 and content = ?", { sentNotice }), 1);
        QQuickItem *sentFolder = EkTest::windowItem(alicesChat(), QStringLiteral("record_%1").arg(recordOfFile("变了")));
        QVERIFY(sentFolder);
        QTRY_COMPARE(EkTest::findItem(sentFolder, "fileSize")->property("text").toString(), QString("3.9KB"));
        const QString receivedNotice = QStringLiteral("文件夹“变了”未收全：其中 2 个文件在发送前已改变，对方未发送");
        QVERIFY2(QTest::qWaitFor([&] { return bobTexts("noticeLine").contains(receivedNotice); }, kWaitMs),
            qPrintable(bobTexts("noticeLine").join(", ")));
        QVERIFY2(QTest::qWaitFor([&] { return bobTexts("fileSize").contains("3.9KB"); }, kWaitMs),
            qPrintable(bobTexts("fileSize").join(", ")));
        QVERIFY(!bobTexts("fileSize").contains("11.7KB"));
        // B's bubble of it does not say it came whole, and opens what came; the whole one does.
        const QString partly = QStringLiteral("record_%1/").arg(bobsNewestRecord(3));
        QVERIFY(bobSees(kBobsChat, partly + "fileState", QStringLiteral("文件夹未收全"), "text"));
        QCOMPARE(QColor(bob(kBobsChat, partly + "fileState", "color").toString()), QColor("#e05050"));
        QVERIFY(bobSees(kBobsChat, partly + "fileOpenFolder", true, "visible"));
        QVERIFY(bobTexts("fileState").contains(QStringLiteral("在线接收文件成功")));
        screenshot(alicesChat(), "chatfilepeers-a-folder-changed.png");
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-folder-changed.png") });
    }

    // A picture chosen again while its upload still runs (the file server holds it): the chat
    // tells so in the middle of its conversation, beside the bar at its top, and sends nothing
    // more.
    void aPictureChosenTwiceIsToldInTheMiddle()
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor("#3a628b"));
        QVERIFY(picture.save(m_files.filePath("两次.png")));
        const int before = ProgramSteps::count("select count(*) from msgrecord where msgtype = 2");
        const QRegularExpression held(QStringLiteral("^file end hold name="));
        const int holds = m_server.countLogLines(held);
        m_server.control("file-end hold upload");
        const auto choose = [this] {
            click(alicesChat(), "pictureButton");
            QVERIFY(EkTest::answerFileDialog(m_files.path(), { "两次.png" }, kWaitMs));
        };
        choose();
        QVERIFY(m_server.waitForLog(held, holds + 1, kWaitMs));
        choose();
        const QString text = QStringLiteral("此文件正在发送，请稍后再试！");
        QQuickItem *alert = EkTest::windowItem(alicesChat(), "midAlert");
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible() && EkTest::itemText(alicesChat(), "alertText") == text);
        QCOMPARE(EkTest::itemText(alicesChat(), "warningText"), text);
        QQuickItem *list = EkTest::windowItem(alicesChat(), "recordList");
        const QPointF middle = alert->mapToScene(QPointF(alert->width() / 2, alert->height() / 2));
        const QPointF listMiddle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QVERIFY2((middle - listMiddle).manhattanLength() < 2,
            qPrintable(QStringLiteral("alert at %1,%2, list middle %3,%4")
                           .arg(middle.x())
                           .arg(middle.y())
                           .arg(listMiddle.x())
                           .arg(listMiddle.y())));
        QVERIFY(alert->width() < list->width());
        screenshot(alicesChat(), "chatfilepeers-a-chosen-twice.png");
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where msgtype = 2"), before + 1);
        // The held upload ends with the test.
        ChatController::getInstance()->cancelAllFiles();
        QTRY_VERIFY(!ChatController::getInstance()->isTransferingFile());
    }

    // Log-out from the main view's menu asks nothing while a file waits for B: the session ends,
    // the file is given up and B hears so. Last: it ends the session.
    void logOutAsksNothingWhileAFileWaits()
    {
        aliceSends("待收.txt", 20000);
        const int record = recordOfFile("待收.txt");
        QTRY_VERIFY_WITH_TIMEOUT(transferItem(record, "cancelLink"), kWaitMs);
        QVERIFY(bobSees(kBobsChat, "receiveLink", true, "visible"));
        QQuickWindow *main = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow());
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        MessageBoxCloser asksNothing;
        QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 注 销")));
        QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
        QVERIFY2(asksNothing.seen.isEmpty(), qPrintable(asksNothing.seen.value(0).text));
        QVERIFY(!ChatController::getInstance()->isTransferingFile());
        // B hears the file is given up.
        QVERIFY(bobSees(kBobsChat, "fileTransList", 0, "count"));
    }

    // B offers A a file directly (dropped on her chat window) and A does not take it: nothing
    // moves, so "注销" asks nothing; the offer cannot outlive A's session and is declined, which
    // B's chat says.
    void logOutAsksNothingForAnOfferNotTaken()
    {
        bobOffersAFile("给张伟.txt");
        if (QTest::currentTestFailed())
            return;
        const auto offered = [] {
            auto *offers = qobject_cast<FileListModel *>(ChatController::getInstance()->getFileModel("10002", 3));
            return offers && offers->rowCount() == 1
                && offers->index(0).data(FileListModel::LocalNameRole).toString() == QStringLiteral("给张伟.txt");
        };
        QTRY_VERIFY_WITH_TIMEOUT(offered(), kWaitMs);
        QQuickWindow *main = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(main && main->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        {
            MessageBoxCloser asksNothing;
            QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 注 销")));
            QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
            QVERIFY2(asksNothing.seen.isEmpty(), qPrintable(asksNothing.seen.value(0).text));
        }
        QVERIFY2(QTest::qWaitFor([&] { return bobTexts("fileState").contains("对方取消接收文件"); }, kWaitMs),
            qPrintable(bobTexts("fileState").join(", ")));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-offer-declined.png") });
    }

    // B quits from her main view's menu while her file waits for A: she is asked nothing, her
    // program ends, and A hears the file is given up. Last: it ends B.
    void quitAsksNothingWhileAFileWaits()
    {
        bobOffersAFile("退出前.txt");
        if (QTest::currentTestFailed())
            return;
        const auto offers = [] {
            auto *list = qobject_cast<FileListModel *>(ChatController::getInstance()->getFileModel("10002", 3));
            return list ? list->rowCount() : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(offers(), 1, kWaitMs);
        // The menu runs modally and may open within the click, whose answer then comes after it.
        m_bob.call("Quick.click", { "mainView", "mainMenuButton" });
        QVERIFY(QTest::qWaitFor(
            [this] {
                const PeerReply entry = m_bob.invoke("Quick.chooseMenuEntry", { " 退 出" });
                return entry.ok() && entry.result.toBool();
            },
            kWaitMs));
        QVERIFY2(m_bob.waitForFinished(kWaitMs),
            qPrintable(
                QJsonDocument(m_bob.invoke("Quick.messageBox").result.toObject()).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE_WITH_TIMEOUT(offers(), 0, kWaitMs);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestChatFilePeers)

#include "tst_chatfilepeers.moc"
