#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class QThread;

// One directory merge: a call of a table model's merge method (orgid, list) on the merge thread,
// or other work of the merges (the end of a download). Every merge of the program runs on that one
// thread, in the order asked for, so its connection to the database (opened at the first merge)
// serves them all. The target's method must be safe to call from there. The merges do not copy the
// WAL into the file in the middle of their writing: checkpoint() does, once they are done. Merges
// of table models that follow each other while more wait share a transaction (for a short while
// at most), and each one's finished() comes once it is committed.
class MergeTask : public QObject
{
    Q_OBJECT

public:
    // A task on the merge thread, not started: connect to finished() first, then start(). The
    // receiver of finished() releases the task with deleteLater().
    static MergeTask *create(QObject *target, const char *method, int orgid, const QVariant &list);
    static MergeTask *create(std::function<void()> work);
    // Queues a passive checkpoint of the file behind the merges asked for so far.
    static void checkpoint(const QString &file);
    // Queues the call; finished() comes from the merge thread once it is over. After stopThread()
    // nothing is queued and finished() never comes: the merge is dropped.
    void start();
    // At the program's end: ends the merge thread after the merge running now (those still queued
    // are dropped), and no merge runs after it. The lists of the merges that ran are freed on a
    // thread of their own, which ends with it. The table's newest date is what the next fetch
    // asks from, so a dropped page comes again.
    static void stopThread();

signals:
    void finished();

private:
    MergeTask(QObject *target, const char *method, int orgid, const QVariant &list);
    explicit MergeTask(std::function<void()> work);
    void run();
    void call();
    void releaseList();
    static void endBatch();
    static QThread *thread();
    static MergeTask *onMergeThread(MergeTask *task);

    QPointer<QObject> m_target;
    QByteArray m_method;
    int m_orgid = 0;
    QVariant m_list;
    std::function<void()> m_work;
};
