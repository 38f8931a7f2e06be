#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

// The file server's fault switches, set through the control channel. Each setter takes the text
// after the command's name and answers with the switch's new state as JSON (or an "error").
class DevFileFaults
{
public:
    enum CutUnit { CutOff, CutChunks, CutBytes };
    // How the file server ends a transfer it was told to end: EndCancel sends the cancel message
    // (the client reports it cancelled), EndFail answers the start with an error (failed),
    // EndHold takes the start and answers nothing more on that connection, so the client ends it
    // itself (cancelled or timed out).
    enum EndKind { EndNone, EndCancel, EndFail, EndHold };

    // "on" | "off": received messages are logged, nothing is answered, relayed or sent.
    QJsonObject setSilent(const QString &arguments);
    // "<action> [code]" | "off": answers to that action carry the code (default 1) as "error" and
    // the action has no effect.
    QJsonObject setErrorAnswer(const QString &arguments);
    // "chunks N" | "bytes N" | "off": the next connection whose file data (in either direction)
    // reaches N chunks or N bytes is closed there, once.
    QJsonObject setCut(const QString &arguments);
    // "cancel|fail|hold [upload|download]" | "off": the next transfer through the file server of
    // that direction (either when none is named) that starts its upload (3) or download (5) is
    // ended that way, once.
    QJsonObject setEnd(const QString &arguments);
    // "on" | "off": answers carry no "cid".
    QJsonObject setNoCid(const QString &arguments);
    // "on" | "off": whether the two clients of an online transfer of type 0 get the direct-link
    // message (on by default).
    QJsonObject setDirect(const QString &arguments);
    // "N" | "N stall" | "off": the file data a sender relays through the server for an online
    // transfer past its first N bytes is kept, in order, until the switch goes off (a slow link
    // that a test can rely on). With stall, once something is kept the server reads nothing more
    // from the sender either, as a relay whose buffer for the receiver is full: the sender's own
    // queue fills and it stops sending.
    QJsonObject setRelayHold(const QString &arguments);
    // "N" | "N ask" | "off": the direct link is offered at the receiver's N-th folder entry ask;
    // with ask, the ask itself waits until the sender has left the server (the switch crosses it).
    QJsonObject setDirectAtEntry(const QString &arguments);
    // "SECONDS" | "off": the file server's clock runs that many seconds ahead (behind when
    // negative) of the machine's, in the times it answers with, as a server whose clock differs
    // from the client's.
    QJsonObject setClockOffset(const QString &arguments);

    bool silent() const { return m_silent; }
    bool noCid() const { return m_noCid; }
    bool direct() const { return m_direct; }
    // The bytes of an online transfer relayed before the rest is kept; -1 while nothing is held.
    qint64 relayHoldAfter() const { return m_relayHoldAfter; }
    bool relayHoldStalls() const { return m_relayHoldStalls; }
    int directAtEntry() const { return m_directAtEntry; }
    bool directAtEntryKeepsAsk() const { return m_directAtEntryKeepsAsk; }
    int clockOffset() const { return m_clockOffset; }
    // The error code forced on answers to the action; 0 when none is.
    int errorFor(int action) const { return m_errors.value(action, 0); }

    CutUnit cutUnit() const { return m_cutUnit; }
    qint64 cutAfter() const { return m_cutAfter; }
    // The end armed for a start of that action (3 upload, 5 download), disarmed once taken.
    EndKind takeEnd(int action);

    // True once the counts reach the armed cut; the cut is then disarmed.
    bool takeCut(qint64 chunks, qint64 bytes);

private:
    static bool parseSwitch(const QString &arguments, bool *value);

    bool m_silent = false;
    bool m_noCid = false;
    bool m_direct = true;
    qint64 m_relayHoldAfter = -1;
    bool m_relayHoldStalls = false;
    int m_directAtEntry = -1; // the receiver's entry ask that brings the direct link, -1 at pairing
    bool m_directAtEntryKeepsAsk = false; // that ask waits for the sender to leave the server
    int m_clockOffset = 0;
    QHash<int, int> m_errors;
    CutUnit m_cutUnit = CutOff;
    qint64 m_cutAfter = 0;
    EndKind m_end = EndNone;
    // The start action the end waits for; -1 for either.
    int m_endAction = -1;
    // Starts of that action still let through before the end applies.
    int m_endPasses = 0;
};
