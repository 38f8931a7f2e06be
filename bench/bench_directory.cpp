// Directory download: a stand-in seeded with N employees (default 10,000) in this process, the
// library logged in to it, and the whole employee list fetched and parsed into record maps three
// ways: the changes since nothing over the organisation command (batches), the full download over
// the organisation command (pieces joined), and the HTTP pages of 200. Beside them, in the same
// run, QJsonDocument parsing the same records as one JSON text (the HTTP reply form), alone and
// with the record maps built from it. Usage: bench_directory [employees].
#include "benchstandin.h"
#include "benchsupport.h"
#include "devdirectoryhttp.h"
#include "devserver.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "ekpaths.h"
#include "sdkdatamanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace EKSDK_NAMESPACE;
using BenchSupport::useTemporaryHome;

namespace {

const int kRounds = 3;
const int kPageLimit = 200;
const int kWaitMs = 120000;
const QString kPassword = QStringLiteral("bench-pw");

// Runs the event loop until done() holds (checked after each event) or the time is up.
bool runUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool logIn(const DevServer &server)
{
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("bench"));
    DataManager::getInstance()->loginHost = QStringLiteral("127.0.0.1");
    DataManager::getInstance()->loginPort = server.loginPort();
    int result = -1;
    const auto connection = QObject::connect(EkEnterprise::getInstance(), &EkEnterprise::loginOrgResult,
        [&result](const QVariant &answer) { result = answer.toMap().value(QStringLiteral("result")).toInt(); });
    EkEnterprise::getInstance()->loginOrg({ { QStringLiteral("orgid"), QStringLiteral("1001") },
        { QStringLiteral("userno"), QStringLiteral("zhangwei") }, { QStringLiteral("password"), kPassword } });
    runUntil([&result] { return result >= 0; });
    QObject::disconnect(connection);
    return result == 0;
}

// Milliseconds from the request until `employees` records have come as maps through the signal;
// -1 when they did not.
template <typename Signal>
double timeDownload(Signal signal, const QString &listKey, int employees, const std::function<void()> &request,
    const std::function<bool(const QVariantMap &)> &accept = {})
{
    int received = 0;
    const auto connection = QObject::connect(EkEnterprise::getInstance(), signal, [&](const QVariant &answer) {
        const QVariantMap map = answer.toMap();
        if (!accept || accept(map))
            received += map.value(listKey).toList().size();
    });
    QElapsedTimer timer;
    timer.start();
    request();
    const bool complete = runUntil([&] { return received >= employees; });
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return complete && received == employees ? ms : -1;
}

double httpPages(int employees)
{
    const auto isPage = [](const QVariantMap &map) { return map.value(QStringLiteral("result")).toInt() == 100; };
    return timeDownload(
        &EkEnterprise::recvEmp, QStringLiteral("emplist"), employees,
        [employees] {
            for (int page = 1; (page - 1) * kPageLimit < employees; ++page) {
                EkEnterprise::getInstance()->getEmpHttp(
                    QStringLiteral("TYPE=1&EKID=10001&ORGID=1001&PAGELIMIT=%1&PAGE=%2").arg(kPageLimit).arg(page));
            }
        },
        isPage);
}

// The same records as one JSON text, as the HTTP service answers the whole list.
QByteArray recordsAsJson(DevServer &server)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("TYPE"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("EKID"), QStringLiteral("10001"));
    query.addQueryItem(QStringLiteral("ORGID"), QStringLiteral("1001"));
    const DevHttpReply reply = DevDirectoryHttp::employees(server, { QStringLiteral("getorguser"), query, {} });
    return QJsonDocument(reply.body).toJson(QJsonDocument::Compact);
}

// Parse alone, and parse with one QVariantMap per record (what the library hands on).
QPair<double, double> timeJson(const QByteArray &json, int employees)
{
    QElapsedTimer timer;
    timer.start();
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const double parse = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QJsonDocument again = QJsonDocument::fromJson(json);
    QVariantList maps;
    for (const QJsonValue &entry : again.object().value(QStringLiteral("user")).toArray())
        maps.append(entry.toObject().toVariantMap());
    const double withMaps = timer.nsecsElapsed() / 1e6;
    const bool whole
        = document.object().value(QStringLiteral("user")).toArray().size() == employees && maps.size() == employees;
    return whole ? qMakePair(parse, withMaps) : qMakePair(-1.0, -1.0);
}

double best(const QList<double> &values)
{
    double found = -1;
    for (const double value : values) {
        if (value < 0)
            return -1;
        found = found < 0 ? value : std::min(found, value);
    }
    return found;
}

QString row(const QString &what, double ms, int employees)
{
    if (ms < 0)
        return QStringLiteral("%1 %2\n").arg(what, -46).arg(QStringLiteral("FAILED"), 9);
    return QStringLiteral("%1 %2 %3\n").arg(what, -46).arg(ms, 9, 'f', 1).arg(employees / ms * 1000.0, 11, 'f', 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    useTemporaryHome(folder.path() + QStringLiteral("/home"));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int employees = argc > 1 ? std::atoi(argv[1]) : 10000;

    DevServerSettings settings;
    settings.employees = employees;
    settings.seedPassword = kPassword;
    const std::unique_ptr<DevServer> standIn = startBenchStandIn(settings, folder.path() + QStringLiteral("/server"), out);
    if (!standIn)
        return 1;
    DevServer &server = *standIn;
    QSettings config(EkPaths::configFile(), QSettings::IniFormat);
    config.setValue(QStringLiteral("orghttp/port"), server.httpService().port());
    config.sync();
    if (!logIn(server)) {
        out << "log-in to the stand-in failed" << Qt::endl;
        return 1;
    }

    const QByteArray json = recordsAsJson(server);
    QList<double> batches, pieces, pages, parse, parseWithMaps;
    for (int round = 0; round < kRounds; ++round) {
        batches.append(timeDownload(&EkEnterprise::recvEmp, QStringLiteral("emplist"), employees, [] {
            EkEnterprise::getInstance()->getDeptEmp(
                { { QStringLiteral("userid"), QStringLiteral("13800010001") }, { QStringLiteral("lastdate"), 0.0 } });
        }));
        pieces.append(timeDownload(&EkEnterprise::recvEmpAll, QStringLiteral("emplist"), employees, [] {
            EkEnterprise::getInstance()->getEmp(
                { { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("deptno"), QString() } });
        }));
        pages.append(httpPages(employees));
        const QPair<double, double> figures = timeJson(json, employees);
        parse.append(figures.first);
        parseWithMaps.append(figures.second);
    }

    out << employees << " employees, best of " << kRounds << " rounds; ms, records/s\n";
    out << row(QStringLiteral("TCP changes since nothing (14/15 batches)"), best(batches), employees);
    out << row(QStringLiteral("TCP full download (7, pieces joined)"), best(pieces), employees);
    out << row(QStringLiteral("HTTP pages of 200 (getorguser)"), best(pages), employees);
    out << row(QStringLiteral("QJsonDocument::fromJson, same records"), best(parse), employees);
    out << row(QStringLiteral("QJsonDocument::fromJson + record maps"), best(parseWithMaps), employees);
    out << "JSON text of the records: " << json.size() / 1024 << " KiB" << Qt::endl;
    const bool complete = best(batches) >= 0 && best(pieces) >= 0 && best(pages) >= 0 && best(parse) >= 0;
    return complete ? 0 : 1;
}
