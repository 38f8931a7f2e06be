#include "cdatabase.h"
#include "testscene.h"
#include "circlecontroller.h"
#include "circlelistmodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "databasenotice.h"
#include "ekpaths.h"
#include "ekqmlprogrammain.h"
#include "loginwindow.h"
#include "mymessagebox.h"
#include "shellstartup.h"
#include "singleapplication.h"
#include "sqlconnections.h"
#include "windowcontroller.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QScreen>
#include <QSettings>

// The program started in this process as main starts it, on an X server of its own; built once
// for each interface (model/showwidget true and false).
class TestShellWindow : public EkTest::CleanStart
{
    Q_OBJECT

private:
    SingleApplication *application() { return qobject_cast<SingleApplication *>(QCoreApplication::instance()); }

    static bool widgetInterface()
    {
#ifdef SHELL_QML_INTERFACE
        return false;
#else
        return true;
#endif
    }

    // The window of the running interface that start-up shows first.
    QWindow *firstWindow()
    {
        WindowController *windows = WindowController::getInstance();
        if (widgetInterface()) {
            QWidget *login = windows->getWidgetLoginWindow();
            return login ? login->windowHandle() : nullptr;
        }
        return windows->getLoginWindow();
    }

    // The item of that object name in the visual tree below item.
    static QQuickItem *itemNamed(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = itemNamed(child, name))
                return found;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(application());
        QVERIFY(!application()->isRunning());
        // Nothing of the initialisation has run before the event loop.
        QVERIFY(Core::getInstance()->getSystemTrayIcon() == nullptr);
        QSignalSpy done(application(), &SingleApplication::globalInitDone);
        QVERIFY(done.wait(30000));
    }

    void processLook()
    {
        QCOMPARE(QCoreApplication::applicationName(), QString("Ekvo"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("5.6.20170118"));
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        QVERIFY(application()->styleSheet().contains("myMessageBox"));
        // Neither interface draws with GL (no GL driver, also with a web page): Quick windows draw
        // in software on the GUI thread, where the software renderer's own threads hang, and Qt's
        // X11 platform makes no GL integration.
        QVERIFY(!ShellStartup::quickWindowsDrawWithGl());
        QCOMPARE(qgetenv("QSG_RENDER_LOOP"), QByteArray("basic"));
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("none"));
        QQmlComponent component(application()->engine());
        component.setData("import CustomControls 1.0\nClipboard {}", QUrl());
        QScopedPointer<QObject> clipboard(component.create());
        QVERIFY2(clipboard, qPrintable(component.errorString()));
        QVERIFY(clipboard->metaObject()->indexOfMethod("hasFiles()") >= 0);
    }

    void publishedAndSetUp()
    {
        const QStringList names = Core::getInstance()->publishedNames();
        QCOMPARE(names.mid(0, 4), (QStringList { "buildinfo", "core", "uitls", "loginController" }));
        for (const char *name : { "settings", "updater", "windowcontroller", "chatwindowmanager",
                 "onlinestatcontroller", "orgarchcontroller", "unreadmessagelistmodel", "systemtrayicon", "screenshotcontroller" })
            QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY(!names.contains("utils"));
        QQmlContext *context = application()->engine()->rootContext();
        QVERIFY(context->contextProperty("buildinfo").toString().endsWith('\n'));
        QCOMPARE(context->contextProperty("core").value<QObject *>(), static_cast<QObject *>(Core::getInstance()));
        QCOMPARE(application()->engine()->rootObjects().size(), 1);
        if (!widgetInterface()) {
            CircleController *circles = CircleController::getInstance();
            QCOMPARE(context->contextProperty("circlecontroller").value<QObject *>(), static_cast<QObject *>(circles));
            QCOMPARE(context->contextProperty("circlemodel").value<QObject *>(), static_cast<QObject *>(circles->model()));
            QCOMPARE(
                context->contextProperty("encirclemodel").value<QObject *>(), static_cast<QObject *>(circles->enmodel()));
        }

        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        QVERIFY(tray);
        QVERIFY(tray->isVisible());
        QCOMPARE(tray->trayMenu()->actions().at(2)->text(),
            widgetInterface() ? QString("切换到聊天模式") : QString("切换到办公模式"));

        const QString root = EKSDK_NAMESPACE::EkPaths::appRoot();
        QVERIFY(QFile::exists(root + "/config/config.ini"));
        QVERIFY(QFile::exists(root + "/data/ekvo.db"));
        QVERIFY(CDatabase::getInstance()->isOpen());
    }

    void firstWindowShown()
    {
        QTRY_VERIFY_WITH_TIMEOUT(firstWindow() && firstWindow()->isExposed(), 20000);
        if (widgetInterface()) {
            QVERIFY(qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow()));
            QVERIFY(WindowController::getInstance()->getLoginWindow() == nullptr);
        } else {
            QVERIFY(WindowController::getInstance()->getWidgetLoginWindow() == nullptr);
        }
        const QString shot
            = EkTest::screenshotPath(widgetInterface() ? "ekvo-widget-first-window.png" : "ekvo-qml-first-window.png");
        // The window is painted: the log-in card is white, the QML view has its colour.
        const QColor expected = widgetInterface() ? QColor(Qt::white) : QColor("#54b3e1");
        const QRect frame = firstWindow()->geometry();
        QImage screen;
        QTRY_VERIFY_WITH_TIMEOUT((screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                     screen.pixelColor(frame.center().x(), frame.bottom() - 20) == expected),
            10000);
        QVERIFY(screen.save(shot));
        qInfo("screenshot: %s", qPrintable(shot));
    }

    // The QML collection runs once a second while something happens and stops when the program
    // idles; the next key press starts it again.
    void garbageCollectionFollowsActivity()
    {
        QTRY_VERIFY_WITH_TIMEOUT(firstWindow() && firstWindow()->isExposed(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!application()->collectingGarbage(), 10000);
        QTest::keyClick(firstWindow(), Qt::Key_Shift);
        QVERIFY(application()->collectingGarbage());
        QTRY_VERIFY_WITH_TIMEOUT(!application()->collectingGarbage(), 10000);
    }

    // The tray's "设置" and "关于" open the settings and the about view, in either interface; asked
    // again, the same window comes to the front. 关于 shows the build and the library's version.
    void traySettingsAndAbout_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("view");
        QTest::newRow("settings") << "设置" << "settingView";
        QTest::newRow("about") << "关于" << "aboutView";
    }
    void traySettingsAndAbout()
    {
        QFETCH(QString, caption);
        QFETCH(QString, view);
        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        QAction *action = nullptr;
        for (QAction *candidate : tray->findChildren<QAction *>()) {
            if (candidate->text() == caption)
                action = candidate;
        }
        QVERIFY(action);
        action->trigger();
        QObject *root = application()->engine()->rootObjects().first();
        QQuickWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = root->findChild<QQuickWindow *>(view)) && window->isExposed(), 10000);
        if (view == "aboutView") {
            QQuickItem *build = itemNamed(window->contentItem(), "buildText");
            QVERIFY(build);
            QCOMPARE(build->property("text").toString(), QString("BUILD: 2148,2016-01-18_16:14:36"));
            QQuickItem *library = itemNamed(window->contentItem(), "libraryVersionText");
            QVERIFY(library);
            QCOMPARE(library->property("text").toString(), QString("通信库：1.0.0 (0x01000000)"));
        }
        const QImage shot = window->grabWindow();
        QVERIFY(!shot.isNull());
        const QString name = QString("ekvo-%1-tray-%2.png").arg(widgetInterface() ? "widget" : "qml", view);
        QVERIFY(shot.save(EkTest::screenshotPath(name)));
        action->trigger();
        QCOMPARE(root->findChildren<QQuickWindow *>(view).size(), 1);
        QTRY_VERIFY(window->isVisible());
        window->close();
    }

    // The database refusing writes as a damaged file is told in a box that stays over the windows
    // shown after it (the log-in window, the main window) until it is closed, as wide as the file's
    // path and as tall as its whole text.
    void databaseNoticeStaysOverLaterWindowsWithItsWholeText()
    {
        QTRY_VERIFY_WITH_TIMEOUT(firstWindow() && firstWindow()->isExposed(), 20000);
        emit CDatabase::getInstance()->writesRefused(SqlConnections::Corrupt);
        MyMessageBox *notice = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("databaseNotice") && widget->isVisible())
                notice = qobject_cast<MyMessageBox *>(widget);
        }
        QVERIFY(notice);
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        QVERIFY(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const QString path = QDir::toNativeSeparators(CDatabase::getInstance()->databaseFile());
        auto *text = notice->findChild<QLabel *>(QStringLiteral("messageBoxText"));
        QVERIFY(text);
        QCOMPARE(text->text(), DatabaseNotice::text(SqlConnections::Corrupt, CDatabase::getInstance()->databaseFile()));
        QVERIFY2(text->heightForWidth(text->width()) <= text->height(), "the text is cut at the bottom");
        QVERIFY2(text->fontMetrics().horizontalAdvance(path) <= text->width(), qPrintable(path));
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(notice->frameGeometry()));
        QVERIFY(notice->grab().save(EkTest::screenshotPath(
            QString("ekvo-%1-database-notice.png").arg(widgetInterface() ? "widget" : "qml"))));
        // A window shown later leaves it shown.
        firstWindow()->raise();
        firstWindow()->requestActivate();
        QVERIFY(notice->isVisible());
        notice->close();
    }

    // A second start (a connection on the single-instance socket) warns and brings the window back.
    void secondStartRaisesWindow()
    {
        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        QSignalSpy warned(tray, &CSystemTrayIcon::warnStartAgain);
        firstWindow()->hide();
        QLocalSocket second;
        second.connectToServer(application()->serverName());
        QVERIFY(second.waitForConnected(5000));
        QVERIFY(warned.wait(5000));
        second.disconnectFromServer();
        QTRY_VERIFY_WITH_TIMEOUT(firstWindow()->isVisible(), 5000);
    }
};

#ifdef SHELL_QML_INTERFACE
EK_TEST_QML_PROGRAM_MAIN(TestShellWindow)
#else
EK_TEST_PROGRAM_MAIN(TestShellWindow)
#endif

#include "tst_shellwindow.moc"
