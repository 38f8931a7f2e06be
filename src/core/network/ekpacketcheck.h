#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// One Warning for each received packet that a reader refused or filled with defaults, naming the
// command, the sub-command, the length and the offset, never the bytes. At most kLinesPerWindow
// lines per command in kWindowMs; what a flood leaves out is counted in the next line.
class EKSDK_PRIVATE_EXPORT EkPacketCheck
{
public:
    enum Kind { Defaulted, Refused };

    static constexpr int kLinesPerWindow = 10;
    static constexpr int kWindowMs = 60000;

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

    // Called by the readers; a refusal outranks a default, otherwise the first note counts.
    // False outside a scope: the caller logs on its own then.
    static bool note(Kind kind, int offset);
    // A frame the unpacker dropped.
    static void frameRefused(const QString &why, int length);

    // "protocol:87 length:40 offset:14 sub:20" (sub:- for commands without one), the form of the
    // library's other refusal lines.
    static QString describe(const QByteArray &packet, int offset);

private:
    // Whether a line for that key may be written now; suppressed counts what was left out before.
    static bool mayWrite(int key, int *suppressed);
};

EKSDK_END_NAMESPACE
