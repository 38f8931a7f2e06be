#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>

// Line-based control of a console program: lines arrive on stdin, answers leave as one compact
// JSON object per line on stdout, flushed at once.
class StdioChannel : public QObject
{
    Q_OBJECT
public:
    explicit StdioChannel(QObject *parent = nullptr);

    // Writes one line; safe from any thread.
    static void writeLine(const QJsonObject &object);

signals:
    // One line without its line end; empty lines are skipped.
    void lineReceived(const QByteArray &line);
    // End of stdin (or a read error): the other side is gone.
    void closed();

private:
    void readAvailable();
    void emitLines();

    QSocketNotifier m_notifier;
    QByteArray m_buffer;
};
