#pragma once

#include "devfilefaults.h"
#include "devfilestore.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>

class DevFileSession;
class DevState;

// The stand-in's file server on 127.0.0.1: one DevFileSession per connection, the files in the
// data folder, the pairing of the two clients of an online transfer by their session id, and the
// fault switches of the control channel.
class DevFileServer : public QObject
{
    Q_OBJECT
public:
    DevFileServer(DevState &state, const QString &dataFolder, quint16 port, QObject *parent = nullptr);
    ~DevFileServer() override;

    bool listen(QString *error);
    quint16 port() const { return m_listener.serverPort(); }

    DevState &state() { return m_state; }
    DevFileStore &store() { return m_store; }
    DevFileFaults &faults() { return m_faults; }
    QList<DevFileSession *> sessions() const { return m_sessions; }

    // Control: {"exists","size","md5"} of the stored file; arguments "<orgid> <name>".
    QJsonObject storedFile(const QString &arguments);
    // Control: cuts every file-server connection.
    QJsonObject dropSessions();
    // Control: the relay hold of DevFileFaults; switched off, what was kept goes on.
    QJsonObject setRelayHold(const QString &arguments);
    // Control: {"relayed","held"}, the bytes of file data of the online transfers now paired that
    // were passed on and that are kept back.
    QJsonObject relayedData() const;

    // An upload of that name in that organisation is running on one connection at a time.
    bool claimUpload(quint32 orgId, const QString &name, DevFileSession *session);
    void releaseUpload(quint32 orgId, const QString &name, DevFileSession *session);

    // Online transfers: a logged-in connection takes its side (sending or receiving) of the
    // transfer named by its session id; the newest log-in of a side replaces an older one.
    void joinOnline(DevFileSession *session);
    void leaveOnline(DevFileSession *session);
    // Passes an online message to the other side, or keeps it until that side logs in. The online
    // connect goes to both sides.
    void relay(DevFileSession *from, const QJsonObject &json, const QByteArray &data);

private:
    struct Queued
    {
        QJsonObject json;
        QByteArray data;
    };
    struct Pair
    {
        QPointer<DevFileSession> sides[2]; // sending, receiving
        QList<Queued> queued[2]; // for a side that has not logged in yet
        qint64 relayedData = 0; // the sender's file data passed on
        QList<Queued> held; // the sender's file data kept back by the relay hold
        int entryAsks = 0; // the receiver's asks for a folder entry
        // The side that the other's messages wait for, passed on as it leaves the server; -1: none.
        int acrossSwitchTo = -1;
        QList<Queued> heldAcrossSwitch;
    };

    void acceptConnections();
    void forget(DevFileSession *session);
    static QString pairKey(const DevFileSession *session);
    static int sideOf(const DevFileSession *session);
    void deliver(Pair &pair, int side, const QJsonObject &json, const QByteArray &data);
    bool keepBack(Pair &pair, int side, const QJsonObject &json, const QByteArray &data);
    bool directAtEntryAsk(Pair &pair, int side, const QJsonObject &json, const QByteArray &data);
    void offerDirectLink(Pair &pair);

    DevState &m_state;
    DevFileStore m_store;
    DevFileFaults m_faults;
    quint16 m_requestedPort;
    QTcpServer m_listener;
    QList<DevFileSession *> m_sessions;
    int m_nextSessionId = 1;
    QHash<QString, Pair> m_pairs;
    QHash<QString, DevFileSession *> m_uploads; // "<orgid>/<name>" -> connection
};
