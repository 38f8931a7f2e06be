// The search box of the real program: the stand-in (a process of its own) seeded with N employees
// (default 50,000), the program's start-up as main does it on an X server of the bench's own, a
// log-in through the log-in window, and once the directory is stored (and a settling pause, as
// a person does not type at once), keys typed into the main view's search box one by one: each
// timed from the key event until the window has drawn the frame that shows the list (QML: the
// frame swapped; widgets: the result list painted and flushed), waited for in an event loop that
// wakes at the frame itself. First a key typed as the first download ends, timed to the first frame
// and to the frame that shows its results, with the longest wait of the GUI thread meanwhile. Then
// in turn: the first key once the directory is stored and settled, the texts of the issue typed
// key by key, then a key right after a directory push was handled (the list changed). Beside each
// text, in the same run, the searcher alone (cs_searcher::find over an index of the same stored
// contacts, the text typed after the one before). Min / median / max of the rounds.
//
// The pushes of each round (a new employee, then the same one renamed and moved to another
// department) are timed by the longest time an event posted to the GUI thread waited while the
// push was handled and its search list taken up (and one second after), beside the longest wait
// in a quiet stretch of the same length right after it: how long the window could answer no key.
// Usage: bench_searchbox [employees] [rounds] [qml | widget]
#include "benchprogram.h"
#include "contactlistcontroller.h"
#include "contactlistmodel.h"
#include "cs_searcher.h"
#include "ekquickitems.h"
#include "ektest.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

namespace {

const int kWaitMs = BenchProgram::WaitMs;
const int kSettleMs = 3000;

// The texts typed key by key, each into an emptied box.
const QStringList kTexts { QStringLiteral("hw"), QStringLiteral("z"), QStringLiteral("83"), QStringLiteral("zh"),
    QStringLiteral("138"), QStringLiteral("lina") };

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

QString spread(QList<double> values)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3")
        .arg(values.first(), 0, 'f', 2)
        .arg(values.at(values.size() / 2), 0, 'f', 2)
        .arg(values.last(), 0, 'f', 2);
}

// A key and what followed it: ns from the key event to the first frame drawn and to the first
// frame that showed results (-1: none), the longest wait of an event posted to the GUI thread
// meanwhile and the GUI thread's CPU time in ms.
struct Listing
{
    qint64 firstFrameNs = -1;
    qint64 listedNs = -1;
    double longestWaitMs = -1;
    double guiCpuMs = -1;
};

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class StallProbe;

// Under callgrind (--instr-atstart=no), the program's work from a key event until the frame that
// answers it is counted, and dumped after each key under its name (the typed text and the key).
class CountedKey
{
public:
    explicit CountedKey(QByteArray name)
        : m_name(std::move(name))
    {
        CALLGRIND_START_INSTRUMENTATION;
    }
    ~CountedKey()
    {
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(m_name.constData());
    }

private:
    QByteArray m_name;
};

// One interface's search box: empties it, types a key and waits for the frame that shows it.
class SearchBox
{
public:
    virtual ~SearchBox() = default;
    virtual bool ready() = 0;
    virtual void empty() = 0;
    // From the key event until the list is drawn; -1 when nothing was drawn.
    virtual qint64 typeKey(char key) = 0;
    // Types a key and follows the frames drawn after it until one shows results (at most a minute).
    Listing typeKeyUntilListed(char key, StallProbe &probe);
    // What the next keys are counted as under callgrind.
    QByteArray keyName;

protected:
    // Calls frame after each frame the window draws (a null one: no longer).
    virtual void onFrame(std::function<void()> frame) = 0;
    virtual void press(char key) = 0;
    // Whether the window shows results now.
    virtual bool listShown() = 0;
};

class QmlSearchBox : public SearchBox
{
public:
    bool ready() override
    {
        m_window = ProgramSteps::qmlMainWindow();
        return m_window && EkTest::activateWindow(m_window, kWaitMs)
            && (m_field = EkTest::windowItem(m_window, QStringLiteral("searchField")));
    }

    void empty() override
    {
        m_field->setProperty("text", QString());
        m_field->forceActiveFocus();
        EkTest::activateWindow(m_window, kWaitMs);
        QTest::qWait(50);
    }

    qint64 typeKey(char key) override
    {
        QEventLoop loop;
        bool swapped = false;
        const auto connection = QObject::connect(m_window, &QQuickWindow::frameSwapped, &loop, [&] {
            swapped = true;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        qint64 ns = 0;
        {
            const CountedKey counted(keyName);
            timer.start();
            QTest::keyClick(m_window, key);
            if (!swapped)
                loop.exec();
            ns = timer.nsecsElapsed();
        }
        QObject::disconnect(connection);
        return swapped ? ns : -1;
    }

protected:
    void onFrame(std::function<void()> frame) override
    {
        QObject::disconnect(m_frames);
        if (frame)
            m_frames = QObject::connect(m_window, &QQuickWindow::frameSwapped, m_window, frame);
    }

    void press(char key) override { QTest::keyClick(m_window, key); }

    bool listShown() override
    {
        QQuickItem *dropDown = EkTest::windowItem(m_window, QStringLiteral("searchDropDown"));
        return dropDown && dropDown->isVisible() && ContactListController::getInstance()->searchmodel()->rowCount() > 0;
    }

private:
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_field = nullptr;
    QMetaObject::Connection m_frames;
};

// Counts the paints of the result list; the loop given quits once the paint (and the window's
// flush around it) is done, and so is frame.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    QEventLoop *loop = nullptr;
    std::function<void()> frame;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (loop)
                QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
            if (frame)
                QMetaObject::invokeMethod(this, [this] { if (frame) frame(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

class WidgetSearchBox : public SearchBox
{
public:
    bool ready() override
    {
        QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
        if (!main)
            return false;
        main->activateWindow();
        m_edit = main->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        for (QListView *list : main->findChildren<QListView *>(QStringLiteral("messageListView"))) {
            if (list->model() == static_cast<QAbstractItemModel *>(ContactListController::getInstance()->searchmodel()))
                m_list = list;
        }
        if (!m_edit || !m_list)
            return false;
        m_list->viewport()->installEventFilter(&m_paints);
        return QTest::qWaitForWindowActive(main, kWaitMs);
    }

    void empty() override
    {
        m_edit->clear();
        m_edit->setFocus();
        QTest::qWait(50);
    }

    qint64 typeKey(char key) override
    {
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        const int before = m_paints.paints;
        m_paints.loop = &loop;
        QElapsedTimer timer;
        qint64 ns = 0;
        {
            const CountedKey counted(keyName);
            timer.start();
            QTest::keyClick(m_edit, key);
            loop.exec();
            ns = timer.nsecsElapsed();
        }
        m_paints.loop = nullptr;
        return m_paints.paints > before ? ns : -1;
    }

protected:
    void onFrame(std::function<void()> frame) override { m_paints.frame = std::move(frame); }
    void press(char key) override { QTest::keyClick(m_edit, key); }
    bool listShown() override { return m_list->isVisible() && m_list->model()->rowCount() > 0; }

private:
    QLineEdit *m_edit = nullptr;
    QListView *m_list = nullptr;
    PaintCounter m_paints;
};

// The longest time an event posted to the GUI thread waited there: a thread of its own posts one
// every millisecond, stamped, and the GUI thread notes how long it waited when it takes it.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_clock.start();
        m_poster = QThread::create([this] {
            while (!m_stop) {
                QCoreApplication::postEvent(this, new Stamp(m_clock.nsecsElapsed()));
                QThread::usleep(1000);
            }
        });
        m_poster->start();
    }

    ~StallProbe() override
    {
        m_stop = true;
        m_poster->wait();
        delete m_poster;
        QCoreApplication::removePostedEvents(this);
    }

    void reset() { m_longest = 0; }
    double longestMs() const { return double(m_longest) / 1e6; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != Stamp::Type)
            return QObject::event(event);
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - static_cast<Stamp *>(event)->posted);
        return true;
    }

private:
    struct Stamp : QEvent
    {
        static constexpr QEvent::Type Type = QEvent::Type(QEvent::User + 71);
        explicit Stamp(qint64 at)
            : QEvent(Type)
            , posted(at)
        {
        }
        qint64 posted;
    };

    QElapsedTimer m_clock;
    QThread *m_poster = nullptr;
    std::atomic<bool> m_stop { false };
    qint64 m_longest = 0;
};

Listing SearchBox::typeKeyUntilListed(char key, StallProbe &probe)
{
    Listing listing;
    QEventLoop loop;
    QElapsedTimer timer;
    onFrame([&] {
        const qint64 at = timer.nsecsElapsed();
        if (listing.firstFrameNs < 0)
            listing.firstFrameNs = at;
        if (listing.listedNs < 0 && listShown()) {
            listing.listedNs = at;
            loop.quit();
        }
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double cpuBefore = threadCpuMs();
    probe.reset();
    {
        const CountedKey counted(keyName);
        timer.start();
        press(key);
        if (listing.listedNs < 0)
            loop.exec();
    }
    listing.longestWaitMs = probe.longestMs();
    listing.guiCpuMs = threadCpuMs() - cpuBefore;
    onFrame(nullptr);
    return listing;
}

// Runs the event loop for ms milliseconds.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QVector<cs_char> units(const QString &text)
{
    QVector<cs_char> buffer(text.size() + 1, 0);
    for (int i = 0; i < text.size(); ++i)
        buffer[i] = text.at(i).unicode();
    return buffer;
}

// The stored colleagues' name, phone, department and post, as the search box indexes them.
cs_list *indexOfStoredContacts()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.exec(QStringLiteral("select emp.name, emp.phone, dept.name, emp.post from emp, dept where "
                              "dept.loginekid = emp.loginekid and dept.orgid = emp.orgid and dept.deptno = emp.deptno"));
    cs_list *index = cl_create();
    QVector<cs_item *> items;
    while (query.next()) {
        cs_item *item = ci_create();
        item->id = items.size();
        for (int column = 0; column < 4; ++column)
            ci_add(item, cii_create(units(query.value(column).toString()).constData()));
        items << item;
    }
    cl_add_all(index, items.data(), items.size());
    return index;
}

// The searcher alone over the same contacts: each text typed after the one before, as the box
// asks it; ms per prefix, the first one typed after an empty box.
QList<double> searcherTimes(cs_searcher &searcher, const QString &text)
{
    QList<double> times;
    searcher.find("", CS_MODE_PINYIN);
    for (int length = 1; length <= text.size(); ++length) {
        const QByteArray bytes = text.left(length).toUtf8();
        QElapsedTimer timer;
        timer.start();
        searcher.find(bytes.constData(), CS_MODE_PINYIN);
        times << ms(timer.nsecsElapsed());
    }
    return times;
}

// A colleague the service pushes: a new employee of department 1, or (changed) the same one
// renamed and moved to department 3.
QVariantMap pushedEmployee(int number, bool changed = false)
{
    const QString userId = QStringLiteral("bench%1").arg(number);
    const int editType = changed ? 1 : 0;
    return { { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("edittype"), editType },
        { QStringLiteral("userid"), userId },
        { QStringLiteral("emplist"),
            QVariantList { QVariantMap { { QStringLiteral("ekid"), QString::number(900000 + number) },
                { QStringLiteral("userid"), userId },
                { QStringLiteral("name"), (changed ? QStringLiteral("改名%1") : QStringLiteral("推送%1")).arg(number) },
                { QStringLiteral("phone"), QStringLiteral("1390000%1").arg(number, 4, 10, QLatin1Char('0')) },
                { QStringLiteral("deptno"), changed ? QStringLiteral("3") : QStringLiteral("1") },
                { QStringLiteral("edittype"), editType } } } } };
}

// The longest wait of the GUI thread while a push is handled as the library's signal delivers it
// (queued) and its search list is taken up, and one second after; the same measure over a quiet
// stretch of the same length right after. Both in ms; the push's -1 when the list was not taken
// up.
QPair<double, double> pushStall(StallProbe &probe, const QVariantMap &push)
{
    QSignalSpy indexed(ContactListController::getInstance(), SIGNAL(contactsIndexed()));
    QElapsedTimer clock;
    clock.start();
    probe.reset();
    QMetaObject::invokeMethod(
        OrgArchController::getInstance(), [push] { OrgArchController::getInstance()->slot_onRecvEmpSingle(push); },
        Qt::QueuedConnection);
    const bool taken = indexed.count() || indexed.wait(kWaitMs);
    spin(1000);
    const double pushed = taken ? probe.longestMs() : -1;
    const int length = int(clock.elapsed());
    probe.reset();
    spin(length);
    return { pushed, probe.longestMs() };
}

} // namespace

int main(int argc, char *argv[])
{
    const int employees = BenchSupport::intArgument(argc, argv, 1, 50000);
    const int rounds = BenchSupport::intArgument(argc, argv, 2, 3);
    const bool widget = argc > 3 && QLatin1String(argv[3]) == QLatin1String("widget");
    BenchProgram program;
    QTextStream out(stdout);
    if (!program.start(argc, argv, widget, employees))
        return 1;
    // The list read and indexed on its thread, where the program does so: when it was last taken
    // up, from the log-in's start.
    QElapsedTimer clock;
    clock.start();
    double indexedMs = -1;
    const QMetaObject::Connection indexing = QObject::connect(ContactListController::getInstance(),
        &ContactListController::contactsIndexed, [&] { indexedMs = ms(clock.nsecsElapsed()); });
    // A key typed as the first download ends: the box made ready while the directory comes.
    double loadedMs = -1;
    QEventLoop untilLoaded;
    QObject::connect(OrgArchController::getInstance(), &OrgArchController::loadCompleteResult, &untilLoaded, [&] {
        if (loadedMs < 0)
            loadedMs = ms(clock.nsecsElapsed());
        untilLoaded.quit();
    });
    StallProbe probe;
    if (!program.startLogIn())
        return 1;
    std::unique_ptr<SearchBox> box;
    if (widget)
        box = std::make_unique<WidgetSearchBox>();
    else
        box = std::make_unique<QmlSearchBox>();
    if (!QTest::qWaitFor([&] { return box->ready(); }, kWaitMs)) {
        out << "no search box" << Qt::endl;
        return 1;
    }
    box->empty();
    if (loadedMs < 0) {
        QTimer::singleShot(kWaitMs, &untilLoaded, &QEventLoop::quit);
        untilLoaded.exec();
    }
    const double keyAfterLoadMs = ms(clock.nsecsElapsed()) - loadedMs;
    box->keyName = "download end/z";
    const Listing atLoad = box->typeKeyUntilListed('z', probe);
    if (!program.waitForDirectory(employees))
        return 1;
    const double storedMs = ms(clock.nsecsElapsed());
    spin(kSettleMs);
    QObject::disconnect(indexing);
    const double indexedBeforeTyping = indexedMs;
    cs_list *index = indexOfStoredContacts();
    cs_searcher searcher(index);

    QList<double> firstKey;
    QMap<QString, QList<QList<double>>> typed;
    QMap<QString, QList<QList<double>>> alone;
    QList<double> afterPush;
    QList<double> afterPushIndexed;
    QList<double> addStall;
    QList<double> changeStall;
    QList<double> quietStall;
    for (int round = 0; round < rounds; ++round) {
        box->empty();
        if (round == 0) {
            box->keyName = "settled/z";
            firstKey << ms(box->typeKey('z'));
        }
        for (const QString &text : kTexts) {
            box->empty();
            QList<double> keys;
            for (int length = 1; length <= text.size(); ++length) {
                box->keyName = (text + QLatin1Char('/') + text.left(length)).toUtf8();
                keys << ms(box->typeKey(text.at(length - 1).toLatin1()));
            }
            typed[text] << keys;
            alone[text] << searcherTimes(searcher, text);
        }
        box->empty();
        QSignalSpy indexed(ContactListController::getInstance(), SIGNAL(contactsIndexed()));
        OrgArchController::getInstance()->slot_onRecvEmpSingle(pushedEmployee(round));
        box->keyName = "after a push/t";
        afterPush << ms(box->typeKey('t'));
        // Where the program reads the changed list on its thread: a key once it is in.
        if (indexed.isValid() && (indexed.count() || indexed.wait(kWaitMs))) {
            box->empty();
            box->keyName = "pushed list in/t";
            afterPushIndexed << ms(box->typeKey('t'));
        }
        box->empty();
        spin(kSettleMs);
        const QPair<double, double> added = pushStall(probe, pushedEmployee(rounds + round));
        const QPair<double, double> changed = pushStall(probe, pushedEmployee(rounds + round, true));
        addStall << added.first;
        changeStall << changed.first;
        quietStall << added.second << changed.second;
    }
    out << employees << " employees, " << (widget ? "widget" : "QML") << " interface, " << rounds
        << " rounds, ms from the key event to the list drawn (min / median / max)\n";
    out << "list and index read on their thread: "
        << (indexedBeforeTyping < 0 ? QStringLiteral("not before the keys")
                          : QStringLiteral("taken up %1 ms after the log-in's start, the directory seen stored at %2 ms")
                                .arg(indexedBeforeTyping, 0, 'f', 0)
                                .arg(storedMs, 0, 'f', 0))
        << "\n";
    out << "a key as the first download ends (z, " << QString::number(keyAfterLoadMs, 'f', 1)
        << " ms after it): first frame " << QString::number(ms(atLoad.firstFrameNs), 'f', 1) << " ms, results drawn "
        << QString::number(ms(atLoad.listedNs), 'f', 1) << " ms; meanwhile the longest wait of the GUI thread "
        << QString::number(atLoad.longestWaitMs, 'f', 1) << " ms, its CPU " << QString::number(atLoad.guiCpuMs, 'f', 1)
        << " ms\n";
    out << "| typed | key | program | searcher alone |\n|---|---|---|---|\n";
    out << "| z, the first key once settled | z | " << spread(firstKey) << " | |\n";
    for (const QString &text : kTexts) {
        for (int key = 0; key < text.size(); ++key) {
            QList<double> programTimes;
            QList<double> searcherOnly;
            for (const QList<double> &roundTimes : typed[text])
                programTimes << roundTimes.value(key, -1);
            for (const QList<double> &roundTimes : alone[text])
                searcherOnly << roundTimes.value(key, -1);
            out << "| " << text << " | " << text.left(key + 1) << " | " << spread(programTimes) << " | "
                << QStringLiteral("%1").arg(spread(searcherOnly)) << " |\n";
        }
    }
    out << "| t, the first key after a directory push | t | " << spread(afterPush) << " | |\n";
    if (!afterPushIndexed.isEmpty())
        out << "| t, once the pushed list is indexed | t | " << spread(afterPushIndexed) << " | |\n";
    const auto over16 = [](const QList<double> &stalls) {
        return int(std::count_if(stalls.begin(), stalls.end(), [](double stall) { return stall < 0 || stall > 16; }));
    };
    out << "\nlongest wait of the GUI thread, ms (min / median / max): a push of a new employee "
        << spread(addStall) << "; of a change (renamed, moved) " << spread(changeStall)
        << "; a quiet stretch as long, right after each " << spread(quietStall) << "\n";
    out << "over 16 ms (or the list not taken up): " << over16(addStall) + over16(changeStall) << " of "
        << addStall.size() + changeStall.size() << " pushes, " << over16(quietStall) << " of " << quietStall.size()
        << " quiet stretches\n";
    out.flush();
    cl_free(index);
    return 0;
}
