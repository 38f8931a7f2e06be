/*
 * Runs the update check and the diagnostic log upload against a local server process, and compares
 * the message boxes, what the server received and which log files are left on disk. initTestCase
 * prepares what the tests share: the running server, the settings that point at its port, the
 * user's identity and the connection that puts the upload's answer into m_answer. A test then sets
 * the server's behaviour with control commands, starts the action and waits for its signal. The
 * server and the log folder outlive a test, so some upload counts depend on the order in which the
 * tests are declared.
 */
#include "cdatabase.h"
#include "testscene.h"
#include "datamanager.h"
#include "devserverprocess.h"
#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ektestgui.h"
#include "messageboxcloser.h"
#include "settingscontroller.h"
#include "shellstartup.h"
#include "threadsingleton.h"
#include "updater.h"
#include "utils.h"

#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>

// The update check and the diagnostic log upload against the stand-in's web site.
class TestUpdateAndUpload : public EkTest::CleanStart
{
    Q_OBJECT

private:
    // Started once and shared by the tests: a version, answer or flood set through control() stays
    // in force until another command changes it.
    DevServerProcess m_server;
    // The text of the latest logUploadFinished; empty means that no answer has come yet, which is
    // what upload() waits on.
    QString m_answer;

    static QString logFolder() { return EKSDK_NAMESPACE::EkPaths::logFolder(); }

    // The content is the file's own name and a fixed word, so the file is never empty. A failed
    // QVERIFY returns from this helper, not from the test that called it.
    static void writeLog(const QString &name)
    {
        QFile file(logFolder() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8() + " content\n");
    }

    static QStringList logFiles() { return QDir(logFolder()).entryList(QDir::Files, QDir::Name); }

    // The library's log lines of answers aborted past their bound.
    static int abortedLines()
    {
        // Counts over the whole log file, so callers compare with a count taken before. A log that
        // cannot be opened counts as 0.
        QFile log(logFolder() + "/eksdk.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count(": aborted (") : 0;
    }

    // The server's list grows over the whole run and includes uploads it answered with a refusal.
    QJsonArray uploads() { return m_server.control("log-uploads").value("uploads").toArray(); }

    // Starts the upload as the log-in does and waits for the library's answer.
    QString upload(bool all)
    {
        // Cleared first, or the answer of an earlier upload would end the wait at once. qWaitFor
        // keeps processing events, so a queued answer can still be delivered.
        m_answer.clear();
        SettingsController::getInstance()->uploadLogFiles(all);
        if (!QTest::qWaitFor([this] { return !m_answer.isEmpty(); }, 30000))
            return QStringLiteral("no answer");
        return m_answer;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QLatin1String(ShellStartup::ApplicationVersion));
        // The library's log, as its core opens it in the program.
        EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
            "eksdk.log", { "eksdk" }, EKSDK_NAMESPACE::Trace);
        // The description holds a tag and an ampersand on purpose: updateCheck compares the box's
        // text with them unchanged.
        QVERIFY2(m_server.start({ "--update-description", "<b>新功能</b> & 修复" }), qPrintable(m_server.errorText()));
        const QString site = QString::number(m_server.port("site"));
        QVERIFY(site != "0");
        // The updater gets a whole URL, the upload a host and a port of its own; both lead to the
        // same site port.
        Utils::getInstance()->writeConfig("updateAddress", "Settings", "http://127.0.0.1:" + site + "/");
        Utils::getInstance()->writeConfig("address", "login", "127.0.0.1");
        Utils::getInstance()->writeConfig("uploadport", "login", site);
        QCOMPARE(
            Updater::getInstance()->versionFileUrl(), QUrl("http://127.0.0.1:" + site + "/upgrade_enterprise.xml"));

        // These values come back as the ekid, phone and orgid fields that
        // uploadKeepsLogsUntilAccepted expects.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001, "13800000001"));
        DataManager::getInstance()->setOrgId("1001");
        // Opened on this thread, as the program opens it at start-up.
        CDatabase::getInstance();
        // With this object as the context, the lambda runs on the test's thread, where upload()
        // reads m_answer.
        connect(&ThreadSingleton::getInstance()->m_settingThread, &SettingThread::logUploadFinished, this,
            [this](QString result) { m_answer = result; });
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_server.dumpLog();
    }

    void updateCheck_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("newer");
        // An empty text means that no box may appear.
        QTest::addColumn<QString>("box");
        const QString question = QStringLiteral("发现新版本，是否更新？\r\n<b>新功能</b> & 修复");
        const QString none = QStringLiteral("当前版本：5.6.20170118\n暂无更新。");
        QTest::newRow("newer, at start-up") << "5.6.20170201" << true << true << question;
        QTest::newRow("newer, asked for") << "5.6.20170201" << false << true << question;
        QTest::newRow("the same, at start-up") << "5.6.20170118" << true << false << "";
        QTest::newRow("the same, asked for") << "5.6.20170118" << false << false << none;
        // The parts compare as numbers: 10 is above 6, although "5.10" sorts before "5.6" as text.
        QTest::newRow("5.10 is newer than 5.6") << "5.10.0" << true << true << question;
        // 9999999 is below 20170118 as a number, although it would sort after it as text.
        QTest::newRow("older, asked for") << "5.6.9999999" << false << false << none;
        QTest::newRow("no version") << "" << false << false << none;
    }
    void updateCheck()
    {
        QFETCH(QString, offered);
        QFETCH(bool, silent);
        QFETCH(bool, newer);
        QFETCH(QString, box);
        m_server.control("update-version " + offered);
        MessageBoxCloser closer;
        Updater *updater = Updater::getInstance();
        // The spy has to exist before the check starts, so that the signal cannot be missed.
        QSignalSpy checked(updater, &Updater::versionChecked);
        updater->checkUpdate(silent);
        QVERIFY(checked.wait(10000));
        QCOMPARE(checked.first().at(0).toString(), offered);
        QCOMPARE(checked.first().at(1).toBool(), newer);
        QCOMPARE(closer.seen.size(), box.isEmpty() ? 0 : 1);
        if (box.isEmpty())
            return;
        QCOMPARE(closer.seen.first().title, QString("提示"));
        QCOMPARE(closer.seen.first().text, box);
        QCOMPARE(closer.seen.first().icon, newer ? QMessageBox::Question : QMessageBox::Information);
        // The release notes show as written, never as mark-up.
        QVERIFY(closer.seen.first().plainText);
    }

    // The site (or anyone on its plain-HTTP path) answers without end: the check reads no more
    // than the version file's bound, ends as a failed check (the box of a manual one, nothing at
    // start-up) and logs it once.
    void floodedVersionFileIsAborted_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("at start-up") << true;
        QTest::newRow("asked for") << false;
    }
    void floodedVersionFileIsAborted()
    {
        QFETCH(bool, silent);
        // A newer version is on offer, so an empty version and "not newer" below come from the
        // aborted answer, not from an older version on the site.
        m_server.control("update-version 5.6.20170201");
        m_server.control("site-flood on");
        // Runs on an early return too: a failed check must not leave the flood on for the tests
        // that follow.
        const auto calm = qScopeGuard([this] { m_server.control("site-flood off"); });
        const int logged = abortedLines();
        MessageBoxCloser closer;
        QSignalSpy checked(Updater::getInstance(), &Updater::versionChecked);
        Updater::getInstance()->checkUpdate(silent);
        QVERIFY(checked.wait(10000));
        QCOMPARE(checked.first().at(0).toString(), QString());
        QCOMPARE(checked.first().at(1).toBool(), false);
        QCOMPARE(closer.seen.size(), silent ? 0 : 1);
        if (!silent)
            QCOMPARE(closer.seen.first().text, QString("当前版本：5.6.20170118\n暂无更新。"));
        // Retried, because the log line may reach the file after versionChecked has arrived.
        QTRY_COMPARE(abortedLines(), logged + 1);
        const qint64 served = qint64(m_server.control("site-flood").value("served").toDouble());
        QVERIFY2(served < 16 * 1024 * 1024, qPrintable(QString::number(served)));
    }

    void uploadWithoutCrashDump()
    {
        // An ordinary log alone starts no upload when everything was not asked for. The count of 0
        // below holds as long as no test before this one uploads.
        writeLog("ekvo.log");
        QCOMPARE(upload(false), QString("没有调试信息"));
        QCOMPARE(uploads().size(), 0);
        QVERIFY(logFiles().contains("ekvo.log"));
    }

    // The logs go only once the site has answered "上传成功": an upload it refuses keeps them.
    void uploadKeepsLogsUntilAccepted()
    {
        writeLog("crash.dmp");
        writeLog("ekvo.log");
        // With a text, the command makes the site answer with it; without one, as further down,
        // the site accepts again.
        m_server.control("log-upload-answer 服务器忙");
        QCOMPARE(upload(false), QString("服务器忙"));
        QCOMPARE(uploads().size(), 1);
        QVERIFY(logFiles().contains("crash.dmp"));
        QVERIFY(logFiles().contains("ekvo.log"));

        m_server.control("log-upload-answer");
        QCOMPARE(upload(false), QString("上传成功"));
        const QJsonArray received = uploads();
        // The refused upload and the accepted one: the refusal was received and counted as well.
        QCOMPARE(received.size(), 2);
        const QJsonObject last = received.last().toObject();
        const QJsonObject fields = last.value("fields").toObject();
        QCOMPARE(fields.value("ekid").toString(), QString("10001"));
        QCOMPARE(fields.value("phone").toString(), QString("13800000001"));
        QCOMPARE(fields.value("orgid").toString(), QString("1001"));
        QVERIFY(fields.value("os").toString().startsWith("cpu:"));
        QCOMPARE(last.value("fileName").toString(), QString("logs.7z"));
        // What arrived is the packed log folder, made while the logs were still there.
        QFile archive(last.value("path").toString());
        QVERIFY(archive.open(QIODevice::ReadOnly));
        // The length is given so that exactly the six signature bytes are compared.
        QCOMPARE(archive.read(6), QByteArray("7z\xBC\xAF\x27\x1C", 6));
        QVERIFY(archive.size() > 32);
        QVERIFY(!logFiles().contains("crash.dmp"));
        QVERIFY(!logFiles().contains("ekvo.log"));
    }

    void uploadEverythingAskedFor()
    {
        writeLog("ekvo.log");
        // Earlier tests have uploaded already, so the count is relative.
        const int before = uploads().size();
        QCOMPARE(upload(true), QString("上传成功"));
        QCOMPARE(uploads().size(), before + 1);
        QVERIFY(!logFiles().contains("ekvo.log"));
    }

    // The upload's answer goes on without end: the upload ends with a failure the settings say,
    // the logs stay for the next try.
    void floodedUploadAnswerIsAborted()
    {
        // The dump makes upload(false) send something; without it the answer would be "没有调试信息" and
        // the flood would never be met.
        writeLog("crash.dmp");
        m_server.control("site-flood on");
        const auto calm = qScopeGuard([this] { m_server.control("site-flood off"); });
        const int logged = abortedLines();
        QCOMPARE(upload(false), QString("上传失败：服务器的回复过长"));
        QVERIFY(logFiles().contains("crash.dmp"));
        QTRY_COMPARE(abortedLines(), logged + 1);
        // The failed upload kept the dump, so the test removes it itself.
        QFile::remove(logFolder() + "/crash.dmp");
    }
};

EK_TEST_MAIN(TestUpdateAndUpload)
#include "tst_updateandupload.moc"
