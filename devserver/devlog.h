#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The stand-in's log: one line per event on stderr, which the tests collect. Never payload bytes.
class DevLog
{
public:
    using Sink = std::function<void(const QString &line)>;

    static void write(const QString &line);
    // "<verb> <origin> cmd=<first byte> len=<size>"
    static QString packet(const QString &verb, const QString &origin, const QByteArray &payload);
    // Sends the lines elsewhere (an in-process test); an empty sink restores stderr.
    static void setSink(Sink sink);

    // While one lives, this thread's lines for stderr are held and written together when the
    // outermost ends: one write for a burst of messages read at once instead of one each.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };
};
