#include "ekpacketcheck.h"

#include "eklog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kModule = QStringLiteral("eksdk");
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

EkPacketCheck::Scope::Scope(const QByteArray &packet)
    : m_packet(packet)
    , m_previous(current)
{
    current = this;
}

EkPacketCheck::Scope::~Scope()
{
    current = m_previous;
    if (m_offset < 0 || m_packet.isEmpty())
        return;
    int suppressed = 0;
    if (!mayWrite(quint8(m_packet.at(0)), &suppressed))
        return;
    QString line = QStringLiteral("EkPacketCheck: packet %1 %2")
                       .arg(describe(m_packet, m_offset),
                           m_kind == Refused ? QStringLiteral("refused") : QStringLiteral("read with defaults"));
    if (suppressed > 0)
        line += QStringLiteral(" (%1 more of this command not logged)").arg(suppressed);
    EkLog_Warning(kModule, line);
}

bool EkPacketCheck::note(Kind kind, int offset)
{
    Scope *scope = current;
    if (!scope)
        return false;
    if (scope->m_offset < 0 || (kind == Refused && scope->m_kind == Defaulted)) {
        scope->m_kind = kind;
        scope->m_offset = qMax(0, offset);
    }
    return true;
}

void EkPacketCheck::frameRefused(const QString &why, int length)
{
    int suppressed = 0;
    if (!mayWrite(kFrameKey, &suppressed))
        return;
    QString line = QStringLiteral("EkPacketCheck: frame dropped with %1 bytes buffered: %2").arg(length).arg(why);
    if (suppressed > 0)
        line += QStringLiteral(" (%1 more frames not logged)").arg(suppressed);
    EkLog_Warning(kModule, line);
}

QString EkPacketCheck::describe(const QByteArray &packet, int offset)
{
    const quint8 command = packet.isEmpty() ? 0 : quint8(packet.at(0));
    const int subOffset = subCommandOffset(command);
    const QString sub = subOffset >= 0 && subOffset < packet.size() ? QString::number(quint8(packet.at(subOffset)))
                                                                     : QStringLiteral("-");
    return QStringLiteral("protocol:%1 length:%2 offset:%3 sub:%4").arg(command).arg(packet.size()).arg(offset).arg(sub);
}

bool EkPacketCheck::mayWrite(int key, int *suppressed)
{
    QMutexLocker locker(&windowsMutex);
    Window &window = windows[key];
    const qint64 now = nowMs();
    if (window.written == 0 || now - window.startMs >= kWindowMs) {
        *suppressed = window.suppressed;
        window = Window { now, 1, 0 };
        return true;
    }
    if (window.written >= kLinesPerWindow) {
        ++window.suppressed;
        return false;
    }
    ++window.written;
    *suppressed = 0;
    return true;
}

EKSDK_END_NAMESPACE
