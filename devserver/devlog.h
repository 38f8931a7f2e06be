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
};
