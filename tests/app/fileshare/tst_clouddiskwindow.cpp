#include "appmanageitemwidget.h"
#include "core.h"
#include "desktopcatcher.h"
#include "ekqmlprogrammain.h"
#include "ekutils.h"
#include "ektransferpath.h"
#include "entrypointsteps.h"
#include "filedialogsteps.h"
#include "filesharecontroller.h"
#include "mainselecttab.h"
#include "mainwindowsteps.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "qmlpeertest.h"
#include "toptoolbar.h"

#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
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

// The path line as the window shows it: the space's name, then each folder's name isolated and
// without the marks that reorder text.
QString shownPath(const QString &path)
{
    QStringList parts = path.split('/');
    for (int i = 1; i < parts.size(); ++i)
        parts[i] = EkTest::isolated(EKSDK_NAMESPACE::EkTransferPath::oneLineName(parts.at(i)));
    return parts.join('/');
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
// deleted, and a second upload of the same content is refused with its notice; a dropped folder,
// and one chosen with "上传文件夹", keep their tree, and links out of them stay behind; a failed
// upload goes again from "传输记录" into its folder.
class TestCloudDiskWindow : public QmlPeerTest
{
    Q_OBJECT

private:
    QTemporaryDir m_files;
    QTemporaryDir m_saved;
    QString m_circleId;
    // 王芳's circles: one 张伟 belongs to, one of 李娜's he is no member of.
    QString m_hisCircle;
    QString m_otherCircle;
    std::unique_ptr<DesktopCatcher> m_desktop;

    static QQuickWindow *disk() { return EkTest::shownWindow(kDisk); }

    // The row of a file or folder of the listing shown; null when none.
    static QQuickItem *row(const QString &name) { return EkTest::windowItem(disk(), name); }

    static QQuickItem *inRow(const QString &rowName, const QString &item)
    {
        QQuickItem *found = row(rowName);
        return found ? EkTest::findItem(found, item) : nullptr;
    }

    // Clicks an item of a listed row (the row itself when none is named) once the listing is laid
    // out: the rows of a fresh answer sit at the origin till the next frame places them.
    static bool clickInRow(const QString &rowName, const QString &item = QString(),
        Qt::MouseButton button = Qt::LeftButton, bool twice = false)
    {
        EkTest::waitForLayout(disk());
        return EkTest::clickItem(disk(), item.isEmpty() ? row(rowName) : inRow(rowName, item), button, twice);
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
        // The click that opened the editor gives the disk the focus on a desktop; Xvfb has no
        // window manager to take it back from the transfer list an upload opened.
        QVERIFY(EkTest::activateWindow(disk(), kWaitMs));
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

    // Enters a folder of the listing with a double click.
    static void enterFolder(const QString &name, const QString &path)
    {
        QQuickItem *folder = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(folder = row("cloudFolder_" + name), kWaitMs);
        QVERIFY(clickInRow("cloudFolder_" + name, QString(), Qt::LeftButton, true));
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), shownPath(path));
    }

    // "first:second" of two roles for each row of the model of a list of the window: the transfer
    // records as "name:0" for an upload done, the upload rows as "name:speed text".
    static QStringList modelRows(QQuickWindow *window, const QString &name, const QByteArray &first, const QByteArray &second)
    {
        QQuickItem *list = EkTest::windowItem(window, name);
        auto *model = list ? list->property("model").value<QAbstractItemModel *>() : nullptr;
        QStringList rows;
        if (!model)
            return rows;
        const QHash<int, QByteArray> roles = model->roleNames();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex at = model->index(row, 0);
            rows << at.data(roles.key(first)).toString() + ":" + at.data(roles.key(second)).toString();
        }
        return rows;
    }
    static QStringList records(QQuickWindow *transfers)
    {
        return modelRows(transfers, "recordList", "filename", "filestate");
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
        m_hisCircle = QString::number(m_server.control("circle-seed 10002 10001 王芳的群组").value("circleid").toInt());
        m_otherCircle = QString::number(m_server.control("circle-seed 10002 10003 李娜的群").value("circleid").toInt());
        QVERIFY(m_hisCircle != "0" && m_otherCircle != "0");
        logInQmlPeer(m_bob, QStringLiteral("13800010002@1001"), kPassword, EKVO_QMLPEER, 1);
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
        QCOMPARE(EkTest::itemText(disk(), "cloudPath"), QString("我的云盘"));
        screenshot(disk(), "clouddisk-own-reopened.png");
        // "传输列表" shows the records and hides them again.
        click(disk(), "cloudTransfers");
        QQuickWindow *kept = waitForWindow("fileTransShareView");
        QVERIFY(kept);
        QCOMPARE(kept->property("currentTab").toInt(), 2);
        QVERIFY(records(kept).contains(kReport + ":0"));
        screenshot(kept, "clouddisk-transfer-button.png");
        click(disk(), "cloudTransfers");
        QTRY_VERIFY(!EkTest::shownWindow("fileTransShareView"));

        // Downloaded into the folder chosen in the save dialog, byte for byte.
        const QString target = m_saved.filePath("下载的报告.pdf");
        // Laid out before the dialog's answer is set: the answer waits in the event loop.
        EkTest::waitForLayout(disk());
        QTimer::singleShot(0, this, [this] { EkTest::answerFileDialog(m_saved.path(), { "下载的报告.pdf" }, kWaitMs); });
        QVERIFY(EkTest::clickItem(disk(), inRow("cloudFile_" + kReport, "cloudRowDownload")));
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(target), md5, kWaitMs);
        QQuickWindow *records = waitForWindow("fileTransShareView");
        QVERIFY(records);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(records, "recordState"), QString("下载成功"), kWaitMs);
        screenshot(records, "clouddisk-download-records.png");

        // A double click opens it, downloaded into the temporary folder.
        QVERIFY(clickInRow("cloudFile_" + kReport, QString(), Qt::LeftButton, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->opened().size(), 1, kWaitMs);
        QCOMPARE(md5Of(m_desktop->opened().first().toLocalFile()), md5);
        closeDisk();
    }

    void circleShareReachesTheColleague()
    {
        const QString md5 = writeFile(m_files.filePath(kMinutes), 70000, 'm');
        // A: the circle's pane, its "文件共享" brings the open window back on the circle's share;
        // a file dropped on the listing.
        openOwnDisk();
        const QPointer<QQuickWindow> opened(disk());
        CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_circleId, kWaitMs);
        QVERIFY(pane);
        QTest::mouseClick(pane->titleBar()->button(QStringLiteral("文件共享")), Qt::LeftButton);
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), QString("项目群的分享"));
        QCOMPARE(disk(), opened.data());
        int shown = 0;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            shown += window->objectName() == kDisk && window->isVisible();
        QCOMPARE(shown, 1);
        dropFiles({ QUrl::fromLocalFile(m_files.filePath(kMinutes)) });
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_" + kMinutes), kWaitMs);
        screenshot(disk(), "clouddisk-circle-share.png");

        // B: its circle window's "文件共享" shows the file; deleting A's file is refused, the
        // download to B's folder is the file A dropped.
        bobCalls("Quick.click", { "mainView", "circleTab" });
        QVERIFY(bobSees("mainView", "orgCircle_" + m_circleId, true, "visible"));
        bobCalls("Quick.doubleClick", { "mainView", "orgCircle_" + m_circleId });
        // Shown is not yet laid out: until the window's first resize its content has no size, and
        // the button's centre lies outside the window. Exposed comes after that.
        QVERIFY(QTest::qWaitFor([this] { return m_bob.invoke("Quick.shown", { "circleChatView" }).result.toBool(); },
            kWaitMs));
        QVERIFY(bobSees("circleChatView", "shareButton", true, "visible"));
        bobCalls("Quick.click", { "circleChatView", "shareButton" });
        QVERIFY(bobSeesRow("cloudFile_" + kMinutes));
        QVERIFY(bobSees(kDisk, "cloudPath", QStringLiteral("项目群的分享")));
        QVERIFY(bobSees(kDisk, "cloudFile_" + kMinutes + "/cloudRowOwner", QStringLiteral("张伟的分享")));
        const PeerReply menu = m_bob.invoke("Quick.contextMenu", { kDisk, "cloudFile_" + kMinutes }, kWaitMs);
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
        QVERIFY(clickInRow("cloudFolder_项目资料", QString(), Qt::LeftButton, true));
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), shownPath("我的云盘/项目资料"));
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

    // A folder named with a right-to-left override: its row and the path line show the name
    // isolated, without the mark that would turn ".exe" round into "fdp".
    void namesShowAsTheyAre()
    {
        const QString name = QString("invoice") + QChar(0x202E) + "fdp.exe";
        openOwnDisk();
        click(disk(), "cloudNewFolder");
        enterName("cloudFolder_新建文件夹", name);
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_" + name), kWaitMs);
        QCOMPARE(inRow("cloudFolder_" + name, "cloudRowName")->property("text").toString(), EkTest::isolated("invoicefdp.exe"));
        screenshot(disk(), "clouddisk-name-isolated.png");
        enterFolder(name, "我的云盘/" + name);
        QCOMPARE(EkTest::itemText(disk(), "cloudPath"), "我的云盘/" + EkTest::isolated("invoicefdp.exe"));
        screenshot(disk(), "clouddisk-path-isolated.png");
        click(disk(), "cloudBack");
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), QString("我的云盘"));
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_" + name) && row("cloudFolder_" + name)->isVisible(), kWaitMs);
        EkTest::waitForLayout(disk());
        MainWindowSteps::answerNextQuestion(QMessageBox::Ok);
        menuEntry(row("cloudFolder_" + name), "删除");
        QTRY_VERIFY_WITH_TIMEOUT(!row("cloudFolder_" + name), kWaitMs);
        closeDisk();
    }

    // The application page's "企业网盘" opens the organisation's share, not the own disk. Its icon,
    // as the service's others, is a picture (a glyph and a character), not a square of one colour.
    void enterpriseDiskTileOpensTheOrganisationShare()
    {
        MainWindowSteps::clickTab(MainSelectTab::Tab_Application);
        AppManageItemWidget *tile = nullptr;
        const auto found = [&tile] {
            tile = nullptr;
            for (auto *each : mainWindow()->findChildren<AppManageItemWidget *>()) {
                if (each->hasApplication() && each->caption() == QString("企业网盘") && each->isVisible())
                    tile = each;
            }
            return tile != nullptr;
        };
        const auto colours = [&tile] {
            QSet<QRgb> seen;
            const QImage picture = tile ? tile->iconLabel()->pixmap(Qt::ReturnByValue).toImage() : QImage();
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x)
                    seen.insert(picture.pixel(x, y));
            }
            return seen.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(found() && colours() > 8, kWaitMs);
        QVERIFY(mainWindow()->grab().save(EkTest::screenshotPath("clouddisk-application-page.png")));
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(waitForWindow(kDisk));
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), QString("组织共享"));
        // The window is named after the space it shows.
        QCOMPARE(disk()->title(), QString("组织共享"));
        QCOMPARE(EkTest::itemText(disk(), "windowTitle"), QString("组织共享"));
        screenshot(disk(), "clouddisk-enterprise-disk.png");

        // A new folder not named yet cannot be ticked: alone in the listing, it leaves the header's
        // box empty.
        QTRY_VERIFY(EkTest::itemShown(disk(), "cloudEmpty"));
        QQuickItem *tickAll = EkTest::windowItem(disk(), "cloudTickAll");
        QVERIFY(tickAll && !tickAll->property("checked").toBool());
        click(disk(), "cloudNewFolder");
        QTRY_VERIFY_WITH_TIMEOUT(inRow("cloudFolder_新建文件夹", "cloudNameEditor"), kWaitMs);
        QVERIFY(!EkTest::itemShown(disk(), "cloudEmpty"));
        QVERIFY(!tickAll->property("checked").toBool());
        screenshot(disk(), "clouddisk-new-folder-alone.png");
        closeDisk();
        MainWindowSteps::clickTab(MainSelectTab::Tab_Message);
    }

    // "传输列表" comes up below the tool bar, on the screen, leaving its button and the tools in
    // sight wherever the pointer is; a second click hides it.
    void transferListOpensBelowTheTools()
    {
        openOwnDisk();
        EkTest::waitForLayout(disk());
        QQuickItem *button = EkTest::windowItem(disk(), "cloudTransfers");
        QVERIFY(button);
        const QRect buttonAt(disk()->mapToGlobal(button->mapToScene(QPointF(0, 0)).toPoint()),
            QSize(int(button->width()), int(button->height())));
        QCursor::setPos(buttonAt.center());
        QTRY_COMPARE(QCursor::pos(), buttonAt.center());
        click(disk(), "cloudTransfers");
        QQuickWindow *transfers = waitForWindow("fileTransShareView");
        QVERIFY(transfers);
        QTRY_VERIFY(transfers->geometry().top() > buttonAt.bottom());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.contains(transfers->geometry()));
        for (const char *tool : { "cloudUpload", "cloudUploadFolder", "cloudNewFolder", "cloudTransfers" }) {
            QQuickItem *item = EkTest::windowItem(disk(), QLatin1String(tool));
            QVERIFY(item);
            const QRect place(disk()->mapToGlobal(item->mapToScene(QPointF(0, 0)).toPoint()),
                QSize(int(item->width()), int(item->height())));
            QVERIFY2(!transfers->geometry().intersects(place), tool);
        }
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(EkTest::screenshotPath("clouddisk-transfers-below-the-tools.png")));
        click(disk(), "cloudTransfers");
        QTRY_VERIFY(!transfers->isVisible());
        closeDisk();
    }

    void foldersGoUpWithTheirTree()
    {
        // 项目文档/{计划.txt, 子目录/{数据.bin, 空目录/}} with links out of it, 清单.txt beside it.
        const QString folder = m_files.filePath("项目文档");
        QVERIFY(QDir().mkpath(folder + "/子目录/空目录") && QDir().mkpath(m_files.filePath("私密目录")));
        const QString plan = writeFile(folder + "/计划.txt", 3000, 'p');
        const QString data = writeFile(folder + "/子目录/数据.bin", 200000, 'd');
        const QString list = writeFile(m_files.filePath("清单.txt"), 1000, 'l');
        QVERIFY(!writeFile(m_files.filePath("私密.txt"), 500, 's').isEmpty());
        QVERIFY(!writeFile(m_files.filePath("私密目录/内.txt"), 600, 'i').isEmpty());
        QVERIFY(QFile::link(m_files.filePath("私密.txt"), folder + "/外链.txt"));
        QVERIFY(QFile::link(m_files.filePath("私密目录"), folder + "/外部"));
        QVERIFY(!plan.isEmpty() && !data.isEmpty() && !list.isEmpty());

        // While its folders are made the window is masked; the mask is looked at each time.
        openOwnDisk();
        QStringList masks;
        const auto watch = connect(FileShareController::getInstance(), &FileShareController::folderUploadChanged, this,
            [&masks] {
                masks << (EkTest::itemShown(disk(), "cloudMask") ? EkTest::itemText(disk(), "maskText") : "no mask");
                if (masks.size() == 1)
                    EkTest::saveScreenshot(disk(), "clouddisk-folder-mask.png");
            });
        // Once they are made its files are listed for upload, waiting for the one upload slot.
        // The transfer button counts them.
        QStringList queued;
        int queuedTab = -1;
        QString counted;
        bool ended = false;
        const auto listed = connect(FileShareController::getInstance(), &FileShareController::folderUploadEnded, this,
            [&queued, &queuedTab, &counted, &ended] {
                ended = true;
                QQuickWindow *transfers = EkTest::shownWindow("fileTransShareView");
                queued = modelRows(transfers, "transferList1", "localname", "speed");
                queuedTab = transfers ? transfers->property("currentTab").toInt() : -1;
                counted = EkTest::itemShown(disk(), "cloudTransferBadge") ? EkTest::itemText(disk(), "cloudTransferCount")
                                                                         : QString("no badge");
                EkTest::saveScreenshot(transfers, "clouddisk-folder-queued.png");
                EkTest::saveScreenshot(disk(), "clouddisk-folder-count.png");
            });
        const auto unwatch = qScopeGuard([watch, listed] {
            disconnect(watch);
            disconnect(listed);
        });
        dropFiles({ QUrl::fromLocalFile(folder), QUrl::fromLocalFile(m_files.filePath("清单.txt")) });
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_项目文档") && row("cloudFile_清单.txt"), kWaitMs);
        QQuickWindow *transfers = waitForWindow("fileTransShareView");
        QVERIFY(transfers);
        // The loose file may be done before the folders are made.
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemShown(disk(), "cloudTransferBadge"), false, kWaitMs);
        QVERIFY2(queued.contains("数据.bin:传输队列中..."), qPrintable(queued.join(' ')));
        QCOMPARE(queuedTab, 0);
        QCOMPARE(counted, QString::number(queued.size()));
        const QString masked = "正在上传文件夹“项目文档”";
        QCOMPARE(masks, (QStringList { masked, masked, masked }));
        QVERIFY(!EkTest::itemShown(disk(), "cloudMask"));
        // One record per file, each uploaded once the service has taken it; none for the folder
        // or the links.
        const auto mine = [transfers] {
            QStringList found;
            for (const QString &record : records(transfers)) {
                if (record.startsWith("清单") || record.startsWith("计划") || record.startsWith("数据")
                    || record.contains("项目文档") || record.contains("外") || record.contains("私密"))
                    found << record;
            }
            found.sort();
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(mine(), (QStringList { "数据.bin:0", "清单.txt:0", "计划.txt:0" }), kWaitMs);
        QVERIFY(!EkTest::visibleTexts(transfers, "recordState").contains("上传失败"));
        screenshot(transfers, "clouddisk-folder-records.png");
        screenshot(disk(), "clouddisk-folder-dropped.png");

        // "上传文件夹" puts a chosen folder into the folder shown.
        const QString appendix = m_files.filePath("附录");
        QVERIFY(QDir().mkpath(appendix));
        const QString notes = writeFile(appendix + "/说明.txt", 1200, 'n');
        QVERIFY(!notes.isEmpty());
        enterFolder("项目文档", "我的云盘/项目文档");
        click(disk(), "cloudUploadFolder");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { "附录" }, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_附录"), kWaitMs);
        // The folder is listed once made; its files are queued when the mask goes, and the
        // transfer list opens then. Only after that does the badge count them down.
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::itemShown(disk(), "cloudMask"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemShown(disk(), "cloudTransferBadge"), false, kWaitMs);

        // A new opening shows the same tree, without the links.
        closeDisk();
        openOwnDisk();

        // Ticked and "下载": the folder comes down with its tree into the download folder.
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_项目文档"), kWaitMs);
        QVERIFY(clickInRow("cloudFolder_项目文档", "cloudTick"));
        // A listing of the service's changes that came meanwhile keeps the tick, on rows made anew
        // at the next frame: the tick is looked at on the rows shown then.
        QTRY_VERIFY(inRow("cloudFolder_项目文档", "cloudTick")->property("checked").toBool());
        click(disk(), "cloudDownload");
        const QDir downloaded(Core::getInstance()->getDefaultDir() + "/项目文档");
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(downloaded.filePath("子目录/数据.bin")), data, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(downloaded.filePath("计划.txt")), plan, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(downloaded.filePath("附录/说明.txt")), notes, kWaitMs);
        QVERIFY(downloaded.exists("子目录/空目录"));
        QVERIFY(!downloaded.exists("外链.txt") && !downloaded.exists("外部"));
        QQuickWindow *downloads = waitForWindow("fileTransShareView");
        QVERIFY(downloads);
        screenshot(downloads, "clouddisk-folder-downloaded.png");
        QVERIFY(clickInRow("cloudFolder_项目文档", "cloudTick"));

        enterFolder("项目文档", "我的云盘/项目文档");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_计划.txt") && row("cloudFolder_子目录") && row("cloudFolder_附录"), kWaitMs);
        QCOMPARE(EkTest::visibleTexts(disk(), "cloudRowName"), (QStringList { EkTest::isolated("计划.txt"), EkTest::isolated("子目录"), EkTest::isolated("附录") }));
        screenshot(disk(), "clouddisk-folder-reopened.png");
        enterFolder("附录", "我的云盘/项目文档/附录");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_说明.txt"), kWaitMs);
        click(disk(), "cloudBack");
        enterFolder("子目录", "我的云盘/项目文档/子目录");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_数据.bin") && row("cloudFolder_空目录"), kWaitMs);
        QCOMPARE(EkTest::visibleTexts(disk(), "cloudRowName"), (QStringList { EkTest::isolated("数据.bin"), EkTest::isolated("空目录") }));
        screenshot(disk(), "clouddisk-folder-inner.png");

        // A file of it comes back byte for byte.
        const QString target = m_saved.filePath("数据-回来.bin");
        EkTest::waitForLayout(disk());
        QTimer::singleShot(0, this, [this] { EkTest::answerFileDialog(m_saved.path(), { "数据-回来.bin" }, kWaitMs); });
        QVERIFY(EkTest::clickItem(disk(), inRow("cloudFile_数据.bin", "cloudRowDownload")));
        QTRY_COMPARE_WITH_TIMEOUT(md5Of(target), data, kWaitMs);
        enterFolder("空目录", "我的云盘/项目文档/子目录/空目录");
        QVERIFY(EkTest::itemShown(disk(), "cloudEmpty"));

        // An empty folder ticked and "下载": the user is told there is nothing in it.
        click(disk(), "cloudBack");
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_数据.bin") && row("cloudFolder_空目录"), kWaitMs);
        QVERIFY(clickInRow("cloudFolder_空目录", "cloudTick"));
        click(disk(), "cloudDownload");
        QTRY_COMPARE(notice(), QString("所选文件夹中没有文件"));
        screenshot(disk(), "clouddisk-empty-folder-download.png");
        QVERIFY(clickInRow("cloudFolder_空目录", "cloudTick"));

        // Ticked, "删除" and its question answered: the file and the empty folder are gone, also
        // for a new opening.
        QVERIFY(clickInRow("cloudFile_数据.bin", "cloudTick"));
        QVERIFY(clickInRow("cloudFolder_空目录", "cloudTick"));
        click(disk(), "cloudDelete");
        QTRY_VERIFY(EkTest::itemShown(disk(), "cloudConfirm"));
        QCOMPARE(EkTest::itemText(disk(), "messageDialogText"), QString("确定要删除选中的文件和文件夹吗？"));
        screenshot(disk(), "clouddisk-delete-question.png");
        click(disk(), "messageDialogAccept");
        QTRY_VERIFY_WITH_TIMEOUT(!row("cloudFile_数据.bin") && !row("cloudFolder_空目录"), kWaitMs);
        QVERIFY(EkTest::itemShown(disk(), "cloudEmpty"));
        closeDisk();
        openOwnDisk();
        enterFolder("项目文档", "我的云盘/项目文档");
        enterFolder("子目录", "我的云盘/项目文档/子目录");
        QVERIFY(EkTest::itemShown(disk(), "cloudEmpty"));
        QVERIFY(!row("cloudFile_数据.bin") && !row("cloudFolder_空目录"));
        screenshot(disk(), "clouddisk-deleted-reopened.png");
        closeDisk();
    }

    // An upload into a folder that the file server fails shows "上传失败" in "传输记录";
    // "重新上传" there sends it again, and it lands in that folder, not at the top of the disk.
    void failedUploadGoesAgainIntoItsFolder()
    {
        const QString name = "重传的表格.xls";
        const QString md5 = writeFile(m_files.filePath(name), 150000, 't');
        QVERIFY(!md5.isEmpty());
        openOwnDisk();
        enterFolder("项目文档", "我的云盘/项目文档");
        QVERIFY(!m_server.control("file-end fail upload").isEmpty());
        uploadThroughTheButton({ name });
        QQuickWindow *transfers = waitForWindow("fileTransShareView");
        QVERIFY(transfers);
        QTRY_VERIFY_WITH_TIMEOUT(records(transfers).contains(name + ":5"), kWaitMs);
        QTRY_COMPARE(transfers->property("currentTab").toInt(), 2);
        QVERIFY(!m_server.control("file-stored 1001 " + md5).value("exists").toBool());
        const QString button = "reuploadRecord" + QString::number(records(transfers).indexOf(name + ":5"));
        QTRY_VERIFY(EkTest::itemShown(transfers, button));
        QCOMPARE(EkTest::visibleTexts(transfers, "recordState").first(), QString("上传失败"));
        screenshot(transfers, "clouddisk-reupload-failed.png");

        click(transfers, button);
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFile_" + name), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(records(transfers).contains(name + ":0"), kWaitMs);
        QVERIFY(!records(transfers).contains(name + ":5"));
        QVERIFY(m_server.control("file-stored 1001 " + md5).value("exists").toBool());
        QCOMPARE(EkTest::itemText(disk(), "cloudPath"), shownPath("我的云盘/项目文档"));
        screenshot(transfers, "clouddisk-reupload-records.png");
        screenshot(disk(), "clouddisk-reupload-in-folder.png");
        // Not at the top of the disk.
        click(disk(), "cloudBack");
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), QString("我的云盘"));
        QTRY_VERIFY_WITH_TIMEOUT(row("cloudFolder_项目文档"), kWaitMs);
        QVERIFY(!row("cloudFile_" + name));

        // A failed upload whose file is gone since: the user is told, the record stays and
        // nothing goes up.
        const QString gone = "已删除的草稿.txt";
        const QString goneMd5 = writeFile(m_files.filePath(gone), 4000, 'g');
        QVERIFY(!m_server.control("file-end fail upload").isEmpty());
        uploadThroughTheButton({ gone });
        QTRY_VERIFY_WITH_TIMEOUT(records(transfers).contains(gone + ":5"), kWaitMs);
        QTRY_COMPARE(transfers->property("currentTab").toInt(), 2);
        QVERIFY(QFile::remove(m_files.filePath(gone)));
        click(transfers, "reuploadRecord" + QString::number(records(transfers).indexOf(gone + ":5")));
        QTRY_VERIFY(EkTest::itemShown(transfers, "notice"));
        QCOMPARE(EkTest::itemText(transfers, "alertText"), QString("文件已修改或者删除"));
        screenshot(transfers, "clouddisk-reupload-file-gone.png");
        QVERIFY(records(transfers).contains(gone + ":5"));
        QCOMPARE(FileShareController::getInstance()->getFileCount("", 1), 0);
        QVERIFY(!m_server.control("file-stored 1001 " + goneMd5).value("exists").toBool());
        closeDisk();
    }

    // The spaces are the user's own circles, not every circle of the organisation. An upload the
    // service refuses (王芳 took 张伟 out of her circle while it went up) is told with the
    // service's reason, and its record reads 上传失败, never 上传成功.
    void refusedUploadIsToldAndSpacesAreTheUsersCircles()
    {
        const QString name = QStringLiteral("doc1.txt");
        QVERIFY(!writeFile(m_files.filePath(name), 3000, 'd').isEmpty());
        auto release = qScopeGuard([this] { m_server.control("hold 137 off"); });
        // The organisation's circles are stored, the one he is no member of among them.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from circle where orgid = '1001' and circleid in (?, ?)",
                                      { m_hisCircle, m_otherCircle }),
            2, kWaitMs);
        openOwnDisk();
        const QString hisSpace = "shareSpace_4_" + m_hisCircle;
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::windowItem(disk(), hisSpace), kWaitMs);
        QVERIFY(!EkTest::windowItem(disk(), "shareSpace_4_" + m_otherCircle));
        QVERIFY(!EkTest::visibleTexts(disk(), "shareSpaceName").contains("李娜的群的分享"));
        screenshot(disk(), "clouddisk-own-circles.png");

        click(disk(), hisSpace);
        QTRY_COMPARE(EkTest::itemText(disk(), "cloudPath"), QString("王芳的群组的分享"));
        QCOMPARE(m_server.control("hold 137 on").value("held").toBool(), true);
        uploadThroughTheButton({ name });
        QQuickWindow *transfers = waitForWindow("fileTransShareView");
        QVERIFY(transfers);
        // The file is on the file server; its announcement waits while 王芳 takes him out.
        QVERIFY(m_server.waitForLog(QRegularExpression("command 137 held")));
        QTRY_COMPARE_WITH_TIMEOUT(FileShareController::getInstance()->getFileCount("", 1), 0, kWaitMs);
        QVERIFY(!records(transfers).contains(name + ":0"));
        const PeerReply removed = m_bob.invoke("CircleController.manageCircleUser",
            { QJsonObject { { "type", 2 }, { "circleid", m_hisCircle.toInt() },
                { "userlist", QJsonArray { QJsonObject { { "userekid", 10001 }, { "usertype", 0 }, { "name", "张伟" } } } } } });
        QVERIFY2(removed.ok(), qPrintable(removed.describe()));
        QVERIFY(m_server.waitForLog(QRegularExpression("circle members ekid=10002 circle=" + m_hisCircle + " change=2 .* result=0")));
        m_server.control("hold 137 off");
        QVERIFY(m_server.waitForLog(QRegularExpression("shared files op=1 share=1001 ekid=10001 result=2")));
        QTRY_COMPARE_WITH_TIMEOUT(notice(), QString("“%1”上传失败：您没有该共享空间的操作权限").arg(EkTest::isolated(name)), kWaitMs);
        screenshot(disk(), "clouddisk-upload-refused.png");
        QTRY_VERIFY_WITH_TIMEOUT(records(transfers).contains(name + ":5"), kWaitMs);
        QVERIFY(!records(transfers).contains(name + ":0"));
        // The newest record, at the top.
        QCOMPARE(records(transfers).indexOf(name + ":5"), 0);
        QTRY_COMPARE(transfers->property("currentTab").toInt(), 2);
        QTRY_COMPARE(EkTest::visibleTexts(transfers, "recordState").value(0), QString("上传失败"));
        screenshot(transfers, "clouddisk-upload-refused-records.png");
        closeDisk();
    }
};

EK_TEST_PROGRAM_MAIN(TestCloudDiskWindow)
#include "tst_clouddiskwindow.moc"
