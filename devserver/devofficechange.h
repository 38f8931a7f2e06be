#pragma once

#include "devofficestore.h"
#include "devofficewire.h"

#include <QByteArray>
#include <QList>

// A creation, or the creator's edit or deletion, of a record an organisation shares (a schedule
// or a project plan): both follow the same rules.
class DevOfficeChange
{
public:
    // Applies the change; the result byte. stored is the record the change names, null for a
    // creation or when the actor may not see it. What the server keeps (creator, creation date,
    // reports, readers) comes from the stored record, and keep copies what else the kind keeps.
    // The record's list entry must fit one frame after listHeadSize bytes. change.id becomes the
    // record's number.
    template <typename Record, typename Entry, typename Keep>
    static quint8 apply(DevOfficeStore &store, QList<Record> &records, Record *stored, quint32 actor, Record &change,
        int listHeadSize, Entry entry, Keep keep)
    {
        if (change.editType > DevOfficeStore::Deleted)
            return DevOfficeWire::kRefused;
        const bool creation = change.editType == DevOfficeStore::Created;
        if (creation)
            stored = nullptr;
        else if (!stored || stored->creator != actor)
            return DevOfficeWire::kRefused;
        if (change.editType == DevOfficeStore::Deleted) {
            // A repeated deletion is answered like the first.
            store.markDeleted(*stored);
            return DevOfficeWire::kOk;
        }
        if (stored && stored->editType == DevOfficeStore::Deleted)
            return DevOfficeWire::kRefused;
        Record updated = change;
        updated.changed = store.stamp();
        if (stored) {
            updated.creator = stored->creator;
            updated.created = stored->created;
            updated.reports = stored->reports;
            updated.readers = stored->readers;
            keep(updated, *stored);
        } else {
            updated.id = store.nextId();
            updated.creator = actor;
            updated.created = updated.changed;
        }
        if (DevOfficeWire::fitting(listHeadSize, { entry(updated) }) != 1)
            return DevOfficeWire::kRefused;
        if (stored)
            *stored = updated;
        else
            records.append(updated);
        change.id = updated.id;
        return DevOfficeWire::kOk;
    }
};
