/*
 * Gathers what readers note about a received packet into at most one log line per scope, and
 * limits how many such lines are written. A Scope installs itself in a thread-local pointer,
 * note() records a kind and an offset in it, and its destructor hands them to write(), which asks
 * mayWrite() first. The windows that mayWrite() counts in are shared by all threads under
 * windowsMutex; scopes are found through their own thread's pointer and take no lock.
 */
#include "ekpacketcheck.h"

#include "eklog.h"
#include "ektimings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kModule = QStringLiteral("eksdk");
// Commands are quint8, 0 to 255, so -1 cannot share a window with one.
const int kFrameKey = -1; // frames have no command of their own

thread_local EkPacketCheck::Scope *current = nullptr;

// Where a command's answers carry their sub-command.
int subCommandOffset(quint8 command)
{
    switch (command) {
    case 87: // organisation
    case 122: // notes
        return 5;
    case 123: // diaries
    case 124: // project plans
    case 125: // schedules
        return 9;
    default:
        return -1;
    }
}

struct Window
{
    qint64 startMs = 0;
    int written = 0;
    int suppressed = 0;
};

QMutex windowsMutex;
QHash<int, Window> windows;

void writeSuppressedLine(int key, int count)
{
    EkLog_Warning(kModule,
        key == kFrameKey
            ? QStringLiteral("EkPacketCheck: %1 more frames dropped and not logged").arg(count)
            : QStringLiteral("EkPacketCheck: %1 more packets of protocol:%2 not logged").arg(count).arg(key));
}

QString outcome(EkPacketCheck::Kind kind)
{
    switch (kind) {
    case EkPacketCheck::Refused:
        return QStringLiteral("refused");
    case EkPacketCheck::Longer:
        return QStringLiteral("read, the bytes after its last field left");
    default:
        return QStringLiteral("read with defaults");
    }
}

qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

// Keeps a reference, so the packet must outlive the scope; scopes on one thread must end in
// reverse order for the pointer to be restored right.
EkPacketCheck::Scope::Scope(const QByteArray &packet)
    : m_packet(packet)
    , m_previous(current)
{
    current = this;
}

EkPacketCheck::Scope::~Scope()
{
    current = m_previous;
    if (m_offset >= 0 && !m_packet.isEmpty())
        write(m_kind, m_packet, m_offset);
}

void EkPacketCheck::write(Kind kind, const QByteArray &packet, int offset)
{
    if (!mayWrite(quint8(packet.at(0))))
        return;
    EkLog_Warning(kModule, QStringLiteral("EkPacketCheck: packet %1 %2").arg(describe(packet, offset), outcome(kind)));
}

bool EkPacketCheck::note(Kind kind, int offset)
{
    Scope *scope = current;
    if (!scope)
        return false;
    // Longer at 30 followed by Refused at 12 leaves Refused at 12; a later Defaulted or a second
    // Refused changes nothing.
    if (scope->m_offset < 0 || (kind == Refused && scope->m_kind != Refused)) {
        scope->m_kind = kind;
        // receivedObject() passes -1, which would read as nothing noted, so it is stored as 0.
        scope->m_offset = qMax(0, offset);
    }
    return true;
}

bool EkPacketCheck::refuseNoted()
{
    Scope *scope = current;
    if (!scope || scope->m_offset < 0)
        return false;
    // Only the kind changes: the line still shows the offset of the note that was kept.
    scope->m_kind = Refused;
    return true;
}

void EkPacketCheck::startNewWindows()
{
    QMutexLocker locker(&windowsMutex);
    windows.clear();
}

void EkPacketCheck::noteOrLog(Kind kind, const QByteArray &packet, int offset)
{
    // write() reads the command from byte 0, so outside a scope an empty packet is dropped
    // unlogged.
    if (!note(kind, offset) && !packet.isEmpty())
        write(kind, packet, qMax(0, offset));
}

QJsonObject EkPacketCheck::receivedObject(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Empty or blank text yields an empty object without a note; an array such as [1] is noted.
    if (!document.isObject() && !text.trimmed().isEmpty())
        note(Defaulted, -1);
    return document.object();
}

void EkPacketCheck::frameRefused(const QString &why, int length)
{
    if (mayWrite(kFrameKey))
        EkLog_Warning(
            kModule, QStringLiteral("EkPacketCheck: frame dropped with %1 bytes buffered: %2").arg(length).arg(why));
}

QString EkPacketCheck::describe(const QByteArray &packet, int offset)
{
    const quint8 command = packet.isEmpty() ? 0 : quint8(packet.at(0));
    const int subOffset = subCommandOffset(command);
    const QString sub = subOffset >= 0 && subOffset < packet.size() ? QString::number(quint8(packet.at(subOffset)))
                                                                     : QStringLiteral("-");
    return QStringLiteral("protocol:%1 length:%2 offset:%3 sub:%4").arg(command).arg(packet.size()).arg(offset).arg(sub);
}

bool EkPacketCheck::mayWrite(int key)
{
    QMutexLocker locker(&windowsMutex);
    Window &window = windows[key];
    const qint64 now = nowMs();
    // written is 0 only in an entry that operator[] has just made; its startMs of 0 is no real
    // start, so this call opens the window.
    if (window.written == 0 || now - window.startMs >= EkTimings::ms(EkTimings::LogRateWindow)) {
        // A count the window's end did not write (no event loop to run it): it goes first.
        if (window.suppressed > 0)
            writeSuppressedLine(key, window.suppressed);
        window = Window { now, 1, 0 };
        return true;
    }
    if (window.written < kLinesPerWindow) {
        ++window.written;
        return true;
    }
    // Only the first line left out posts the timer: with 25 packets in one window, 10 are written,
    // the 11th posts it and the count ends at 15.
    if (window.suppressed++ == 0) {
        const qint64 start = window.startMs;
        const int remaining = int(qMax<qint64>(0, window.startMs + EkTimings::ms(EkTimings::LogRateWindow) - now));
        // Written at the window's end by the main thread, whichever thread read the packets.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [key, start, remaining] {
                    QTimer::singleShot(
                        remaining, QCoreApplication::instance(), [key, start] { writeSuppressed(key, start); });
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

void EkPacketCheck::writeSuppressed(int key, qint64 windowStart)
{
    QMutexLocker locker(&windowsMutex);
    const auto window = windows.find(key);
    // The window this timer was set for may be gone by now: replaced by mayWrite(), which wrote
    // its count itself, or cleared by startNewWindows().
    if (window == windows.end() || window->startMs != windowStart || window->suppressed == 0)
        return;
    writeSuppressedLine(key, window->suppressed);
    window->suppressed = 0;
}

EKSDK_END_NAMESPACE
