#include "roammsgimporter.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "mapmsgtablemodel.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"

#include <QMutexLocker>
#include <QUuid>

namespace {

enum Type { Text = 0, Voice = 1, Picture = 2, File = 3, Location = 5, Shake = 7, Downloaded = 8, Remote = 9,
    FileControl = 31, Card = 255, OldCard = -1 };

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
    const QVariantList ex = item.value(QStringLiteral("ex")).toList();
    if (sentByMe(item) || ex.size() < 4)
        return false;
    return ex.size() <= 5 || ex.at(5).toMap().value(QStringLiteral("6")).toInt() == 2;
}

} // namespace

RoamMsgImporter::RoamMsgImporter(ReadTest isRead)
    : m_isRead(std::move(isRead))
{
}

QList<int> RoamMsgImporter::manageRoamMsg(const QVariantList &msglist)
{
    QList<int> downloads;
    for (const QVariant &entry : msglist) {
        const int id = importItem(entry.toMap());
        if (id >= 0)
            downloads << id;
    }
    return downloads;
}

bool RoamMsgImporter::storedAlready(const QVariantMap &item) const
{
    return recordModel()->containsMsgId(QUuid(item.value(QStringLiteral("guid")).toString()), peerOf(item), -1);
}

int RoamMsgImporter::importItem(QVariantMap item)
{
    const int type = item.value(QStringLiteral("msgtype")).toInt();
    if (type == Downloaded || type == FileControl)
        return -1;
    CDatabase *database = CDatabase::getInstance();
    QMutexLocker writer(&database->m_mutex);
    if (storedAlready(item)) {
        if (type != File)
            recordModel()->updateRecvedRoamMsg(item);
        return -1;
    }
    return addItem(item);
}

int RoamMsgImporter::addItem(QVariantMap item)
{
    const int type = item.value(QStringLiteral("msgtype")).toInt();
    const bool media = type == Voice || type == Picture || type == File;
    const bool stored = type == Text || type == Location || type == Card || type == OldCard || (media && downloadable(item));
    if (!stored)
        return -1;
    item.insert(QStringLiteral("read"), m_isRead && m_isRead(peerOf(item)));
    CDatabase *database = CDatabase::getInstance();
    database->transaction();
    const int id = recordModel()->addRecvedRoamMsg(item);
    const QString text = item.value(QStringLiteral("msgtxt")).toString();
    const QVariantList ex = item.value(QStringLiteral("ex")).toList();
    if (id >= 0 && type == Location && ex.size() >= 2) {
        static_cast<MapMsgTableModel *>(database->getModel(QStringLiteral("mapmsg")))
            ->addMapMsg(id, text, ex.at(0).toString(), ex.at(1).toString(), 0);
    } else if (id >= 0 && (type == Card || type == OldCard)) {
        EKSDK_NAMESPACE::EkCard card;
        card.parseString(text, 0, QStringLiteral(":"));
        static_cast<CardMsgTableModel *>(database->getModel(QStringLiteral("cardmsg")))
            ->addCardMsg(card, id, CardMsgTableModel::ReceivedCategory);
    }
    database->commit();
    return media ? id : -1;
}
