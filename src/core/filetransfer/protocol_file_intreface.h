#pragma once

#include "ek_file_thransfer_item.h"
#include "ek_folder_sub_file_info.h"
#include "ekfiletranstypes.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class FileTcpNetwork;

// The message layer of one worker of the pooled stack: builds each action message of the
// file-server protocol from a transfer record, hands it to the worker's connection (the file
// server, or the direct link once the transfer has moved there), and turns every message received
// into its JSON object and data block. Keeps no state of a transfer.
class EKSDK_PRIVATE_EXPORT Protocol_File_Intreface : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_File_Intreface(QObject *parent = nullptr);
    ~Protocol_File_Intreface() override;

    // The session's account, password and organisation; called at the start of every job.
    void initUserParameter();

    // Log-in, log-out, ask, upload, download, download data, cancel, online connect, online
    // transfer and online log-out; any other action sends nothing.
    void sendData(EkFileTransferActions action, const EK_FILE_THRANSFER_ITEM &item);
    // One chunk: action 4 through the file server, 11 online; "finish" 0 on the last one.
    void uploadData(const EK_FILE_THRANSFER_ITEM &item, quint32 packId, quint64 startPos, quint64 totalSize,
        const QByteArray &data);
    // The sending side announces one entry of a folder (action 10).
    void transferFolderFile(const EK_FILE_THRANSFER_ITEM &item, const EK_FOLDER_SUB_FILE_INFO &info);
    // The receiving side asks for the folder entry after the one named (action 10; empty: the first).
    void askForNextEntry(const EK_FILE_THRANSFER_ITEM &item, const QString &after);
    // The receiving side asks for data from a position (action 11).
    void transferFolderFileData(const EK_FILE_THRANSFER_ITEM &item, quint64 startPos);
    // Leaves the file server for the direct link.
    void onP2pConnected(const EK_FILE_THRANSFER_ITEM &item);
    void closeOnlineConnect();
    void closeMainConnect();
    // The online transfer waits for a person: the connection's silence is no loss meanwhile.
    void waitForPeer();

    FileTcpNetwork *network() const { return m_pNetwork; }

public slots:
    void _onParseData(const QByteArray &buffer);
    void _onStartP2pConnect(bool bSend, const QJsonObject &json);

signals:
    void sigFileAction(const QJsonObject &jsonResult, const QByteArray &byte);
    void sigP2pConnected();
    void sigNetworkTimeOut(bool bNative);

private:
    void _sendLogin(const EK_FILE_THRANSFER_ITEM &item);
    void _sendLogout(const EK_FILE_THRANSFER_ITEM &item);
    void _sendAsk(const EK_FILE_THRANSFER_ITEM &item);
    void _upload(const EK_FILE_THRANSFER_ITEM &item);
    void _download(const EK_FILE_THRANSFER_ITEM &item);
    void _downloadData(const EK_FILE_THRANSFER_ITEM &item);
    void _sendCancel(const EK_FILE_THRANSFER_ITEM &item);
    void _onOnlineConnect(const EK_FILE_THRANSFER_ITEM &item);
    void _onOnlineTransfer(const EK_FILE_THRANSFER_ITEM &item);
    static QJsonObject _nextEntryAsk(const EK_FILE_THRANSFER_ITEM &item);
    void _sendOnlineLogout(const EK_FILE_THRANSFER_ITEM &item);
    void _sendNetworkData(const QJsonObject &json, const QByteArray &data = QByteArray());

    FileTcpNetwork *m_pNetwork;
    QString m_strEkid;
    QString m_strPassword;
    QString m_strOrgId;
    int m_nPlatform = 0;
};

EKSDK_END_NAMESPACE
