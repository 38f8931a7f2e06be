#include "webpageprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>

namespace {

// The web engine starts its renderers through its zygote: a child of a child of the program.
const int kGenerations = 4;

QString procFile(qint64 pid, const char *name)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name));
}

// The parent of pid, from /proc/pid/stat ("pid (name) state ppid ..."; the name may hold blanks
// and brackets); 0 when it cannot be read.
qint64 parentOf(qint64 pid)
{
    QFile stat(procFile(pid, "stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

} // namespace

bool WebPageProcess::isOwnRenderer(qint64 pid)
{
    const qint64 own = QCoreApplication::applicationPid();
    if (pid <= 1 || pid == own)
        return false;
    if (!QFileInfo(QFile::symLinkTarget(procFile(pid, "exe"))).fileName().startsWith(QLatin1String("QtWebEngineProcess")))
        return false;
    qint64 ancestor = pid;
    for (int generation = 0; generation < kGenerations && ancestor > 1; ++generation) {
        ancestor = parentOf(ancestor);
        if (ancestor == own)
            return true;
    }
    return false;
}

bool WebPageProcess::end(qint64 pid)
{
    return isOwnRenderer(pid) && ::kill(pid_t(pid), SIGKILL) == 0;
}
