#pragma once

// The real program run by a bench in a process of its own (the bench's harness keeps every line
// its peers write, which is not the program's memory nor its work): the program's side writes JSON
// lines on its standard output and reads commands on its standard input; the bench's side starts
// it as the bench's own executable with "program" and its arguments, and collects its lines.
#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace BenchChild {

inline void emitLine(const QJsonObject &line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// The program's side: what came on the standard input so far ("quit\n" once it closed).
class Commands
{
public:
    Commands()
        : m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] {
            char buffer[64];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            m_text += got > 0 ? QByteArray(buffer, int(got)) : QByteArray("quit\n");
        });
    }

    const QByteArray &text() const { return m_text; }
    // The first whole line, taken; empty while none came.
    QByteArray takeLine()
    {
        const int end = m_text.indexOf('\n');
        if (end < 0)
            return QByteArray();
        const QByteArray line = m_text.left(end);
        m_text.remove(0, end + 1);
        return line;
    }

private:
    QSocketNotifier m_input;
    QByteArray m_text;
};

// The bench's side: the program started with those arguments after "program", its lines as they
// come.
class Program
{
public:
    explicit Program(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_pending += m_process.readAllStandardOutput();
            for (int end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
                m_lines << QJsonDocument::fromJson(m_pending.left(end)).object();
        });
        m_process.start(QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("program") } + arguments);
    }

    QProcess &process() { return m_process; }
    const QList<QJsonObject> &lines() const { return m_lines; }

private:
    QProcess m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_lines;
};

} // namespace BenchChild
