#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <functional>

// What the stand-in must not forget at a restart, one JSON object per line in a file of its data
// folder, each line written through before the client is answered: the messages it took, how far
// each went, the packets kept for accounts that were off line and the ones handed over. The
// stand-in's other data stays in memory.
class DevMessageJournal
{
public:
    // The journal in that folder; nothing is written before open().
    explicit DevMessageJournal(const QString &folder);

    using Lines = std::function<void(const QJsonObject &)>;

    // Hands every line already in the file to replay, in order, then writes the file anew with
    // the lines rewrite gives (the state as replayed, without the lines it no longer needs) and
    // keeps it open for appending. False (and a log line) when the file cannot be written: the
    // stand-in then keeps its messages in memory only.
    bool open(const Lines &replay, const std::function<void(const Lines &)> &rewrite);

    void append(const QJsonObject &line);

    QString path() const { return m_file.fileName(); }

    static QString bytesText(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }
    static QByteArray bytesOf(const QJsonValue &text) { return QByteArray::fromBase64(text.toString().toLatin1()); }

private:
    static QByteArray lineText(const QJsonObject &line);

    QFile m_file;
    bool m_open = false;
};
