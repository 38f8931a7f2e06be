/*
 * Starts an X server as a child process, learns through a pipe which display it chose, and points
 * this process's environment at it. The other functions rely on that environment: each opens a
 * short-lived xcb connection to the default display, apart from Qt's own, and waits for a reply
 * before it returns. Clicks and key presses share one path, sendFakeInput(), which goes through
 * the XTEST extension. start() has to succeed before the Qt application object is made, because Qt
 * picks its platform and display at that moment.
 */
#include "virtualdisplay.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

extern char **environ;

namespace EkTest {

VirtualDisplay::VirtualDisplay() = default;

VirtualDisplay::~VirtualDisplay()
{
    // start() leaves -1 after a failed spawn, and kill() with -1 would signal every process this
    // user may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Reaps the child so that no zombie stays. A server that already ended by itself is still
    // unreaped here, so its pid cannot have passed to another process.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool VirtualDisplay::start(int timeoutMs)
{
    QByteArray server = qgetenv("EKVO_XVFB");
    if (server.isEmpty())
        server = "/usr/bin/Xvfb";
    // The server writes its display number into the write end. Plain pipe() sets no close-on-exec
    // flag, so the child inherits that descriptor under the same number it is told in -displayfd.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        m_error = QStringLiteral("no pipe");
        return false;
    }
    const QByteArray displayFd = QByteArray::number(pipeFds[1]);
    // The screen of the desktop under test: EKVO_TEST_SCREEN ("1024x768"), else a laptop's.
    QByteArray screen = qgetenv("EKVO_TEST_SCREEN");
    if (screen.isEmpty())
        screen = "1280x800";
    // Adds the colour depth: "1024x768" becomes "1024x768x24".
    screen += "x24";
    // -terminate: the server ends when its last client goes, so a test that leaves through exit()
    // (Qt Test's -functions) or crashes leaves no server behind.
    const char *arguments[] = { server.constData(), "-displayfd", displayFd.constData(), "-screen", "0", screen.constData(),
        "-nolisten", "tcp", "-terminate", nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned
        = ::posix_spawn(&m_pid, server.constData(), &actions, nullptr, const_cast<char *const *>(arguments), environ);
    // The parent's write end is closed next. While it stayed open, read() could not report end of
    // file for a server that died without answering, and the loop below would wait out its whole
    // timeout.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawn() returns the error number itself instead of setting errno.
    if (spawned != 0) {
        m_pid = -1;
        ::close(pipeFds[0]);
        m_error = QStringLiteral("%1 did not start").arg(QString::fromLocal8Bit(server));
        return false;
    }
    QByteArray number;
    const QDeadlineTimer deadline(timeoutMs);
    // The number may come in pieces, so only the newline shows it is complete: "9" followed by
    // "9\n" is display 99, not 9.
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        // A timeout or an interrupting signal goes back to the loop condition, which checks the
        // deadline again.
        if (::poll(&readable, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char chunk[16];
        const ssize_t count = ::read(pipeFds[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        number.append(chunk, int(count));
    }
    ::close(pipeFds[0]);
    // m_pid stays set on this path, so the destructor still ends the server.
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("%1 gave no display").arg(QString::fromLocal8Bit(server));
        return false;
    }
    // "99\n" becomes ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// Draws straight on the server, without Qt knowing, so Qt has no reason to repaint the area. The
// rectangle is in the window's own coordinates.
bool paintOverWindow(quintptr window, const QRect &rect)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() never returns null; a failed connection is an object in an error state, which
    // still has to go through xcb_disconnect().
    bool painted = !xcb_connection_has_error(connection);
    if (painted) {
        const xcb_gcontext_t context = xcb_generate_id(connection);
        const uint32_t black = 0;
        xcb_create_gc(connection, context, xcb_window_t(window), XCB_GC_FOREGROUND, &black);
        const xcb_rectangle_t area { qint16(rect.x()), qint16(rect.y()), quint16(rect.width()), quint16(rect.height()) };
        xcb_poly_fill_rectangle(connection, xcb_window_t(window), context, 1, &area);
        xcb_free_gc(connection, context);
        // Done once the server answered a request sent after them.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        painted = !xcb_connection_has_error(connection);
    }
    xcb_disconnect(connection);
    return painted;
}

namespace {

// Sends fake input of those kinds, details and places on a connection of its own, and waits for
// the server to have taken it.
struct FakeInput
{
    uint8_t type;
    // The button number for a button event, 0 for a motion to an absolute place; key events ignore
    // it and take the keycode found for the keysym.
    uint8_t detail;
    QPoint at;
};

// A keysym of 0 skips the keyboard lookup, as clicks do.
bool sendFakeInput(const QList<FakeInput> &events, quint32 keysym = 0)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    bool sent = !xcb_connection_has_error(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screen number comes from the display name's suffix: ":99" means screen 0 and takes no
    // step.
    for (int i = 0; sent && i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = sent && screens.rem > 0 ? screens.data->root : XCB_NONE;
    uint8_t keycode = 0;
    if (sent && keysym != 0) {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (mapping) {
            const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping);
            const int perCode = mapping->keysyms_per_keycode;
            // The table is flat, perCode symbols to a keycode. With min_keycode 8 and perCode 7, a
            // match at index 15 is code 2, column 1, hence keycode 10. No modifier is sent for a
            // match in a later column.
            for (int code = 0; code < count && keycode == 0; ++code) {
                for (int column = 0; column < perCode && keycode == 0; ++column) {
                    if (symbols[code * perCode + column] == keysym)
                        keycode = uint8_t(setup->min_keycode + code);
                }
            }
            std::free(mapping);
        }
        // A keysym the keyboard lacks sends no event at all and makes the result false.
        sent = keycode != 0;
    }
    for (const FakeInput &event : events) {
        if (!sent)
            break;
        const uint8_t detail = event.type == XCB_KEY_PRESS || event.type == XCB_KEY_RELEASE ? keycode : event.detail;
        // The server uses root and position for motion only; a button event happens wherever the
        // pointer already is.
        xcb_test_fake_input(connection, event.type, detail, XCB_CURRENT_TIME, root, int16_t(event.at.x()),
            int16_t(event.at.y()), 0);
    }
    if (sent) {
        // Waiting for this reply also flushes the requests xcb has buffered, which would be lost
        // if the connection closed first.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        sent = !xcb_connection_has_error(connection);
    }
    xcb_disconnect(connection);
    return sent;
}

} // namespace

// The focus window's id, or -1 when the server could not be asked. Ids are unsigned 32-bit values,
// so in a qint64 none can equal -1.
qint64 inputFocusOnServer()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    qint64 focus = -1;
    if (!xcb_connection_has_error(connection)) {
        if (xcb_get_input_focus_reply_t *reply
            = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)) {
            focus = reply->focus;
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return focus;
}

bool giveInputFocus(quintptr window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool given = !xcb_connection_has_error(connection);
    if (given) {
        // Taken away first: a window that has the focus already on the server hears of it again.
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
        // Should the window later stop being viewable, the server hands the focus to its closest
        // viewable ancestor.
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        given = !xcb_connection_has_error(connection);
    }
    xcb_disconnect(connection);
    return given;
}

// The motion comes first because the press and release land at the pointer's place.
bool clickOnScreen(const QPoint &global)
{
    return sendFakeInput({ { XCB_MOTION_NOTIFY, 0, global }, { XCB_BUTTON_PRESS, 1, global },
        { XCB_BUTTON_RELEASE, 1, global } });
}

// The window's top left corner in root coordinates; (0, 0) also when the server gives no answer.
QPoint screenPositionOf(quintptr window)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    QPoint at;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        if (screens.rem > 0) {
            xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(connection,
                xcb_translate_coordinates(connection, xcb_window_t(window), screens.data->root, 0, 0), nullptr);
            if (place)
                at = QPoint(place->dst_x, place->dst_y);
            std::free(place);
        }
    }
    xcb_disconnect(connection);
    return at;
}

// The server delivers the key according to its input focus, so the target window must hold that
// first, for instance through giveInputFocus().
bool pressKey(quint32 keysym)
{
    return sendFakeInput({ { XCB_KEY_PRESS, 0, QPoint() }, { XCB_KEY_RELEASE, 0, QPoint() } }, keysym);
}

// Creates the folder with its missing parents, but not the file.
QString screenshotPath(const QString &fileName)
{
    const QString folder = qEnvironmentVariableIsSet("EKVO_SCREENSHOT_DIR")
        ? QFile::decodeName(qgetenv("EKVO_SCREENSHOT_DIR"))
        : QDir::currentPath();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

} // namespace EkTest
