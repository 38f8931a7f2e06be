#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class DevServer;

// The control channel of the tests: one command per line ("sessions", "drop", ...), one JSON
// object per answer.
class DevControl
{
public:
    // Gets the text after the command's name (trimmed, may be empty).
    using Command = std::function<QJsonObject(const QString &arguments)>;

    explicit DevControl(DevServer &server);

    void add(const QString &name, Command command);
    QJsonObject execute(const QString &line);

private:
    void registerCommands();
    QJsonObject setHeartbeatMuted(bool muted, const QString &device = QString());
    QJsonObject faultsOff();
    QJsonObject setCommandSilent(const QString &arguments);
    QJsonObject holdCommand(const QString &arguments);
    QJsonObject setOrgSubCommandSilent(const QString &arguments);
    QJsonObject setAdministrator(const QString &arguments);
    QJsonObject accounts() const;
    QJsonObject logins() const;
    QJsonObject setPlatform(const QString &arguments);

    QJsonObject redeliverCircleMessage(const QString &arguments);
    QJsonObject seedCircle(const QString &arguments);

    DevServer &m_server;
    QMap<QString, Command> m_commands;
};
