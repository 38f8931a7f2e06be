/*
 * Turns the command line and one environment variable into the settings the server starts with.
 * parse() declares the options with the current field values as most of their defaults, then
 * checks and stores the results, and tells the caller whether to run, show help or report an
 * error. The ports go through one table, used both to declare the options and to read them back.
 * useFreePorts() changes the defaults if called before parse().
 */
#include "devserversettings.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

struct PortOption
{
    const char *name;
    const char *description;
    // A pointer to member, so one loop can read and write whichever port field the row names.
    quint16 DevServerSettings::*field;
};

const PortOption kPortOptions[] = {
    { "login-port", "Log-in server port (TCP).", &DevServerSettings::loginPort },
    { "sub-port", "Sub-server port, one number for TCP and UDP.", &DevServerSettings::subPort },
    { "file-port", "File server port.", &DevServerSettings::filePort },
    { "http-port", "Organisation HTTP service port.", &DevServerSettings::httpPort },
    { "relay-port", "Remote-desktop relay port.", &DevServerSettings::relayPort },
    { "site-port", "Web site port: version file and log upload.", &DevServerSettings::sitePort },
};

// Accepts 0 to 65535, where 0 lets the system choose. "65536", "-1" and "abc" are refused, and
// *port is then left as it was.
bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

// Unset, unreadable, zero or negative values quietly become 1.0, so "0.5" gives 0.5 and "0" gives
// 1.0. The command-line option is stricter and reports an error.
double scaleFromEnvironment()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("EKVO_TIMING_SCALE").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

} // namespace

// The first argument is taken as the program name. Fields are stored as they are checked, so after
// Invalid some may already hold new values; ShowHelp leaves all of them unchanged.
DevServerSettings::Outcome DevServerSettings::parse(const QStringList &arguments, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for the Ekvo service on the loopback interface."));
    const QCommandLineOption help = parser.addHelpOption();
    for (const PortOption &option : kPortOptions) {
        parser.addOption({ QString::fromLatin1(option.name), QString::fromLatin1(option.description),
            QStringLiteral("port"), QString::number(this->*option.field) });
    }
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder (created when missing)."),
        QStringLiteral("folder"), QStringLiteral("ekvo-devserver-data"));
    const QCommandLineOption scale(
        QStringLiteral("time-scale"), QStringLiteral("Factor for every timer."), QStringLiteral("factor"));
    // This and some later locals have the same names as fields, so the fields need this->
    // throughout the function.
    const QCommandLineOption employees(QStringLiteral("employees"), QStringLiteral("Employees to seed."),
        QStringLiteral("count"), QString::number(this->employees));
    const QCommandLineOption seedPassword(QStringLiteral("seed-password"),
        QStringLiteral("Password of every seeded account."), QStringLiteral("password"), this->seedPassword);
    const QCommandLineOption httpGuid(QStringLiteral("http-guid"),
        QStringLiteral("Access GUID the organisation HTTP service asks for."), QStringLiteral("guid"), this->httpGuid);
    const QCommandLineOption directoryMode(QStringLiteral("directory-mode"),
        QStringLiteral("How clients download the directory: tcp or http (pages)."), QStringLiteral("mode"),
        QStringLiteral("tcp"));
    const QCommandLineOption updateVersion(QStringLiteral("update-version"),
        QStringLiteral("Version the update site offers."), QStringLiteral("version"), this->updateVersion);
    const QCommandLineOption updateDescription(QStringLiteral("update-description"),
        QStringLiteral("Release notes of that version."), QStringLiteral("text"), this->updateDescription);
    parser.addOptions({ data, scale, employees, seedPassword, httpGuid, directoryMode, updateVersion,
        updateDescription });

    // parse() is used rather than process(), which would print and end the program itself. Since
    // errors are tested first, an unknown option next to --help gives Invalid, not the help.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return Invalid;
    }
    if (parser.isSet(help)) {
        *message = parser.helpText();
        return ShowHelp;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
        return Invalid;
    }
    for (const PortOption &option : kPortOptions) {
        const QString name = QString::fromLatin1(option.name);
        // An option not given yields its declared default, so an untouched port passes through
        // here with its earlier value.
        if (!parsePort(parser.value(name), &(this->*option.field))) {
            *message = QStringLiteral("--%1: not a port number: %2").arg(name, parser.value(name));
            return Invalid;
        }
    }

    // The environment supplies the starting value; --time-scale replaces it when given.
    timeScale = scaleFromEnvironment();
    if (parser.isSet(scale)) {
        bool ok = false;
        timeScale = parser.value(scale).toDouble(&ok);
        if (!ok || timeScale <= 0) {
            *message = QStringLiteral("--time-scale: not a positive factor: %1").arg(parser.value(scale));
            return Invalid;
        }
    }

    bool ok = false;
    this->employees = parser.value(employees).toInt(&ok);
    // 0 is allowed here; it is only negative or unreadable counts that fail.
    if (!ok || this->employees < 0) {
        *message = QStringLiteral("--employees: not a count: %1").arg(parser.value(employees));
        return Invalid;
    }

    this->seedPassword = parser.value(seedPassword);
    if (this->seedPassword.isEmpty()) {
        *message = QStringLiteral("--seed-password: must not be empty");
        return Invalid;
    }

    this->httpGuid = parser.value(httpGuid);
    const QString mode = parser.value(directoryMode);
    if (mode != QLatin1String("tcp") && mode != QLatin1String("http")) {
        *message = QStringLiteral("--directory-mode: tcp or http, not %1").arg(mode);
        return Invalid;
    }
    directoryOverHttp = mode == QLatin1String("http");
    this->updateVersion = parser.value(updateVersion);
    this->updateDescription = parser.value(updateDescription);

    // Made absolute so that a later change of working directory does not move the data. The folder
    // is created last, so a command line with a wrong option leaves no folder behind; one that
    // exists already is fine.
    dataFolder = QDir(parser.value(data)).absolutePath();
    if (!QDir().mkpath(dataFolder)) {
        *message = QStringLiteral("--data: cannot create %1").arg(dataFolder);
        return Invalid;
    }
    return Run;
}

// 0 makes the system pick a port when the listener opens, so several servers can run side by side.
// The real numbers come from DevServer::portsJson().
void DevServerSettings::useFreePorts()
{
    loginPort = subPort = filePort = httpPort = relayPort = sitePort = 0;
}
