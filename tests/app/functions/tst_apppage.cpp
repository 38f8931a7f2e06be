#include "devserverprocess.h"
#include "ekqmlprogrammain.h"
#include "functioncontroller.h"
#include "funccataloguelistmodel.h"
#include "homepagefunclistmodel.h"
#include "programsteps.h"
#include "testscene.h"
#ifdef APP_PAGE_QML
#include "ekquickitems.h"
#include "qmldoorsteps.h"
#else
#include "mainwindowsteps.h"
#endif

#include <QAbstractItemModel>
#include <QColor>
#include <QLabel>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
// A tile of the stand-in's home page, with the colour its icon answer gives it.
const QString kTile = QStringLiteral("项目计划");
const QColor kTileColour(QStringLiteral("#3a8ee6"));
const QColor kNoIconYet(QStringLiteral("#000000"));
#ifdef APP_PAGE_QML
const QString kShots = QStringLiteral("apppage-qml-");
#else
const QString kShots = QStringLiteral("apppage-widget-");
#endif
} // namespace

// The application page of one interface (built once for each) on a real X server against the
// stand-in, after a first log-in whose icons come after the home page: each tile shows its colour
// and its icon once they are stored, without a new read of the home page.
class TestAppPage : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;

#ifdef APP_PAGE_QML
    static QQuickItem *tilePart(const QString &part)
    {
        return EkTest::findItem(EkTest::windowItem(QmlDoorSteps::mainView(), "appTile_" + kTile), part);
    }

    // The colour drawn behind the icon, above it; invalid while the tile is not shown.
    static QColor tileColour()
    {
        QQuickItem *back = tilePart("appTileBack");
        return back && back->isVisible() ? EkTest::colourShown(back, QPointF(back->width() / 2, 4)) : QColor();
    }

    static bool iconShown()
    {
        QQuickItem *icon = tilePart("appTileIcon");
        return icon && icon->isVisible() && icon->property("status").toInt() == 1 /* Image.Ready */;
    }

    static void openPage()
    {
        QmlDoorSteps::clickInMainView({ "appTab" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(QmlDoorSteps::mainView(), "appTile_" + kTile), kWaitMs);
    }

    static bool screenshot(const QString &step)
    {
        return EkTest::saveScreenshot(QmlDoorSteps::mainView(), kShots + step + ".png");
    }
#else
    static QLabel *tileIcon()
    {
        AppManageItemWidget *tile = MainWindowSteps::appTile(kTile);
        return tile ? tile->findChild<QLabel *>("appTileIcon") : nullptr;
    }

    // The tiles are made anew at each read: the one shown now.
    static QColor tileColour()
    {
        QLabel *icon = tileIcon();
        return icon && icon->isVisible() ? icon->grab().toImage().pixelColor(icon->width() / 2, 4) : QColor();
    }

    static bool iconShown()
    {
        QLabel *icon = tileIcon();
        return icon && !icon->pixmap(Qt::ReturnByValue).isNull();
    }

    static void openPage()
    {
        MainWindowSteps::clickTab(MainSelectTab::Tab_Application);
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::appTile(kTile), kWaitMs);
    }

    static bool screenshot(const QString &step)
    {
        return EntryPointSteps::saveScreenshot(MainWindowSteps::mainWindow(), kShots + step + ".png");
    }
#endif

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        // The icons come late: the home page is in before them.
        QVERIFY(!m_server.control("hold 134 on").isEmpty());
#ifdef APP_PAGE_QML
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QmlDoorSteps::mainView() && QmlDoorSteps::mainView()->isExposed(), kWaitMs);
#else
        QVERIFY(MainWindowSteps::logInThroughTheWindow("13800010001@1001", kPassword, kWaitMs));
#endif
    }

    void tilesTakeTheirIconsOnceStored()
    {
        FunctionController *functions = FunctionController::getInstance();
        QAbstractItemModel *home = functions->homepageFuncListModel();
        QTRY_VERIFY_WITH_TIMEOUT(home->rowCount() > 1 && functions->isRefreshing(), kWaitMs);
        openPage();
        QTRY_COMPARE(tileColour(), kNoIconYet);
        QVERIFY(!iconShown());
        QVERIFY(screenshot("waiting"));

        QVERIFY(m_server.control("hold 134 off").value("answered").toInt() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!functions->isRefreshing(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(tileColour(), kTileColour, kWaitMs);
        QTRY_VERIFY(iconShown());
        QVERIFY(screenshot("icons"));
    }
};

EK_TEST_ENTRY(TestAppPage)
{
    EK_TEST_START_DISPLAY()
#ifdef APP_PAGE_QML
    QSettings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat).setValue("model/showwidget", false);
#endif
    EK_TEST_RUN_PROGRAM(TestAppPage)
}

#include "tst_apppage.moc"
