// What one web page costs the program in memory: the stand-in (a process of its own) seeded with N
// employees (default 2,000), the program's start-up as main does it on an X server of the bench's
// own, a log-in, five chats opened, then 应用 → 企业主页 (the tile a person clicks), its page
// loaded and drawn, and its window closed again. The program's resident size (VmRSS) after the
// log-in, with the five chats, with the page shown and after its window is gone (each after a
// settling pause), and the GL drivers mapped with the chats and with the page. One run per
// process: run it several times for min / max.
// Usage: bench_webpage [qml | widget] [employees] [seconds after the window closed, default 15]
#include "benchprogram.h"
#include "core.h"
#include "ekquickitems.h"
#include "ektest.h"
#include "mainwindowsteps.h"

#include <QFile>
#include <QMap>
#include <QQuickWindow>
#include <QTextStream>

#include <algorithm>

namespace {

const int kWaitMs = BenchProgram::WaitMs;
const int kSettleMs = 5000;

QQuickWindow *webWindow()
{
    return EkTest::shownWindow(QStringLiteral("webAppView"));
}

bool openSitePage(bool widget)
{
    if (widget)
        return MainWindowSteps::clickAppTile(QStringLiteral("企业主页"), kWaitMs);
    QQuickWindow *main = ProgramSteps::qmlMainWindow();
    if (!main || !EkTest::activateWindow(main, kWaitMs))
        return false;
    EkTest::click(main, QStringLiteral("appTab"));
    const QString tile = QStringLiteral("appTile_企业主页");
    if (!QTest::qWaitFor([&] { return EkTest::itemShown(main, tile); }, kWaitMs))
        return false;
    EkTest::click(main, tile);
    return true;
}

// Resident kB per mapped file (anonymous memory as "[anonymous]").
QMap<QString, qint64> residentByMapping()
{
    QMap<QString, qint64> resident;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return resident;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !line.endsWith(':')) {
            current = fields.size() >= 6 ? QString::fromUtf8(fields.at(5)) : QStringLiteral("[anonymous]");
            if (current.startsWith(QLatin1Char('[')) && current != QLatin1String("[heap]"))
                current = QStringLiteral("[anonymous]");
        } else if (line.startsWith("Rss:")) {
            resident[current] += fields.value(1).toLongLong();
        }
    }
    return resident;
}

// The mappings that grew most from before to after, in MB.
QString largestGrowth(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after, int count)
{
    QList<QPair<qint64, QString>> growth;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        growth << qMakePair(it.value() - before.value(it.key()), it.key());
    std::sort(growth.begin(), growth.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList shown;
    for (int i = 0; i < qMin(count, growth.size()); ++i)
        shown << QStringLiteral("%1 %2").arg(growth.at(i).second.section(QLatin1Char('/'), -1)).arg(growth.at(i).first / 1024.0, 0, 'f', 1);
    return shown.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char *argv[])
{
    const bool widget = argc > 1 && QLatin1String(argv[1]) == QLatin1String("widget");
    const int employees = BenchSupport::intArgument(argc, argv, 2, 2000);
    const int closedSettleMs = 1000 * BenchSupport::intArgument(argc, argv, 3, 15);
    BenchProgram program;
    QTextStream out(stdout);
    if (!program.start(argc, argv, widget, employees) || !program.logIn(employees))
        return 1;
    QTest::qWait(kSettleMs);
    const double loggedInMb = BenchProgram::rssMb();
    for (int peer = 10002; peer <= 10006; ++peer)
        Core::getInstance()->openChatView(QString::number(peer), QString(), false, false, QString());
    QTest::qWait(kSettleMs);
    const double chatsMb = BenchProgram::rssMb();
    const QMap<QString, qint64> chatsMappings = residentByMapping();
    const QStringList chatsDrivers = EkTest::glDriversOf(QCoreApplication::applicationPid());
    if (!openSitePage(widget)
        || !QTest::qWaitFor([] { return webWindow() && EkTest::itemText(webWindow(), QStringLiteral("webStatus"))
                                                              == QStringLiteral("企业主页"); },
            kWaitMs)
        || !QTest::qWaitFor(
            [] { return EkTest::darkPixelsShown(EkTest::windowItem(webWindow(), QStringLiteral("webView"))) > 200; },
            kWaitMs)) {
        out << "the page did not show" << Qt::endl;
        return 1;
    }
    QTest::qWait(kSettleMs);
    const double pageMb = BenchProgram::rssMb();
    const QStringList pageDrivers = EkTest::glDriversOf(QCoreApplication::applicationPid());
    webWindow()->close();
    if (!QTest::qWaitFor([] { return webWindow() == nullptr; }, kWaitMs)) {
        out << "the page's window did not close" << Qt::endl;
        return 1;
    }
    // What the program gives back once no web window is left comes after its own pause (10 s).
    QTest::qWait(closedSettleMs);
    const double closedMb = BenchProgram::rssMb();
    const QMap<QString, qint64> closedMappings = residentByMapping();
    out << (widget ? "widget" : "QML") << " interface, " << employees << " employees, VmRSS in MB (closed: "
        << closedSettleMs / 1000 << " s after)\n"
        << "| logged in | five chats | page shown | page closed | closed - chats | GL drivers, chats | GL drivers, page |\n"
        << "|---|---|---|---|---|---|---|\n"
        << "| " << QString::number(loggedInMb, 'f', 1) << " | " << QString::number(chatsMb, 'f', 1) << " | "
        << QString::number(pageMb, 'f', 1) << " | " << QString::number(closedMb, 'f', 1) << " | "
        << QString::number(closedMb - chatsMb, 'f', 1) << " | " << (chatsDrivers.isEmpty() ? "-" : chatsDrivers.join(' '))
        << " | " << (pageDrivers.isEmpty() ? "-" : pageDrivers.join(' ')) << " |\n"
        << "grown from the chats to the page closed, MB: " << largestGrowth(chatsMappings, closedMappings, 8)
        << Qt::endl;
    return 0;
}
