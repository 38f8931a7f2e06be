/*
 * Fills, copies and flattens the record of one transfer. The folder entries in it work as a queue:
 * appendFilesInfo adds at the back, firstItem removes from the front, and toVariantMap reports
 * only how many are left. Nothing here locks, so a record shared between threads needs a copy for
 * each.
 */
#include "ekfiletransitem.h"

EKSDK_BEGIN_NAMESPACE

EkFileTransItem::EkFileTransItem() = default;

// The parameters carry the names of the fields, so inside std::move the name means the parameter.
// Fields not listed keep their defaults from the class, for example status StatusNew and transId
// 0.
EkFileTransItem::EkFileTransItem(EkObject *facade, QString localPath, QString url, QString remoteName, QString ekid,
    QString password, EkFileTransMode mode, QString cid, int transType)
    : EkArgs(facade)
    , cid(std::move(cid))
    , localPath(std::move(localPath))
    , url(std::move(url))
    , remoteName(std::move(remoteName))
    , ekid(std::move(ekid))
    , mode(mode)
    , transType(transType)
    , result(ResultUnknown)
{
    // A password handed in is dropped on purpose: records travel to the program.
    Q_UNUSED(password)
}

EkFileTransItem::EkFileTransItem(const EkFileTransItem &other) = default;
EkFileTransItem &EkFileTransItem::operator=(const EkFileTransItem &other) = default;
EkFileTransItem::~EkFileTransItem() = default;

void EkFileTransItem::appendFilesInfo(const QString &remoteName, const QString &filePath, int itemtype, qint64 size,
    const QString &abspath, quint64 device, quint64 inode, qint64 modifiedNs)
{
    // Sizes, file identity and times go in as 64-bit values, so a file above 2 GiB or a time in
    // nanoseconds is not cut.
    folderEntries.append(QVariantMap { { QStringLiteral("remoteName"), remoteName },
        { QStringLiteral("filePath"), filePath }, { QStringLiteral("itemtype"), itemtype },
        { QStringLiteral("size"), qlonglong(size) }, { QStringLiteral("abspath"), abspath },
        { QStringLiteral("device"), qulonglong(device) }, { QStringLiteral("inode"), qulonglong(inode) },
        { QStringLiteral("modified"), qlonglong(modifiedNs) } });
}

QVariantMap EkFileTransItem::firstItem()
{
    // takeFirst() must not be called on an empty list, hence the check; a caller can loop until it
    // gets an empty map.
    if (folderEntries.isEmpty())
        return QVariantMap();
    return folderEntries.takeFirst().toMap();
}

// Enumerations are stored as plain ints, so a reader of the map needs no registered type. The
// entries themselves stay out: after two appendFilesInfo calls and one firstItem, "entryCount" is
// 1.
QVariantMap EkFileTransItem::toVariantMap() const
{
    return QVariantMap { { QStringLiteral("cid"), cid }, { QStringLiteral("transId"), transId },
        { QStringLiteral("localPath"), localPath }, { QStringLiteral("url"), url },
        { QStringLiteral("remoteName"), remoteName }, { QStringLiteral("ekid"), ekid },
        { QStringLiteral("doneBytes"), qlonglong(doneBytes) }, { QStringLiteral("totalBytes"), qlonglong(totalBytes) },
        { QStringLiteral("speed"), speed }, { QStringLiteral("serverTime"), serverTime },
        { QStringLiteral("mode"), int(mode) }, { QStringLiteral("status"), int(status) },
        { QStringLiteral("transType"), transType }, { QStringLiteral("result"), int(result) },
        { QStringLiteral("fileKind"), fileKind }, { QStringLiteral("isFolder"), isFolder },
        { QStringLiteral("folderSize"), qlonglong(folderSize) }, { QStringLiteral("resumable"), resumable },
        { QStringLiteral("entryCount"), folderEntries.size() }, { QStringLiteral("moreEntries"), moreEntries },
        { QStringLiteral("currentEntryPath"), currentEntryPath }, { QStringLiteral("serverTimeDate"), serverTimeDate },
        { QStringLiteral("directLink"), directLink }, { QStringLiteral("leftOut"), leftOut },
        { QStringLiteral("offeredSize"), offeredSize } };
}

EKSDK_END_NAMESPACE
