/*
 * Checks the registries that map keys to open windows, and the controller that places, docks and
 * closes those windows. The pure geometry rules are tested as static functions on tables of
 * rectangles; the other tests drive the shared controller with real windows and then use the same
 * functions to work out what they expect on the actual screen. Because the controller, the
 * settings and the log-in state are shared, init() sets a known state before each test and
 * cleanup() empties the registries before the windows are destroyed. Which interface is running is
 * a setting that the tests switch as they need.
 */
#include "datamanager.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "logincontroller.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

// The window registries (keys, cascade, registering and unregistering) and the window
// controller's geometry rules, docking and closing of the windows of one interface.
class TestWindowController : public QObject
{
    Q_OBJECT

private:
    // Owns the windows the tests make. A window that the code under test deletes has to be taken
    // out with releaseOwnership, or it would be deleted twice.
    std::vector<std::unique_ptr<QWindow>> m_windows;

    // Takes effect on the next call into the controller or a registry: loginWindowRectStored
    // switches it in the middle of the test.
    static void setWidgetInterface(bool widget) { Utils::getInstance()->writeConfig("showwidget", "model", widget); }

    static QRect storedRect(const QString &key, const QString &group)
    {
        // A missing entry reads as a null rectangle, the same value the geometry rules take for
        // "nothing stored".
        return Utils::getInstance()->readConfig(key, group, QRect()).toRect();
    }

    // A frameless top-level window (the QML windows are frameless) at that rectangle; owned by
    // the test unless handed over.
    QWindow *window(const QRect &rect)
    {
        // The raw pointer stays valid when the vector grows: that moves the unique_ptr, not the
        // window it owns.
        m_windows.push_back(std::make_unique<QWindow>());
        QWindow *made = m_windows.back().get();
        made->setFlags(Qt::Window | Qt::FramelessWindowHint);
        made->setGeometry(rect);
        return made;
    }

    // Gives a window up to whoever deletes it. Its entry stays in the vector as an empty pointer,
    // for which clear() deletes nothing; a window the vector does not own is returned unchanged.
    static QWindow *releaseOwnership(std::vector<std::unique_ptr<QWindow>> &windows, QWindow *window)
    {
        for (auto &owned : windows) {
            if (owned.get() == window)
                return owned.release();
        }
        return window;
    }

    // Cascades are measured against the height the desktop leaves free, while the log-in,
    // rescaling and docking tests use the full screen below.
    static int availableHeight() { return QGuiApplication::primaryScreen()->availableGeometry().height(); }
    static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

    // A fresh registry is enough: the key comes from the peer's fields, the own device's uuid and
    // the logged-in contact, not from registered windows.
    static QString keyOf(const QVariantMap &peer) { return WindowManager().getKey(peer); }

private slots:
    void init()
    {
        // The settings and singletons keep what the previous test left, so each test starts in the
        // QML interface, logged out and without a request to show the main window.
        setWidgetInterface(false);
        LoginController::getInstance()->setLogined(false);
        WindowController::getInstance()->setShowMainWindow(false);
    }

    void cleanup()
    {
        // The controller lets go of the main and log-in windows before m_windows destroys them.
        WindowController *controller = WindowController::getInstance();
        controller->setMainWindow(nullptr);
        controller->setLoginWindow(nullptr);
        // The registries that tests in this class fill. A test that fills another one has to add
        // it here, or its entries reach the next test.
        for (WindowManager *registry : { controller->getChatWindowManager(), controller->getCircleChatWindowManager(),
                 controller->getCardWindowManager(), controller->getCallComingPrayWindowManager() }) {
            // remove() drops a key only together with the window it maps to, so that window is
            // looked up first.
            for (const QString &key : registry->getKeys())
                registry->remove(key, registry->get(key));
        }
        // Last, so that the registries above still handed out living windows.
        m_windows.clear();
    }

    void keys()
    {
        const QString own = EKSDK_NAMESPACE::EkGlobal::getInstance()->uuid();
        const QString peer = keyOf({ { "ekid", "10002" } });
        QCOMPARE(peer, QString("10002"));
        // The own device's uuid and an empty one add nothing to the key.
        QCOMPARE(keyOf({ { "ekid", "10002" }, { "uuid", own } }), peer);
        QCOMPARE(keyOf({ { "ekid", "10002" }, { "uuid", "" } }), peer);
        const QString otherDevice = "{0b8e4a7c-2f1d-4c55-9a3e-7d6f5e4c3b2a}";
        // A colleague's conversation is one, whichever of his devices wrote.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        QCOMPARE(keyOf({ { "ekid", "10002" }, { "uuid", otherDevice } }), peer);
        // Each other device of the user's own is a conversation of its own.
        QCOMPARE(keyOf({ { "ekid", "10001" }, { "uuid", otherDevice } }), "10001/" + otherDevice);
        QCOMPARE(keyOf({ { "ekid", "10001" }, { "uuid", own } }), QString("10001"));
        // Back to no user, so that later tests do not inherit the identity. A peer without any
        // field then gives an empty key.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(0));
        QCOMPARE(keyOf({}), QString());
        // A number or a text of the same digits is the same peer.
        QCOMPARE(keyOf({ { "ekid", 10002 } }), peer);
    }

    void cascadePosition_data()
    {
        QTest::addColumn<QRect>("last");
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("expected");
        // A window goes 30 to the right of the last one and 45 below it: 100 + 30 = 130, 100 + 45
        // = 145.
        QTest::newRow("room below") << QRect(100, 100, 600, 500) << 900 << QPoint(130, 145);
        // The limit: the last window ends at 388 + 500 = 888 of 900 and the next still goes below
        // it. One row further down, at 889, the cascade starts again at (30, 45).
        QTest::newRow("exactly room") << QRect(100, 388, 600, 500) << 900 << QPoint(130, 433);
        QTest::newRow("no room") << QRect(100, 389, 600, 500) << 900 << QPoint(30, 45);
        // From a last window at (0, 0), going on and starting again give the same point, so this
        // row cannot tell the two apart.
        QTest::newRow("small screen") << QRect(0, 0, 600, 500) << 500 << QPoint(30, 45);
    }
    void cascadePosition()
    {
        QFETCH(QRect, last);
        QFETCH(int, height);
        QFETCH(QPoint, expected);
        QCOMPARE(WindowManager::cascadePosition(last, height), expected);
    }

    // Windows registered in the QML interface follow the last listed one; the one-to-one and the
    // circle registry share their list.
    void cascadeOfRegisteredWindows()
    {
        WindowController *controller = WindowController::getInstance();
        WindowManager *chats = controller->getChatWindowManager();
        WindowManager *circles = controller->getCircleChatWindowManager();
        // With an empty list, the first window stays where it was made.
        QWindow *first = window({ 40, 60, 600, 500 });
        chats->insert("a", first);
        QCOMPARE(first->position(), QPoint(40, 60));
        QWindow *second = window({ 0, 0, 600, 500 });
        // Registered with the circles, yet placed after the chat window; the third, again a chat,
        // then follows this one.
        circles->insert("c", second);
        QCOMPARE(second->position(), WindowManager::cascadePosition(first->geometry(), availableHeight()));
        QWindow *third = window({ 0, 0, 600, 500 });
        chats->insert("b", third);
        QCOMPARE(third->position(), WindowManager::cascadePosition(second->geometry(), availableHeight()));
        // Another kind of window has its own list: it starts where it is.
        QWindow *card = window({ 5, 7, 300, 300 });
        controller->getCardWindowManager()->insert("card", card);
        QCOMPARE(card->position(), QPoint(5, 7));
    }

    // A maximised last window cascades from its normal rectangle, kept in "location".
    void cascadeFromMaximised()
    {
        WindowManager *chats = WindowController::getInstance()->getChatWindowManager();
        QWindow *maximised = window({ 10, 20, 600, 500 });
        // Set before maximising, since the window's own geometry then no longer tells its normal
        // place. With room below, the next window goes to (70 + 30, 80 + 45) = (100, 125).
        maximised->setProperty("location", QRect(70, 80, 600, 500));
        maximised->showMaximized();
        // The window system may apply the state later, and the cascade must meet a window that is
        // really maximised.
        QTRY_COMPARE(maximised->visibility(), QWindow::Maximized);
        chats->insert("m", maximised);
        QWindow *next = window({ 0, 0, 600, 500 });
        chats->insert("n", next);
        QCOMPARE(next->position(), WindowManager::cascadePosition(QRect(70, 80, 600, 500), availableHeight()));
    }

    void widgetInterfaceNeverMoves()
    {
        // Same steps as in the QML interface, where the second window would have been moved below
        // the first.
        setWidgetInterface(true);
        WindowManager *chats = WindowController::getInstance()->getChatWindowManager();
        QWindow *first = window({ 40, 60, 600, 500 });
        QWindow *second = window({ 1, 2, 600, 500 });
        chats->insert("a", first);
        chats->insert("b", second);
        QCOMPARE(second->position(), QPoint(1, 2));
    }

    // A key is removed only for the window it maps to; a window is listed once; a window
    // destroyed without unregistering leaves no trace, so the cascade never reads it.
    void registering()
    {
        WindowManager *chats = WindowController::getInstance()->getChatWindowManager();
        QVERIFY(chats->get("none") == nullptr);
        QVERIFY(!chats->contains("none"));
        QWindow *older = window({ 40, 60, 600, 500 });
        QWindow *newer = window({ 0, 0, 600, 500 });
        chats->insert("k", older);
        // The second insert under the same key replaces the first window, so the remove() with the
        // older window that follows must leave the key alone.
        chats->insert("k", newer);
        QCOMPARE(chats->get("k"), newer);
        chats->remove("k", older);
        QCOMPARE(chats->get("k"), newer);
        QCOMPARE(chats->getKeys(), QStringList { "k" });

        // One window under two keys is listed once: the next one cascades from it, not from
        // an earlier entry.
        chats->insert("k2", newer);
        // Taken after both inserts, because registering moved the newer window away from (0, 0).
        const QPoint afterNewer = WindowManager::cascadePosition(newer->geometry(), availableHeight());
        QWindow *next = window({ 0, 0, 600, 500 });
        chats->insert("n", next);
        QCOMPARE(next->position(), afterNewer);

        // Unregistering a window not listed still removes its key; a key not mapped still
        // takes the window out of the list.
        chats->remove("k2", newer);
        QVERIFY(!chats->contains("k2"));
        QCOMPARE(chats->get("k"), newer);
        chats->remove("unknown", next);
        QVERIFY(chats->contains("n"));
        // Both windows still mapped have been taken out of the list, so it is empty and this one
        // stays at (3, 4). Keys and list are separate: "k" and "n" remain mapped.
        QWindow *alone = window({ 3, 4, 600, 500 });
        chats->insert("alone", alone);
        QCOMPARE(alone->position(), QPoint(3, 4));

        // A window destroyed without unregistering: the next one cascades from the one before.
        QWindow *gone = window({ 0, 0, 600, 500 });
        chats->insert("gone", gone);
        QCOMPARE(gone->position(), WindowManager::cascadePosition(alone->geometry(), availableHeight()));
        // Ownership is released first, or cleanup() would delete the window a second time.
        delete releaseOwnership(m_windows, gone);
        QVERIFY(!chats->contains("gone"));
        QVERIFY(chats->get("gone") == nullptr);
        // Lands where the destroyed window had been, at (3 + 30, 4 + 45) = (33, 49) if there is
        // room, because both follow the same window.
        QWindow *after = window({ 0, 0, 600, 500 });
        chats->insert("after", after);
        QCOMPARE(after->position(), WindowManager::cascadePosition(alone->geometry(), availableHeight()));
    }

    void iconFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Three slashes or one after "qrc:" give the same resource path, which starts with ":/".
        QTest::newRow("resource") << "qrc:///qml/ekvo/images/workalert.png"
                                  << ":/qml/ekvo/images/workalert.png";
        QTest::newRow("resource as QML writes it") << "qrc:/qml/ekvo/images/workalert.png"
                                                   << ":/qml/ekvo/images/workalert.png";
        // The space in the name is kept as it is.
        QTest::newRow("local file") << "file:///tmp/pic/a b.png"
                                    << "/tmp/pic/a b.png";
        // A prefix that is not recognised gives an empty path.
        QTest::newRow("prefix case matters") << "QRC:///x.png"
                                             << "";
    }
    void iconFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(WindowManager::iconFile(path), expected);
    }

    void setIco()
    {
        WindowManager *cards = WindowController::getInstance()->getCardWindowManager();
        QWindow *card = window({ 0, 0, 100, 100 });
        cards->insert("c", card);
        // An unknown key changes no other window: the card still has no icon.
        cards->setIco("missing", "qrc:///qml/ekvo/images/workalert.png");
        QVERIFY(card->icon().isNull());
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        // A real file, so that setIco is also tried with a local file's URL and not just with a
        // resource.
        const QString file = QDir::temp().filePath("ekvo-icon-test.png");
        QVERIFY(picture.save(file));
        cards->setIco("c", QUrl::fromLocalFile(file).toString());
        QVERIFY(!card->icon().isNull());
        QFile::remove(file);
    }

    void loginWindowRect_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("storedScreen");
        QTest::addColumn<QRect>("expected");
        // Holds the pixels 0 to 1439 across and 0 to 899 down, the limits that the edge rows below
        // test.
        const QRect c(0, 0, 1440, 900);
        const QRect other(0, 0, 1920, 1080);
        // With nothing stored, x is 70% of the width, 0.7 * 1440 = 1008, and the window is centred
        // vertically: (900 - 620) / 2 = 140.
        QTest::newRow("qml: first start on 1440x900") << false << c << QRect() << QRect() << QRect(1008, 140, 280, 620);
        QTest::newRow("qml: stored at 0 stays") << false << c << QRect(0, 0, 280, 620) << c << QRect(0, 0, 280, 620);
        QTest::newRow("qml: stored inside the screen stays")
            << false << c << QRect(300, 100, 300, 500) << c << QRect(300, 100, 300, 500);
        // 1440 is one pixel past the last column, so x alone falls back to 1008; y and the size
        // are kept. At 1439 and 899, in the next row, the place still counts as on the screen.
        QTest::newRow("qml: stored past the right edge")
            << false << c << QRect(1440, 100, 300, 500) << c << QRect(1008, 100, 300, 500);
        QTest::newRow("qml: stored on the right edge stays")
            << false << c << QRect(1439, 899, 300, 500) << c << QRect(1439, 899, 300, 500);
        // Here y alone is replaced, by the centred value for the stored height: (900 - 500) / 2 =
        // 200.
        QTest::newRow("qml: stored above the screen")
            << false << c << QRect(300, -20, 300, 500) << c << QRect(300, 200, 300, 500);
        // The stored place is on this screen too, but it was saved for another one: x goes back to
        // 1008, while y and the size are kept.
        QTest::newRow("qml: another screen, usable place")
            << false << c << QRect(1200, 100, 300, 500) << other << QRect(1008, 100, 300, 500);
        // Neither x nor y is on this screen, so nothing stored is used, not even the size.
        QTest::newRow("qml: another screen, place off this one")
            << false << c << QRect(1600, 1000, 300, 500) << other << QRect(1008, 140, 280, 620);
        // The height shrinks to 480 and the window is centred again, (600 - 480) / 2 = 60, with x
        // at 0.7 * 800 = 560.
        QTest::newRow("qml: small screen")
            << false << QRect(0, 0, 800, 600) << QRect() << QRect() << QRect(560, 60, 280, 480);
        // The screen starts at x = 1440, so the test for "on the screen" has to use its edges and
        // not just its size.
        QTest::newRow("qml: second screen's coordinates")
            << false << QRect(1440, 0, 1920, 1080) << QRect(2000, 10, 300, 500) << QRect(1440, 0, 1920, 1080)
            << QRect(2000, 10, 300, 500);
        // The widget window is centred both ways: (1440 - 470) / 2 = 485 and (900 - 400) / 2 =
        // 250.
        QTest::newRow("widget: first start on 1440x900")
            << true << c << QRect() << QRect() << QRect(485, 250, 470, 400);
        // The place is taken from the settings, the size is not.
        QTest::newRow("widget: stored place, fixed size")
            << true << c << QRect(100, 50, 500, 500) << c << QRect(100, 50, 470, 400);
        QTest::newRow("widget: stored place off the screen")
            << true << c << QRect(-5, 2000, 500, 500) << c << QRect(485, 250, 470, 400);
        // The stored size plays a part here: 1500 is wider than the screen and becomes 1152, 80%
        // of 1440, centred at (1440 - 1152) / 2 = 144. The height is cut from 1000 to the screen's
        // 900, and y stays.
        QTest::newRow("widget: another screen, x off this one")
            << true << c << QRect(1600, 100, 1500, 1000) << other << QRect(144, 100, 1152, 900);
        // Width and height are cut to the screen's, which leaves 0 for both margins.
        QTest::newRow("widget: screen smaller than the window")
            << true << QRect(0, 0, 400, 300) << QRect() << QRect() << QRect(0, 0, 400, 300);
    }
    void loginWindowRect()
    {
        QFETCH(bool, widget);
        QFETCH(QRect, screen);
        QFETCH(QRect, stored);
        QFETCH(QRect, storedScreen);
        QFETCH(QRect, expected);
        QCOMPARE(WindowController::loginWindowRect(widget, screen, stored, storedScreen), expected);
    }

    // The rectangle is stored with the screen, read back on the next start, and kept apart for
    // the two interfaces.
    void loginWindowRectStored()
    {
        // Without the file the next call is a first start. The interface is written again after
        // it, since init() stored it before the file was removed.
        QFile::remove(DataManager::getInstance()->getConfigFile());
        setWidgetInterface(false);
        WindowController *controller = WindowController::getInstance();
        const QRect first = controller->getLoginWindowRect();
        QCOMPARE(first, WindowController::loginWindowRect(false, screen(), QRect(), QRect()));
        QCOMPARE(storedRect("geometry", "mainwindow"), first);
        QCOMPARE(storedRect("screen", "mainwindow"), screen());
        // A place that differs from the computed one but lies on the same screen, so reading it
        // back unchanged shows that the stored one is used.
        const QRect moved(first.x() - 10, first.y() + 5, first.width(), first.height());
        Utils::getInstance()->writeConfig("geometry", "mainwindow", moved);
        QCOMPARE(controller->getLoginWindowRect(), moved);
        setWidgetInterface(true);
        // The widget interface finds nothing stored, because it keeps its values under
        // "mainwidget"; the QML place under "mainwindow" must survive the call.
        QCOMPARE(controller->getLoginWindowRect(), WindowController::loginWindowRect(true, screen(), QRect(), QRect()));
        QCOMPARE(storedRect("geometry", "mainwindow"), moved);
        QCOMPARE(storedRect("screen", "mainwidget"), screen());
    }

    void rescaledPosition_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("storedScreen");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("expected");
        // Each coordinate grows with the screen: 100 * 2880 / 1440 = 200 and 50 * 1800 / 900 =
        // 100.
        QTest::newRow("doubled") << QRect(100, 50, 280, 620) << QRect(0, 0, 1440, 900) << QRect(0, 0, 2880, 1800)
                                 << QPoint(200, 100);
        // 301 / 2 = 150.5 and 51 / 2 = 25.5 lose their fractions.
        QTest::newRow("halved, truncated")
            << QRect(301, 51, 280, 620) << QRect(0, 0, 2880, 1800) << QRect(0, 0, 1440, 900) << QPoint(150, 25);
        // A null screen has no size to scale by, so the result is the origin.
        QTest::newRow("no stored screen")
            << QRect(100, 50, 280, 620) << QRect() << QRect(0, 0, 1440, 900) << QPoint(0, 0);
        QTest::newRow("negative becomes 0")
            << QRect(-100, -50, 280, 620) << QRect(0, 0, 1440, 900) << QRect(0, 0, 1440, 900) << QPoint(0, 0);
    }
    void rescaledPosition()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, storedScreen);
        QFETCH(QRect, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(WindowController::rescaledPosition(stored, storedScreen, screen), expected);
    }

    void screenChanged()
    {
        WindowController *controller = WindowController::getInstance();
        // Stored as the previous screen, so that the real one counts as a change of about twice
        // the size.
        const QRect half(0, 0, screen().width() / 2, screen().height() / 2);
        Utils::getInstance()->writeConfig("screen", "mainwindow", half);
        Utils::getInstance()->writeConfig("geometry", "mainwindow", QRect(100, 50, 10, 10));
        QSignalSpy changed(controller, &WindowController::screenChanged);
        // Without a main window the new screen is recorded, but nothing is moved or announced.
        controller->slot_onScreenChanged(0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(storedRect("screen", "mainwindow"), screen());
        QCOMPARE(storedRect("geometry", "mainwindow"), QRect(100, 50, 10, 10));

        // The call above replaced the stored screen with the real one, so the change has to be set
        // up again.
        Utils::getInstance()->writeConfig("screen", "mainwindow", half);
        controller->setMainWindow(window({ 5, 5, 300, 400 }));
        controller->slot_onScreenChanged(0);
        QCOMPARE(changed.count(), 1);
        // The position is the stored one, rescaled; the size is the live window's 300x400, not the
        // stored 10x10.
        QCOMPARE(storedRect("geometry", "mainwindow"),
            QRect(WindowController::rescaledPosition(QRect(100, 50, 10, 10), half, screen()), QSize(300, 400)));
    }

    void slideSteps()
    {
        // The y positions of a window sliding in from above: four, three, two and one fifth of its
        // height still hidden, then 0. For 620 a fifth is 124; for 7 the steps of 5.6, 4.2, 2.8
        // and 1.4 are cut to 5, 4, 2 and 1.
        QCOMPARE(WindowController::slideDownSteps(620), QList<int>({ -496, -372, -248, -124, 0 }));
        QCOMPARE(WindowController::slideDownSteps(7), QList<int>({ -5, -4, -2, -1, 0 }));
        QCOMPARE(WindowController::dockStripRect(QRect(100, 0, 280, 620), QRect(0, 0, 1280, 800)), QRect(100, 0, 280, 2));
    }

    void docking()
    {
        WindowController *controller = WindowController::getInstance();
        QWindow *main = window({ 100, 0, 300, 400 });
        main->show();
        controller->setMainWindow(main);
        // The mouse has to be off the window, or it would not count as left alone. slot_onTimeout
        // is called directly, so the test does not depend on a timer.
        QCursor::setPos(screen().bottomRight());
        QVERIFY(!main->geometry().contains(QCursor::pos()));

        // Logged out, a window at the top edge is not docked.
        controller->slot_onTimeout();
        QCOMPARE(main->y(), 0);
        QVERIFY(!controller->isDocked());

        // Docked: out of sight, its strip of two rows in its place.
        LoginController::getInstance()->setLogined(true);
        const auto docked = [&] {
            return controller->isDocked() && !main->isVisible()
                && controller->dockStrip()->geometry() == QRect(100, 0, 300, 2);
        };
        controller->slot_onTimeout();
        QVERIFY(docked());
        // A second tick with the mouse still away must leave the docked state as it is.
        controller->slot_onTimeout();
        QVERIFY(docked());

        // The mouse on the strip slides it back.
        QCursor::setPos(150, 1);
        // The slide is finished when the call returns: the position is checked at once, without
        // waiting.
        controller->slot_onTimeout();
        QVERIFY(main->isVisible());
        QCOMPARE(main->y(), 0);
        QVERIFY(!controller->isDocked());
        QVERIFY(!controller->dockStrip()->isVisible());

        // Opened from the tray: it stays out with the mouse elsewhere.
        QCursor::setPos(screen().bottomRight());
        main->setY(-200);
        controller->setShowMainWindow(true);
        controller->slot_onTimeout();
        QCOMPARE(main->y(), 0);
        controller->setShowMainWindow(false);

        // Away from the top edge the window is left where it is, even logged in and with the mouse
        // elsewhere.
        main->setY(30);
        controller->slot_onTimeout();
        QCOMPARE(main->y(), 30);
    }

    void windowsOfOneKind()
    {
        WindowController *controller = WindowController::getInstance();
        QVERIFY(controller->getCircleAuthWindowManager() == nullptr);
        QWindow *alert = window({ 0, 0, 10, 10 });
        controller->setCircleAuthWindow(alert);
        QCOMPARE(controller->getCircleAuthWindowManager(), alert);
        controller->destroyCircleAuthWindow();
        QVERIFY(controller->getCircleAuthWindowManager() == nullptr);

        // The log-in window goes to the member of the running interface.
        QWindow *login = window({ 0, 0, 10, 10 });
        controller->setLoginWindow(login);
        QCOMPARE(controller->getLoginWindow(), login);
        QVERIFY(controller->getWidgetLoginWindow() == nullptr);
        controller->destroyLoginWindow();
        QVERIFY(controller->getLoginWindow() == nullptr);
        // The controller leaves the deletion to the event loop. Ownership has to be given up
        // before QTRY_VERIFY processes events, or the window would be deleted twice.
        QPointer<QWindow> watched = releaseOwnership(m_windows, login);
        QTRY_VERIFY(watched.isNull());
    }

    // The widget interface ends: every chat pane and pop-up goes, the registries end empty.
    void closeWidgetWindows()
    {
        setWidgetInterface(true);
        WindowController *controller = WindowController::getInstance();
        QList<QPointer<QWidget>> panes;
        for (int i = 0; i < 3; ++i) {
            auto *pane = new QWidget;
            panes.append(pane);
            (i == 2 ? controller->getCircleChatWindowManager() : controller->getChatWindowManager())
                ->insert(QString::number(i), pane);
        }
        auto *shownPane = new QWidget;
        shownPane->show();
        QPointer<QWidget> shown = shownPane;
        controller->getChatWindowManager()->insert("shown", shownPane);
        auto *popUp = new QWidget;
        popUp->show();
        QPointer<QWidget> call = popUp;
        controller->getCallComingPrayWindowManager()->insert("10002", popUp);

        // Hidden panes are gone when the call returns and the registries are empty by then; the
        // shown pane and the pop-up may be deleted later, hence the retries below.
        controller->destoryWindow(false);
        for (const QPointer<QWidget> &pane : panes)
            QVERIFY(pane.isNull());
        QVERIFY(controller->getChatWindowManager()->getKeys().isEmpty());
        QVERIFY(controller->getCircleChatWindowManager()->getKeys().isEmpty());
        QVERIFY(controller->getCallComingPrayWindowManager()->getKeys().isEmpty());
        QTRY_VERIFY(shown.isNull());
        QTRY_VERIFY(call.isNull());
    }

    // The QML interface ends: a hidden window is deleted, a shown one only loses its native
    // window and stays registered (QML unregisters it itself).
    void closeQmlWindows()
    {
        WindowController *controller = WindowController::getInstance();
        // The controller deletes this window, so the test must not own it. The shown one stays
        // with m_windows, because closing does not delete it.
        QPointer<QWindow> hidden = releaseOwnership(m_windows, window({ 0, 0, 100, 100 }));
        QWindow *shown = window({ 0, 0, 100, 100 });
        shown->show();
        // Showing the window created its native handle; without this check, the missing handle
        // after closing would prove nothing.
        QVERIFY(shown->handle());
        controller->getChatWindowManager()->insert("hidden", hidden);
        controller->getCardWindowManager()->insert("shown", shown);

        controller->destoryWindow(false);
        QVERIFY(hidden.isNull());
        QVERIFY(!controller->getChatWindowManager()->contains("hidden"));
        QVERIFY(!shown->handle());
        // Still registered, so cleanup() takes it out of the card registry before the window is
        // destroyed.
        QCOMPARE(controller->getCardWindowManager()->get("shown"), shown);
    }
};

EK_TEST_MAIN(TestWindowController)
#include "tst_windowcontroller.moc"
