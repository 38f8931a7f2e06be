#pragma once

#include "ekfilemessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace EKSDK_NAMESPACE {
class EkPackager;
}

// The far end of the transfer tests: a small file server on loopback that speaks the action
// messages through the library's own codec and frame. It stores uploads by remote name, serves
// downloads, pairs the two sides of an online transfer by their session id and relays between
// them, and can send the direct-link addresses, cut a download part-way or hold an answer.
class FakeFileServer : public QObject
{
    Q_OBJECT
public:
    struct Received
    {
        int connection = 0;
        QString cid; // the connection's session id
        int loadType = 0; // the connection's side
        EKSDK_NAMESPACE::EkFileMessage message;
    };

    explicit FakeFileServer(QObject *parent = nullptr);
    ~FakeFileServer() override;

    quint16 port() const { return m_server.serverPort(); }

    QHash<QString, QByteArray> files; // stored uploads and downloadable files by remote name
    int cutDownloadAfterChunks = -1; // close the link after this many download chunks
    bool sendDirectLink = false; // send action 13 once both sides of an online transfer logged in
    bool holdUploadAnswer = false; // answer action 3 only on releaseUploadAnswer()
    QString uploadStartPos = QStringLiteral("0");
    int dropRelayedPackid = -1; // lose this online chunk on its way to the receiver, once

    QList<Received> received() const { return m_received; }
    // Actions received from the connections of one session id and side, in order.
    QList<int> actions(const QString &cid, int loadType) const;
    QList<EKSDK_NAMESPACE::EkFileMessage> messages(const QString &cid, int loadType, int action) const;
    // Every data byte a side sent under an action (chunks as they came).
    qint64 dataBytes(const QString &cid, int loadType, int action) const;

    // Sends a message to the live connection of that session id and side.
    bool push(const QString &cid, int loadType, const EKSDK_NAMESPACE::EkFileMessage &message);
    // The same with the payload as given, well formed or not.
    bool pushPayload(const QString &cid, int loadType, const QByteArray &payload);
    void releaseUploadAnswer();
    void clear();

signals:
    void messageReceived(const FakeFileServer::Received &received);

private:
    struct Connection
    {
        int id = 0;
        QTcpSocket *socket = nullptr;
        EKSDK_NAMESPACE::EkPackager *packager = nullptr;
        QString cid;
        int loadType = 0;
        int transType = 2;
        QString sendIp;
        int sendPort = 0;
        QString recvIp;
        int recvPort = 0;
        QString remoteName;
        QByteArray upload;
        bool paired = false;
    };

    void onNewConnection();
    void onReadyRead(Connection *connection);
    void handle(Connection *connection, const EKSDK_NAMESPACE::EkFileMessage &message);
    void reply(Connection *connection, const EKSDK_NAMESPACE::EkFileMessage &message);
    void answerUpload(Connection *connection);
    void serveDownload(Connection *connection, qint64 startPos);
    Connection *partner(const Connection *connection) const;
    Connection *find(const QString &cid, int loadType) const;
    void sendDirectLinkTo(Connection *sender, Connection *receiver);

    QTcpServer m_server;
    QList<Connection *> m_connections;
    QList<Received> m_received;
    Connection *m_heldUpload = nullptr;
    int m_nextId = 1;
};
