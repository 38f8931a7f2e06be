#pragma once

#include "ek_file_thransfer_item.h"
#include "ekdownloadresume.h"
#include "ek_folder_sub_file_info.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QTimer;

EKSDK_BEGIN_NAMESPACE

class FileTransferIO;
class Protocol_File_Intreface;

// One worker of the pooled transfer stack, living on a thread of its own: carries out one transfer
// at a time (upload or download through the file server, online send or receive of a file or a
// folder, with resume from interim files) and reports every change of its record with
// sigTranferDataChanged. The manager hands it jobs and commands by queued signals that every worker
// receives; each acts only on what is addressed to it.
//
// A job's end (a final status) closes the file, leaves online mode (so the next job's log-in never
// goes to the old peer) and closes the server connection; the next job connects afresh.
class EKSDK_PRIVATE_EXPORT FileTransferThread : public QObject
{
    Q_OBJECT
public:
    explicit FileTransferThread(quint8 threadId, QObject *parent = nullptr);
    ~FileTransferThread() override;

    quint8 threadId() const { return m_nThreadId; }
    // True while the worker carries no job; set by the worker at a job's end, cleared by the
    // manager (under mutex()) when it hands the worker a job.
    bool isIdle() const { return m_bIdle.load(); }
    void setBusy();

public slots:
    void onRunFileTransfer(EKFileTransferItem item, int nThreadId);
    void _onCancel(quint32 nTransferId);
    void _onStartOnlineTransfer(quint32 nTransferId, QString strPath);
    void _onSwitchOffline(quint32 nTransferId);
    void _onFileAction(const QJsonObject &jsonResult, const QByteArray &byte);
    void _onTransferringTimer();
    void _onP2pConnected();
    void _onNetworkTimeout(bool bNative);

signals:
    void sigTranferDataChanged(EKFileTransferItem item);
    void sigStartP2pConnect(bool bSend, QJsonObject json);

private:
    enum InterimPathType { InterimInformation = 0, InterimData = 1 };

    // jobs
    void _initProtocol();
    bool _prepareUpload();
    void _publish();
    void _setStatus(EkFileTransferStatus status);
    void _transferFinish(EkFileTransferStatus status, EkFileTransferResults result);
    void _startProgress();
    bool isMine(quint32 transferId) const;

    // through the file server
    void _onLoginAction(const QJsonObject &json);
    void _onLogoutAction(const QJsonObject &json);
    void _onAskAction(const QJsonObject &json);
    void _onUploadAction(const QJsonObject &json);
    void _onUploadDataAction(const QJsonObject &json);
    void _onDownloadAction(const QJsonObject &json);
    // Whether a file of that size is the one its offer named (logged when not).
    bool _admitsOfferedSize(qint64 size) const;
    void _onDownloadDataActon(const QJsonObject &json, const QByteArray &data);
    void _sendFileBytes(quint64 startPos);
    void _failSending();

    // resume and interim files
    // The interim files of the receive's current target (the file, or the folder's entry).
    EkDownloadResume _interimFiles() const;
    // What an unfinished receive leaves of them once its file is closed: through the file server
    // the record of every byte that arrived, for the next download to go on from; nothing of an
    // online receive that failed or was cancelled, which no download continues.
    void _leaveInterimFiles(const EkDownloadResume &files, EkFileTransferStatus status) const;
    QString _getResumeInterimPath(InterimPathType type) const;
    quint64 _checkNativeDownloadedFile();
    void _setInterimFileInfomation(int finish);
    void _onDownloadFinish();
    // Writes a received chunk at the position the receive stands at; false when nothing was
    // written (a chunk for another position is dropped; a failure ends the job).
    bool _writeReceived(
        const QJsonObject &json, const QByteArray &data, const QString &target, quint64 position, qint64 *written);
    bool _openTarget(const QString &target, quint64 startPosition);

    // online
    void _onOnlineConnectAction(const QJsonObject &json);
    void _onOnlineTransferAction(const QJsonObject &json);
    void _onOnlineDataAction(const QJsonObject &json, const QByteArray &data);
    void _onOnlineLogoutAction(const QJsonObject &json);
    void _sendOnlineTransferData(const QJsonObject &json);
    void _receiveOnlineTransferData(const QJsonObject &json, const QByteArray &data);
    void _receiveFileAnnouncement(const QJsonObject &json);
    void _endOnline(EkFileTransferStatus status, EkFileTransferResults result);

    // folders
    void _sendFolderEntry();
    void _announceEntryAgain();
    void _leaveOutChangedEntries();
    void _receiveFolderFile(const QJsonObject &json);
    void _receiveFolderEntryData(const QJsonObject &json, const QByteArray &data);
    void _finishFolderEntry();
    void _receiveNextItem();
    bool _isCurrentEntry(const QString &relativePath) const;
    QString _currentEntryPath() const;
    void _askAgain();
    void _refuseFolderEntry(const QString &why);
    QString _folderSettingsPath() const;
    void _createFolderSettings();
    bool _createFolder(EkTransferFileTypes type, const QString &path);

    QString orgId() const;
    QString ekidText() const;

    EK_FILE_THRANSFER_ITEM m_transferItem;
    FileTransferIO *m_pTransferIO;
    Protocol_File_Intreface *m_pProtocol = nullptr;
    QTimer *m_pTimer;
    quint64 m_nLastTransferredSize = 0;
    quint32 m_nPackId = 0;
    quint8 m_nThreadId;
    quint16 m_nInterimCountdown = 0;
    std::atomic<bool> m_bIdle { true };
    QMutex m_mutex;
    bool m_bEntryAnnounced = false; // sending a folder: the current entry was announced
    bool m_bEntryUnanswered = false; // sending a folder: the receiver has said nothing since
    bool m_bEntriesChecked = false; // sending a folder: the changed entries were left out
    bool m_bAnnounced = false; // receiving online: the sender's announcement came
    QString m_strAnnouncedEntry; // sending a folder: the relative path of the entry announced last
    bool m_bAskUnanswered = false; // receiving a folder: the next entry asked for, no answer yet
    QString m_strOpenedTarget; // receiving: the target already prepared in this job
};

EKSDK_END_NAMESPACE
