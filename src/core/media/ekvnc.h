#pragma once

#include "eksdk_global.h"
#include "ekmessageargs.h"
#include "eksingleton.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

EKSDK_BEGIN_NAMESPACE

class EkProcessTask;

// Remote-desktop help between two colleagues: remote control (the requester views and operates
// the peer's desktop) and remote assistance (the peer views and operates the requester's). The
// library starts the outside remote-control server and viewer, which meet at the service's relay,
// and agrees with the peer through chat control messages (type 9).
//
// The programs, their argument lists and the relay are settings of config.ini, group
// "remotedesktop": server (x11vnc), serverArgs (none), serverConnectArgs (-connect {host}:{port}),
// viewer (vncviewer), viewerArgs ({host}::{port}), workingDir (.), relayHost (the log-in server),
// relayPort (7080), listCommand (ps) and killCommand (kill). {host} and {port} stand for the
// relay's host and port in each argument. The relay host always comes from the settings; a
// peer's message only supplies the relay port of its own request.
class EKSDK_EXPORT EkVnc : public QObject, public EkSingleton<EkVnc>
{
    Q_OBJECT
    friend class EkSingleton<EkVnc>;

public:
    // Sends one chat control message; the chat facade's sendMessage unless replaced (tests).
    using MessageSender = std::function<void(const EkMessageArgs &)>;

    ~EkVnc() override;

    // Starts a task: program and arguments in path, after delayBefore ms (nominal). A task with a
    // key replaces the running one of that key; a task without one is not kept by key.
    void cmd(const QString &key, const QString &program, const QStringList &arguments, const QString &path,
             int delayBefore, int delayAfter);
    // Runs the program to its end (each wait at most 30 s) and gives its output (Latin-1, up to
    // the first NUL).
    QString sync_cmd(const QString &program, const QStringList &arguments, const QString &path);
    // Whether a process started by this program and still running carries name.
    bool isProcessExist(const QString &name);

    // The arguments with {host} and {port} replaced; empty when the host or the port is not a
    // plain host name or address and a port number.
    static QStringList expandArguments(const QStringList &arguments, const QString &host, const QString &port);
    // The relay host of the settings.
    static QString relayHost();

    // The viewer task of that key, or null.
    EkProcessTask *task(const QString &key) const { return m_tasks.value(key); }
    int taskCount() const { return m_tasks.size(); }
    // The request that peer sent last and this side has not answered: {"cmd", "ip", "port"};
    // empty when none.
    Q_INVOKABLE QVariantMap pendingRequest(const QString &peerEkid) const;

    void setMessageSender(MessageSender sender);

public slots:
    // Asks the peer for remote control of its desktop: {"result": "ok", "ip", "port", "key"},
    // {"result": "error", "info": "connnect failed"} when the relay cannot be reached, an empty
    // map when it does not answer; {"result": "error", "info": "no viewer program", "program": its
    // file name}, and no request, when the viewer program is not to be found.
    QVariantMap startVncViewer(QString peerEkid);
    // Asks the peer for remote assistance on this desktop: {"result": "ok", "ip", "port"} or as
    // above; {"result": "error", "info": "no server program", "program": its file name}, and no
    // request, when the sharing program is neither running nor to be found.
    QVariantMap startVncHelp(QString peerEkid);
    // Accepts that peer's pending assistance request; false (nothing started or sent) when the
    // host or port is not the request's or no such request is pending.
    bool agreeVncHelp(QString peerEkid, QString ip, QString port);
    // Accepts that peer's pending control request; false as above.
    bool startVnc(QString peerEkid, QString ip, QString port);
    // Declines that peer's pending control or assistance request; false when none is pending.
    bool stopVnc(QString peerEkid, QString ip, QString port);
    // Ends the viewer task of that key and tells the peer.
    void stopVncViewer(QString key, QString peerEkid);
    // Ends the remote-control programs that this program started (at quit and restart).
    void killVncProcess();
    // Ends every process of this program whose command carries name.
    void killAll(QString name);
    void slot_onProcessFinished(QString key, QString cmd, QString result, QString exitCode);
    // Notes the requests and cancels of remote-desktop help that peers send.
    void slot_onGetMessage(EkMessageArgs msg);

signals:
    void onFinished(QString key, QString cmd, QString result, QString exitCode);

private:
    struct Request
    {
        QString cmd;
        QString ip;
        QString port;
    };
    struct RelayAnswer
    {
        QVariantMap failure; // set when the relay gave no port
        QString host;
        QString port;
    };

    EkVnc();

    RelayAnswer _askRelay();
    bool _takeRequest(const QString &method, const QString &peerEkid, const QString &command, const QString &ip,
                      const QString &port);
    bool _startServerTowards(const QString &host, const QString &port);
    bool _startViewer(const QString &key, const QString &host, const QString &port);
    void _sendControl(const QString &peerEkid, const QString &text, const QStringList &extra);
    QList<qint64> _childProcesses(const QString &name);

    QMap<QString, EkProcessTask *> m_tasks;
    QList<QPointer<EkProcessTask>> m_allTasks;
    QHash<quint32, Request> m_requests;
    MessageSender m_sender;
};

EKSDK_END_NAMESPACE
