#pragma once

#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The slots and the waiting line of one direction of attachment transfers: a fixed number of
// transfers may run at once, the others wait per visit record, first in first out within one
// record, and a free slot serves the record with the smallest id (ascending text order) first.
class OrgCrmTransferQueue
{
public:
    explicit OrgCrmTransferQueue(int slotCount = 1);

    // Takes a slot when one is free.
    bool takeSlot();
    // Gives a slot back; never more than the queue was made with.
    void giveSlot();
    int freeSlots() const { return m_free; }

    void enqueue(const QString &packid, const QVariantMap &entry);
    bool isWaiting(const QString &packid) const { return m_waiting.contains(packid); }
    bool isEmpty() const { return m_waiting.isEmpty(); }
    // The first waiting entry of the smallest record id, taken off the line; false when none waits.
    bool takeNext(QVariantMap *entry);
    // Waiting entries of a customer take the id the service gave it.
    void renameCustomer(const QString &from, const QString &to);
    // Every waiting entry, in the order they would be served.
    QVariantList waiting() const;

private:
    int m_slots;
    int m_free;
    QMap<QString, QVariantList> m_waiting;
};
