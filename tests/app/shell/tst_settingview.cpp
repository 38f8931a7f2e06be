/*
 * Exercises the settings through one QML engine, first with script strings and then by clicking
 * items in a real SettingView.qml window. initTestCase() publishes the program's singletons under
 * the names QML looks up, so the scripts, the window and the C++ checks act on the same objects.
 * Results are checked a second time outside QML, through Utils, Core or ShellPlatform. The tests
 * share two pieces of stored state, the config file and the start-up registration, and init()
 * clears both before a test function or data row runs.
 */
#include "core.h"
#include "ekpaths.h"
#include "ektestgui.h"
#include "filedialogsteps.h"
#include "logincontroller.h"
#include "messageboxcloser.h"
#include "passwordcontroller.h"
#include "settingscontroller.h"
#include "shellplatform.h"
#include "shellstartup.h"
#include "updater.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

// The settings as QML reads and writes them ("settings"), and the settings window's boxes.
class TestSettingView : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object. The windows from settingView() are locals of the test
    // functions, so they are gone before the engine that created them.
    QQmlEngine m_engine;

    // Returns the raw bytes, so a before-and-after comparison notices any change of the text. A
    // file that does not exist reads as empty, which is the state init() leaves.
    static QByteArray configText()
    {
        QFile file(EKSDK_NAMESPACE::EkPaths::configFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // A script error does not fail the test here. It comes back as text starting with "error: ",
    // so a caller that compares the result fails and shows the message.
    QVariant evaluate(const QString &script)
    {
        QQmlExpression expression(m_engine.rootContext(), nullptr, script);
        const QVariant value = expression.evaluate();
        if (expression.hasError())
            return QStringLiteral("error: ") + expression.error().toString();
        return value;
    }

    // Clicks the middle of a control of the window, as the user does.
    static void click(QQuickWindow *window, const char *objectName)
    {
        // The QVERIFY macros return from click() alone. A missing or hidden item marks the test as
        // failed, but the calling test function carries on with its next line.
        auto *item = window->findChild<QQuickItem *>(QLatin1String(objectName));
        QVERIFY2(item, objectName);
        QVERIFY(item->isVisible());
        // Mouse events are given in window coordinates, so the item's own centre has to be mapped
        // through its parents. An 80 by 20 item whose corner is at (10, 30) in the window has
        // centre (40, 10) and is clicked at (50, 40).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Reads the property by name through the meta-object, so the test needs no C++ type for the
    // control.
    static bool checked(QQuickWindow *window, const char *objectName)
    {
        return window->findChild<QQuickItem *>(QLatin1String(objectName))->property("checked").toBool();
    }

    // Returns null when the QML fails to load or its root is not a window, so callers verify the
    // result first. Ownership moves to the returned pointer only after the cast succeeds;
    // otherwise the created object is deleted here.
    std::unique_ptr<QQuickWindow> settingView()
    {
        QQmlComponent component(&m_engine, QUrl("qrc:///qml/ekvo/SettingView.qml"));
        std::unique_ptr<QObject> made(component.create());
        if (!made)
            qWarning() << component.errors();
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        if (window)
            made.release();
        return std::unique_ptr<QQuickWindow>(window);
    }

private slots:
    void initTestCase()
    {
        // Has to come before the first settingView(), which loads its QML from a qrc address.
        ShellStartup::registerResources();
        QCoreApplication::setApplicationVersion(QLatin1String(ShellStartup::ApplicationVersion));
        // The context does not take ownership of the singletons. "settings" is the name the script
        // strings in this class resolve, so renaming it breaks them as well as the window.
        m_engine.rootContext()->setContextProperty("settings", SettingsController::getInstance());
        m_engine.rootContext()->setContextProperty("updater", Updater::getInstance());
        m_engine.rootContext()->setContextProperty("core", Core::getInstance());
        m_engine.rootContext()->setContextProperty("loginController", LoginController::getInstance());
        m_engine.rootContext()->setContextProperty("passwordcontroller", PassWordController::getInstance());
    }

    void init()
    {
        QFile::remove(EKSDK_NAMESPACE::EkPaths::configFile());
        // The start-up registration is not part of the config file, so removing the file would
        // leave it as the previous test set it.
        ShellPlatform::setAutoStart(false);
    }

    // Written from QML, read back by QML and by the program.
    void readBack_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("read");
        // Compared as text with what the read script yields, while "inFile" is what Utils must
        // find under key and group.
        QTest::addColumn<QVariant>("inQml");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("inFile");
        QTest::newRow("send key as text")
            << "settings.setValue(\"false\", \"enterToSend\", \"chat\")"
            << "settings.getValue(\"enterToSend\", \"chat\", \"true\")" << QVariant("false") << "enterToSend"
            << "chat"
            << "false";
        // The strict comparison with a string shows that a stored truth value comes back to QML as
        // text. The write names no group, and the value is then expected under "Settings".
        QTest::newRow("truth value, group defaulted")
            << "settings.setValue(true, \"autoUpdate\")"
            << "settings.getValue(\"autoUpdate\", \"Settings\") === \"true\"" << QVariant(true) << "autoUpdate"
            << "Settings"
            << "true";
        // Stored values come back as text, hence Number(): "4" becomes 4 and the sum is 5. Without
        // it, JavaScript would join "4" and 1 to "41".
        QTest::newRow("number") << "settings.setValue(4, \"skinindex\", \"skin\")"
                                << "Number(settings.getValue(\"skinindex\", \"skin\", 0)) + 1" << QVariant(5.0)
                                << "skinindex"
                                << "skin"
                                << "4";
        QTest::newRow("colour") << "settings.setValue(\"#54b3e1\", \"skincolor\", \"skin\")"
                                << "settings.getValue(\"skincolor\", \"skin\", \"#000000\")" << QVariant("#54b3e1")
                                << "skincolor"
                                << "skin"
                                << "#54b3e1";
        QTest::newRow("server address") << "settings.setValue(\"im.example.org\", \"address\", \"login\")"
                                        << "settings.getValue(\"address\", \"login\", \"\")"
                                        << QVariant("im.example.org") << "address"
                                        << "login"
                                        << "im.example.org";
    }
    void readBack()
    {
        QFETCH(QString, write);
        QFETCH(QString, read);
        QFETCH(QVariant, inQml);
        QFETCH(QString, key);
        QFETCH(QString, group);
        QFETCH(QString, inFile);
        // The result is dropped; a write that failed shows up in the two comparisons below.
        evaluate(write);
        const QVariant value = evaluate(read);
        // Text is compared because QML may hand a number back as an integer or a double, and both
        // 5 and 5.0 print as "5".
        QCOMPARE(value.toString(), inQml.toString());
        QCOMPARE(Utils::getInstance()->readConfig(key, group).toString(), inFile);
    }

    // With no stored value and no default, QML must see undefined, not null or an empty string.
    // With a default, that default comes back.
    void absentKey()
    {
        QCOMPARE(evaluate("settings.getValue(\"enterToSend\", \"chat\") === undefined"), QVariant(true));
        QCOMPARE(evaluate("settings.getValue(\"enterToSend\", \"chat\", \"true\")"), QVariant("true"));
    }

    // "autoStart" is the desktop's start entry: a truth value in QML, nothing in config.ini.
    void autoStartFromQml()
    {
        const QByteArray before = configText();
        // The default passed is true and the group is an arbitrary one, yet false is expected: the
        // answer comes from the registration, which init() switched off.
        QCOMPARE(evaluate("settings.getValue(\"autoStart\", \"Other\", true)"), QVariant(false));
        evaluate("settings.setValue(true, \"autoStart\")");
        QVERIFY(ShellPlatform::autoStartRegistered());
        // Strictly equal to true, unlike "autoUpdate", whose stored value reaches QML as the text
        // "true".
        QCOMPARE(evaluate("settings.getValue(\"autoStart\") === true"), QVariant(true));
        QCOMPARE(configText(), before);
    }

    void settingWindowBoxes()
    {
        // Written before the window exists, since the label is checked right after showing. The
        // stored value is a file URL, and the label must show the plain local path.
        Utils::getInstance()->writeConfig("defaultdir", "filetranspath", "file:///home/ann/收到的文件");
        const std::unique_ptr<QQuickWindow> window = settingView();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!checked(window.get(), "autoStartBox"));
        QCOMPARE(window->findChild<QQuickItem *>("defaultDirText")->property("text").toString(),
            QString("/home/ann/收到的文件"));
        // A click takes effect at once, with no confirming step: the first registers the program,
        // the second removes the registration.
        click(window.get(), "autoStartBox");
        QVERIFY(ShellPlatform::autoStartRegistered());
        click(window.get(), "autoStartBox");
        QVERIFY(!ShellPlatform::autoStartRegistered());

        click(window.get(), "updateTab");
        // click() rejects hidden items, so the test waits until the tab's page is visible before
        // it touches the boxes.
        QTRY_VERIFY(window->findChild<QQuickItem *>("autoUpdateBox")->isVisible());
        // Nothing stored counts as on.
        QVERIFY(checked(window.get(), "autoUpdateBox"));
        click(window.get(), "autoUpdateBox");
        QCOMPARE(Utils::getInstance()->readConfig("autoUpdate", "Settings").toString(), QString("false"));
        click(window.get(), "autoUpdateBox");
        QCOMPARE(Utils::getInstance()->readConfig("autoUpdate", "Settings").toString(), QString("true"));

        // Shown again, the window reads what is stored now.
        window->hide();
        // Both values are changed behind the hidden window, each to the opposite of what its box
        // last showed: automatic update was left on, start-up off. A window that merely kept its
        // old state would fail both checks.
        Utils::getInstance()->writeConfig("autoUpdate", "Settings", false);
        ShellPlatform::setAutoStart(true);
        window->show();
        QVERIFY(!checked(window.get(), "autoUpdateBox"));
        QVERIFY(checked(window.get(), "autoStartBox"));
    }

    // "更改" picks another default folder for received files; it is kept and shown.
    void settingWindowChoosesTheDefaultFolder()
    {
        QTemporaryDir parent;
        QVERIFY(QDir(parent.path()).mkdir("收件"));
        const std::unique_ptr<QQuickWindow> window = settingView();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        bool answered = false;
        // Queued before the click, so it can run even if the click opens a nested event loop and
        // does not return until the dialog is answered.
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(parent.path(), { "收件" }, 20000); });
        click(window.get(), "chooseDefaultDirButton");
        QTRY_VERIFY(answered);
        const QString chosen = parent.filePath("收件");
        // The setting is kept as a URL, so it is converted before the comparison; the label and
        // Core give the plain path.
        QCOMPARE(QUrl(Utils::getInstance()->readConfig("defaultdir", "filetranspath").toString()).toLocalFile(), chosen);
        QCOMPARE(window->findChild<QQuickItem *>("defaultDirText")->property("text").toString(), chosen);
        QCOMPARE(Core::getInstance()->getDefaultDir(), chosen);
    }

    // The button asks for a check that reports even when there is no newer version.
    void checkUpdateButton()
    {
        const std::unique_ptr<QQuickWindow> window = settingView();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), "updateTab");
        QTRY_VERIFY(window->findChild<QQuickItem *>("checkUpdateButton")->isVisible());
        // Both the closer and the spy must exist before the click, or an early box or signal could
        // be missed. The spy's name hides the checked() helper for the rest of this function.
        MessageBoxCloser closer;
        QSignalSpy checked(Updater::getInstance(), &Updater::versionChecked);
        click(window.get(), "checkUpdateButton");
        QTRY_COMPARE(checked.count(), 1);
        // Exactly one box may appear for one check.
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.first().text, QString("当前版本：5.6.20170118\n暂无更新。"));
    }
};

EK_TEST_MAIN(TestSettingView)
#include "tst_settingview.moc"
