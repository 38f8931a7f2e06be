/*
 * Wraps one QProcess and turns its several ways of ending into a single report. A start, direct or
 * delayed, leads through startProc; output is gathered as it arrives, and either the finish or a
 * failed start emits onFinished. The m_reported flag, shared by both paths, is not reset, so one
 * object serves one run.
 */
#include "ekprocesstask.h"

#include "eklog.h"
#include "ektimings.h"

#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");

QString textUpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}
} // namespace

EkProcessTask::EkProcessTask(const QString &key, const QString &program, const QStringList &arguments,
                             const QString &path, QObject *parent)
    : QObject(parent)
    , m_key(key)
    , m_program(program)
    , m_arguments(arguments)
    , m_process(new QProcess(this))
{
    // An empty path leaves the process in this program's own working directory.
    if (!path.isEmpty())
        m_workingDirectory = path;
    connect(m_process, &QProcess::started, this, &EkProcessTask::slot_processStarted);
    connect(m_process, &QProcess::stateChanged, this, &EkProcessTask::slot_processStateChanged);
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &EkProcessTask::slot_processFinished);
    connect(m_process, &QProcess::errorOccurred, this, &EkProcessTask::slot_processError);
    connect(m_process, &QProcess::readyRead, this, &EkProcessTask::slot_readyRead);
    connect(this, &EkProcessTask::startProcFromRunning, this, &EkProcessTask::startProc);
}

EkProcessTask::~EkProcessTask()
{
    // A process ended by the destruction reports nothing.
    m_process->disconnect(this);
    quitProc();
}

QString EkProcessTask::commandText() const
{
    return (QStringList{m_program} + m_arguments).join(QLatin1Char(' '));
}

QProcess::ProcessState EkProcessTask::getStatus() const
{
    return m_process->state();
}

void EkProcessTask::startProc()
{
    if (m_process->state() != QProcess::NotRunning)
        return;
    if (!m_workingDirectory.isEmpty())
        m_process->setWorkingDirectory(m_workingDirectory);
    // Error output is merged into standard output, so m_output can hold messages from either.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(m_program, m_arguments, QIODevice::ReadWrite);
}

void EkProcessTask::startLater()
{
    if (m_delayBefore <= 0) {
        startProc();
        return;
    }
    // With this as the timer's context, a task destroyed during the delay does not start its
    // process.
    QTimer::singleShot(EkTimings::ms(m_delayBefore), this, [this] { emit startProcFromRunning(); });
}

void EkProcessTask::quitProc()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    // Blocks the caller for up to 20 scaled send ticks before killing. The finished signal can be
    // delivered inside this wait, so an owner that wants no report must disconnect first.
    if (!m_process->waitForFinished(EkTimings::ms(EkTimings::SendTick) * 20))
        m_process->kill();
}

void EkProcessTask::slot_processStarted()
{
    EkLog_Debug(kModule, QStringLiteral("EkProcessTask: started ") + m_program);
}

void EkProcessTask::slot_processStateChanged(QProcess::ProcessState state)
{
    EkLog_Debug(kModule, QStringLiteral("EkProcessTask: %1 state %2").arg(m_program).arg(int(state)));
}

void EkProcessTask::slot_readyRead()
{
    // Each read replaces the previous text, so a report carries the last piece read and not the
    // whole output.
    m_output = textUpToNul(m_process->readAll());
}

void EkProcessTask::slot_processFinished(int exitCode, QProcess::ExitStatus)
{
    if (m_reported)
        return;
    m_reported = true;
    emit onFinished(m_key, commandText(), m_output, QString::number(exitCode));
}

void EkProcessTask::slot_processError(QProcess::ProcessError error)
{
    // A failed start brings no finished signal, so it is reported here. After a crash QProcess
    // also emits finished, and slot_processFinished reports that; other errors need not mean the
    // process has ended.
    if (error != QProcess::FailedToStart || m_reported)
        return;
    m_reported = true;
    EkLog_Warning(kModule, QStringLiteral("EkProcessTask: %1 did not start: %2").arg(m_program, m_process->errorString()));
    emit onFinished(m_key, commandText(), m_process->errorString(), QStringLiteral("-1"));
}

EKSDK_END_NAMESPACE
