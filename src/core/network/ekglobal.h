#pragma once

#include "eksdk_global.h"
#include "ekgetloginserverargs.h"
#include "ekloginresultargs.h"
#include "ekobject.h"
#include "eksingleton.h"
#include "logintype.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkGlobalPrivate;

// The program's handle on the session as a whole: library set-up, the log-in server, command 39
// log-in, log-out, session reset and the log-in state. Answers arrive as signals on the main
// thread.
class EKSDK_EXPORT EkGlobal : public QObject, public EkObject, public EkSingleton<EkGlobal>
{
    Q_OBJECT
    friend class EkSingleton<EkGlobal>;
    friend class EkGlobalPrivate;

public:
    ~EkGlobal() override;

    // Registers the library's value records as metatypes; call once before any request.
    Q_INVOKABLE void initGlobalContext(QString context);
    // A new log-in server forgets the sub-server and rebuilds both sockets; the same one does
    // nothing.
    Q_INVOKABLE void setServerAddress(const QString &host, quint16 port);
    Q_INVOKABLE void setApplicationVersion(QString version);
    // {"address": text, "port": int}
    Q_INVOKABLE QVariantMap serverAddress();
    // The device identifier.
    Q_INVOKABLE QString uuid();
    // Asks that log-in server for the sub-server; the answer comes as onGetLoginServer.
    Q_INVOKABLE void getLoginServerFrom(QString host, quint16 port);
    // login() with the sub-server of the session data.
    Q_INVOKABLE void loginDefaultServer(QString account, QString password, LoginType type, bool relogin);
    // With relogin false the arguments are stored first; with true the stored ones are sent.
    Q_INVOKABLE void login(QString host, quint16 port, QString account, QString password, LoginType type,
                           bool relogin);
    Q_INVOKABLE void reLogin();
    // The organisation log-in again (command 87, "firstlogin" 1); nothing while that command has
    // no handler.
    Q_INVOKABLE void reLogin_online();
    // Drops the connection and logs in again at once, as after a lost connection: what the
    // service holds unconfirmed for this session comes again. Nothing while not logged in or with
    // re-login off.
    Q_INVOKABLE void reconnect();
    // Sends the log-out, stops the heartbeat and turns automatic re-login off.
    Q_INVOKABLE void logout();
    // Before every new log-in: logs out when logged in, forgets the sub-server and the last
    // organisation account, rebuilds the sockets.
    Q_INVOKABLE void clearAll();
    // 1 logged in, 0 logging in or lost, 2 not logged in.
    Q_INVOKABLE int getLoginStatus();

signals:
    void onGetLoginServer(EkGetLoginServerArgs args);
    void onLoginResult(EkLoginResultArgs args);
    void onHeartbeatTimeout();
    // The sockets were rebuilt (clearAll, another server address): nothing sent before will be
    // answered.
    void socketsReplaced();

private:
    EkGlobal();

    EkGlobalPrivate *d;
};

EKSDK_END_NAMESPACE
