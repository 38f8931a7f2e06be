/*
 * Translates between transfer operations and the JSON messages of the file protocol. Outgoing
 * messages are built from the transfer item the caller passes, encoded in one place and handed to
 * the network object; received bodies are decoded and emitted as file actions. Nothing about a
 * single transfer is kept here, only the user's log-in values, which initUserParameter has to fill
 * before a log-in or an upload uses them. An online log-out or cancel also closes the online
 * connection, so it has to be the last message of the online part.
 */
#include "protocol_file_intreface.h"

#include "ekfilemessage.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "filetcpnetwork.h"
#include "sdkdatamanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
const int kPlatform = 54;

// Local time without a zone mark, so the text is to be read in the zone of the machine that wrote
// it.
QString fileTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void insertFileTimes(QJsonObject &json, const QString &path)
{
    const QFileInfo info(path);
    const QDateTime birth = info.birthTime();
    // Not every file system records a birth time, and Qt then returns an invalid one; the
    // modification time takes its place.
    json.insert(QStringLiteral("createtime"), fileTime(birth.isValid() ? birth : info.lastModified()));
    json.insert(QStringLiteral("lastmodifiedtime"), fileTime(info.lastModified()));
}

// A folder path may end in a slash, for which QFileInfo::fileName() is empty. QDir gives the last
// folder's name instead: a path ending in "photos/" gives "photos".
QString fileNameOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? QDir(info.absoluteFilePath()).dirName() : info.fileName();
}

// An empty download leaves an empty file, whatever stood there before.
void makeEmptyFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.resize(0);
}
} // namespace

Protocol_File_Intreface::Protocol_File_Intreface(QObject *parent)
    : QObject(parent)
    , m_pNetwork(new FileTcpNetwork(this))
{
    EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("Protocol_File_Intreface") }, Trace);
    connect(m_pNetwork, &FileTcpNetwork::sigParseData, this, &Protocol_File_Intreface::_onParseData);
    // The link's own signals pass through unchanged; only received data is decoded here first.
    connect(m_pNetwork, &FileTcpNetwork::sigP2pConnected, this, &Protocol_File_Intreface::sigP2pConnected);
    connect(m_pNetwork, &FileTcpNetwork::sigNetworkTimeOut, this, &Protocol_File_Intreface::sigNetworkTimeOut);
}

Protocol_File_Intreface::~Protocol_File_Intreface() = default;

void Protocol_File_Intreface::initUserParameter()
{
    DataManager *session = DataManager::getInstance();
    m_strEkid = QString::number(session->user.get().getEkid());
    m_strPassword = session->orgPassword.get();
    m_strOrgId = session->orgIdText.get();
    m_nPlatform = kPlatform;
}

// Picks the message by action and ignores an action without a case. Chunks, folder entries and
// asks for a position need more than the item and have methods of their own.
void Protocol_File_Intreface::sendData(EkFileTransferActions action, const EK_FILE_THRANSFER_ITEM &item)
{
    switch (action) {
    case ActionLogin:
        _sendLogin(item);
        break;
    case ActionLogout:
        _sendLogout(item);
        break;
    case ActionAsk:
        _sendAsk(item);
        break;
    case ActionUpload:
        _upload(item);
        break;
    case ActionDownload:
        _download(item);
        break;
    case ActionDownloadData:
        _downloadData(item);
        break;
    case ActionCancel:
        _sendCancel(item);
        break;
    case ActionOnlineConnect:
        _onOnlineConnect(item);
        break;
    case ActionOnlineTransfer:
        _onOnlineTransfer(item);
        break;
    case ActionOnlineLogout:
        _sendOnlineLogout(item);
        break;
    default:
        break;
    }
}

// The one way out to the network. An empty object or a message that does not encode is logged and
// not sent, and the caller gets no result.
void Protocol_File_Intreface::_sendNetworkData(const QJsonObject &json, const QByteArray &data)
{
    if (json.isEmpty()) {
        EkLog_Error(kModule, QStringLiteral("Protocol_FileOffline::_sendNetworkData :  json data is empty!"));
        return;
    }
    const QByteArray body = EkFileMessage(json, data).encode();
    if (body.isEmpty()) {
        EkLog_Error(kModule, QStringLiteral("Protocol_FileOffline::_sendNetworkData : message too large"));
        return;
    }
    m_pNetwork->sendData(body);
}

// The transfer's id goes as "sessionid" here, while the other messages carry the same value as
// "cid".
void Protocol_File_Intreface::_sendLogin(const EK_FILE_THRANSFER_ITEM &item)
{
    _sendNetworkData({ { QStringLiteral("action"), ActionLogin }, { QStringLiteral("ekid"), m_strEkid },
        { QStringLiteral("password"), m_strPassword }, { QStringLiteral("platform"), m_nPlatform },
        { QStringLiteral("sessionid"), item.strUuid }, { QStringLiteral("orgid"), m_strOrgId },
        { QStringLiteral("filetrantype"), int(item.eTransferType) }, { QStringLiteral("loadType"), int(item.eMode) } });
}

void Protocol_File_Intreface::_sendLogout(const EK_FILE_THRANSFER_ITEM &item)
{
    _sendNetworkData({ { QStringLiteral("action"), ActionLogout }, { QStringLiteral("loadType"), int(item.eMode) },
        { QStringLiteral("filetrantype"), int(item.eTransferType) }, { QStringLiteral("cid"), item.strUuid } });
}

void Protocol_File_Intreface::_sendAsk(const EK_FILE_THRANSFER_ITEM &item)
{
    _sendNetworkData({ { QStringLiteral("action"), ActionAsk }, { QStringLiteral("remoteName"), item.strRemoteName },
        { QStringLiteral("cid"), item.strUuid }, { QStringLiteral("loadType"), int(item.eMode) },
        { QStringLiteral("filetrantype"), int(item.eTransferType) } });
}

// The size goes as a JSON number, which a double holds exactly up to 2^53 bytes. The online
// announcement writes its size as decimal text instead.
void Protocol_File_Intreface::_upload(const EK_FILE_THRANSFER_ITEM &item)
{
    QJsonObject json { { QStringLiteral("action"), ActionUpload }, { QStringLiteral("remoteName"), item.strRemoteName },
        { QStringLiteral("totalSize"), double(item.nTotalSize) },
        { QStringLiteral("packageSize"), EkFileMessage::ChunkSize },
        { QStringLiteral("filename"), fileNameOf(item.strLocalPath) }, { QStringLiteral("cid"), item.strUuid },
        { QStringLiteral("filetrantype"), int(item.eTransferType) }, { QStringLiteral("ekid"), m_strEkid },
        { QStringLiteral("orgid"), m_strOrgId } };
    insertFileTimes(json, item.strLocalPath);
    _sendNetworkData(json);
}

// Sends one chunk with its place in the file. The same members serve both kinds of transfer, and
// only the action tells an offline chunk from an online one. For a folder entry the position and
// total have to be those of the entry, since the end is worked out from them.
void Protocol_File_Intreface::uploadData(
    const EK_FILE_THRANSFER_ITEM &item, quint32 packId, quint64 startPos, quint64 totalSize, const QByteArray &data)
{
    const bool offline = item.eTransferType == TransferOffline;
    // The last chunk is the one that ends exactly at the total. Of 100000 bytes, 65536 from
    // position 0 end at 65536 and give "finish" 1; the other 34464 from 65536 end at 100000 and
    // give 0.
    const bool last = startPos + quint64(data.size()) == totalSize;
    _sendNetworkData(
        { { QStringLiteral("action"), offline ? ActionUploadData : ActionOnlineData },
            { QStringLiteral("cid"), item.strUuid }, { QStringLiteral("filetrantype"), int(item.eTransferType) },
            { QStringLiteral("loadType"), int(item.eMode) }, { QStringLiteral("ekid"), m_strEkid },
            { QStringLiteral("orgid"), m_strOrgId }, { QStringLiteral("remoteName"), item.strRemoteName },
            { QStringLiteral("packid"), double(packId) }, { QStringLiteral("packageSize"), data.size() },
            { QStringLiteral("startPos"), double(startPos) }, { QStringLiteral("totalSize"), double(totalSize) },
            { QStringLiteral("finish"), last ? 0 : 1 } },
        data);
}

void Protocol_File_Intreface::_download(const EK_FILE_THRANSFER_ITEM &item)
{
    _sendNetworkData(
        { { QStringLiteral("action"), ActionDownload }, { QStringLiteral("remoteName"), item.strRemoteName },
            { QStringLiteral("filetrantype"), int(item.eTransferType) }, { QStringLiteral("cid"), item.strUuid } });
}

// Asks for the bytes from the count already received. A file of size zero has none to ask for, so
// it is created here and the message becomes a log-out.
void Protocol_File_Intreface::_downloadData(const EK_FILE_THRANSFER_ITEM &item)
{
    QJsonObject json;
    if (item.nTotalSize != 0) {
        json.insert(QStringLiteral("action"), ActionDownloadData);
    } else {
        makeEmptyFile(item.strLocalPath);
        json.insert(QStringLiteral("action"), ActionLogout);
    }
    json.insert(QStringLiteral("loadType"), ModeDownload);
    json.insert(QStringLiteral("remoteName"), item.strRemoteName);
    json.insert(QStringLiteral("startPos"), double(item.nTransferredSize));
    json.insert(QStringLiteral("filetrantype"), int(item.eTransferType));
    json.insert(QStringLiteral("cid"), item.strUuid);
    _sendNetworkData(json);
}

// An offline cancel has an action of its own. Online it is a log-out whose "error" names the side
// that cancelled, which is how the peer's _onOnlineLogoutAction tells the two cases apart.
void Protocol_File_Intreface::_sendCancel(const EK_FILE_THRANSFER_ITEM &item)
{
    QJsonObject json;
    const bool offline = item.eTransferType == TransferOffline;
    if (offline) {
        json.insert(QStringLiteral("action"), ActionCancel);
    } else {
        json.insert(QStringLiteral("action"), ActionOnlineLogout);
        json.insert(
            QStringLiteral("error"), item.eMode == ModeUpload ? LogoutSenderCancelled : LogoutReceiverCancelled);
    }
    json.insert(QStringLiteral("remoteName"), item.strRemoteName);
    json.insert(QStringLiteral("cid"), item.strUuid);
    json.insert(QStringLiteral("filetrantype"), int(item.eTransferType));
    json.insert(QStringLiteral("loadType"), int(item.eMode));
    _sendNetworkData(json);
    // Only after the message has been handed over, and only online; an offline cancel leaves the
    // connections alone.
    if (!offline)
        closeOnlineConnect();
}

// The acceptance: error 0 and the transfer's "cid" are what the uploader's _onOnlineConnectAction
// tests, and "wait" false lets it announce at once.
void Protocol_File_Intreface::_onOnlineConnect(const EK_FILE_THRANSFER_ITEM &item)
{
    _sendNetworkData({ { QStringLiteral("action"), ActionOnlineConnect }, { QStringLiteral("error"), 0 },
        { QStringLiteral("cid"), item.strUuid }, { QStringLiteral("filetrantype"), int(item.eTransferType) },
        { QStringLiteral("wait"), false } });
}

// The downloader's message under this action asks for an entry, the uploader's announces the whole
// file or folder. The peer tells them apart by its own mode.
void Protocol_File_Intreface::_onOnlineTransfer(const EK_FILE_THRANSFER_ITEM &item)
{
    if (item.eMode != ModeUpload) {
        _sendNetworkData(_nextEntryAsk(item));
        return;
    }
    QJsonObject json { { QStringLiteral("action"), ActionOnlineTransfer }, { QStringLiteral("cid"), item.strUuid },
        { QStringLiteral("filetrantype"), int(item.eTransferType) } };
    json.insert(QStringLiteral("remoteName"), item.strRemoteName);
    json.insert(QStringLiteral("itemtype"), int(item.eFileType));
    // Decimal text, which keeps every digit of a 64-bit size; the receiver reads it back with
    // decimal().
    json.insert(QStringLiteral("totalSize"), QString::number(item.nTotalSize));
    json.insert(QStringLiteral("packageSize"), EkFileMessage::ChunkSize);
    insertFileTimes(json, item.strLocalPath);
    json.insert(QStringLiteral("filename"), fileNameOf(item.strLocalPath));
    // A folder announces whether it has entries at all: an empty one ends at once.
    json.insert(QStringLiteral("hasnextitem"), item.eFileType != SingleFile && item.bHasNextItem);
    // Present only when something was left out, so the announcement of a complete folder has no
    // such member.
    if (item.eFileType != SingleFile && item.nLeftOut > 0)
        json.insert(EkFileMessage::LeftOutKey, int(item.nLeftOut));
    _sendNetworkData(json);
}

// The common part of an ask for a folder entry. "error" holds LogoutComplete here, but the action
// is no log-out, so the transfer goes on.
QJsonObject Protocol_File_Intreface::_nextEntryAsk(const EK_FILE_THRANSFER_ITEM &item)
{
    return { { QStringLiteral("action"), ActionOnlineTransfer }, { QStringLiteral("cid"), item.strUuid },
        { QStringLiteral("filetrantype"), int(item.eTransferType) },
        { QStringLiteral("startPos"), QStringLiteral("0") }, { QStringLiteral("error"), LogoutComplete } };
}

// Names the entry after which the next one is wanted. The uploader compares asks with the entry it
// announced last, so a repeated ask does not bring a second answer.
void Protocol_File_Intreface::askForNextEntry(const EK_FILE_THRANSFER_ITEM &item, const QString &after)
{
    QJsonObject json = _nextEntryAsk(item);
    json.insert(EkFileMessage::PreviousItemKey, after);
    _sendNetworkData(json);
}

// Uses the action of the whole folder's announcement, but the values are those of one entry.
// "filename" is the path relative to the folder, and "hasnextitem" tells whether another entry
// follows.
void Protocol_File_Intreface::transferFolderFile(
    const EK_FILE_THRANSFER_ITEM &item, const EK_FOLDER_SUB_FILE_INFO &info)
{
    QJsonObject json { { QStringLiteral("action"), ActionOnlineTransfer },
        { QStringLiteral("remoteName"), info.strRemoteName }, { QStringLiteral("hasnextitem"), info.bHasNext },
        { QStringLiteral("itemtype"), int(info.nItemType) },
        { QStringLiteral("totalSize"), QString::number(info.nTotalSize) },
        { QStringLiteral("packageSize"), EkFileMessage::ChunkSize },
        { QStringLiteral("filename"), info.strRelativePath }, { QStringLiteral("cid"), item.strUuid },
        { QStringLiteral("filetrantype"), int(item.eTransferType) } };
    insertFileTimes(json, info.strLocalPath);
    _sendNetworkData(json);
}

// Asks for data and carries none itself. It serves a single file as well as a folder entry: for
// the entry the caller passes the position within it, not the folder's count. The position goes as
// text, which the uploader also accepts as a number.
void Protocol_File_Intreface::transferFolderFileData(const EK_FILE_THRANSFER_ITEM &item, quint64 startPos)
{
    _sendNetworkData({ { QStringLiteral("action"), ActionOnlineData }, { QStringLiteral("cid"), item.strUuid },
        { QStringLiteral("filetrantype"), int(item.eTransferType) },
        { QStringLiteral("startPos"), QString::number(startPos) } });
}

// Tells the peer how the transfer ended. The caller has to set eResult first, as it is sent as
// "error" and decides the status the peer ends with.
void Protocol_File_Intreface::_sendOnlineLogout(const EK_FILE_THRANSFER_ITEM &item)
{
    _sendNetworkData({ { QStringLiteral("action"), ActionOnlineLogout },
        { QStringLiteral("filetrantype"), int(item.eTransferType) }, { QStringLiteral("cid"), item.strUuid },
        { QStringLiteral("error"), int(item.eResult) }, { QStringLiteral("remoteName"), item.strRemoteName } });
    closeOnlineConnect();
}

// The order matters: the log-out is meant for the server and has to go before switchToDirect(),
// after which messages take the direct link.
void Protocol_File_Intreface::onP2pConnected(const EK_FILE_THRANSFER_ITEM &item)
{
    _sendNetworkData({ { QStringLiteral("action"), ActionLogout }, { QStringLiteral("cid"), item.strUuid },
        { QStringLiteral("loadType"), ModeUpload }, { QStringLiteral("filetrantype"), int(item.eTransferType) } });
    m_pNetwork->switchToDirect();
}

void Protocol_File_Intreface::closeOnlineConnect()
{
    m_pNetwork->closeOnlineTcpSocket();
}

void Protocol_File_Intreface::closeMainConnect()
{
    m_pNetwork->closeTcpSocket();
}

void Protocol_File_Intreface::waitForPeer()
{
    m_pNetwork->waitForPeer();
}

void Protocol_File_Intreface::_onParseData(const QByteArray &buffer)
{
    if (buffer.isEmpty()) {
        EkLog_Error(kModule, QStringLiteral("Protocol_FileOffline::_onParseData : buffer is empty!"));
        return;
    }
    EkFileMessage::DecodeError error = EkFileMessage::NoError;
    const EkFileMessage message = EkFileMessage::decode(buffer, &error);
    switch (error) {
    case EkFileMessage::NoError:
        // The JSON object and the bytes that came with it go on separately; the receiver of the
        // signal finds the action in the object.
        emit sigFileAction(message.json(), message.data());
        return;
    case EkFileMessage::ZeroJsonLength:
        EkLog_Error(kModule, QStringLiteral("Protocol_FileOffline::_onParseData ： jsonSize is empty"));
        return;
    case EkFileMessage::BadJson:
        EkLog_Error(kModule, QStringLiteral("JProtocol_FileOffline::_onParseData : jsonParse error -- unreadable"));
        return;
    default:
        // A message cut short or without members is dropped: read as a log-in answer it would
        // pass for an accepted one.
        EkLog_Error(kModule,
            QStringLiteral("Protocol_FileOffline::_onParseData : malformed message dropped (%1)").arg(int(error)));
        return;
    }
}

// Each side needs the endpoints of the other: the sender reads "recvp2p" and "extrecv", the
// receiver "sendp2p" and "extsend". With the endings added, the sender takes the intranet address
// from "recvp2pip" and its port from "recvp2pport".
void Protocol_File_Intreface::_onStartP2pConnect(bool bSend, const QJsonObject &json)
{
    const EkFileMessage addresses(json);
    const QString intranet = bSend ? QStringLiteral("recvp2p") : QStringLiteral("sendp2p");
    const QString extranet = bSend ? QStringLiteral("extrecv") : QStringLiteral("extsend");
    m_pNetwork->startP2pConnect(addresses.text(intranet + QStringLiteral("ip")),
        addresses.text(extranet + QStringLiteral("ip")), quint16(addresses.number(intranet + QStringLiteral("port"))),
        quint16(addresses.number(extranet + QStringLiteral("port"))), bSend);
}

EKSDK_END_NAMESPACE
