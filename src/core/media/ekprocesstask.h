#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

EKSDK_BEGIN_NAMESPACE

// Runs one outside program of remote-desktop help: a program path and an argument list, never a
// command line to be split. Reports the end of the process, or its failure to start, once.
class EKSDK_EXPORT EkProcessTask : public QObject
{
    Q_OBJECT
public:
    EkProcessTask(const QString &key, const QString &program, const QStringList &arguments, const QString &path,
                  QObject *parent = nullptr);
    ~EkProcessTask() override;

    QString key() const { return m_key; }
    QString program() const { return m_program; }
    QStringList arguments() const { return m_arguments; }
    // The program and its arguments joined by blanks, for logs and reports only.
    QString commandText() const;

    // Milliseconds (nominal, scaled) between the request and the start of the process.
    void setDelayBefore(int ms) { m_delayBefore = ms; }
    int delayBefore() const { return m_delayBefore; }
    void setDelayAfter(int ms) { m_delayAfter = ms; }
    int delayAfter() const { return m_delayAfter; }

    QProcess::ProcessState getStatus() const;
    QProcess *getProc() const { return m_process; }
    // The last output read (UTF-8, up to its first NUL).
    QString output() const { return m_output; }

public slots:
    void startProc();
    // Starts the process after the start delay.
    void startLater();
    void quitProc();

signals:
    void startProcFromRunning();
    // exitCode "-1" with the error text as result: the program did not start.
    void onFinished(QString key, QString cmd, QString result, QString exitCode);

private slots:
    void slot_processStarted();
    void slot_processStateChanged(QProcess::ProcessState state);
    void slot_processFinished(int exitCode, QProcess::ExitStatus status);
    void slot_processError(QProcess::ProcessError error);
    void slot_readyRead();

private:
    QString m_key;
    QString m_workingDirectory;
    QString m_program;
    QStringList m_arguments;
    QProcess *m_process;
    QString m_output;
    int m_delayBefore = 0;
    int m_delayAfter = 0;
    bool m_reported = false;
};

EKSDK_END_NAMESPACE
