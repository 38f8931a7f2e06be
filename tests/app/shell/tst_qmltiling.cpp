#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "harness.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "testscene.h"
#include "virtualdisplay.h"
#include "windowmanagersession.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

namespace {

const QString kTilingPassword = QStringLiteral("s3cret-seed");
const int kTilingWaitMs = 20000;

} // namespace

// The QML interface under a tiling window manager (i3), which places every window itself: what
// must lie at a place of its own on the screen says so in a way the manager keeps.
class TestQmlTiling : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    EkTest::WindowManagerSession m_windowManager;

private slots:
    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_windowManager.start(kTilingWaitMs, EkTest::WindowManagerSession::I3), "i3 of scripts/setup");
        QVERIFY2(m_harness.start(0, { "--seed-password", kTilingPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kTilingWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kTilingPassword, kTilingWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QmlDoorSteps::mainView() && QmlDoorSteps::mainView()->isExposed(), kTilingWaitMs);
        QVERIFY(EkTest::activateWindow(QmlDoorSteps::mainView(), kTilingWaitMs));
    }

    // The capture layer of a chat's 截图 covers the screen exactly, where the X server has it: the
    // frozen picture lies under the pointer as the screen did, to its last row.
    void captureLayerCoversTheScreen()
    {
        QmlDoorSteps::clickInChat("screenshotButton");
        QQuickWindow *capture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((capture = EkTest::shownWindow("screenShotView")) && capture->isExposed(), kTilingWaitMs);
        const QRect screen = capture->screen()->geometry();
        QTRY_COMPARE_WITH_TIMEOUT(QRect(EkTest::screenPositionOf(capture->winId()), capture->size()), screen, kTilingWaitMs);
        QVERIFY(EkTest::saveScreenshot(capture, "qmltiling-capture.png"));
        capture->close();
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("screenShotView"), kTilingWaitMs);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestQmlTiling)

#include "tst_qmltiling.moc"
