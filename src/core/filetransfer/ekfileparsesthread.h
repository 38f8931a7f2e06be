#pragma once

#include "ekfiletransitem.h"
#include "ekfileutils.h"
#include "ekfolderlisting.h"
#include "fileevent.h"
#include "icallback.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>

#include <atomic>
#include <memory>

class QFile;
class QTimer;

EKSDK_BEGIN_NAMESPACE

class EkDownloadResume;
class EkFileChunkWriter;
class EkHeldFileWriter;
class EkFileMessage;
class FileTcpSocket;
class Protocol_FileParses;

// One transfer of the per-transfer stack: one upload or download of a file or folder, through the
// file server or online with another client. Created on the caller's thread and moved by the
// facade to a thread of its own, where run() starts it; every change is reported as a copy of its
// record through onTransStatusChanged. A final status (finished, cancelled, failed, switched) is
// final: later messages do not change it.
class EKSDK_PRIVATE_EXPORT EkFileParsesThread : public QObject, public ICallBack
{
    Q_OBJECT
public:
    explicit EkFileParsesThread(const EkFileTransItem &item);
    ~EkFileParsesThread() override;

    // A consistent copy of the record as last reported (any thread).
    EkFileTransItem item() const;
    // Cleared by the facade to cancel or switch; read by every loop of the session (any thread).
    void setKeepRunning(bool keepRunning) { m_keepRunning.store(keepRunning); }
    bool keepRunning() const { return m_keepRunning.load(); }

    void onFileAction(int action, FileEvent &event) override;
    void onBytesPorgress(int action, long long done, long long base) override;
    bool onChunkAnswer(const EkFileMessage::ChunkAnswer &answer, FileTcpSocket *socket) override;

public slots:
    void run();
    void cancel();
    int stop(EkFileTransStatus status);
    int stop();
    void slot_HeartStat(int state);
    void slot_onWriteBufferIsEmpty(FileTcpSocket *fileTcp);
    void _onConnectTimeOut();
    void slot_onCheckM5();
    void slot_onStartOnLine(QString filepath, bool iswait);
    void slot_onChangeFileTransType(bool offline);
    void slot_p2pConnected();
    void _onOnlineTimeOut();

signals:
    void onTransStatusChanged(EkFileTransItem item);
    void canceled();
    void finished();
    void startOnLined(QString filepath, bool iswait);
    void onChangeFileTransType(bool offline);

private:
    // life cycle and reports
    void _init();
    void onStatus(EkFileTransStatus status, EkFileTransResults result);
    void onFinished();
    void report();
    void setStatusAndReport(EkFileTransStatus status);
    void retireTimers();
    void startTimer(QTimer *timer);
    void stopTimer(QTimer *timer);
    void closeFile();
    void sendTimeOutMsg();
    void _onErrorAction(FileEvent &event);
    bool isFinal() const;
    QString orgId() const;
    QJsonObject baseReply() const;

    // log-in, ask, upload
    void getFileInfo();
    // Whether an upload named by an MD5 sends a file with that content (others are not checked).
    bool contentHasItsName();
    QString getMd5(QString path);
    void startLogin();
    void _onLoginAction(FileEvent &event);
    void _onAskAction(FileEvent &event);
    void _onUploadAction(FileEvent &event);
    void _onUploadDataAction(FileEvent &event);
    // The answer to a chunk: a refusal ends the upload, a position at the end confirms the data,
    // and the answer to this session's upload makes room for more chunks.
    void uploadDataAnswered(qint64 error, qint64 startPos, bool ours, FileEvent &event);
    // Sends the next chunks when the cue names this session's upload.
    void readFile(FileEvent &event);
    void sendChunks(FileEvent &event);
    EkFileChunkWriter &chunkWriter(int dataAction);
    qint64 localFileSize() const;
    bool openSendFile();
    // The file being sent cannot be read as it was offered: the transfer fails, and an online
    // receiver is told so at once rather than left waiting for the rest.
    void failReading();
    void leaveOutChangedEntries();
    // The identity a folder entry's map keeps of its file (EkFileTransItem::appendFilesInfo).
    static EkFolderListing::Identity listedIdentity(const QVariantMap &entry);
    void sendOfflineLogout(FileEvent &event, int loadType);

    // download and resume
    void _onDownloadAction(FileEvent &event);
    void writeFile(FileEvent &event);
    qint64 checkFileInf();
    QString getRBDownloadSrcPath() const;
    QString getRBDownloadIniPath() const;
    QMap<QString, QVariant> getRBDownloadinf() const;
    bool setRBDownloadinf(QMap<QString, QVariant> info);
    // What an unfinished receive leaves of its resume files once its file is closed: through the
    // file server the record of every byte that arrived, for the next download to go on from;
    // nothing of an online receive that failed or was cancelled, which no download continues.
    void leaveResumeFiles(EkFileTransStatus status) const;
    bool deleteRBDownloadinf();
    EkDownloadResume resumeFiles() const;
    QString receiveTarget() const;
    QString receiveFilePath() const;
    bool openReceiveFile();
    void storeReceived();
    bool createEmptyTarget(const QString &path);
    bool moveIntoPlace();
    bool acceptChunkPosition(const EkFileMessage &chunk, FileEvent &event);
    void writeLastChunk(FileEvent &event);
    void writeLastOnlineChunk(FileEvent &event);
    void requestDataFrom(qint64 position, FileEvent &event);
    void sendReply(const QJsonObject &reply, FileEvent &event);

    // online transfer and direct link
    void _onOnlineConnectAction(FileEvent &event);
    void _onOnlineTransmitAction(FileEvent &event);
    void _onOnlineTransmitDataAction(FileEvent &event);
    void _onOnlineLogoutAction(FileEvent &event);
    void _onP2pConnectAction(FileEvent &event);
    void announceItem(FileEvent &event);
    void sendOnlineConnect(bool wait);
    void announceNextEntry(FileEvent &event);
    bool entryChangedAfterItWentWhole() const;
    void announceEntryAgain();
    void noteAsk(const QJsonObject &sent);
    bool isEntryAgain(const QJsonObject &announcement) const;
    void receiveAnnouncement(FileEvent &event);

    // folders
    void getDirInfo(QString path);
    void folderTrans(QJsonObject json, QJsonObject &reply);
    bool createNecessaryDir(int kind);
    void createDirConfigFile();
    void removeConfigFilepath();
    void nextItemOperate(QJsonObject &reply);
    QString dirConfigFilePath() const;
    void refuseEntry(QJsonObject &reply, const QString &why);
    // Whether a file of that size is the one its offer named (logged when not).
    bool admitsOfferedSize(qint64 size) const;

    EkFileTransItem m_item;
    mutable QMutex m_snapshotLock;
    EkFileTransItem m_snapshot;

    Protocol_FileParses *m_driver = nullptr;
    QFile *m_file = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_onlineTimer = nullptr;
    bool m_timersRetired = false;
    QElapsedTimer m_speedClock;
    qint64 m_lastCountedBytes = 0;
    qint64 m_lastCountedTime = 0;
    int m_packetCounter = 0;
    QString m_idText;
    bool m_onlineStarted = false; // receiver: the user took the online transfer
    qint64 m_writePos = 0;
    qint64 m_size = 0;
    qint64 m_sendPos = 0;
    qint64 m_startPos = 0;
    QRecursiveMutex m_sessionMutex;
    std::atomic<bool> m_keepRunning { true };
    bool m_loggedIn = false;
    int m_checkpointCountdown = 300;
    std::atomic<bool> m_sessionAlive { true };
    qint64 m_folderTotal = 0;
    qint64 m_folderBase = 0;
    qint64 m_folderDone = 0;
    qint64 m_folderSent = 0;
    qint64 m_entryCounted = 0; // sender: bytes of the current entry counted in folder sent
    EkFileUtils m_md5Worker;
    bool m_identicalCopy = false;
    bool m_entryClosed = false;
    bool m_entrySentWhole = false; // sending a folder: the current entry's last chunk has gone
    // Sending a folder: moved back over that entry once it had changed, nothing sent again; the
    // receiver's next entry ask or end is awaited within the online watch.
    bool m_entryOwed = false;
    bool m_entriesChecked = false; // sending a folder: the changed entries were left out
    // Which file the folder entry being sent was when listed.
    EkFolderListing::Identity m_entryListed;
    bool m_awaitingData = false; // receiver: a data request is out and its file not complete
    qint64 m_requestedFrom = -1; // receiver: position asked for again after a gap
    QJsonObject m_unansweredEntry; // sender: the entry announced, before the receiver's next word
    QString m_receivedEntry; // receiver: the folder entry taken last
    QString m_announcedEntry; // sender: the relative path of the folder entry announced last
    QJsonObject m_unansweredAsk; // receiver: the ask for the next entry, before the sender's answer
    bool m_cancelSent = false;
    bool m_dataConfirmed = false; // offline: the server holds every byte, or every byte was written here

    struct ChunkWriterKey
    {
        int action = -1;
        qint64 size = -1;
        QString cid;
        QString orgId;
        bool operator==(const ChunkWriterKey &other) const
        {
            return action == other.action && size == other.size && cid == other.cid && orgId == other.orgId;
        }
    };
    ChunkWriterKey m_chunkWriterKey;
    std::unique_ptr<EkFileChunkWriter> m_chunkWriter;
    std::unique_ptr<EkHeldFileWriter> m_receiveWriter; // the chunks received, written in blocks
};

EKSDK_END_NAMESPACE
