#pragma once

#include <QString>

// Whether SQLite will replay a database's write-ahead log (<file>-wal) whole when it next opens
// the file. SQLite reads the log from its start and stops at the first frame whose salts or
// running checksum do not match, keeping what it read up to the last commit before it; a log
// whose header is not sound is skipped altogether. Whatever was committed after that point is
// then lost without a word, and a check of the file's pages finds nothing amiss.
//
// What was committed is named by the log's shared-memory index (<file>-shm), which the last
// writer leaves behind when it ends without closing the file (a kill): its header counts the
// frames up to the last commit. Without a sound index, a commit frame of the log's own salts after
// the first frame that fails shows the same loss. What a sound log may hold after its last commit
// is no loss: a transaction the kill cut off (frames with no commit after them), a frame torn at
// the end, and frames of an earlier round of the log (other salts).
class DatabaseLog
{
public:
    // Why the log cannot be replayed whole; empty when it can, or when there is none. Reads the
    // log and its index only.
    static QString unreplayable(const QString &databaseFile);
};
