/*
 * Keeps a log of JSON lines that is replayed and compacted on opening, then appended to. Until
 * open has succeeded, append does nothing. A missing file just skips the replay, and the rewrite
 * creates it.
 */
#include "devmessagejournal.h"

#include "devlog.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

DevMessageJournal::DevMessageJournal(const QString &folder)
    : m_file(QDir(folder).filePath(QStringLiteral("messages.jsonl")))
{
}

QByteArray DevMessageJournal::lineText(const QJsonObject &line)
{
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

bool DevMessageJournal::open(const Lines &replay, const std::function<void(const Lines &)> &rewrite)
{
    if (m_file.open(QIODevice::ReadOnly)) {
        int lines = 0;
        while (!m_file.atEnd()) {
            // A line cut short by a stand-in killed while writing it can only be the last one.
            const QJsonDocument line = QJsonDocument::fromJson(m_file.readLine());
            // Lines that do not parse to an object are skipped and not counted.
            if (line.isObject()) {
                replay(line.object());
                ++lines;
            }
        }
        m_file.close();
        DevLog::write(QStringLiteral("messages journal %1: %2 lines read").arg(m_file.fileName()).arg(lines));
    }
    // QSaveFile replaces the old journal only on commit, so a stop during the rewrite leaves the
    // earlier lines in place.
    QSaveFile rewritten(m_file.fileName());
    if (rewritten.open(QIODevice::WriteOnly)) {
        rewrite([&rewritten](const QJsonObject &line) { rewritten.write(lineText(line)); });
        // Appending opens after the commit, so that it writes to the new file.
        m_open = rewritten.commit() && m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    if (!m_open)
        DevLog::write(QStringLiteral("messages journal %1: cannot be written, messages kept in memory only")
                          .arg(m_file.fileName()));
    return m_open;
}

void DevMessageJournal::append(const QJsonObject &line)
{
    if (!m_open)
        return;
    m_file.write(lineText(line));
    m_file.flush();
}
