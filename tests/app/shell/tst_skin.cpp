#include "ekpaths.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "programsteps.h"
#include "settingscontroller.h"
#ifdef SKIN_QML
#include "qmldoorsteps.h"
#else
#include "leftmaincontrol.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"

#include <QToolButton>
#endif

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;
// The skin kept before the start: the fourth scheme of 换肤.
const QColor kKept(QStringLiteral("#e35b5b"));
const int kKeptIndex = 3;
#ifdef SKIN_QML
const QString kShots = QStringLiteral("skin-qml-");
#else
const QString kShots = QStringLiteral("skin-widget-");
#endif

// The colour of a shown QML window's frame; invalid when it is not shown.
QColor frameColour(const QString &window)
{
    QQuickWindow *shown = EkTest::shownWindow(window);
    return shown ? shown->color() : QColor();
}

} // namespace

// The skin kept in config.ini reaches the QML windows of one interface (built once for each) from
// the start: the frames of the windows the logged-in main window opens (设置, 应用管理, and in the
// widget interface 换肤 and 工作看板), and in the QML interface its log-in window and main view. In
// the widget interface a colour chosen in 换肤 reaches every open frame at once.
class TestSkin : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

    // The window opened by the click, waited for until shown; its frame colour checked.
    static QQuickWindow *opened(const QString &name)
    {
        QQuickWindow *window = nullptr;
        if (!QTest::qWaitFor([&] { return (window = EkTest::shownWindow(name)) && window->isExposed(); }, kWaitMs))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
#ifdef SKIN_QML
        QQuickWindow *login = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((login = ProgramSteps::qmlLoginWindow()) && login->isExposed(), kWaitMs);
        QCOMPARE(login->color(), kKept);
        QVERIFY(EkTest::saveScreenshot(login, kShots + "login.png"));
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), kWaitMs);
#else
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
#endif
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // The frames of the windows the main window opens take the kept colour.
    void keptSkinColoursTheFrames()
    {
#ifdef SKIN_QML
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        QQuickItem *header = EkTest::windowItem(main, QStringLiteral("mainHeader"));
        QVERIFY(header);
        QCOMPARE(header->property("color").value<QColor>(), kKept);
        QVERIFY(EkTest::saveScreenshot(main, kShots + "main.png"));
        QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 设 置")));
        QVERIFY(opened(QStringLiteral("settingView")));
        QmlDoorSteps::clickAppTile(QStringLiteral("更多应用"));
        QVERIFY(opened(QStringLiteral("appManagerView")));
        const QStringList frames { "settingView", "appManagerView" };
        // A chat window's header too.
        QQuickWindow *chat = QmlDoorSteps::chatWithWangFang();
        QVERIFY(chat);
        QQuickItem *chatHeader = EkTest::windowItem(chat, QStringLiteral("chatHeader"));
        QVERIFY(chatHeader);
        QCOMPARE(chatHeader->property("color").value<QColor>(), kKept);
        QVERIFY(EkTest::saveScreenshot(chat, kShots + "chat.png"));
#else
        QTest::mouseClick(MainWindowSteps::mainWindow()->findChild<QToolButton *>("sysSkinButton"), Qt::LeftButton);
        QQuickWindow *skin = opened(QStringLiteral("changeSkinView"));
        QVERIFY(skin);
        // The kept scheme is the one marked.
        QCOMPARE(QQmlProperty::read(EkTest::windowItem(skin, QStringLiteral("skinColour%1").arg(kKeptIndex)),
                     "border.width").toInt(), 3);
        MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("设置"));
        QVERIFY(opened(QStringLiteral("settingView")));
        QVERIFY(MainWindowSteps::clickAppTile(QStringLiteral("更多应用"), kWaitMs));
        QVERIFY(opened(QStringLiteral("appManagerView")));
        MainWindowSteps::clickMainButton("workboardbtn");
        QVERIFY(opened(QStringLiteral("workBoardWindow")));
        const QStringList frames { "changeSkinView", "settingView", "appManagerView", "workBoardWindow" };
#endif
        for (const QString &frame : frames) {
            QCOMPARE(frameColour(frame), kKept);
            QVERIFY(EkTest::saveScreenshot(EkTest::shownWindow(frame), kShots + frame + ".png"));
        }
    }

#ifndef SKIN_QML
    // A colour clicked in 换肤 is kept and colours at once the open frames (换肤's own too) and the
    // main window's left column; so does a point of the colour picture.
    void chosenSkinReachesTheOpenFrames()
    {
        QQuickWindow *skin = EkTest::shownWindow(QStringLiteral("changeSkinView"));
        QVERIFY(skin);
        QVERIFY(EkTest::activateWindow(skin, kWaitMs));
        const QStringList frames { "changeSkinView", "settingView", "appManagerView", "workBoardWindow" };
        // The colours shown: each frame's, then the left column's.
        const auto shown = [&frames] {
            QStringList colours;
            for (const QString &frame : frames)
                colours << frameColour(frame).name();
            return colours << MainWindowSteps::mainWindow()->leftColumn()->palette().color(QPalette::Window).name();
        };
        const auto allFollow = [&frames, &shown](const QColor &colour) {
            const QStringList colours = shown();
            return std::all_of(colours.begin(), colours.end(), [&colour](const QString &c) { return c == colour.name(); });
        };
        EkTest::click(skin, QStringLiteral("skinColour1"));
        QTRY_VERIFY2(allFollow(QColor(QStringLiteral("#2d8cf0"))), qPrintable(shown().join(' ')));
        QCOMPARE(SettingsController::getInstance()->skinColour(), QString("#2d8cf0"));
        QVERIFY(EkTest::saveScreenshot(EkTest::shownWindow("workBoardWindow"), kShots + "chosen.png"));

        EkTest::click(skin, QStringLiteral("skinColourPicture"));
        const QColor picked = QImage(":/qml/ekvo/images/skin/color.bmp").pixelColor(120, 60);
        QTRY_VERIFY2(allFollow(picked), qPrintable(shown().join(' ')));
        QCOMPARE(SettingsController::getInstance()->skinColour(), picked.name());
        QVERIFY(EkTest::saveScreenshot(skin, kShots + "picked.png"));
    }
#endif
};

// The skin is kept before the program starts, as a run of the other interface leaves it.
EK_TEST_ENTRY(TestSkin)
{
    EK_TEST_START_DISPLAY()
    QSettings config(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat);
#ifdef SKIN_QML
    config.setValue("model/showwidget", false);
#endif
    config.setValue("skin/skincolor", kKept.name());
    config.setValue("skin/skinindex", kKeptIndex);
    config.sync();
    EK_TEST_RUN_PROGRAM(TestSkin)
}

#include "tst_skin.moc"
