#pragma once

#include "ekfilechunkwriter.h"
#include "ekpackager.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class DevFileServer;
class DevFileUpload;
class QTcpSocket;

// One client connection to the file server: action messages in service frames, checked against
// the connection's log-in (account, organisation, session id), never against what a later
// message names.
class DevFileSession : public QObject
{
    Q_OBJECT
public:
    DevFileSession(DevFileServer &server, QTcpSocket *socket, int id);
    ~DevFileSession() override;

    int id() const { return m_id; }
    // "tcp/file 127.0.0.1:40112"
    QString origin() const;

    bool loggedIn() const { return m_ekid != 0; }
    quint32 ekid() const { return m_ekid; }
    quint32 orgId() const { return m_orgId; }
    QString sessionId() const { return m_sessionId; }
    int transferType() const { return m_transferType; }
    // 1 the sending side, 2 the receiving side.
    int loadType() const { return m_loadType; }

    // The client's own address of this connection as it reported it at log-in, else as seen here.
    QString intranetAddress() const;
    quint16 intranetPort() const;
    QString peerAddress() const;
    quint16 peerPort() const;

    // A line of the stand-in's log; control characters a client sent become '?'.
    static void log(QString line);

    // Frames one message and writes it.
    void send(const QJsonObject &json, const QByteArray &data = QByteArray());
    // Cuts the connection at once.
    void close();
    // Stops or starts again reading what the client sends: stopped, its messages wait in its own
    // queue and the operating system's buffers, unread and unanswered.
    void setReading(bool reading);

signals:
    void closed(DevFileSession *session);

private:
    // The members of an upload chunk (action 4) the file server reads, as a JSON object gives
    // them: absent ones as their defaults.
    struct UploadChunk
    {
        QString remoteName;
        qint64 startPos = 0;
        bool startPosValid = false;
        bool hasPackageSize = false;
        int packageSize = -1; // -1 also for one that is not a whole number within int
        int finish = 1;
        int packId = -1;
    };
    static UploadChunk uploadChunkOf(const QJsonObject &json);
    // The same read from the payload without a JSON object, for a chunk in the shape the clients
    // send; false for any other payload, which handle() decodes as it decodes all.
    static bool readUploadChunk(const QByteArray &payload, UploadChunk *chunk, QByteArray *data);

    // A log line, after the pending line of upload chunks.
    void write(const QString &line);
    void noteChunk(int packId, const QByteArray &payload, int size);
    void writeChunkLine();
    void readAvailable();
    // What the client sent before it reset the connection, read through the spare descriptor: a
    // write that fails on a reset connection closes the socket's own one unread.
    void readWhatIsLeft();
    void handle(const QByteArray &payload);
    void dispatch(int action, const QJsonObject &json, const QByteArray &data);
    // Whether a message of a logged-in client may be handled now: one before the log-in is
    // refused, one while a forced end holds the connection is left unanswered.
    bool admits(int action);
    // The answer skeleton: "action", "error" (a forced fault or 0) and "cid" (unless switched off).
    QJsonObject answer(int action) const;
    void answerRefused(int action, const QString &reason);

    void onLogin(const QJsonObject &json);
    QString refusalOf(const QJsonObject &json) const;
    void onLogout();
    void onAsk(const QJsonObject &json);
    void onUpload(const QJsonObject &json);
    void onUploadData(const UploadChunk &chunk, const QByteArray &data);
    // The answer to an upload chunk.
    void sendUploadDataAnswer(qint64 position, int error);
    void onDownload(const QJsonObject &json);
    void onDownloadData(const QJsonObject &json);
    void onCancel();
    // Ends the transfer that starts here when the faults say so; true when it was ended.
    bool endsHere(int action, const QString &name);
    void onOnline(int action, const QJsonObject &json, const QByteArray &data);

    bool openDownload(const QString &name);
    void sendDownloadChunks();
    EKSDK_NAMESPACE::EkFileChunkWriter *downloadWriter();
    void stopDownload();
    void dropUpload();
    void resetLogin();
    // Counts file data through the connection; true when an armed cut closed it.
    bool countData(qint64 bytes);
    void cut();

    DevFileServer &m_server;
    QTcpSocket *m_socket;
    int m_id;
    QString m_origin;
    EKSDK_NAMESPACE::EkPackager m_packager;
    int m_spareDescriptor = -1;
    bool m_closedHere = false;
    bool m_cutDone = false;
    bool m_readStopped = false;
    // Held by a forced end: nothing but a cancel or a log-out is answered any more.
    bool m_held = false;

    quint32 m_ekid = 0;
    quint32 m_orgId = 0;
    QString m_sessionId;
    int m_transferType = -1;
    int m_loadType = 0;
    QString m_reportedAddress;
    quint16 m_reportedPort = 0;

    std::unique_ptr<DevFileUpload> m_upload;

    std::unique_ptr<QFile> m_download;
    std::unique_ptr<EKSDK_NAMESPACE::EkFileChunkWriter> m_downloadWriter;
    QString m_downloadName;
    qint64 m_downloadPos = 0;
    bool m_streaming = false;
    qint64 m_sentFrom = 0;
    int m_packId = 0;

    // The answer to an upload chunk for its error and cid, with the position left out.
    struct AnswerText
    {
        int error = -1;
        bool noCid = false;
        QString cid;
        QByteArray head; // up to the position
        QByteArray tail;
    };
    AnswerText m_answerText;

    qint64 m_dataChunks = 0;
    qint64 m_dataBytes = 0;

    // The upload chunks received since the last line this session logged.
    struct ChunkLine
    {
        int chunks = 0;
        qint64 bytes = 0;
        QString sizes;
        int runSize = -1;
        int runCount = 0;
        QString packIds;
        int firstPackId = 0;
        int lastPackId = 0;
        bool packIdRunOpen = false;
        QByteArray lastChunk; // its payload

        void flushSizeRun();
        void flushPackIdRun();
    };
    ChunkLine m_chunkLine;
};
