/*
 * Walks a list of history items and stores those not yet in the record table. Each item passes
 * from manageRoamMsg() to importItem(), which decides under the database mutex whether it is a
 * duplicate, and then to addItem(), which writes the record and its map or card row. The ids of
 * newly stored media come back up as the list of downloads, and optional hooks tell the caller
 * about acknowledgements, media and finished peers.
 */
#include "roammsgimporter.h"

#include "chatmsgtype.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "mapmsgtablemodel.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"

#include <QMutexLocker>
#include <QUuid>

namespace {

using MessageStore::recordModel;

bool sentByMe(const QVariantMap &item)
{
    return item.value(QStringLiteral("fromekid")).toString() == MessageStore::ownEkid();
}

QString peerOf(const QVariantMap &item)
{
    return item.value(sentByMe(item) ? QStringLiteral("toekid") : QStringLiteral("fromekid")).toString();
}

// A received media item that names a file kept for download.
bool downloadable(const QVariantMap &item)
{
    const int count = RoamMsgImporter::exCount(item);
    if (sentByMe(item) || count < 4)
        return false;
    // Four or five entries are enough; with six or more, the sixth must be 2. So six entries
    // ending in 1 are not downloadable.
    return count <= 5 || RoamMsgImporter::exValue(item, 5).toInt() == 2;
}

} // namespace

// Sets the read test alone; the other hooks stay empty, which is why manageRoamMsg() tests each
// before calling it.
RoamMsgImporter::RoamMsgImporter(ReadTest isRead)
{
    m_hooks.isRead = std::move(isRead);
}

RoamMsgImporter::RoamMsgImporter(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

QList<int> RoamMsgImporter::manageRoamMsg(const QVariantList &msglist)
{
    QList<int> downloads;
    QString current;
    QString lastHandled;
    for (const QVariant &entry : msglist) {
        const QVariantMap item = entry.toMap();
        const int type = item.value(QStringLiteral("msgtype")).toInt();
        // These types are passed over entirely: not acknowledged, not stored, and their peer is
        // not noted.
        if (type == ChatMsgType::DownloadedNotice || type == ChatMsgType::FileControl)
            continue;
        current = peerOf(item);
        // Done before the import, so a received item with status 0 is acknowledged even when it
        // proves to be a duplicate.
        if (!sentByMe(item) && item.value(QStringLiteral("status")).toInt() == 0 && m_hooks.acknowledge)
            m_hooks.acknowledge(item);
        int id = -1;
        if (importItem(item, &id) == Outcome::Skipped)
            continue;
        // Only newly stored media sets an id; for other handled items it stays -1.
        if (id >= 0) {
            downloads << id;
            if (m_hooks.mediaStored)
                m_hooks.mediaStored(current, type, item, id);
        }
        // A peer is reported when the next one's item has been handled: for handled items of A, A,
        // B, A is reported at B, and B after the loop.
        if (current != lastHandled && !lastHandled.isEmpty() && m_hooks.peerHandled)
            m_hooks.peerHandled(lastHandled);
        lastHandled = current;
    }
    if (!current.isEmpty() && m_hooks.peerHandled)
        m_hooks.peerHandled(current);
    return downloads;
}

QString RoamMsgImporter::exValue(const QVariantMap &item, int index)
{
    const QVariantList ex = item.value(QStringLiteral("ex")).toList();
    if (index < 0 || index >= ex.size())
        return QString();
    const QVariant element = ex.at(index);
    // An element may be a map keyed by its position counted from 1, so index 5 is read under "6".
    if (element.type() == QVariant::Map)
        return element.toMap().value(QString::number(index + 1)).toString();
    return element.toString();
}

int RoamMsgImporter::exCount(const QVariantMap &item)
{
    return item.value(QStringLiteral("ex")).toList().size();
}

bool RoamMsgImporter::storedAlready(const QVariantMap &item) const
{
    return recordModel()->containsMsgId(QUuid(item.value(QStringLiteral("guid")).toString()), peerOf(item), -1);
}

RoamMsgImporter::Outcome RoamMsgImporter::importItem(const QVariantMap &item, int *downloadId)
{
    const int type = item.value(QStringLiteral("msgtype")).toInt();
    CDatabase *database = CDatabase::getInstance();
    // Held from the duplicate check to the insert, so that two imports under this mutex cannot
    // both find an item absent and store it twice.
    QMutexLocker writer(&database->m_mutex);
    if (storedAlready(item)) {
        // A duplicate can still fill gaps in the stored record; a file's record is left as it is.
        if (type != ChatMsgType::File)
            recordModel()->updateRecvedRoamMsg(item);
        return Outcome::Skipped;
    }
    const bool media = type == ChatMsgType::Voice || type == ChatMsgType::Picture || type == ChatMsgType::File;
    // Sent media passes this test, but addItem() stores none of it, since downloadable() refuses
    // sent items.
    if (media && !sentByMe(item) && exCount(item) < 4)
        return Outcome::Skipped;
    *downloadId = addItem(item);
    return Outcome::Handled;
}

int RoamMsgImporter::addItem(QVariantMap item)
{
    const int type = item.value(QStringLiteral("msgtype")).toInt();
    const bool media = type == ChatMsgType::Voice || type == ChatMsgType::Picture || type == ChatMsgType::File;
    const bool stored = type == ChatMsgType::Text || type == ChatMsgType::Location || type == ChatMsgType::Card || type == ChatMsgType::LegacyCard || (media && downloadable(item));
    // importItem() still counts an item left out here as handled, so its peer is reported.
    if (!stored)
        return -1;
    const bool read = type == ChatMsgType::Shake || type == ChatMsgType::RemoteControl
        || (m_hooks.isRead && m_hooks.isRead(peerOf(item), item.value(QStringLiteral("uuid")).toString()));
    // Handed to addRecvedRoamMsg() inside the item; the item is a copy, so the caller's map stays
    // unchanged.
    item.insert(QStringLiteral("read"), read);
    CDatabase *database = CDatabase::getInstance();
    // The record and the map or card row carrying its id are committed together.
    database->transaction();
    const int id = recordModel()->addRecvedRoamMsg(item);
    const QString text = item.value(QStringLiteral("msgtxt")).toString();
    // A location with fewer than two extra values keeps its record but gets no map row.
    if (id >= 0 && type == ChatMsgType::Location && exCount(item) >= 2) {
        static_cast<MapMsgTableModel *>(database->getModel(QStringLiteral("mapmsg")))
            ->addMapMsg(id, text, exValue(item, 0), exValue(item, 1), 0);
    } else if (id >= 0 && (type == ChatMsgType::Card || type == ChatMsgType::LegacyCard)) {
        EKSDK_NAMESPACE::EkCard card;
        card.parseString(text, 0, QStringLiteral(":"));
        static_cast<CardMsgTableModel *>(database->getModel(QStringLiteral("cardmsg")))
            ->addCardMsg(card, id, CardMsgTableModel::ReceivedCategory);
    }
    database->commit();
    // The id is meant for the download list, so a stored text or card also returns -1.
    return media ? id : -1;
}
