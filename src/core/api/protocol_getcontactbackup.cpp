/*
 * Requests a contact backup over TCP and gathers its pieces until they are complete.
 * getContactBackup resets the shared id, total and list before it sends; each successful parse
 * adds a piece to them, and the one that completes the total converts the list through _entries
 * and emits it. The mutex guards this state, while signals go out after it is released.
 */
#include "protocol_getcontactbackup.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QMutexLocker>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

// One entry reads phone1^#phone2;name;group.
QVariant entryMap(const QString &entry, bool *wellFormed)
{
    // Empty parts are kept so that "123;;" still counts as three fields, with an empty name and
    // group.
    const QStringList fields = entry.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    *wellFormed = fields.size() == 3;
    if (!*wellFormed)
        return QVariant();
    QVariantMap map;
    // For "1^#2;Ann;Work" the phone list is "1" and "2", the name "Ann" and the group "Work".
    map.insert(QStringLiteral("phone"), fields.at(0).split(QStringLiteral("^#"), Qt::KeepEmptyParts));
    map.insert(QStringLiteral("name"), fields.at(1));
    map.insert(QStringLiteral("group"), fields.at(2));
    return map;
}

} // namespace

Protocol_getContactBackup::Protocol_getContactBackup(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_getContactBackup::contactBackupRequest(int backupid)
{
    return EkWireWriter()
        .u8(GetContactBackup)
        .u32(DataManager::getInstance()->user.get().getEkid())
        .i32(backupid)
        .packet();
}

void Protocol_getContactBackup::getContactBackup(int backupid)
{
    {
        // The reset comes before the send, so a quick reply finds an empty list and the new id.
        QMutexLocker lock(&m_mutex);
        m_backupid = backupid;
        m_total = 0;
        m_list.clear();
    }
    Core::getInstance()->sendTcp(contactBackupRequest(backupid));
}

// [61][4 bytes not read][result u8][allcount i32][count i32][len i32][text]
bool Protocol_getContactBackup::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 5);
    uchar ret = 0;
    if (!reader.byte(ret, GetContactBackup))
        return false;
    if (ret != 0) {
        int backupid;
        {
            // The id is copied out so that the signal is emitted unlocked; a directly connected
            // slot can then call getContactBackup without blocking on the mutex.
            QMutexLocker lock(&m_mutex);
            backupid = m_backupid;
        }
        emit result(ret, backupid, QVariant());
        return true;
    }
    const qint32 allCount = reader.i32Padded();
    const qint32 count = reader.i32Padded();
    const qint32 length = reader.i32Padded();
    // Negative counts or lengths are no backup piece: dropped before they touch the gathering.
    if (allCount < 0 || count < 0 || length < 0)
        return false;
    const QString text = QString::fromUtf8(decrypt(reader.textUntilZero(length)));

    QVariantList entries;
    int backupid;
    {
        QMutexLocker lock(&m_mutex);
        // With a whole count of 5, a piece of 3 leaves the total at 3 and waits; a further piece
        // of 2 brings it to 5 and triggers the announcement.
        m_total += count;
        m_list.append(text.split(QLatin1Char(':'), Qt::KeepEmptyParts));
        if (m_total != allCount)
            return true;
        entries = _entries();
        backupid = m_backupid;
    }
    emit result(0, backupid, entries);
    return true;
}

// Called under the lock. Entries without exactly three fields are skipped but keep their place.
QVariantList Protocol_getContactBackup::_entries() const
{
    QVariantList entries;
    // The counts come from the packets and may differ from the entries really split out, so the
    // smaller number bounds the index: a total of 3 with 2 entries stops after 2.
    const qint64 end = qMin<qint64>(m_total, m_list.size());
    for (int j = 0; j < end; ++j) {
        bool wellFormed = false;
        const QVariant map = entryMap(m_list.at(j), &wellFormed);
        if (wellFormed)
            entries.append(map);
    }
    return entries;
}

EKSDK_END_NAMESPACE
