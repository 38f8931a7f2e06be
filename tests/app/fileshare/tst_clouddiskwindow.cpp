#include "core.h"
#include "desktopcatcher.h"
#include "ekqmlprogrammain.h"
#include "ekutils.h"
#include "entrypointsteps.h"
#include "filedialogsteps.h"
#include "mainwindowsteps.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "qmlpeertest.h"
#include "toptoolbar.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const char *const kDisk = "myCloudDisk";
const QString kReport = QStringLiteral("季度报告.pdf");
const QString kMinutes = QStringLiteral("会议纪要#1.txt");

using MainWindowSteps::mainWindow;

// A file of that size with bytes of the seed; its MD5.
QString writeFile(const QString &path, qint64 size, char seed)
{
    return EkTest::writeSeededFile(path, size, seed) ? EKSDK_NAMESPACE::EkUtils::getFileMd5(path) : QString();
}

QString md5Of(const QString &path)
{
    return QFile::exists(path) ? EKSDK_NAMESPACE::EkUtils::getFileMd5(path) : QString();
}

} // namespace

// The cloud-disk window with 张伟 (A, the widget interface in this process) and 王芳 (B, the QML
// interface in ekvo-qmlpeer) against the stand-in: A's own cloud disk keeps a 5 MB upload across a
// new opening and gives it back unchanged; a file A drops into a circle's share reaches B through
// B's circle window, which B may download but not delete; folders are made, entered, renamed and
// deleted, and a second upload of the same content is refused with its notice.
class TestCloudDiskWindow : public QmlPeerTest
{
    Q_OBJECT

private:
    QTemporaryDir m_files;
    QTemporaryDir m_saved;
    QString m_circleId;
    std::unique_ptr<DesktopCatcher> m_desktop;

    static QQuickWindow *disk() { return EkTest::shownWindow(kDisk); }

    // The row of a file or folder of the listing shown; null when none.
    static QQuickItem *row(const QString &name) { return EkTest::windowItem(disk(), name); }

    static QQuickItem *inRow(const QString &rowName, const QString &item)
    {
        QQuickItem *found = row(rowName);
        return found ? EkTest::findItem(found, item) : nullptr;
    }

    static QString notice() { return EkTest::itemText(disk(), "alertText"); }

    void openOwnDisk()
    {
        auto *button = mainWindow()->findChild<EkImageButton *>(QStringLiteral("clouddiskbtn"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(waitForWindow(kDisk));
        QVERIFY(EkTest::activateWindow(disk(), kWaitMs));
    }

    // Chooses the files in the upload dialog the button opens.
    void uploadThroughTheButton(const QStringList &names)
    {
        click(disk(), "cloudUpload");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), names, kWaitMs));
    }

    // The item's menu from a right click, then its entry.
    static void menuEntry(QQuickItem *item, const QString &text)
    {
        QVERIFY(EkTest::clickItem(disk(), item, Qt::RightButton));
        QVERIFY2(EntryPointSteps::clickMenuEntry(Core::getInstance()->lastMenu(), text), qPrintable(text));
    }

    // Types a name into the row's editor and confirms it with Return.
    static void enterName(const QString &rowName, const QString &name)
    {
        QQuickItem *editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = inRow(rowName, "cloudNameEditor")) && editor->isVisible()
                && editor->hasActiveFocus(), kWaitMs);
        editor->setProperty("text", name);
        QTest::keyClick(disk(), Qt::Key_Return);
    }

    // Drops local files on the listing as a file manager would.
    static void dropFiles(const QList<QUrl> &urls)
    {
        QQuickItem *list = EkTest::windowItem(disk(), "cloudList");
        QVERIFY(list);
        const QPoint at = EkTest::centreOf(list);
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(disk(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(disk(), &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(disk(), &drop);
    }

    static void closeDisk()
    {
        QPointer<QQuickWindow> window(disk());
        click(window, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    }

    bool bobSeesRow(const QString &rowName)
    {
        return bobSees(kDisk, rowName, true, QStringLiteral("visible"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        m_circleId = QString::number(m_server.control("circle-seed 10001 10002 项目群").value("circleid").toInt());
        QVERIFY(m_circleId != "0");
        logInQmlPeer(m_bob, QStringLiteral("13800010002@1001"), kPassword, EKVO_QMLPEER, 0.1);
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        // Both learn the file server the service's way.
        QCOMPARE(m_server.control("server-info 10001").value("sent").toInt(), 1);
        QCOMPARE(m_server.control("server-info 10002").value("sent").toInt(), 1);
        QVERIFY(m_files.isValid() && m_saved.isValid());
        m_desktop = std::make_unique<DesktopCatcher>();
    }
    void cleanupTestCase()
    {
        m_desktop.reset();
        quitBob();
    }

    void ownDiskKeepsAnUploadAndGivesItBack()
    {
        const QString md5 = writeFile(m_files.filePath(kReport), 5 * 1024 * 1024, 'r');
        QVERIFY(!md5.isEmpty());
        openOwnDisk();
        QCOMPARE(EkTest::itemText(disk(), "cloudPath"), QString("我的云盘"));
        QVERIFY(EkTest::itemShown(disk(), "cloudEmpty"));
        uploadThroughTheButton({ kReport });
        QQuickWindow *transfers = waitForWindow("fileTransShareView");
        QVERIFY(transfers);
        screenshot(transfers, "clouddisk-upload-transfers.png");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_" + kReport), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemShown(disk(), "cloudTransferBadge"), false, kWaitMs);
        QCOMPARE(inRow("cloudFile_" + kReport, "cloudRowSize")->property("text").toString(), QString("5.00M"));
        QCOMPARE(inRow("cloudFile_" + kReport, "cloudRowOwner")->property("text").toString(), QString("张伟的分享"));
        // The transfer window turned to the records when its upload list emptied.
        QTRY_COMPARE(transfers->property("currentTab").toInt(), 2);
        QCOMPARE(EkTest::itemText(transfers, "recordState"), QString("上传成功"));
        screenshot(disk(), "clouddisk-own-uploaded.png");

        // A new opening lists it from what was kept.
        closeDisk();
        QTRY_VERIFY(!EkTest::shownWindow("fileTransShareView"));
        openOwnDisk();
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_" + kReport), kWaitMs);
        screenshot(disk(), "clouddisk-own-reopened.png");

        // Downloaded into the folder chosen in the save dialog, byte for byte.
        const QString target = m_saved.filePath("下载的报告.pdf");
        QTimer::singleShot(0, this, [this] { EkTest::answerFileDialog(m_saved.path(), { "下载的报告.pdf" }, kWaitMs); });
        QVERIFY(EkTest::clickItem(disk(), inRow("cloudFile_" + kReport, "cloudRowDownload")));
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(target), md5, kWaitMs);
        QQuickWindow *records = waitForWindow("fileTransShareView");
        QVERIFY(records);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(records, "recordState"), QString("下载成功"), kWaitMs);
        screenshot(records, "clouddisk-download-records.png");

        // A double click opens it, downloaded into the temporary folder.
        QVERIFY(EkTest::clickItem(disk(), row("cloudFile_" + kReport), Qt::LeftButton, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->opened().size(), 1, kWaitMs);
        QCOMPARE(md5Of(m_desktop->opened().first().toLocalFile()), md5);
        closeDisk();
    }

    void circleShareReachesTheColleague()
    {
        const QString md5 = writeFile(m_files.filePath(kMinutes), 70000, 'm');
        // A: the circle's pane, its "文件共享", a file dropped on the listing.
        CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_circleId, kWaitMs);
        QVERIFY(pane);
        QTest::mouseClick(pane->titleBar()->button(QStringLiteral("文件共享")), Qt::LeftButton);
        QVERIFY(waitForWindow(kDisk));
        QCOMPARE(EkTest::itemText(disk(), "cloudPath"), QString("项目群的分享"));
        dropFiles({ QUrl::fromLocalFile(m_files.filePath(kMinutes)) });
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_" + kMinutes), kWaitMs);
        screenshot(disk(), "clouddisk-circle-share.png");

        // B: its circle window's "文件共享" shows the file; deleting A's file is refused, the
        // download to B's folder is the file A dropped.
        bobCalls("Quick.click", { "mainView", "circleTab" });
        QVERIFY(bobSees("mainView", "orgCircle_" + m_circleId, true, "visible"));
        bobCalls("Quick.doubleClick", { "mainView", "orgCircle_" + m_circleId });
        QVERIFY(bobSees("circleChatView", "shareButton", true, "visible"));
        bobCalls("Quick.click", { "circleChatView", "shareButton" });
        QVERIFY(bobSeesRow("cloudFile_" + kMinutes));
        QVERIFY(bobSees(kDisk, "cloudPath", QStringLiteral("项目群的分享")));
        QVERIFY(bobSees(kDisk, "cloudFile_" + kMinutes + "/cloudRowOwner", QStringLiteral("张伟的分享")));
        const PeerReply menu = m_bob.invoke("Quick.contextMenu", { kDisk, "cloudFile_" + kMinutes });
        QVERIFY2(menu.ok(), qPrintable(menu.describe()));
        QCOMPARE(menu.result.toArray(), (QJsonArray { "重命名", "删除" }));
        bobCalls("Quick.chooseMenuEntry", { "删除" });
        QVERIFY(QTest::qWaitFor([&] { return m_bob.invoke("Quick.messageBox").result.toObject().value("text")
                                                 == QStringLiteral("确定要删除该文件吗？"); },
            kWaitMs));
        bobCalls("Quick.answerMessageBox", { true });
        QVERIFY(bobSees(kDisk, "cloudNotice/alertText", QStringLiteral("您没有文件操作权限")));
        bobCalls("Quick.click", { kDisk, "cloudFile_" + kMinutes + "/cloudTick" });
        bobCalls("Quick.click", { kDisk, "cloudDownload" });
        const QString folder = m_bob.invoke("Quick.defaultDir").result.toString();
        QVERIFY(!folder.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(QDir(folder).filePath(kMinutes)), md5, kWaitMs);
        bobCalls("Quick.screenshot", { kDisk, EkTest::screenshotPath("clouddisk-circle-colleague.png") });
        QVERIFY(row("cloudFile_" + kMinutes));
        closeDisk();
    }

    void foldersNamesAndRepeatedContent()
    {
        openOwnDisk();
        // A new folder, named in place.
        click(disk(), "cloudNewFolder");
        enterName("cloudFolder_新建文件夹", "项目资料");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_项目资料"), kWaitMs);
        QVERIFY(!EkTest::itemShown(disk(), "cloudMask"));
        // A second one may not take the same name.
        click(disk(), "cloudNewFolder");
        enterName("cloudFolder_新建文件夹", "项目资料");
        QTRY_COMPARE(notice(), QString("该文件夹已存在"));
        QTest::keyClick(disk(), Qt::Key_Escape);
        QTRY_VERIFY(!row("cloudFolder_新建文件夹"));

        // In and out of it; an upload there stays there.
        QVERIFY(EkTest::clickItem(disk(), row("cloudFolder_项目资料"), Qt::LeftButton, true));
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), QString("我的云盘/项目资料"));
        QVERIFY(EkTest::itemShown(disk(), "cloudEmpty"));
        writeFile(m_files.filePath("a.txt"), 3000, 'a');
        uploadThroughTheButton({ "a.txt" });
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_a.txt"), kWaitMs);
        // The same content under another name is not shared twice.
        QVERIFY(QFile::copy(m_files.filePath("a.txt"), m_files.filePath("b.txt")));
        uploadThroughTheButton({ "b.txt" });
        QTRY_COMPARE_WITH_TIMEOUT(notice(), QString("文件   b.txt   和文件    a.txt   相同，重复上传文件"), kWaitMs);
        screenshot(disk(), "clouddisk-repeated-upload.png");
        QTRY_VERIFY(!row("cloudFile_b.txt"));
        // A file's new name through its menu, in its folder.
        menuEntry(row("cloudFile_a.txt"), "重命名");
        enterName("cloudFile_a.txt", "甲.txt");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_甲.txt"), kWaitMs);
        QTRY_VERIFY(!row("cloudFile_a.txt"));
        click(disk(), "cloudBack");
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), QString("我的云盘"));
        QTRY_VERIFY(!row("cloudFile_甲.txt"));

        // A folder that holds a file is not deleted.
        MainWindowSteps::answerNextQuestion(QMessageBox::Ok);
        menuEntry(row("cloudFolder_项目资料"), "删除");
        QTRY_COMPARE(notice(), QString("请先将文件夹下的文件或者文件夹删除"));
        QVERIFY(row("cloudFolder_项目资料"));

        // Renamed through its menu; an empty folder goes.
        menuEntry(row("cloudFolder_项目资料"), "重命名");
        enterName("cloudFolder_项目资料", "项目资料2023");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_项目资料2023"), kWaitMs);
        click(disk(), "cloudNewFolder");
        enterName("cloudFolder_新建文件夹", "空文件夹");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_空文件夹"), kWaitMs);
        MainWindowSteps::answerNextQuestion(QMessageBox::Ok);
        menuEntry(row("cloudFolder_空文件夹"), "删除");
        QTRY_VERIFY_WITH_TIMEOUT(!row("cloudFolder_空文件夹"), kWaitMs);
        screenshot(disk(), "clouddisk-folders.png");

        // A search finds files in every folder of the space; emptying the field returns.
        QVERIFY(EkTest::typeText(disk(), "cloudSearch", ".txt", kWaitMs));
        QTest::keyClick(disk(), Qt::Key_Return);
        QTRY_VERIFY(row("cloudFile_甲.txt"));
        QCOMPARE(EkTest::itemText(disk(), "cloudPath"), QString("搜索结果：.txt"));
        QVERIFY(EkTest::itemShown(disk(), "shareSpace_6_10001"));
        QTRY_VERIFY(!row("cloudFile_" + kReport));
        screenshot(disk(), "clouddisk-search.png");
        EkTest::windowItem(disk(), "cloudSearch")->setProperty("text", QString());
        QTRY_VERIFY(row("cloudFile_" + kReport));
        QCOMPARE(EkTest::itemText(disk(), "cloudPath"), QString("我的云盘"));
        QTRY_VERIFY(!EkTest::itemShown(disk(), "shareSpace_6_10001"));
        closeDisk();
    }
};

EK_TEST_PROGRAM_MAIN(TestCloudDiskWindow)
#include "tst_clouddiskwindow.moc"
