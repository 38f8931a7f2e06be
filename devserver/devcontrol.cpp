#include "devcontrol.h"

#include "devlog.h"
#include "devserver.h"

#include <QCoreApplication>
#include <QMetaObject>

DevControl::DevControl(DevServer &server)
    : m_server(server)
{
    registerCommands();
}

void DevControl::registerCommands()
{
    add(QStringLiteral("ports"), [this](const QString &) { return m_server.portsJson(); });
    add(QStringLiteral("sessions"), [this](const QString &) {
        return QJsonObject { { QStringLiteral("sessions"), m_server.sessions().size() } };
    });
    add(QStringLiteral("drop"), [this](const QString &) {
        return QJsonObject { { QStringLiteral("dropped"), m_server.dropSessions() } };
    });
    add(QStringLiteral("quit"), [](const QString &) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return QJsonObject { { QStringLiteral("quit"), true } };
    });
}

void DevControl::add(const QString &name, Command command)
{
    m_commands.insert(name, std::move(command));
}

QJsonObject DevControl::execute(const QString &line)
{
    const QString trimmed = line.trimmed();
    const int space = trimmed.indexOf(QLatin1Char(' '));
    const QString name = space < 0 ? trimmed : trimmed.left(space);
    const QString arguments = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();

    DevLog::write(QStringLiteral("control %1").arg(name));
    const auto found = m_commands.constFind(name);
    if (found == m_commands.constEnd())
        return { { QStringLiteral("error"), QStringLiteral("unknown command: %1").arg(name) } };
    return (*found)(arguments);
}
