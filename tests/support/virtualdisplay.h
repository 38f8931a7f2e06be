#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <sys/types.h>

namespace EkTest {

// An X server of the test's own (Xvfb, which picks a free display number itself), so that window
// tests run side by side. start() points DISPLAY at it; the server ends with the object.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // Runs before any Qt application object exists; the server is EKVO_XVFB or /usr/bin/Xvfb, its
    // screen EKVO_TEST_SCREEN (as "1024x768") or 1280x800.
    // A server that starts on time ends the wait at once; several starting together on a loaded
    // machine took more than 20 s.
    bool start(int timeoutMs = 60000);
    QString display() const { return m_display; }
    QString errorText() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};

// Fills a rectangle of an X window (in its own coordinates) with black on the X server, through a
// connection of its own and unknown to the window, which is not told (no Expose): as a window
// closed over it leaves its pixels there until the window hears it was uncovered. False when the
// server could not be reached.
bool paintOverWindow(quintptr window, const QRect &rect);

// A person's input on the X server (XTEST), through a connection of its own: the server hands it
// to the windows as it hands a mouse or a keyboard's, with the focus and activation that follow
// (a click that activates the window clicked, a key that goes to the window with the focus). A
// click of the left button at a point of the screen; a press and release of the key that gives
// that key symbol (X11/keysymdef.h, as 0xff1b for Escape). False when the server could not be
// reached or has no such key. The event reaches Qt later: wait for what it does.
bool clickOnScreen(const QPoint &global);
bool pressKey(quint32 keysym);
// Where the X server has a window's top-left corner on the screen; a null point when it could
// not say. A window manager moves the windows it frames: the toolkit hears of it later.
QPoint screenPositionOf(quintptr window);

// The window that has the X server's input focus: 0 for none, 1 for the pointer's root, else the
// window's id; -1 when the server could not say.
qint64 inputFocusOnServer();
// Gives a window the X server's input focus as a window manager does when it is clicked: stamped
// with the server's time, so that a focus change another client made since does not void it, and
// taken from it first, so that a window the server already gave it to is told again (Qt missed
// that focus now and then after a modal message box of its own closed). False when the server
// could not be reached.
bool giveInputFocus(quintptr window);

// Where window tests save their screenshots: EKVO_SCREENSHOT_DIR (the build folder's
// screenshots/, created), else the working directory.
QString screenshotPath(const QString &fileName);

} // namespace EkTest
