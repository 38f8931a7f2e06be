/*
 * Runs a process that a test drives by JSON lines: it reads calls on stdin, hands them to the
 * library through a PeerDispatcher and writes the answers on stdout. main first sets the log-in
 * server, then registers the calls, objects and converters, and only then opens the channel that
 * delivers lines. From there the event loop does the work: each line goes through handleLine,
 * whose result is written back at once. The log-in host and port live in the DataManager
 * singleton, which both the command line and a later DataManager.setServer call change through the
 * same check.
 */
#include "ekfiletrans.h"
#include "ektimings.h"
#include "crashtrace.h"
#include "peerdispatcher.h"
#include "peermedia.h"
#include "peermessages.h"
#include "peerorgrecords.h"
#include "peerpacketdump.h"
#include "peerrecords.h"
#include "peerpooledtransfer.h"
#include "peertransfer.h"
#include "sdkdatamanager.h"
#include "stdiochannel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <cstdio>

using EKSDK_NAMESPACE::DataManager;
using EKSDK_NAMESPACE::EkFileTrans;
using EKSDK_NAMESPACE::EkTimings;

namespace {

// Checks both values before it stores either, so a refused pair leaves the former server in place.
// A port must be a JSON number: the text "5000" is refused by isDouble(), and 80.5 is refused
// because toInt(-1) gives -1 for a number that is not whole.
bool setLoginServer(const QString &host, const QJsonValue &port, QString &error)
{
    const int number = port.toInt(-1);
    if (host.isEmpty() || !port.isDouble() || number < 1 || number > 65535) {
        error = QStringLiteral("expects a host and a port number");
        return false;
    }
    DataManager::getInstance()->loginHost = host;
    DataManager::getInstance()->loginPort = quint16(number);
    return true;
}

void registerPeerCalls(PeerDispatcher &dispatcher)
{
    dispatcher.registerFunction(
        QStringLiteral("peer.ping"), [](const QJsonArray &, QString &) { return QJsonValue(QStringLiteral("pong")); });
    // Reports the settings this process really runs with, so that a test can compare them with
    // what it meant to set.
    dispatcher.registerFunction(QStringLiteral("peer.env"), [](const QJsonArray &, QString &) {
        return QJsonValue(QJsonObject {
            { QStringLiteral("home"), QDir::homePath() },
            { QStringLiteral("tz"), qEnvironmentVariable("TZ") },
            { QStringLiteral("timingScale"), EkTimings::scale() },
            { QStringLiteral("loginHost"), DataManager::getInstance()->loginHost.get() },
            { QStringLiteral("loginPort"), int(DataManager::getInstance()->loginPort) },
        });
    });
    dispatcher.registerFunction(QStringLiteral("peer.quit"), [](const QJsonArray &, QString &) {
        // After this call's answer is written.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return QJsonValue(true);
    });
}

void registerSessionCalls(PeerDispatcher &dispatcher)
{
    dispatcher.registerFunction(QStringLiteral("DataManager.createUuid"),
        [](const QJsonArray &, QString &) { return QJsonValue(DataManager::getInstance()->createUuid()); });
    dispatcher.registerFunction(QStringLiteral("DataManager.sessionUuid"),
        [](const QJsonArray &, QString &) { return QJsonValue(DataManager::getInstance()->sessionUuid); });
    // The organisation log-in values re-login sends (the password stays inside).
    dispatcher.registerFunction(QStringLiteral("DataManager.orgLogin"), [](const QJsonArray &, QString &) {
        const DataManager *data = DataManager::getInstance();
        return QJsonValue(QJsonObject { { QStringLiteral("orgid"), data->orgIdText.get() },
            { QStringLiteral("userno"), data->orgUserNo.get() } });
    });
    // The result is null whether the server was set or not; a refusal shows only in error.
    dispatcher.registerFunction(QStringLiteral("DataManager.setServer"), [](const QJsonArray &args, QString &error) {
        if (PeerDispatcher::expectArguments(args, 2, error))
            setLoginServer(args.at(0).toString(), args.at(1), error);
        return QJsonValue();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    EkTest::installCrashTrace();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ekvo-testpeer"));
    PeerPacketDump::startFromEnvironment();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives the Ekvo library by JSON lines on stdin and stdout."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("login-host"), QStringLiteral("Log-in server host."),
        QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(
        QStringLiteral("login-port"), QStringLiteral("Log-in server port."), QStringLiteral("port"));
    parser.addOptions({ host, port });
    // Ends the process itself on --help or an unknown option, so what follows runs only with
    // arguments that were understood.
    parser.process(app);
    // The peer talks to the loopback stand-in unless told otherwise, never to a real service.
    QString error;
    // A port text that is no number becomes 0 here, which setLoginServer refuses. Without the
    // option, the port DataManager already holds goes through the same check.
    const QJsonValue portValue = parser.isSet(port) ? QJsonValue(parser.value(port).toInt())
                                                    : QJsonValue(int(DataManager::getInstance()->loginPort));
    if (!setLoginServer(parser.value(host), portValue, error)) {
        // Goes to stderr because stdout carries only JSON lines for the driver.
        std::fprintf(stderr, "ekvo-testpeer: --login-host/--login-port: %s\n", qPrintable(error));
        return 2;
    }

    // Lines the dispatcher sends through this function and the answers written below share
    // StdioChannel::writeLine, and so one output.
    PeerDispatcher dispatcher([](const QJsonObject &line) { StdioChannel::writeLine(line); });
    registerPeerCalls(dispatcher);
    registerSessionCalls(dispatcher);
    PeerRecords::registerConverters(dispatcher.converters());
    PeerRecords::registerObjects(dispatcher);
    PeerOrgRecords::registerConverters(dispatcher.converters());
    PeerOrgRecords::registerObjects(dispatcher);
    PeerTransfer::registerConverters(dispatcher.converters());
    PeerTransfer::registerObjects(dispatcher);
    PeerTransfer::registerFunctions(dispatcher);
    PeerPooledTransfer::registerConverters(dispatcher.converters());
    PeerPooledTransfer::registerObjects(dispatcher);
    PeerMedia::registerWith(dispatcher);
    PeerMessages::registerWith(dispatcher);

    // Created after all registrations, so that the first line finds its call known. It is also
    // declared after the dispatcher and thus destroyed before it, which matters because the slot
    // below holds the dispatcher by reference.
    StdioChannel channel;
    QObject::connect(&channel, &StdioChannel::lineReceived, &app,
        [&dispatcher](const QByteArray &line) { StdioChannel::writeLine(dispatcher.handleLine(line)); });
    QObject::connect(&channel, &StdioChannel::closed, &app, [] { QCoreApplication::exit(0); });
    const int status = app.exec();
    // The transfers' threads end while the application object still exists.
    EkFileTrans::getInstance()->endTransfers();
    return status;
}
