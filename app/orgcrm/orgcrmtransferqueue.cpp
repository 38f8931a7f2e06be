/*
 * Counts free slots and holds waiting entries in lists per packid, in a map whose key order
 * decides who is served next. The two parts are independent: takeNext uses no slot, so callers
 * pair it with takeSlot and giveSlot themselves.
 */
#include "orgcrmtransferqueue.h"

OrgCrmTransferQueue::OrgCrmTransferQueue(int slotCount)
    : m_slots(slotCount)
    , m_free(slotCount)
{
}

bool OrgCrmTransferQueue::takeSlot()
{
    if (m_free <= 0)
        return false;
    --m_free;
    return true;
}

void OrgCrmTransferQueue::giveSlot()
{
    if (m_free < m_slots)
        ++m_free;
}

void OrgCrmTransferQueue::enqueue(const QString &packid, const QVariantMap &entry)
{
    m_waiting[packid].append(entry);
}

bool OrgCrmTransferQueue::takeNext(QVariantMap *entry)
{
    if (m_waiting.isEmpty())
        return false;
    // Keys compare as text, so "10" is served before "9".
    auto first = m_waiting.begin();
    *entry = first->takeFirst().toMap();
    // An emptied list must go, since isEmpty, isWaiting and the next takeNext rely on each list
    // having an entry.
    if (first->isEmpty())
        m_waiting.erase(first);
    return true;
}

QVariantList OrgCrmTransferQueue::waiting() const
{
    QVariantList all;
    for (const QVariantList &entries : m_waiting)
        all += entries;
    return all;
}

void OrgCrmTransferQueue::renameCustomer(const QString &from, const QString &to)
{
    static const QString customer = QStringLiteral("crmuserid");
    for (QVariantList &entries : m_waiting) {
        for (QVariant &value : entries) {
            QVariantMap entry = value.toMap();
            if (entry.value(customer).toString() != from)
                continue;
            entry.insert(customer, to);
            // entry is a copy, so the change has to be written back.
            value = entry;
        }
    }
}
