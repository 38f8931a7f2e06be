/*
 * Points the process environment at the profile folder named on the command line, so that path
 * lookups made afterwards land there.
 */
#include "profileoption.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

QString ProfileOption::apply(int argc, char *argv[])
{
    QString folder;
    // Stopping one short of argc guarantees a following value; when the option is repeated, the
    // last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--profile") == 0)
            folder = QFile::decodeName(argv[i + 1]);
    }
    if (folder.isEmpty())
        return folder;
    folder = QDir(folder).absolutePath();
    const struct { const char *variable; const char *subFolder; } homes[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
    };
    for (const auto &home : homes) {
        const QString path = folder + QLatin1String(home.subFolder);
        QDir().mkpath(path);
        qputenv(home.variable, QFile::encodeName(path));
    }
    return folder;
}
