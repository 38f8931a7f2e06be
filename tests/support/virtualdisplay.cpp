#include "virtualdisplay.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

namespace EkTest {

VirtualDisplay::VirtualDisplay() = default;

VirtualDisplay::~VirtualDisplay()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool VirtualDisplay::start(int timeoutMs)
{
    QByteArray server = qgetenv("EKVO_XVFB");
    if (server.isEmpty())
        server = "/usr/bin/Xvfb";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        m_error = QStringLiteral("no pipe");
        return false;
    }
    const QByteArray displayFd = QByteArray::number(pipeFds[1]);
    // -terminate: the server ends when its last client goes, so a test that leaves through exit()
    // (Qt Test's -functions) or crashes leaves no server behind.
    const char *arguments[] = { server.constData(), "-displayfd", displayFd.constData(), "-screen", "0", "1280x800x24",
        "-nolisten", "tcp", "-terminate", nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned
        = ::posix_spawn(&m_pid, server.constData(), &actions, nullptr, const_cast<char *const *>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        m_pid = -1;
        ::close(pipeFds[0]);
        m_error = QStringLiteral("%1 did not start").arg(QString::fromLocal8Bit(server));
        return false;
    }
    QByteArray number;
    const QDeadlineTimer deadline(timeoutMs);
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        if (::poll(&readable, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char chunk[16];
        const ssize_t count = ::read(pipeFds[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        number.append(chunk, int(count));
    }
    ::close(pipeFds[0]);
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("%1 gave no display").arg(QString::fromLocal8Bit(server));
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool paintOverWindow(quintptr window, const QRect &rect)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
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

QString screenshotPath(const QString &fileName)
{
    const QString folder = qEnvironmentVariableIsSet("EKVO_SCREENSHOT_DIR")
        ? QFile::decodeName(qgetenv("EKVO_SCREENSHOT_DIR"))
        : QDir::currentPath();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

} // namespace EkTest
