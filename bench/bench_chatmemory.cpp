// The program's memory while texts come into a conversation open on screen: the real program (the
// interface asked for, on an X server of its own, a process of its own: the bench's harness keeps
// every line its peers write) logged in as 王芳, her conversation with 张伟 opened as the main
// window or the conversation list opens a chat, and 张伟 (a library client) sending her texts 2 ms
// apart, each stored and shown on its own. The program's resident size is read once it idles after
// each round (the allocator's free pages given back first: what is read is what the program holds);
// printed per round are the size, the growth a text since the first round began and the chat panes
// on screen. With "closed" the same with no conversation before and none opened (what storing and
// listing alone cost).
// Usage: bench_chatmemory [texts a round] [rounds] [widget | qml] [open | closed].
#include "benchchild.h"
#include "benchprogram.h"
#include "benchsupport.h"
#include "core.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "recordslist.h"

#include "devserverprocess.h"
#include "ektest.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <malloc.h>

namespace {

const QString kOwn = QStringLiteral("10002"); // 王芳
const QString kPeer = QStringLiteral("10001"); // 张伟
const int kEmployees = 200;

int stored()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(QStringLiteral("select count(*) from msgrecord where loginekid = ? and ekid = ?"));
    query.addBindValue(kOwn);
    query.addBindValue(kPeer);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// One text of 张伟's stored before: the conversation she has.
bool seedConversation()
{
    QSqlQuery insert(CDatabase::getInstance()->connection());
    insert.prepare(QStringLiteral("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, "
                                  "datetime, msgstate, orgid, nodesplay, category) values (?, 0, ?, 0, 1, ?, '张伟', "
                                  "'上次的消息', ?, 1, '1001', 0, 0)"));
    insert.addBindValue(kOwn);
    insert.addBindValue(QUuid::createUuid().toString());
    insert.addBindValue(kPeer);
    insert.addBindValue(QDateTime::currentDateTime().addSecs(-3600).toString(Qt::ISODateWithMs));
    return insert.exec();
}

// The program idles: 300 ms with less than 10 ms of its GUI thread's time.
void settle()
{
    for (qint64 busySince = BenchSupport::threadCpuNs();;) {
        QTest::qWait(300);
        const qint64 cpu = BenchSupport::threadCpuNs();
        if (cpu - busySince < 10000000)
            return;
        busySince = cpu;
    }
}

double heldMb()
{
    settle();
    malloc_trim(0);
    return BenchProgram::rssMb();
}

// The widget chat panes on screen.
int panesShown()
{
    QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
    int shown = 0;
    for (RecordsList *list : main ? main->findChildren<RecordsList *>() : QList<RecordsList *>())
        shown += list->isVisible() ? 1 : 0;
    return shown;
}

using BenchChild::emitLine;

// The program's side: started against the stand-in, logged in, the conversation opened (or not);
// each "held" line on its standard input is answered with the texts stored and the memory held.
int runProgram(int argc, char *argv[])
{
    const bool widget = QLatin1String(argv[2]) == QLatin1String("widget");
    const bool open = QLatin1String(argv[3]) == QLatin1String("open");
    BenchProgram program;
    if (!program.start(argc, argv, widget, quint16(QString::fromLatin1(argv[4]).toUInt()),
            quint16(QString::fromLatin1(argv[5]).toUInt()))
        || (open && !seedConversation()) || !program.logIn(kEmployees, QStringLiteral("13800010002")))
        return 1;
    if (open) {
        Core::getInstance()->openChatView(kPeer, QString(), false, false, QString());
        if (widget && !QTest::qWaitFor([] { return panesShown() > 0; }, BenchProgram::WaitMs))
            return 1;
    }
    BenchChild::Commands commands;
    emitLine({ { "ready", true } });
    for (;;) {
        if (!QTest::qWaitFor([&] { return commands.text().contains('\n'); }, BenchProgram::WaitMs))
            return 1;
        if (commands.takeLine() != "held")
            return 0;
        const double held = heldMb();
        emitLine({ { "stored", stored() }, { "heldMb", held }, { "panes", panesShown() } });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 5 && QLatin1String(argv[1]) == QLatin1String("program"))
        return runProgram(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    BenchSupport::useTemporaryHome(home.path());
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    const int perRound = BenchSupport::intArgument(argc, argv, 1, 2000);
    const int rounds = BenchSupport::intArgument(argc, argv, 2, 2);
    const QString interface = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("widget");
    const QString open = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("open");
    DevServerProcess standIn;
    if (!standIn.start({ QStringLiteral("--employees"), QString::number(kEmployees), QStringLiteral("--seed-password"),
                           BenchProgram::password() },
            1.0, BenchProgram::WaitMs)) {
        out << "stand-in: " << standIn.errorText() << Qt::endl;
        return 1;
    }
    PeerOptions options;
    options.loginPort = standIn.loginPort();
    options.timingScale = 1.0;
    PeerProcess sender(QStringLiteral("zhangwei"));
    if (!sender.start(options)
        || OrgSteps::logIn(sender, QStringLiteral("zhangwei"), BenchProgram::password()).value(QStringLiteral("result")).toInt(-1) != 0) {
        out << "张伟 did not log in" << Qt::endl;
        return 1;
    }
    BenchChild::Program child(
        { interface, open, QString::number(standIn.loginPort()), QString::number(standIn.port(QStringLiteral("http"))) });
    QProcess &program = child.process();
    const QList<QJsonObject> &lines = child.lines();
    const auto next = [&](const char *key) -> QJsonObject {
        const int seen = lines.size();
        if (!EkTest::waitUntil([&] { return program.state() == QProcess::NotRunning || (lines.size() > seen && lines.last().contains(QLatin1String(key))); },
                BenchProgram::WaitMs)
            || lines.size() <= seen)
            return QJsonObject();
        return lines.last();
    };
    if (next("ready").isEmpty()) {
        out << "the program did not start" << Qt::endl;
        return 1;
    }
    const auto held = [&] {
        program.write("held\n");
        return next("heldMb");
    };
    out << interface << " interface, conversation " << open << ", " << rounds << " rounds of " << perRound
        << " texts 2 ms apart\n";
    const QJsonObject before = held();
    out << "held before: " << QString::number(before.value("heldMb").toDouble(), 'f', 1) << " MB" << Qt::endl;
    int sent = 0;
    for (int round = 1; round <= rounds; ++round) {
        const int goal = before.value("stored").toInt() + sent + perRound;
        if (!OrgSteps::callFails(sender, QStringLiteral("PeerMessages.sendBurst"),
                { kOwn.toDouble(), perRound, QStringLiteral("第%1轮").arg(round), 2 })
                 .isEmpty()) {
            out << "张伟 did not send" << Qt::endl;
            return 1;
        }
        QJsonObject now;
        EkTest::waitUntil([&] { return (now = held()).value("stored").toInt() >= goal || now.isEmpty(); }, BenchProgram::WaitMs);
        if (now.value("stored").toInt() < goal) {
            out << "the texts did not all arrive: " << now.value("stored").toInt() << " of " << goal << Qt::endl;
            return 1;
        }
        sent += perRound;
        const double growth = now.value("heldMb").toDouble() - before.value("heldMb").toDouble();
        out << sent << " texts: " << QString::number(now.value("heldMb").toDouble(), 'f', 1) << " MB held, "
            << QString::number(growth * 1024.0 / sent, 'f', 2) << " KB a text, " << now.value("panes").toInt()
            << " chat panes on screen" << Qt::endl;
    }
    program.write("quit\n");
    program.waitForFinished(60000);
    sender.stop();
    standIn.stop();
    return 0;
}
