// The widget chat pane scrolling back: one conversation of 100,000 records (by default), its view
// opened at the newest records, then "查看更多消息" clicked until 1,000 records (by default) are
// shown. Each load is timed from the click until the view is laid out and painted; printed are
// min / median / max and the median of the last 20 loads over the median of the first 20 (1 when a
// load costs the same however many rows are shown); beside it, in the same run, a rebuild of every
// row shown at the end (what each load cost before older records joined at the top). Each load's
// CPU time on the GUI thread is printed too: on a shared machine the wall time waits for the cores.
// With "window", the same in the real program's main window: the program started in the bench
// process on an X server of its own (its style sheet, fonts and panes), logged in to the stand-in,
// the conversation stored beside its directory and opened as the main window opens a chat.
// Usage: bench_chatpane [records] [shown] [window].
#include "benchprogram.h"
#include "core.h"
#include "cdatabase.h"
#include "chatcontrollerwidget.h"
#include "datamanager.h"
#include "msgbaselistmodel.h"
#include "recordslist.h"
#include "utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString Own = QStringLiteral("10001");
const QString Org = QStringLiteral("1001");
const QString Peer = QStringLiteral("20002");

// One record every 100 s, a longer pause every seventh: time rows come and go as pages join.
void seed(int rows)
{
    QSqlDatabase db = CDatabase::getInstance()->connection();
    const QDateTime start = QDateTime::currentDateTime().addSecs(-200LL * rows);
    db.transaction();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("insert into msgrecord(loginekid,msgtype,msgid,send,read,ekid,name,content,datetime,"
                                 "msgstate,orgid,nodesplay,category)values(?,0,?,?,1,?,?,?,?,1,?,0,0)"));
    for (int i = 0; i < rows; ++i) {
        query.addBindValue(Own);
        query.addBindValue(QUuid::createUuid().toString());
        query.addBindValue(i % 2);
        query.addBindValue(Peer);
        query.addBindValue(QStringLiteral("王芳"));
        query.addBindValue(QStringLiteral("message %1 with some ordinary chat text in it").arg(i));
        query.addBindValue(start.addSecs(100LL * i + (i / 7) * 400).toString(Qt::ISODateWithMs));
        query.addBindValue(Org);
        query.exec();
    }
    db.commit();
}

int recordRows(const RecordsList &list)
{
    int rows = 0;
    for (int row = 0; row < list.count(); ++row)
        rows += list.itemKind(row) == RecordsList::RecordItem ? 1 : 0;
    return rows;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double medianMs(QList<qint64> loads)
{
    if (loads.isEmpty())
        return 0;
    std::sort(loads.begin(), loads.end());
    return ms(loads.at(loads.size() / 2));
}

// The records list of the conversation in the real main window, opened as a chat is opened there.
RecordsList *openInMainWindow(qint64 *openNs)
{
    QElapsedTimer timer;
    timer.start();
    Core::getInstance()->openChatView(Peer, QString(), false, false, QString());
    RecordsList *list = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
            for (RecordsList *candidate : main ? main->findChildren<RecordsList *>() : QList<RecordsList *>()) {
                if (candidate->isVisible() && recordRows(*candidate) > 0)
                    list = candidate;
            }
            return list != nullptr;
        },
        BenchProgram::WaitMs);
    *openNs = timer.nsecsElapsed();
    return opened ? list : nullptr;
}

// A records list of the conversation in a plain window of its own (offscreen).
RecordsList *openAlone(QWidget &window, qint64 *openNs)
{
    window.resize(620, 560);
    auto *layout = new QVBoxLayout(&window);
    auto *list = new RecordsList(USERDATA { 0, Peer }, &window);
    layout->addWidget(list);
    window.show();
    QElapsedTimer timer;
    timer.start();
    emit ChatControllerWidget::getInstance()->getModel(Peer)->sigUpdateList();
    QApplication::processEvents();
    *openNs = timer.nsecsElapsed();
    return list;
}

// One press of the link, until the list is drawn again (a function of its own, so that a profiler
// can count this alone: callgrind --toggle-collect='*loadOlderRecords*').
[[gnu::noinline]] void loadOlderRecords(QLabel &link, RecordsList &list)
{
    emit link.linkActivated(QStringLiteral("more"));
    QApplication::processEvents();
    list.viewport()->repaint();
}

} // namespace

int main(int argc, char *argv[])
{
    const int records = BenchSupport::intArgument(argc, argv, 1, 100000);
    const int wanted = BenchSupport::intArgument(argc, argv, 2, 1000);
    const bool inMainWindow = argc > 3 && QLatin1String(argv[3]) == QLatin1String("window");
    QTextStream out(stdout);
    QTemporaryDir home;
    BenchProgram program;
    std::unique_ptr<QApplication> app;
    if (inMainWindow) {
        if (!program.start(argc, argv, true, 2000) || !program.logIn(2000))
            return 1;
    } else {
        BenchSupport::useTemporaryHome(home.path());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(Own.toUInt()));
        DataManager::getInstance()->setOrgId(Org);
        Utils::getInstance()->writeConfig(QStringLiteral("showwidget"), QStringLiteral("model"), true);
    }
    seed(records);
    QWidget window;
    qint64 openNs = 0;
    RecordsList *list = inMainWindow ? openInMainWindow(&openNs) : openAlone(window, &openNs);
    if (!list) {
        out << "the conversation did not open" << Qt::endl;
        return 1;
    }
    const int opened = recordRows(*list);
    QElapsedTimer timer;

    QList<qint64> loads;
    QList<qint64> loadsCpu;
    while (recordRows(*list) < wanted) {
        auto *link = list->findChild<QLabel *>(QStringLiteral("moreRecordsLink"));
        if (!link)
            break;
        // Where a person clicks it: the top of the conversation, scrolled to before the click.
        list->scrollToTop();
        QApplication::processEvents();
        timer.restart();
        const qint64 cpu = BenchSupport::threadCpuNs();
        loadOlderRecords(*link, *list);
        loads << timer.nsecsElapsed();
        loadsCpu << BenchSupport::threadCpuNs() - cpu;
    }
    const int shown = recordRows(*list);
    timer.restart();
    // Every row made again (a rebuild now keeps the rows of records shown).
    list->clearListWidget();
    list->onUpdateList();
    QApplication::processEvents();
    list->viewport()->repaint();
    const qint64 rebuildNs = timer.nsecsElapsed();

    QList<qint64> sorted = loads;
    std::sort(sorted.begin(), sorted.end());
    const qint64 worst = sorted.isEmpty() ? 0 : sorted.last();
    const int edge = qMin(20, loads.size() / 2);
    out << (inMainWindow ? "in the main window, " : "alone, offscreen, ") << "records " << records << ", opened with " << opened << " shown, " << loads.size() << " loads to " << shown
        << " shown\n";
    out << "open (newest records): " << QString::number(ms(openNs), 'f', 1) << " ms\n";
    if (!sorted.isEmpty()) {
        out << "per load, min / median / max: " << QString::number(ms(sorted.first()), 'f', 1) << " / "
            << QString::number(ms(sorted.at(sorted.size() / 2)), 'f', 1) << " / " << QString::number(ms(worst), 'f', 1)
            << " ms; first " << QString::number(ms(loads.first()), 'f', 1) << ", last "
            << QString::number(ms(loads.last()), 'f', 1) << " ms; "
            << std::count_if(loads.begin(), loads.end(), [](qint64 ns) { return ns >= 30000000; })
            << " loads of 30 ms or more\n";
        QList<qint64> cpuSorted = loadsCpu;
        std::sort(cpuSorted.begin(), cpuSorted.end());
        out << "per load, CPU time of the GUI thread, min / median / max: " << QString::number(ms(cpuSorted.first()), 'f', 1)
            << " / " << QString::number(ms(cpuSorted.at(cpuSorted.size() / 2)), 'f', 1) << " / "
            << QString::number(ms(cpuSorted.last()), 'f', 1) << " ms; median of the last " << edge << " / of the first "
            << edge << ": " << QString::number(medianMs(loadsCpu.mid(loadsCpu.size() - edge)) / medianMs(loadsCpu.mid(0, edge)), 'f', 2)
            << "\n";
        out << "median of the last " << edge << " loads / median of the first " << edge << ": "
            << QString::number(medianMs(loads.mid(loads.size() - edge)) / medianMs(loads.mid(0, edge)), 'f', 2) << " ("
            << QString::number(medianMs(loads.mid(loads.size() - edge)), 'f', 1) << " / "
            << QString::number(medianMs(loads.mid(0, edge)), 'f', 1) << " ms)\n";
    }
    out << "rebuild of all " << shown << " rows shown (each load before): " << QString::number(ms(rebuildNs), 'f', 1)
        << " ms\n";
    out << "worst load / 30 ms goal: " << QString::number(double(worst) / 30e6, 'f', 2) << "\n";
    return 0;
}
