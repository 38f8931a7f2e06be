/*
 * Loads the transfer window from its QML file and clicks through it while a harness runs the
 * servers it talks to. initTestCase() logs in, stores one finished record and hands the window its
 * three models. The test slots then share that window and the database and run in the order they
 * are declared, so closingOnlyHides() starts from the shown window that tabsUploadsAndRecords()
 * leaves. Results arrive through the event loop, which is why the checks poll either the item tree
 * or the filesharemsg table until a time limit.
 */
#include "cdatabase.h"
#include "testscene.h"
#include "datamanager.h"
#include "ekquickitems.h"
#include "ektestgui.h"
#include "filelistmodel.h"
#include "filesharecontroller.h"
#include "filesharemsgtablemodel.h"
#include "ektimings.h"
#include "harness.h"
#include "programsteps.h"
#include "sdkdatamanager.h"
#include "shellstartup.h"
#include "utils.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Used both to seed the server's accounts and to log in, so the two have to stay the same text.
const QString kPassword = QStringLiteral("s3cret-seed");
// Limit in milliseconds of a polling wait. A QTRY check goes on as soon as its condition holds, so
// a generous limit costs time when something fails and not otherwise.
const int kWaitMs = 30000;

FileShareController *fileShare()
{
    return FileShareController::getInstance();
}

// Reads the table directly, past the model the window shows. The highest id wins when a name was
// transferred more than once. A failed query and a missing record both give -99, so a wait for a
// state keeps polling until the record has been written.
int recordState(const QString &filename)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare("select filestate from filesharemsg where filename = ? order by id desc");
    query.addBindValue(filename);
    return query.exec() && query.next() ? query.value(0).toInt() : -99;
}

} // namespace

// The transfer window "传输列表" of 张伟, logged in to the stand-in, driven by clicks: its three
// tabs, cancelling a queued and a running upload, and the records newest first.
class TestFileTransShareView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    QQmlEngine m_engine;
    // Owned by this class, since the root object that QQmlComponent::create() returns belongs to
    // its caller. cleanupTestCase() deletes it while m_engine still exists.
    QQuickWindow *m_window = nullptr;
    // A member and not a local of the test, so the files remain on disk for as long as an upload
    // may read them; the directory is removed with the test object.
    QTemporaryDir m_files;

    // Delegates of a list are items of the list, not its objects' children: the item tree is
    // searched.
    QQuickItem *item(const QString &name)
    {
        return EkTest::windowItem(m_window, name);
    }

    // Searches inside one row because part names such as "recordName" occur in several rows. A
    // missing row or part gives a text such as "<no transferRow1>" and not an empty one: it
    // matches no expected value, and the failure message shows which item was absent.
    QString text(const QString &rowName, const QString &name)
    {
        QQuickItem *row = item(rowName);
        if (!row)
            return QStringLiteral("<no %1>").arg(rowName);
        QQuickItem *found = EkTest::findItem(row, name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }

    // Waits for a visible item with a width, since a delegate can exist before layout gives it a
    // size and a click would then miss it. A failed check returns from this helper alone: the test
    // is marked failed, but the calling slot goes on with its next line.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QTRY_VERIFY_WITH_TIMEOUT(target->isVisible() && target->width() > 0, kWaitMs);
        QVERIFY(EkTest::clickItem(m_window, target));
    }

    void screenshot(const QString &name)
    {
        EkTest::screenshot(m_window, name);
    }

private slots:
    // The order matters: resources are registered before a qrc address is loaded, the server is
    // started before its port is asked for, and the file server's address is in place before the
    // log-in.
    void initTestCase()
    {
        ShellStartup::registerResources();
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = m_harness.server().port("file");
        const QVariantMap loggedIn = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword);
        QCOMPARE(loggedIn.value("result").toInt(), 0);

        // A record of yesterday, older than what this test transfers.
        auto *records = static_cast<FileShareMsgTableModel *>(CDatabase::getInstance()->getModel("filesharemsg"));
        // This becomes recordRow1 once an upload has a record: state 1 shows as "下载成功" and the
        // date one day back as "昨天". The tags in the name are there to come back unchanged, as
        // text.
        QVERIFY(records->addFileShareMsg({ { "filename", "周报<b>草稿</b>.docx" }, { "suffix", "docx" },
                    { "totalsize", "12.0KB" }, { "filestate", 1 },
                    { "editdate", QDateTime::currentDateTime().addDays(-1).toString("yyyy-MM-dd hh:mm:ss") } })
            > 0);

        // Both names are set before the component is created, so its bindings find them when they
        // are first evaluated.
        m_engine.rootContext()->setContextProperty("filesharecontroller", fileShare());
        m_engine.rootContext()->setContextProperty("uitls", Utils::getInstance());
        QQmlComponent component(&m_engine, QUrl("qrc:///qml/ekvo/views/FileTransShareView.qml"));
        QObject *made = component.create();
        QVERIFY2(made, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(made);
        QVERIFY(m_window);
        // The list chosen by the empty id and 1 is the one getFileCount("", 1) counts later; 2
        // chooses the downloads.
        m_window->setProperty("uploadModel", QVariant::fromValue(fileShare()->getFileModel("", 1)));
        m_window->setProperty("downloadModel", QVariant::fromValue(fileShare()->getFileModel("", 2)));
        m_window->setProperty("msgModel", QVariant::fromValue(fileShare()->getFTShareMsgModel()));
    }

    // The steps build on one another. The waiting upload is cancelled first, because ending the
    // running one would free its slot and let the other start. Both cancellations are checked in
    // the table through recordState(), where 2 stands for cancelled, and again as rows of the
    // records tab.
    void tabsUploadsAndRecords()
    {
        // The file server stays silent, so the first upload keeps its slot and the second waits;
        // the silence must not end the upload while a loaded machine goes through the steps.
        QVERIFY(!m_harness.server().control("file-silence on").isEmpty());
        const double scale = EKSDK_NAMESPACE::EkTimings::scale();
        EKSDK_NAMESPACE::EkTimings::setScale(100);
        // A failed check returns from the slot at once; the guard puts the scale back on that path
        // too, so later tests do not run with timings stretched a hundredfold.
        const auto restore = qScopeGuard([scale] { EKSDK_NAMESPACE::EkTimings::setScale(scale); });
        // The second name carries a right-to-left override: shown without it and isolated, it
        // cannot turn ".exe" into what looks like ".txt".
        const QString hostile = QString("会议纪要") + QChar(0x202E) + "txt.exe";
        const QString hostileShown = EkTest::isolated("会议纪要txt.exe");
        const QStringList names { "季度报告.pdf", hostile };
        QList<QUrl> urls;
        for (const QString &name : names) {
            QFile file(m_files.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(40000, 'x'));
            // Closing writes out the buffered bytes before sendFiles() is given the file's name.
            file.close();
            urls << QUrl::fromLocalFile(file.fileName());
        }
        fileShare()->sendFiles("", urls, 1, 0);
        // showTab is a QML function whose parameter has no type, so the tab number has to be
        // passed as a QVariant. Tab 0 holds the uploads and tab 2 the records.
        QMetaObject::invokeMethod(m_window, "showTab", Q_ARG(QVariant, 0));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_COMPARE_WITH_TIMEOUT(text("transferRow1", "transferState"), QString("传输队列中..."), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(text("transferRow0", "transferState") != QString("0KB/s"), kWaitMs);
        QCOMPARE(text("transferRow0", "transferName"), EkTest::isolated("季度报告.pdf"));
        QCOMPARE(text("transferRow1", "transferName"), hostileShown);
        screenshot("fileshare-transfers-uploads.png");

        click("cancelTransfer1");
        QTRY_COMPARE_WITH_TIMEOUT(recordState(hostile), 2, kWaitMs);
        // Of the two uploads the running one is left, so cancelling in the queue has not touched
        // it.
        QCOMPARE(fileShare()->getFileCount("", 1), 1);

        click("tabDownloads");
        QTRY_VERIFY_WITH_TIMEOUT(item("emptyPicture2")->isVisible(), kWaitMs);
        screenshot("fileshare-transfers-downloads.png");

        click("tabRecords");
        // The item is looked up again at each poll, because its delegate may not exist yet when
        // the tab opens; the first half of the condition keeps a null pointer from being used.
        QTRY_VERIFY_WITH_TIMEOUT(item("recordRow1") && item("recordRow1")->isVisible(), kWaitMs);
        QCOMPARE(text("recordRow0", "recordName"), hostileShown);
        QCOMPARE(text("recordRow0", "recordState"), QString("取消上传"));
        QCOMPARE(text("recordRow1", "recordName"), EkTest::isolated("周报<b>草稿</b>.docx"));
        QCOMPARE(text("recordRow1", "recordDate"), QString("昨天"));
        QCOMPARE(text("recordRow1", "recordState"), QString("下载成功"));
        screenshot("fileshare-transfers-records.png");
        // Yesterday's record names no file here: opening it says so over the view.
        click("openFile1");
        QTRY_VERIFY_WITH_TIMEOUT(item("notice")->isVisible(), kWaitMs);
        QCOMPARE(EkTest::itemText(m_window, "alertText"), QString("文件已修改或者删除"));
        screenshot("fileshare-transfers-notice.png");

        // The running upload cancelled from its tab: the list empties and the records come up.
        click("tabUploads");
        click("cancelTransfer0");
        QTRY_COMPARE_WITH_TIMEOUT(recordState("季度报告.pdf"), 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->property("currentTab").toInt(), 2, kWaitMs);
        // Newest first: the cancelled upload queued last, then the one cancelled running, then
        // yesterday's download.
        QTRY_COMPARE_WITH_TIMEOUT(text("recordRow1", "recordName"), EkTest::isolated("季度报告.pdf"), kWaitMs);
        QCOMPARE(text("recordRow0", "recordName"), hostileShown);
        QCOMPARE(text("recordRow2", "recordDate"), QString("昨天"));
        screenshot("fileshare-transfers-records-after-cancel.png");
        QVERIFY(!m_harness.server().control("file-silence off").isEmpty());
    }

    // The close button hides the window without destroying it: m_window stays valid, and showTab
    // brings the same window back, on the tab asked for and at its size of 675 by 510.
    void closingOnlyHides()
    {
        QVERIFY(m_window->isVisible());
        QVERIFY(!EkTest::itemShown(m_window, "btnMin") && !EkTest::itemShown(m_window, "btnMax"));
        QCOMPARE(EkTest::itemText(m_window, "windowTitle"), QString("传输列表"));
        click("btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kWaitMs);
        QMetaObject::invokeMethod(m_window, "showTab", Q_ARG(QVariant, 1));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(m_window->property("currentTab").toInt(), 1);
        QCOMPARE(m_window->size(), QSize(675, 510));
    }

    // Runs even when initTestCase() failed early; m_window is then null and deleting it does
    // nothing. The window goes before the server stops, while the engine and the models it is
    // bound to still exist.
    void cleanupTestCase()
    {
        delete m_window;
        QVERIFY(m_harness.stop());
    }
};

EK_TEST_WINDOW_MAIN(TestFileTransShareView)
#include "tst_filetransshareview.moc"
