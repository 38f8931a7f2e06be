#include "cdatabase.h"
#include "datamanager.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "filedialogsteps.h"
#include "onlinestatcontroller.h"
#include "programsteps.h"
#include "qmlpeertest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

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
        QVERIFY(EkTest::clickItem(main, EkTest::windowItem(main, "treeRow_10002"), Qt::LeftButton, true));
        QTRY_VERIFY_WITH_TIMEOUT(alicesChat() && alicesChat()->isExposed(), kWaitMs);
        peerOpensChatWith(m_bob, { "dept1" }, "10001");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            qInfo("%s", qPrintable(m_bob.log()));
            qInfo("%s", qPrintable(m_server.log()));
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
        QCOMPARE(bob(kBobsChat, "transName").toString(), QString("接收: 合同.txt"));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-offered.png") });
        bobCalls("Quick.click", { kBobsChat, "receiveLink" });

        const QString saved = folder + "/合同(1).txt";
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(saved).size(), qint64(30000), kWaitMs);
        QCOMPARE(md5Of(saved), md5Of(m_files.filePath("合同.txt")));
        QCOMPARE(QFileInfo(older.fileName()).size(), qint64(5));
        QVERIFY(QTest::qWaitFor([this] { return bobTexts("fileState").contains("在线接收文件成功"); }, kWaitMs));
        QVERIFY(QTest::qWaitFor([this] { return bobTexts("fileName").contains("[文件] 合同(1).txt"); }, kWaitMs));
        QVERIFY(bobSees(kBobsChat, "fileTransList", 0, "count"));
        QTRY_VERIFY_WITH_TIMEOUT(aliceTexts("fileState").contains("在线发送文件成功"), kWaitMs);
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("chatfilepeers-b-saved.png") });
        screenshot(alicesChat(), "chatfilepeers-a-sent.png");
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

        QTRY_VERIFY_WITH_TIMEOUT(shown(alicesChat(), "bubblePicture"), kWaitMs);
        for (int opening = 0; opening < 2; ++opening) {
            click(alicesChat(), "bubblePicture");
            QQuickWindow *viewer = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((viewer = window("pictureViewer")) != nullptr, kWaitMs);
            QTRY_COMPARE(EkTest::windowItem(viewer, "viewerPicture")->property("status").toInt(), 1);
            QCOMPARE(EkTest::windowItem(viewer, "viewerPicture")->property("sourceSize").toSize(), QSize(900, 600));
            screenshot(viewer, "chatfilepeers-a-viewer.png");
            viewer->close();
            QTRY_VERIFY(!window("pictureViewer"));
        }
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestChatFilePeers)

#include "tst_chatfilepeers.moc"
