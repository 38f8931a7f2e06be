#pragma once

#include <QList>

// One peer's line in one transfer queue of the QML chat: how many more of its transfers may start
// at once, and the records (msgrecord row ids) that wait for a slot, oldest first.
struct TransQueue
{
    enum { Slots = 2 };

    int freeSlots = Slots;
    QList<int> waitingIds;

    // Nothing of the peer runs or waits: the entry may go.
    bool idle() const { return waitingIds.isEmpty() && freeSlots >= Slots; }
};
