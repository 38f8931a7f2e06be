#include "ekimagebutton.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "logincontroller.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"
#include "programsteps.h"

#include <QMenu>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

using namespace EntryPointSteps;

void clickMainButton(const char *name)
{
    auto *button = MainWindowSteps::mainWindow()->findChild<EkImageButton *>(QLatin1String(name));
    QVERIFY2(button && button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The menu of the main window's "设置" button, then its entry.
void clickSettingsMenuEntry(const QString &text)
{
    clickMainButton("settingbtn");
    QVERIFY2(clickMenuEntry(Core::getInstance()->getSystemTrayIcon()->mainWindowMenu(), text), qPrintable(text));
}

// Every door of the widget interface, from the logged-in main window.
const Door kDoors[] = {
    { "main window: 群发", "groupTransView", [] { clickMainButton("grouptransbtn"); } },
    { "main window: 设置 > 设置", "settingView", [] { clickSettingsMenuEntry(QStringLiteral("设置")); } },
    { "main window: 设置 > 关于", "aboutView", [] { clickSettingsMenuEntry(QStringLiteral("关于")); } },
    { "tray: 设置", "settingView", [] { QVERIFY(clickTrayEntry(QStringLiteral("设置"))); } },
    { "tray: 关于", "aboutView", [] { QVERIFY(clickTrayEntry(QStringLiteral("关于"))); } },
};

} // namespace

// The widget interface logged in through its log-in window against the stand-in: each row clicks
// the entry a person clicks and expects the window it names to be shown.
class TestEntryPoints : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

private slots:
    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
    }

    void opens_data()
    {
        QTest::addColumn<int>("door");
        for (int i = 0; i < int(std::size(kDoors)); ++i)
            QTest::newRow(kDoors[i].name) << i;
    }

    void opens()
    {
        QFETCH(int, door);
        const Door &row = kDoors[door];
        QVERIFY2(!shownWindow(row.window), "shown before its door was clicked");
        QVERIFY(QTest::qWaitForWindowExposed(MainWindowSteps::mainWindow(), kWaitMs));
        row.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(row.window), kWaitMs);
        QObject *window = shownWindow(row.window);
        QVERIFY(saveScreenshot(window, QStringLiteral("entrypoints-widget-%1.png").arg(door, 2, 10, QLatin1Char('0'))));
        closeWindow(window);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.window), kWaitMs);
        MainWindowSteps::mainWindow()->activateWindow();
    }
};

EK_TEST_PROGRAM_MAIN(TestEntryPoints)
#include "tst_entrypoints.moc"
