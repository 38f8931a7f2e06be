/*
 * Decides how an incoming file, picture or voice clip is treated, from the message's content and
 * the stored record. Path methods confine the peer's name through MediaMsgContent first and then
 * look for a free name through freeUrl; offeredPath and takenPlace skip the second step because
 * they only name a place. State methods translate stored codes into what a bubble shows and
 * offers. The class keeps no state of its own; folders come from the Core and DataManager
 * singletons.
 */
#include "mediareceiverule.h"

#include "ekofferedsize.h"

#include "core.h"
#include "datamanager.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const int ReceiverCancelled = 8;

// freeUrl works on URLs, so the path goes there and back; an empty path stays empty and is not
// looked up.
QString freePath(const QString &path)
{
    return path.isEmpty() ? path : MediaReceiveRule::freeUrl(QUrl::fromLocalFile(path)).toLocalFile();
}

} // namespace

int MediaReceiveRule::controlledDirection(int code)
{
    if (code == MediaMsgContent::SenderCancelled || code == MediaMsgContent::SwitchedToServer)
        return 0;
    return code == ReceiverCancelled ? 1 : -1;
}

int MediaReceiveRule::controlledRecord(
    MsgRecordTableModel *records, const QString &peer, const QString &fileUuid, int code)
{
    using R = MsgRecordTableModel;
    const int send = controlledDirection(code);
    if (!records || send < 0 || peer.isEmpty() || fileUuid.isEmpty())
        return -1;
    // The uuid comes from the peer, so it is not enough alone: peer, direction, account and
    // organisation must match too. With code 7 the search wants send 0, so a cancel naming a file
    // the user sent finds nothing.
    const QMap<int, QVariant> record = records->selectOneRow({ R::IdRole },
        { { R::MsgIdRole, fileUuid }, { R::EkidRole, peer }, { R::SendRole, send },
            { R::LoginEkidRole, MessageStore::ownEkid() }, { R::OrgIdRole, MessageStore::orgId() } });
    return record.isEmpty() ? -1 : record.value(R::IdRole).toInt();
}

QString MediaReceiveRule::listedName(const MediaMsgContent &content)
{
    return MediaMsgContent::confinedName(content.fileName);
}

bool MediaReceiveRule::offersFolder(const MediaMsgContent &content)
{
    // An empty name is ruled out first, since two empty names would compare equal and pass for a
    // folder.
    return content.transferType != MediaMsgContent::ServerTransfer && !content.fileName.isEmpty()
        && content.remoteName == content.fileName;
}

bool MediaReceiveRule::storedFolder(
    const QString &recordText, const QString &localName, int fileTranType, const QString &storedPath)
{
    // QFileInfo needs a plain path, so a stored file URL is converted before the disk is asked.
    const QString path = storedPath.startsWith(QLatin1String("file:")) ? QUrl(storedPath).toLocalFile() : storedPath;
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return true;
    // No folder on disk, so the offer is rebuilt from the record. With the text used as both
    // names, offersFolder comes down to a non-empty text and a transfer type other than 2; the
    // attachment's name must then equal the confined text.
    MediaMsgContent offer;
    offer.remoteName = recordText;
    offer.fileName = recordText;
    offer.transferType = fileTranType;
    return offersFolder(offer) && listedName(offer) == localName;
}

QString MediaReceiveRule::offeredPath(const MediaMsgContent &content)
{
    return MediaMsgContent::pathInFolder(Core::getInstance()->getDefaultDir(), content.fileName);
}

QString MediaReceiveRule::mediaPath(const QString &msgUuid, const MediaMsgContent &content)
{
    return freePath(MediaMsgContent::cachePath(DataManager::getInstance()->getTempDir(), msgUuid, content.fileName));
}

QString MediaReceiveRule::thumbnailPath(const QString &msgUuid, const MediaMsgContent &content)
{
    // Remote name "abc" with suffix "jpg" gives "abc_min.jpg". Both parts are confined before
    // joining, as either can come from the peer.
    const QString name = MediaMsgContent::confinedName(content.remoteName) + QStringLiteral("_min.")
        + MediaMsgContent::confinedName(content.suffix);
    return freePath(MediaMsgContent::cachePath(DataManager::getInstance()->getTempDir(), msgUuid, name));
}

QString MediaReceiveRule::thumbnailRemote(const MediaMsgContent &content)
{
    return content.remoteName + QStringLiteral("_min");
}

int MediaReceiveRule::shownFileState(int filestate, bool own)
{
    switch (filestate) {
    case 11:
    case 12:
    case 13:
    case 14:
    case 16: return own ? 5 : 6;
    default: return filestate;
    }
}

int MediaReceiveRule::retryKind(int filestate, int fileTranType, bool own)
{
    const bool offline = fileTranType == 2;
    // Refusals are folded into 5 or 6 first, so the cases below need not list them. State 12 on
    // the user's own file with transfer type 2 becomes 5 and gives 4; state 13 on a direct receive
    // becomes 6 and gives 1.
    switch (shownFileState(filestate, own)) {
    case 2:
    case 5: return offline ? 4 : 3;
    case 8: return offline ? 0 : 3;
    case 3:
    case 6: return offline ? 2 : 1;
    case 7: return offline ? 0 : 1;
    case 4:
    case 25:
    case 27: return offline ? (own ? 4 : 2) : (own ? 3 : 1);
    case 29: return offline ? 0 : (own ? 3 : 1);
    // A direct transfer in this state gives 1 for both sides; through the server only the receiver
    // gets a retry.
    case 23: return offline ? (own ? 0 : 2) : 1;
    case 28: return offline && !own ? 2 : 0;
    default: return 0;
    }
}

QString MediaReceiveRule::heldSize(const MediaMsgContent &content)
{
    return EKSDK_NAMESPACE::EkOfferedSize::ofOffer(content.sizeText);
}

QString MediaReceiveRule::thumbnailHeldSize(const MediaMsgContent &content)
{
    // At most 200 px a side, in the picture's own format: re-encoded, a tiny picture's can grow.
    const qint64 smallPictureThumbnail = 256 * 1024;
    // The floor matters for small pictures: held to its picture's size alone, a thumbnail that
    // came out larger would be refused.
    return EKSDK_NAMESPACE::EkOfferedSize::atMost(content.sizeText, smallPictureThumbnail);
}

QUrl MediaReceiveRule::takenPlace(const QUrl &chosen, const QString &listedName)
{
    if (!chosen.isEmpty())
        return chosen;
    const QString path = MediaMsgContent::pathInFolder(Core::getInstance()->getDefaultDir(), listedName);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl MediaReceiveRule::takenTarget(const QUrl &chosen, const QString &listedName)
{
    const QUrl place = takenPlace(chosen, listedName);
    // Without a download folder there is no place, and the empty URL is returned without a search
    // for a free name.
    return place.isEmpty() ? place : freeUrl(place);
}

QUrl MediaReceiveRule::freeUrl(const QUrl &url)
{
    return DataManager::getInstance()->getDownLoadFileUrl(url);
}

QMap<int, QVariant> MediaReceiveRule::attachmentReceivedAgain()
{
    return { { FileMsgTableModel::FileStateRole, -1 }, { FileMsgTableModel::ProgressRole, 0 } };
}
