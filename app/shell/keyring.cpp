/*
 * Turns each keyring operation into a QtKeychain job and routes its outcome to the caller's done
 * function. read(), write() and remove() only build the job; run() starts it, or has it answer
 * Unavailable from the event loop when the shared flag is set. resultOf() reduces the library's
 * errors to three results, of which Unavailable sets that flag. Writes and removals are counted so
 * that finishWrites() can wait for them, while reads carry a timer instead.
 */
#include "keyring.h"

#include "eklog.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <qt5keychain/keychain.h>

const char *const Keyring::Service = "Ekvo Enterprise";
const int Keyring::AnswerWaitMs = 5000;

namespace {

// 1 while new calls are refused: set by an Unavailable result or an overdue read, cleared by a
// late answer of another kind or by forgetUnavailable().
QAtomicInt unavailable;
// Writes and removals started and not yet ended.
int unfinishedWrites = 0;

Keyring::Result resultOf(QKeychain::Job *job, const char *operation)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return Keyring::Ok;
    case QKeychain::EntryNotFound:
        return Keyring::NotFound;
    // Every other error, a denied access included, counts as Unavailable and so stops later calls
    // too.
    default:
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("Keyring::%1: %2").arg(QLatin1String(operation), job->errorString()));
        return Keyring::Unavailable;
    }
}

// Starts the job and answers once, when it finishes. A read (the log-in form waits for it) not
// answered within the time limit marks the keyring unavailable meanwhile, so that calls made then
// answer at once; it still answers with what the keyring says, and the late answer of a keyring
// merely slow has it asked again. The job deletes itself when it ends, whenever that is.
void run(QKeychain::Job *job, const char *operation, QObject *context, const Keyring::Done &done, bool timed)
{
    // A null QPointer looks the same whether the context died or was never given, so this is noted
    // first: without a context done is called directly, with a dead one it is dropped.
    const bool hasContext = context != nullptr;
    QPointer<QObject> receiver(context);
    auto answer = [=](Keyring::Result result, const QString &secret) {
        if (result == Keyring::Unavailable)
            unavailable.storeRelaxed(1);
        if (!done)
            return;
        if (!hasContext)
            done(result, secret);
        else if (receiver)
            QMetaObject::invokeMethod(receiver.data(), [done, result, secret] { done(result, secret); });
    };
    // Shared, because the timer's lambda sets it and the finished lambda reads it after run() has
    // returned.
    auto late = std::make_shared<bool>(false);
    auto *deadline = new QTimer(job);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, job, [late, operation] {
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("Keyring::%1: no answer in time").arg(QLatin1String(operation)));
        *late = true;
        unavailable.storeRelaxed(1);
    });
    QObject::connect(job, &QKeychain::Job::finished, job, [answer, late, operation](QKeychain::Job *finished) {
        const Keyring::Result result = resultOf(finished, operation);
        // A read answered after 7000 ms had set the flag at 5000; an Ok or NotFound now clears it,
        // and the next call reaches the keyring again.
        if (*late && result != Keyring::Unavailable)
            unavailable.storeRelaxed(0);
        auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished);
        answer(result, result == Keyring::Ok && reader ? reader->textData() : QString());
    });
    job->setAutoDelete(true);
    // Without the fallback QtKeychain reports an error when it finds no keyring, instead of
    // storing the secret as plain text.
    job->setInsecureFallback(false);
    if (unavailable.loadRelaxed()) {
        // Queued, so that done does not run before the caller's own call has returned. The job is
        // not started and will never finish, so auto-delete does not come and it is deleted here.
        QMetaObject::invokeMethod(job, [job, answer] {
            answer(Keyring::Unavailable, QString());
            job->deleteLater();
        }, Qt::QueuedConnection);
        return;
    }
    if (timed) {
        deadline->start(Keyring::AnswerWaitMs);
    } else {
        // Counted only past the refusal above: a refused job emits no finished signal that would
        // lower the count again.
        ++unfinishedWrites;
        QObject::connect(job, &QKeychain::Job::finished, [] { --unfinishedWrites; });
    }
    job->start();
}

} // namespace

QString Keyring::unavailableReason()
{
    return unavailable.loadRelaxed() ? QStringLiteral("系统密钥环不可用，密码未保存") : QString();
}

void Keyring::forgetUnavailable()
{
    unavailable.storeRelaxed(0);
}

bool Keyring::finishWrites(int waitMs)
{
    // The nested loop lets the jobs' finished signals arrive while the caller waits, and the timer
    // looks at the count every 20 ms. The wait can thus overrun waitMs by about one tick, and a
    // write started meanwhile is waited for as well. A waitMs of -1 sets no limit.
    const QDeadlineTimer deadline(waitMs);
    if (unfinishedWrites > 0) {
        QEventLoop wait;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &wait, [&] {
            if (unfinishedWrites == 0 || deadline.hasExpired())
                wait.quit();
        });
        check.start(20);
        wait.exec();
    }
    if (unfinishedWrites > 0)
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("Keyring: %1 writes unfinished").arg(unfinishedWrites));
    return unfinishedWrites == 0;
}

void Keyring::read(const QString &key, QObject *context, const Done &done)
{
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(Service));
    job->setKey(key);
    run(job, "read", context, done, true);
}

void Keyring::write(const QString &key, const QString &secret, QObject *context, const Done &done)
{
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(Service));
    job->setKey(key);
    job->setTextData(secret);
    run(job, "write", context, done, false);
}

void Keyring::remove(const QString &key, QObject *context, const Done &done)
{
    auto *job = new QKeychain::DeletePasswordJob(QLatin1String(Service));
    job->setKey(key);
    run(
        job, "remove", context,
        [done](Result result, const QString &secret) {
            // run() always gets this wrapper, so a caller's missing done has to be tested here.
            if (done)
                done(result == NotFound ? Ok : result, secret);
        },
        false);
}
