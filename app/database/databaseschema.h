#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The layout of the local database and its upgrade, step by step, from a new file (version 0 in
// PRAGMA user_version) to CurrentVersion. Step N takes a file from version N to N + 1; each step
// runs in a transaction of its own that also writes the new version, so a step either happens
// whole or not at all, and a step that fails leaves the file at the version before it.
class DatabaseSchema
{
public:
    static const int CurrentVersion = 46;

    // PRAGMA user_version; *ok false when it cannot be read (not a database, unreadable file).
    static int version(QSqlDatabase db, bool *ok = nullptr);
    // Runs every step from the file's version on. A version of CurrentVersion or more, or a
    // negative one, is left alone. False when the version cannot be read or a step failed.
    static bool upgrade(QSqlDatabase db);
    // One step: its statements and the new version, in one transaction.
    static bool runStep(QSqlDatabase db, int step);
    // The statements of a step, without the version stamp.
    static QStringList stepStatements(int step);
    // Indexes for look-ups that no version's layout asks for, created when missing (outside the
    // versions: a file of any version keeps working with or without them). False when one cannot
    // be created.
    static bool ensureLookupIndexes(QSqlDatabase db);
    // Table msgrecord_history_count: the number of records each one-to-one history shows, per
    // account, organisation and peer, kept by triggers on msgrecord in the transaction of every
    // change. Created, and filled from msgrecord, when it or a trigger is missing (outside the
    // versions, like the look-up indexes). False when it cannot be created.
    static bool ensureHistoryCounts(QSqlDatabase db);
};
