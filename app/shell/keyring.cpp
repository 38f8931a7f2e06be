#include "keyring.h"

#include "eklog.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <qt5keychain/keychain.h>

const char *const Keyring::Service = "Ekvo Enterprise";

namespace {

const int AnswerWaitMs = 5000;

// Runs the job and waits for its answer; false when none came in time.
bool runJob(QKeychain::Job *job)
{
    QPointer<QKeychain::Job> guard(job);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->setAutoDelete(false);
    job->start();
    deadline.start(AnswerWaitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (deadline.isActive())
        return true;
    // No answer in time: the job deletes itself whenever it ends.
    if (guard) {
        QObject::disconnect(guard, nullptr, &loop, nullptr);
        guard->setAutoDelete(true);
    }
    return false;
}

Keyring::Result resultOf(QKeychain::Job *job, const char *operation)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return Keyring::Ok;
    case QKeychain::EntryNotFound:
        return Keyring::NotFound;
    default:
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("Keyring::%1: %2").arg(QLatin1String(operation), job->errorString()));
        return Keyring::Unavailable;
    }
}

} // namespace

Keyring::Result Keyring::write(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(Service));
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    if (!runJob(job))
        return Unavailable;
    const Result result = resultOf(job, "write");
    delete job;
    return result;
}

Keyring::Result Keyring::read(const QString &key, QString *secret)
{
    secret->clear();
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(Service));
    job->setInsecureFallback(false);
    job->setKey(key);
    if (!runJob(job))
        return Unavailable;
    const Result result = resultOf(job, "read");
    if (result == Ok)
        *secret = job->textData();
    delete job;
    return result;
}

Keyring::Result Keyring::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(QLatin1String(Service));
    job->setInsecureFallback(false);
    job->setKey(key);
    if (!runJob(job))
        return Unavailable;
    Result result = resultOf(job, "remove");
    delete job;
    return result == NotFound ? Ok : result;
}
