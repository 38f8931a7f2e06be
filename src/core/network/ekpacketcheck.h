#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// One Warning for each received packet that a reader refused, filled with defaults or read without
// its last bytes, naming the
// command, the sub-command, the length and the offset, never the bytes. At most kLinesPerWindow
// lines per command in a window of EkTimings::LogRateWindow (a minute); what a flood leaves out
// is counted in a line of its own when the window ends.
class EKSDK_PRIVATE_EXPORT EkPacketCheck
{
public:
    // Longer: read whole, with bytes after its last field left (a service that added a field).
    enum Kind { Defaulted, Refused, Longer };

    static constexpr int kLinesPerWindow = 10;

    // Collects what the readers note on this thread while the packet is handed to its handler;
    // writes the packet's line at its end.
    class Scope
    {
    public:
        explicit Scope(const QByteArray &packet);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        friend class EkPacketCheck;
        const QByteArray &m_packet;
        Scope *m_previous;
        Kind m_kind = Defaulted;
        int m_offset = -1; // -1: nothing noted
    };

    // Called by the readers; a refusal outranks the others, otherwise the first note counts.
    // False outside a scope: the caller logs on its own then.
    static bool note(Kind kind, int offset);
    // For handlers that act on no packet read with defaults: true when a reader noted the packet in
    // hand (a field past its end, a negative length, a body that is no JSON object), which then
    // counts as refused. False outside a scope.
    static bool refuseNoted();
    // Every command's rate window starts afresh (tests).
    static void startNewWindows();
    // A packet that no reader takes whole (a sub-command without a handler, a body that is no
    // JSON object, a count beyond its bytes): noted in a scope, else logged as a scope would.
    static void noteOrLog(Kind kind, const QByteArray &packet, int offset);
    // Received JSON text as an object: a text that is there but no JSON object reads as the empty
    // object and is noted (read with defaults).
    static QJsonObject receivedObject(const QByteArray &text);
    // A frame the unpacker dropped.
    static void frameRefused(const QString &why, int length);

    // "protocol:87 length:40 offset:14 sub:20" (sub:- for commands without one), the form of the
    // library's other refusal lines.
    static QString describe(const QByteArray &packet, int offset);

private:
    // The line of one packet, when the rate limit lets it through.
    static void write(Kind kind, const QByteArray &packet, int offset);
    // Whether a line for that key may be written now. The first line left out of a window has the
    // count written when the window ends.
    static bool mayWrite(int key);
    static void writeSuppressed(int key, qint64 windowStart);
};

EKSDK_END_NAMESPACE
