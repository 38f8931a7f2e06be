#include "devappicon.h"
#include "devcontrol.h"
#include "devlog.h"
#include "devserver.h"
#include "devserversettings.h"
#include "ektimings.h"
#include "stdiochannel.h"

#include <QDir>
#include <QGuiApplication>
#include <QLockFile>

#include <cstdio>

namespace {

// One stand-in at a time keeps a data folder: a second one would read the journal, replace it with
// its own copy, and the first would go on appending to the file it replaced, losing what it had
// confirmed. The lock names its holder; a holder that died leaves a lock the next start takes over.
bool holdDataFolder(QLockFile &lock, const QString &folder, QString *message)
{
    lock.setStaleLockTime(0); // a live holder keeps its lock however long it runs
    if (lock.tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString program;
    if (lock.error() == QLockFile::LockFailedError && lock.getLockInfo(&pid, &host, &program))
        *message = QStringLiteral("the data folder %1 is held by process %2 (%3 on %4); one stand-in at a time "
                                  "keeps a data folder")
                       .arg(folder)
                       .arg(pid)
                       .arg(program, host);
    else
        *message = QStringLiteral("cannot lock the data folder %1").arg(folder);
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // A GUI application for the fonts of the application icons it draws; it shows no window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own poll loop: the GLib one wakes itself through an event descriptor (two more system
    // calls) whenever a socket starts or stops waiting to write, about once per file chunk.
    qputenv("QT_NO_GLIB", "1");
    QGuiApplication app(argc, argv);
    // The fonts load once, here, rather than at the first icon a client asks for (a pause of the
    // whole service in the middle of a log-in).
    DevAppIcon::draw(QByteArrayLiteral("预"), QByteArray(), QByteArrayLiteral("#888888"));
    QCoreApplication::setApplicationName(QStringLiteral("ekvo-devserver"));

    DevServerSettings settings;
    QString message;
    switch (settings.parse(QCoreApplication::arguments(), &message)) {
    case DevServerSettings::ShowHelp:
        std::fputs(qPrintable(message), stdout);
        return 0;
    case DevServerSettings::Invalid:
        DevLog::write(QStringLiteral("ekvo-devserver: %1").arg(message));
        return 2;
    case DevServerSettings::Run:
        break;
    }
    EKSDK_NAMESPACE::EkTimings::setScale(settings.timeScale);

    QLockFile dataLock(QDir(settings.dataFolder).filePath(QStringLiteral("ekvo-devserver.lock")));
    if (!holdDataFolder(dataLock, settings.dataFolder, &message)) {
        DevLog::write(QStringLiteral("ekvo-devserver: %1").arg(message));
        return 3;
    }

    DevServer server(settings);
    if (!server.listen(&message)) {
        DevLog::write(QStringLiteral("ekvo-devserver: %1").arg(message));
        return 1;
    }

    DevControl control(server);
    StdioChannel channel;
    QObject::connect(&channel, &StdioChannel::lineReceived, &server,
        [&control](const QByteArray &line) { StdioChannel::writeLine(control.execute(QString::fromUtf8(line))); });
    // A test that dies closes our stdin: never outlive it.
    QObject::connect(&channel, &StdioChannel::closed, &app, [] {
        DevLog::write(QStringLiteral("control: end of input, quitting"));
        QCoreApplication::exit(0);
    });

    StdioChannel::writeLine(server.portsJson());
    DevLog::write(QStringLiteral("listening login=%1 sub=%2 data=%3")
                      .arg(server.loginPort())
                      .arg(server.subPort())
                      .arg(settings.dataFolder));
    const int status = app.exec();
    // What the connections had not taken or confirmed is kept for the next start.
    DevLog::write(QStringLiteral("ending: %1 connections cut").arg(server.dropSessions()));
    return status;
}
