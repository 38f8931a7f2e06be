#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>

// The log-in controller: the program-wide logged-in flag and the default log-in server.
class LoginController : public QObject, public EkSingleton<LoginController>
{
    Q_OBJECT
    friend class EkSingleton<LoginController>;

public:
    ~LoginController() override;

    // DefaultServerAddress of ekvologin.xml in the program's folder, else the service's own host.
    Q_INVOKABLE QString getDefaultServerAddress();
    // The same, from the ekvologin.xml of the given folder.
    static QString defaultServerAddressIn(const QString &folder);
    // The text of an element under RootNode of the ekvologin.xml of a folder; empty when the file
    // is not a log-in file (no "</RootNode>", another root) or lacks the element.
    static QString loginFileValue(const QString &folder, const QString &element);

    Q_INVOKABLE bool getLogined();
    Q_INVOKABLE void setLogined(const bool &logined);

private:
    explicit LoginController(QObject *parent = nullptr);

    bool m_logined = false;
};
