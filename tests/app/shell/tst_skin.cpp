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
// widget interface 换肤 and 工作看板), and in the QML interface its log-in window and main view; the
// chosen tabs and current rows of the QML windows with tabs. In the widget interface a colour
// chosen in 换肤 reaches every open frame at once.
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

    // Where a tab or row shows that it is chosen: a tab's background off its text, the line under
    // a left-bar tab, the bar at a row's left edge.
    enum Mark { Corner, TabMark, RowMark };

    // The colour the window shows at that mark of a named item; invalid while it is not shown.
    static QColor marked(QQuickWindow *window, const char *name, Mark mark)
    {
        QQuickItem *item = EkTest::windowItem(window, QString::fromLatin1(name));
        if (!item || !item->isVisible())
            return QColor();
        switch (mark) {
        case Corner:
            return EkTest::colourShown(item, QPointF(6, 6));
        case TabMark:
            return EkTest::colourShown(item, QPointF(item->width() / 2, item->height() - 1));
        case RowMark:
            return EkTest::colourShown(item, QPointF(1, item->height() / 2));
        }
        return QColor();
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

    // The chosen tab of the windows with tabs, and a list's current row, are marked in the kept
    // colour: 设置's 基本设置, 工作看板's 未处理, 日程任务's 待处理, and in 便签 its tab and a note
    // just written, which is the current row.
    void chosenTabsAndRowsTakeTheSkin()
    {
#ifdef SKIN_QML
        QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 设 置")));
        const auto openApplication = [](const QString &caption) { QmlDoorSteps::clickAppTile(caption); };
#else
        MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("设置"));
        const auto openApplication = [](const QString &caption) {
            QVERIFY(MainWindowSteps::clickAppTile(caption, kWaitMs));
        };
#endif
        QQuickWindow *settings = opened(QStringLiteral("settingView"));
        QVERIFY(settings);
        QTRY_COMPARE(marked(settings, "basicTab", Corner), kKept);
        QVERIFY(marked(settings, "passwordTab", Corner).isValid() && marked(settings, "passwordTab", Corner) != kKept);
        QVERIFY(EkTest::saveScreenshot(settings, kShots + "settings-tab.png"));

        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("工作看板")));
        QQuickWindow *board = opened(QStringLiteral("workBoardWindow"));
        QVERIFY(board);
        QTRY_COMPARE(marked(board, "workBoardOpenTab", Corner), kKept);
        QVERIFY(EkTest::saveScreenshot(board, kShots + "workboard-tab.png"));

        openApplication(QStringLiteral("日程任务"));
        QQuickWindow *schedules = opened(QStringLiteral("scheduleView"));
        QVERIFY(schedules);
        QTRY_COMPARE(marked(schedules, "leftBarTab0", TabMark), kKept);
        QCOMPARE(marked(schedules, "leftBarTab1", TabMark), QColor("#eef6fb"));
        QVERIFY(EkTest::saveScreenshot(schedules, kShots + "schedule-tab.png"));

        openApplication(QStringLiteral("便签"));
        QQuickWindow *notepad = opened(QStringLiteral("noteView"));
        QVERIFY(notepad);
        QTRY_COMPARE(marked(notepad, "leftBarTab0", TabMark), kKept);
        QTRY_VERIFY(EkTest::itemShown(notepad, "defaultPageButton") || EkTest::itemShown(notepad, "newNoteButton"));
        EkTest::click(notepad, EkTest::itemShown(notepad, "defaultPageButton") ? "defaultPageButton" : "newNoteButton");
        QQuickWindow *editor = opened(QStringLiteral("newNoteView"));
        QVERIFY(editor);
        QVERIFY(EkTest::typeText(editor, "noteContentBox", QStringLiteral("换肤后的便签"), kWaitMs));
        EkTest::click(editor, "newNoteSaveButton");
        QTRY_VERIFY(!EkTest::shownWindow(QStringLiteral("newNoteView")));
        QTRY_COMPARE_WITH_TIMEOUT(marked(notepad, "noteRow0", RowMark), kKept, kWaitMs);
        QVERIFY(EkTest::saveScreenshot(notepad, kShots + "note-row.png"));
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
