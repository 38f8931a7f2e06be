#include "mergetask.h"

#include "csqltablemodel.h"
#include "ekemployeerecords.h"
#include "eklog.h"
#include "sqlconnections.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

QThread *&mergeThread()
{
    static QThread *thread = nullptr;
    return thread;
}

// Set when the merges end, at the program's end: no merge thread starts again, so none holds a
// database connection past the last close.
bool &mergesEnded()
{
    static bool ended = false;
    return ended;
}

// Merges asked for and not run yet.
std::atomic<int> waitingMerges { 0 };

// A transaction that holds the merges run one after the other while more wait, so that a long
// download is written in a few commits rather than one a page; it ends after kBatchMs at most, so
// that the writers of other threads wait little. Merge thread only.
const int kBatchMs = 25;

struct Batch
{
    QString file;
    QElapsedTimer since;
    QList<QPointer<MergeTask>> ran;
};

Batch *&openBatch()
{
    static Batch *batch = nullptr;
    return batch;
}

// Where the lists of the merges that ran are freed (a download's pages hold thousands of records
// each), at a lower priority, while the merges go on; the object lives there.
QThread *&freeingThread()
{
    static QThread *thread = nullptr;
    return thread;
}

QObject *&freeingPlace()
{
    static QObject *place = nullptr;
    return place;
}

// Lists shorter than this are freed where they are.
const int kFreedElsewhere = 64;

int itemsOf(const QVariant &list)
{
    if (list.userType() == qMetaTypeId<EKSDK_NAMESPACE::EkEmployeeRecords>())
        return list.value<EKSDK_NAMESPACE::EkEmployeeRecords>().size();
    return list.userType() == QMetaType::QVariantList ? static_cast<const QVariantList *>(list.constData())->size() : 0;
}

void freeElsewhere(QVariant list)
{
    QThread *&thread = freeingThread();
    if (itemsOf(list) < kFreedElsewhere)
        return;
    if (!thread) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("directory freeing"));
        freeingPlace() = new QObject;
        freeingPlace()->moveToThread(thread);
        thread->start(QThread::LowPriority);
    }
    // A call not made when the thread ends is dropped with its list where freeingPlace goes.
    QMetaObject::invokeMethod(
        freeingPlace(), [held = std::move(list)]() mutable { held = QVariant(); }, Qt::QueuedConnection);
}

} // namespace

MergeTask::MergeTask(QObject *target, const char *method, int orgid, const QVariant &list)
    : m_target(target)
    , m_method(method)
    , m_orgid(orgid)
    , m_list(list)
{
}

QThread *MergeTask::thread()
{
    QThread *&thread = mergeThread();
    if (!thread && !mergesEnded()) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("directory merge"));
        // The merges that ran are committed before the thread ends, those still queued dropped.
        connect(thread, &QThread::finished, thread, &MergeTask::endBatch, Qt::DirectConnection);
        thread->start();
    }
    return thread;
}

MergeTask::MergeTask(std::function<void()> work)
    : m_work(std::move(work))
{
}

MergeTask *MergeTask::create(QObject *target, const char *method, int orgid, const QVariant &list)
{
    return onMergeThread(new MergeTask(target, method, orgid, list));
}

MergeTask *MergeTask::create(std::function<void()> work)
{
    return onMergeThread(new MergeTask(std::move(work)));
}

MergeTask *MergeTask::onMergeThread(MergeTask *task)
{
    if (QThread *merges = thread())
        task->moveToThread(merges);
    return task;
}

void MergeTask::checkpoint(const QString &file)
{
    MergeTask *task = create([file] { SqlConnections::checkpoint(file); });
    connect(task, &MergeTask::finished, task, &QObject::deleteLater);
    task->start();
}

void MergeTask::start()
{
    // Asked for after the merges ended: the task stays where it was made and never runs.
    if (mergesEnded() || QObject::thread() != mergeThread())
        return;
    ++waitingMerges;
    QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
}

// A table model's merge joins the open batch (opening one); other work runs after the batch has
// ended. finished() comes once what the task wrote is committed.
void MergeTask::run()
{
    --waitingMerges;
    SqlConnections::deferCheckpoints();
    auto *table = qobject_cast<CSqlTableModel *>(m_target.data());
    Batch *&batch = openBatch();
    if (batch && (m_work || !table || table->databaseFile() != batch->file))
        endBatch();
    if (m_work || !table) {
        call();
        releaseList();
        emit finished();
        return;
    }
    if (!batch) {
        batch = new Batch;
        batch->file = table->databaseFile();
        batch->since.start();
        SqlConnections::begin(batch->file);
    }
    call();
    batch->ran.append(this);
    if (waitingMerges.load() <= 0 || batch->since.elapsed() >= kBatchMs)
        endBatch();
}

void MergeTask::call()
{
    if (m_work) {
        m_work();
    } else if (!m_target
        || !QMetaObject::invokeMethod(m_target, m_method.constData(), Qt::DirectConnection, Q_ARG(int, m_orgid),
            Q_ARG(QVariant, m_list))) {
        EkLog_Error(QStringLiteral("OrgArchController"),
            QStringLiteral("MergeTask: %1 could not be called").arg(QString::fromLatin1(m_method)));
    }
}

// Commits the open batch; when that fails, each of its merges runs again in a transaction of its
// own (as each ran before), so that one failing merge takes no other with it.
void MergeTask::endBatch()
{
    Batch *batch = std::exchange(openBatch(), nullptr);
    if (!batch)
        return;
    if (!SqlConnections::commit(batch->file)) {
        for (const QPointer<MergeTask> &task : qAsConst(batch->ran)) {
            if (task)
                task->call();
        }
    }
    // finished() is the last a merge does with its task: whoever hears it may delete the task.
    for (const QPointer<MergeTask> &task : qAsConst(batch->ran)) {
        if (task) {
            task->releaseList();
            emit task->finished();
        }
    }
    delete batch;
}

// Once committed (a merge whose batch failed runs again), the list is no longer needed.
void MergeTask::releaseList()
{
    freeElsewhere(std::exchange(m_list, QVariant()));
}

void MergeTask::stopThread()
{
    mergesEnded() = true;
    // The merge thread first: it hands lists to the freeing one until it ends.
    for (QThread **thread : { &mergeThread(), &freeingThread() }) {
        if (!*thread)
            continue;
        (*thread)->quit();
        (*thread)->wait();
        delete *thread;
        *thread = nullptr;
    }
    delete std::exchange(freeingPlace(), nullptr);
}
