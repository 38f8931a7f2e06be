#include "cdatabase.h"
#include "testscene.h"
#include "datamanager.h"
#include "devserverprocess.h"
#include "ekpaths.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "userpiccontroller.h"
#include "userpictablemodel.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
// The virtual display's screen, and where the log-in window was left at the last run on it.
const QRect kScreen(0, 0, 1280, 800);
const QRect kLeftPlace(100, 60, 280, 620);
const QString kWangFang = QStringLiteral("10002");

using ProgramSteps::qmlLoginWindow;
using ProgramSteps::qmlMainWindow;

// A point of the screen the main window does not cover.
QPoint awayFromTheMainWindow()
{
    return { 20, kScreen.height() - 20 };
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The picture a QML source shows, as a window icon made from it would.
QImage pictureAsIcon(const QString &source)
{
    const QString file = source.startsWith(QLatin1String("qrc:")) ? QLatin1Char(':') + QUrl(source).path()
                                                                   : QUrl(source).toLocalFile();
    return iconImage(QIcon(file));
}

QRect storedRect(const QString &key)
{
    return Utils::getInstance()->readConfig(key, QStringLiteral("mainwindow"), QRect()).toRect();
}

} // namespace

// The QML interface's windows and the window controller, on an X server of its own against the
// stand-in: the log-in window opens where it was left and the main window takes its place; the
// main window docks at the top edge, comes back when the pointer touches its strip or the tray
// opens it, and follows a resized desktop; chat, circle and card windows carry their peer's
// picture as icon; cards are registered, found again and closed at log-out.
class TestQmlWindowController : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    QString m_circleId;
    QTemporaryDir m_pictures;
    // The service's picture answers the program has taken in.
    int m_picturesTakenIn = 0;
    // Where the log-in window came up.
    QRect m_logInPlace;

    static WindowController *windows() { return WindowController::getInstance(); }

    // Out of sight, its strip of two rows at the top edge, as wide as its frame.
    static bool docked()
    {
        QQuickWindow *main = qmlMainWindow();
        QWindow *strip = windows()->dockStrip();
        return windows()->isDocked() && !main->isVisible() && strip
            && strip->geometry() == QRect(main->frameGeometry().x(), 0, main->frameGeometry().width(), 2);
    }

    // The screen with every window on it.
    static void screenshot(const QString &name)
    {
        const QString path = EkTest::screenshotPath("qmlwindowcontroller-" + name + ".png");
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(path));
    }

    // Whether the screen shows the main window's header where the window stands: after a move it
    // is drawn anew.
    static bool mainWindowPainted()
    {
        QQuickWindow *main = qmlMainWindow();
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QPoint header = main->position() + QPoint(4, 4);
        return main->isExposed() && shown.rect().contains(header) && shown.pixelColor(header) == QColor("#54b3e1");
    }

    // Docks the main window as a person does: moved to the top edge, the pointer elsewhere.
    static void dockTheMainWindow()
    {
        QQuickWindow *main = qmlMainWindow();
        QCursor::setPos(awayFromTheMainWindow());
        main->setPosition(main->x(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(docked(), kWaitMs);
    }

    // 王芳's picture in this program's store, as a fetched picture is kept; empty: none. A picture
    // view asks the service again for a stored picture it has no file of (a built-in one), and the
    // stand-in holds none for her: its answers are held back while the function looks, so that the
    // windows show what this store holds, and taken in before it ends (takeInHeldPictures).
    // Answers sent before the hold are taken in first: one on its way would write over the store.
    void storeWangFangsPicture(const QString &location)
    {
        if (!location.isEmpty()) {
            QVERIFY(!m_server.control("hold 87/23 on").contains("error"));
            const int answered = pictureRequestsAnsweredBeforeTheLastHold();
            QVERIFY(answered >= 0);
            QTRY_VERIFY2_WITH_TIMEOUT(m_picturesTakenIn >= answered,
                qPrintable(QString("%1 picture answers sent, %2 taken in").arg(answered).arg(m_picturesTakenIn)), kWaitMs);
        }
        auto *pictures = qobject_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel("userpic"));
        QVERIFY(pictures);
        const QString orgid = DataManager::getInstance()->orgId();
        if (location.isEmpty())
            pictures->removeEmpPic(orgid, kWangFang);
        else
            pictures->storePic(orgid, kWangFang, location);
    }

    // The picture requests the stand-in answered before the last "hold" control took effect (its
    // log line), every one with its answer; -1 when that line does not come.
    int pictureRequestsAnsweredBeforeTheLastHold()
    {
        const QRegularExpression hold(QStringLiteral("^control hold$"));
        const int holds = m_server.countLogLines(hold);
        if (holds == 0 || !m_server.waitForLog(hold, holds))
            return -1;
        const QStringList lines = m_server.logLines();
        int answered = 0;
        for (int i = 0, seen = 0; i < lines.size() && seen < holds; ++i) {
            if (hold.match(lines.at(i)).hasMatch())
                ++seen;
            else if (lines.at(i).startsWith(QLatin1String("org sub=23 tcp/")))
                ++answered;
        }
        return answered;
    }

    // The picture answers held since storeWangFangsPicture, answered now and each taken in by the
    // program, so that none lands in the store the next function sets: they come in order on the
    // connection, ahead of any asked for after them.
    void takeInHeldPictures()
    {
        QSignalSpy taken(UserPicController::getInstance(), &UserPicController::updateUserpic);
        const QJsonObject released = m_server.control("hold 87/23 off");
        QVERIFY2(released.contains("answered"), QJsonDocument(released).toJson().constData());
        const int answered = released.value("answered").toInt();
        QTRY_VERIFY2_WITH_TIMEOUT(taken.count() >= answered,
            qPrintable(QString("%1 held picture answers let go, %2 taken in").arg(answered).arg(taken.count())), kWaitMs);
    }

    static void closeWindow(QQuickWindow *window)
    {
        QPointer<QQuickWindow> closing(window);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!closing || !closing->isVisible(), kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY(m_pictures.isValid());
        connect(UserPicController::getInstance(), &UserPicController::updateUserpic, this, [this] { ++m_picturesTakenIn; });
        QVERIFY2(m_server.start({ "--seed-password", kPassword }), qPrintable(m_server.errorText()));
        m_circleId = QString::number(m_server.control("circle-seed 10001 10002 项目群").value("circleid").toInt());
        QVERIFY(m_circleId != "0");
        ProgramSteps::useServer(m_server);
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow() && qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kScreen);
        m_logInPlace = qmlLoginWindow()->geometry();
        screenshot("log-in");
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        m_server.control("hold 87/23 off");
    }

    // The log-in window opens where it was left on this screen; the main window takes its place.
    void logInWindowOpensWhereItWasLeft()
    {
        QCOMPARE(m_logInPlace, kLeftPlace);
        QCOMPARE(storedRect("geometry"), kLeftPlace);
        QCOMPARE(storedRect("screen"), kScreen);
        QCOMPARE(qmlMainWindow()->geometry(), kLeftPlace);
        QCOMPARE(windows()->getMainWindow(), qmlMainWindow());
        screenshot("main-in-its-place");
    }

    // Moved to the top edge and left, the main window slides up out of sight but for two rows;
    // the pointer on them brings it back, and leaving it docks it again.
    void mainWindowDocksAtTheTopEdge()
    {
        QQuickWindow *main = qmlMainWindow();
        dockTheMainWindow();
        screenshot("docked");

        QCursor::setPos(main->x() + 40, 0);
        QTRY_VERIFY_WITH_TIMEOUT(main->isVisible() && main->y() == 0 && !windows()->isDocked(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowPainted(), kWaitMs);
        screenshot("slid-out");

        QCursor::setPos(awayFromTheMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(docked(), kWaitMs);
    }

    // "打开主面板" of the tray slides the docked window out, the pointer elsewhere; once the user
    // turns to another window it docks again.
    void trayOpensTheDockedWindowUntilItIsLeft()
    {
        QQuickWindow *main = qmlMainWindow();
        dockTheMainWindow();
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("打开主面板")));
        QCursor::setPos(awayFromTheMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(main->isVisible() && main->y() == 0 && !windows()->isDocked(), kWaitMs);
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        QVERIFY(windows()->showMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowPainted(), kWaitMs);
        screenshot("opened-from-the-tray");

        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("关于")));
        QQuickWindow *about = QmlDoorSteps::waitForShownWindow(QStringLiteral("aboutView"));
        QVERIFY(about);
        QVERIFY(EkTest::activateWindow(about, kWaitMs));
        // The menu's click left the pointer over the window.
        QCursor::setPos(awayFromTheMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(docked(), kWaitMs);
        QVERIFY(!windows()->showMainWindow());
        closeWindow(about);
        // Out again by its strip, and away from the top edge for the cases after this one.
        QCursor::setPos(main->x() + 40, 0);
        QTRY_VERIFY_WITH_TIMEOUT(main->isVisible() && main->y() == 0, kWaitMs);
        main->setPosition(main->x(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(main->y(), 100, kWaitMs);
    }

    // The desktop grows from the size the place was stored on: the stored place is scaled with it
    // and the open main window goes there.
    void desktopResizeMovesTheMainWindow()
    {
        QQuickWindow *main = qmlMainWindow();
        QCursor::setPos(awayFromTheMainWindow());
        main->setPosition(300, 200);
        Utils::getInstance()->writeConfig("screen", "mainwindow", QRect(0, 0, 640, 400));
        Utils::getInstance()->writeConfig("geometry", "mainwindow", QRect(150, 40, 280, 620));
        // What the X server says when its screen is resized.
        QScreen *screen = QGuiApplication::primaryScreen();
        emit screen->geometryChanged(screen->geometry());
        QCOMPARE(storedRect("geometry"), QRect(300, 80, main->width(), main->height()));
        QCOMPARE(storedRect("screen"), kScreen);
        QTRY_COMPARE_WITH_TIMEOUT(main->position(), QPoint(300, 80), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowPainted(), kWaitMs);
        screenshot("after-desktop-resize");
    }

    // A chat window's icon is the colleague's picture: built in, fetched, or the default one.
    void chatWindowCarriesTheColleaguesPicture_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("built-in picture") << "qrc:///qml/ekvo/components/images/userpic/userpic_7.png"
                                          << "qrc:///qml/ekvo/components/images/userpic/userpic_7.png";
        QTest::newRow("fetched picture") << "fetched" << "fetched";
        QTest::newRow("no picture") << ""
                                    << "qrc:///qml/ekvo/components/images/userpic/default-userpic-person.png";
    }
    void chatWindowCarriesTheColleaguesPicture()
    {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        if (location == "fetched") {
            QImage picture(64, 64, QImage::Format_ARGB32);
            picture.fill(QColor("#c0392b"));
            const QString file = m_pictures.filePath("10002 王芳.png");
            QVERIFY(picture.save(file));
            location = shown = QUrl::fromLocalFile(file).toString();
        }
        storeWangFangsPicture(location);
        QQuickWindow *chat = QmlDoorSteps::chatWithWangFang();
        QVERIFY(chat);
        const QImage expected = pictureAsIcon(shown);
        QVERIFY(!expected.isNull());
        QVERIFY(expected != iconImage(QGuiApplication::windowIcon()));
        QTRY_COMPARE(iconImage(chat->icon()), expected);
        const QString key = windows()->getChatWindowManager()->getKey(QVariantMap { { "ekid", kWangFang } });
        QCOMPARE(windows()->getChatWindowManager()->get(key), chat);
        EkTest::screenshot(chat, "qmlwindowcontroller-chat-" + QString(QTest::currentDataTag()).replace(' ', '-') + ".png");
        closeWindow(chat);
        takeInHeldPictures();
    }

    // A circle's window carries the circle's picture, the one its header shows.
    void circleWindowCarriesTheCirclesPicture()
    {
        QmlDoorSteps::clickInMainView({ "circleTab" });
        const QString row = "orgCircle_" + m_circleId;
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(qmlMainWindow(), row), kWaitMs);
        QVERIFY(EkTest::clickNamed(qmlMainWindow(), row, Qt::LeftButton, true));
        QQuickWindow *circle = QmlDoorSteps::waitForShownWindow(QStringLiteral("circleChatView"));
        QVERIFY(circle);
        QQuickItem *picture = EkTest::windowItem(circle, "circlePicture");
        QVERIFY(picture);
        const QImage expected = pictureAsIcon(picture->property("source").toString());
        QVERIFY(!expected.isNull());
        QVERIFY(expected != iconImage(QGuiApplication::windowIcon()));
        QTRY_COMPARE(iconImage(circle->icon()), expected);
        EkTest::screenshot(circle, "qmlwindowcontroller-circle.png");
        closeWindow(circle);
    }

    // "名片" of a chat registers the colleague's card, with his picture as icon; asked again it
    // finds and closes it; a card left open closes at log-out, and the registry ends empty.
    void cardsAreFoundAgainAndClosedAtLogOut()
    {
        storeWangFangsPicture("qrc:///qml/ekvo/components/images/userpic/userpic_3.png");
        WindowManager *cards = windows()->getCardWindowManager();
        const QString key = cards->getKey(QVariantMap { { "ekid", kWangFang } });
        QmlDoorSteps::clickInChat("peerCardButton");
        QQuickWindow *card = QmlDoorSteps::waitForShownWindow(QStringLiteral("cardView"));
        QVERIFY(card);
        QCOMPARE(cards->getKeys(), QStringList { key });
        QCOMPARE(cards->get(key), card);
        QTRY_COMPARE(iconImage(card->icon()), pictureAsIcon("qrc:///qml/ekvo/components/images/userpic/userpic_3.png"));
        EkTest::screenshot(card, "qmlwindowcontroller-card.png");

        QPointer<QQuickWindow> first(card);
        QmlDoorSteps::clickInChat("peerCardButton");
        QTRY_VERIFY_WITH_TIMEOUT(!first, kWaitMs);
        QCOMPARE(cards->getKeys(), QStringList());

        QmlDoorSteps::clickInChat("peerCardButton");
        QPointer<QQuickWindow> second(QmlDoorSteps::waitForShownWindow(QStringLiteral("cardView")));
        QVERIFY(second);
        QCOMPARE(cards->get(key), second.data());
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!second, kWaitMs);
        QCOMPARE(cards->getKeys(), QStringList());
    }
};

// The program as main starts it, with the log-in window's place of an earlier run stored.
EK_TEST_ENTRY(TestQmlWindowController)
{
    EK_TEST_START_DISPLAY()
    {
        QSettings config(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat);
        config.setValue("model/showwidget", false);
        config.setValue("mainwindow/geometry", kLeftPlace);
        config.setValue("mainwindow/screen", kScreen);
    }
    EK_TEST_RUN_PROGRAM(TestQmlWindowController)
}

#include "tst_qmlwindowcontroller.moc"
