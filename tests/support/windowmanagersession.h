#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QWindow>

namespace EkTest {

// A window manager (openbox, i3 or fluxbox) on the test's X server, for what only a managed desktop shows: the
// stacking of windows, a window kept on top of others. Started after the application object;
// it ends with the object.
class WindowManagerSession
{
public:
    WindowManagerSession() = default;
    WindowManagerSession(const WindowManagerSession &) = delete;
    WindowManagerSession &operator=(const WindowManagerSession &) = delete;
    ~WindowManagerSession()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    enum Kind { Openbox, I3, Fluxbox };

    // False when the window manager (openbox, else i3, a tiling one, or fluxbox, a stacking one
    // without a compositor, of scripts/setup) is missing or manages no window in time: a window
    // shown now gets its frame from it.
    bool start(int timeoutMs, Kind kind = Openbox)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (kind == I3) {
            // A configuration of its own: none of the user's, no first-start wizard, no bar.
            m_config.open();
            m_config.write("# ekvo test\n");
            m_config.flush();
            m_process.start(QStringLiteral("i3"), { QStringLiteral("-c"), m_config.fileName() });
        } else if (kind == Fluxbox) {
            m_process.start(QStringLiteral("fluxbox"), QStringList());
        } else {
            m_process.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        }
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        QWindow probe;
        probe.resize(40, 40);
        probe.show();
        return QTest::qWaitFor([&] { return probe.frameMargins().top() > 0; }, timeoutMs);
    }

    // The managed windows from the bottom of the stack to its top (_NET_CLIENT_LIST_STACKING).
    static QList<WId> stacking()
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
        xprop.waitForFinished(10000);
        QList<WId> windows;
        const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
        QRegularExpressionMatchIterator ids = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(out);
        while (ids.hasNext())
            windows << WId(ids.next().captured(0).toULongLong(nullptr, 16));
        return windows;
    }

    // Whether the window lies above the other one on the desktop.
    static bool above(const QWindow *upper, const QWindow *lower)
    {
        const QList<WId> stack = stacking();
        const int up = stack.indexOf(upper->winId());
        const int down = stack.indexOf(lower->winId());
        return up >= 0 && down >= 0 && up > down;
    }

private:
    QProcess m_process;
    QTemporaryFile m_config;
};

} // namespace EkTest
