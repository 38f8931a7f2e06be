#pragma once

#include "csqltablemodel.h"
#include "eksingleton.h"

#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class QTemporaryDir;
class QTimer;

// The program's local database (ekvo.db under the data folder) and the registry of its table
// models, looked up by table name.
//
// Threads and the one file: the GUI thread, the shell's worker threads, the history threads and
// the library's task threads all use the models. Qt lets a connection be used only on the thread
// that opened it, so each thread gets its own connection to the file, made on first use and
// closed when the thread ends (SqlConnections); the file runs in WAL mode with a busy timeout.
// The connection named after the file path is the GUI thread's and serves the item views only
// (QSqlDatabase::database(path) for list models' private table models). Writers are serialised
// by m_mutex, the process's one writer lock: a single write holds it while it runs, a transaction
// from transaction() to commit()/rollback(), so a transaction never mixes with another thread's
// statements and no writer waits on SQLite while holding a lock of ours. Readers take no lock and
// see the last committed rows. Lock order: m_mutex before any model's own lock; the table models
// never take their own lock around a statement. A bulk writer on another thread changes only the
// file; a model a view shows is selected again on the GUI thread (CSqlTableModel::refreshLater).
//
// The file is checked (read only) before anything is written to it: its pages, and whether its WAL
// would be replayed whole (one that would not loses committed rows unseen). When it is damaged, or cannot
// be opened or upgraded, it is left as it is, the error is logged, the user is told (writesRefused)
// and the program runs on a temporary database, so no model is ever missing: a writable one for a
// damaged file (also when damage is met in the middle of a session: nothing more is written into
// the file, and its WAL is never moved into it), one that refuses every write otherwise, so that
// what arrives is neither stored nor acknowledged; the program's file is taken back into use as
// soon as it takes writes (writesAccepted).
class CDatabase : public QObject, public EkSingleton<CDatabase>
{
    Q_OBJECT
    friend class EkSingleton<CDatabase>;

public:
    ~CDatabase() override;

    // The registered model of that table (exact name), null when no model serves the name.
    CSqlTableModel *getModel(const QString &tableName) const;

    // Begins a transaction on the calling thread's connection and holds m_mutex until the
    // matching commit() or rollback(); they nest. False when it could not begin (it must still be
    // ended).
    bool transaction();
    // Commits, or rolls back when a statement inside failed; true only when it was committed.
    bool commit();
    // Abandons the transaction: nothing of it is kept.
    void rollback();

    // At exit, on the GUI thread once the other threads that write have ended: moves the WAL
    // into the file and closes this thread's connections and the views' one, so that the file
    // alone holds the history.
    void closeConnections();

    // The calling thread's connection to the database.
    QSqlDatabase connection() const;
    // Whether the program's own file is open and at the current version (not the stand-in).
    bool isOpen() const;
    // The path of the program's database file, also the name of the GUI thread's connection.
    QString databaseFile() const { return m_databaseFile; }
    // The name every connection to the database is asked for (SqlConnections): the program's file,
    // whichever file stands behind it.
    QString openedFile() const { return m_databaseFile; }
    // The file actually in use: the program's, or the temporary one standing in for it.
    QString fileInUse() const;

    // How often a database that refuses writes is tried again.
    static const int ProbeIntervalMs = 10000;

    // The writer lock, recursive; bulk writers may hold it around transaction() ... commit().
    QRecursiveMutex &m_mutex;

signals:
    // The database refuses writes (SqlConnections::Refusal: full, read-only, I/O error, damaged): received
    // messages are neither stored nor acknowledged until it takes writes again. Emitted on the GUI
    // thread, once until writes succeed again (SqlConnections); also at start when the file takes
    // no writes.
    void writesRefused(int code);
    // The database takes writes again after a refusal other than damage (found by a probe every
    // ProbeIntervalMs); the session is then made anew at once, so that what the service holds
    // unconfirmed comes again.
    void writesAccepted();

private:
    explicit CDatabase(QObject *parent = nullptr);

    static void makeFilesPrivate(const QString &file);
    static bool isDamage(int refusal);
    // Points the views' connection at file.
    bool openView(const QString &file, bool readOnly);
    // Opens and upgrades the program's own file; whether it is in use now.
    bool takeIntoUse();
    // Runs the session on a temporary database (see the class).
    void runOnStandIn(bool writable);
    // Tried by the probe while on a stand-in that refuses writes.
    bool takeFileBack();
    // SqlConnections::Corrupt or NotADatabase when SQLite finds the file damaged, else 0.
    static int damageOf(const QString &file);
    // Why a file could not be taken into use (SqlConnections::Refusal): damaged when SQLite finds
    // it so or would not replay its log whole (DatabaseLog), read-only when its folder or itself
    // may not be written, else an I/O error. Looked at read-only.
    static int refusalOfFile(const QString &file);
    // Brings the open file to the current version; false when that failed.
    bool updateDatabase();
    // Whether the open file takes a write (its version, written again as it is).
    void probeWrites();
    void createModels();
    void onWritesRefused(int code);
    void probeRefusedWrites();

    QString m_databaseFile;
    // The program's own file is open and current.
    bool m_open = false;
    std::unique_ptr<QTemporaryDir> m_standIn;
    QTimer *m_writeProbe = nullptr;
    QList<CSqlTableModel *> m_models;
};
