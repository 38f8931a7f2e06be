/*
 * Runs both sides of a remote-desktop session by starting outside programs and exchanging control
 * messages. The asking side gets a port from the relay, starts its own program towards it and then
 * sends the request. On the other side slot_onGetMessage stores the request in m_requests, and
 * accepting or declining goes through _takeRequest, which checks and consumes it before anything
 * is started or sent. Tasks live in m_allTasks, and those with a key also in m_tasks; both must be
 * kept in step when a task ends. Relay queries and process listings block the calling thread.
 */
#include "ekvnc.h"

#include "ekcontact.h"
#include "eklog.h"
#include "ekmessage.h"
#include "ekprocesstask.h"
#include "ektimings.h"
#include "sdkdatamanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUuid>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
const QString kGroup = QStringLiteral("remotedesktop");
const int kControlMessageType = 9;
const quint16 kDefaultRelayPort = 7080;

// Command words of the control messages.
const QString kRequire = QStringLiteral("require");
const QString kHelp = QStringLiteral("vnchelp");
const QString kAgree = QStringLiteral("agree");
const QString kAgreeHelp = QStringLiteral("agree_help");
const QString kRefused = QStringLiteral("refused");
const QString kCancel = QStringLiteral("cancel");

QString setting(const QString &key, const QString &fallback)
{
    // A missing, empty or blank value gives the fallback, so clearing an entry in the settings
    // restores the default.
    const QString value = DataManager::getValue(key, kGroup).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

// An INI list ("a, b") or a single value; the fallback when the key is absent.
QStringList listSetting(const QString &key, const QStringList &fallback)
{
    // Unlike setting(), only an absent key gives the fallback; a key that is present but empty
    // counts as set.
    const QVariant value = DataManager::getValue(key, kGroup);
    return value.isValid() ? value.toStringList() : fallback;
}

QString serverProgram()
{
    return setting(QStringLiteral("server"), QStringLiteral("x11vnc"));
}

QString viewerProgram()
{
    return setting(QStringLiteral("viewer"), QStringLiteral("vncviewer"));
}

QString workingDir()
{
    return setting(QStringLiteral("workingDir"), QStringLiteral("."));
}

QString fileNameOf(const QString &program)
{
    return QFileInfo(program).fileName();
}

// Whether an outside program can be started: a path names an executable file (from the working
// folder when relative), a bare name is one on PATH, as the process start looks for them.
bool programFound(const QString &program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(QDir(workingDir()).filePath(program));
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool isPortText(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // Comparing with the number written back rejects other spellings that toUInt accepts: "07080"
    // parses to 7080 but differs from "7080", so it fails.
    return ok && port > 0 && port <= 65535 && text == QString::number(port);
}

bool isHostText(const QString &text)
{
    // The first character may not be a hyphen, since a program could take a host such as "-x" for
    // an option. Colons and brackets admit IPv6 addresses.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9_.:\\[\\]][A-Za-z0-9_.:\\[\\]-]*$"));
    return !text.isEmpty() && host.match(text).hasMatch();
}

QString textUpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}
} // namespace

EkVnc::EkVnc()
{
    m_sender = [](const EkMessageArgs &args) { EkMessage::getInstance()->sendMessage(args); };
    connect(EkMessage::getInstance(), &EkMessage::onGetMessage, this, &EkVnc::slot_onGetMessage);
}

EkVnc::~EkVnc()
{
    // A replaced task may already have been deleted; its QPointer is then null, and deleting null
    // does nothing. Deleting a live task ends its process through the EkProcessTask destructor.
    for (const QPointer<EkProcessTask> &task : qAsConst(m_allTasks))
        delete task.data();
    m_tasks.clear();
}

void EkVnc::setMessageSender(MessageSender sender)
{
    m_sender = std::move(sender);
}

QString EkVnc::relayHost()
{
    return setting(QStringLiteral("relayHost"), DataManager::getInstance()->loginHost.get());
}

QStringList EkVnc::expandArguments(const QStringList &arguments, const QString &host, const QString &port)
{
    if (!isHostText(host) || !isPortText(port))
        return {};
    QStringList expanded;
    for (QString argument : arguments)
        expanded.append(argument.replace(QStringLiteral("{host}"), host).replace(QStringLiteral("{port}"), port));
    return expanded;
}

void EkVnc::cmd(const QString &key, const QString &program, const QStringList &arguments, const QString &path,
                int delayBefore, int delayAfter)
{
    auto *task = new EkProcessTask(key, program, arguments, path);
    connect(task, &EkProcessTask::onFinished, this, &EkVnc::slot_onProcessFinished);
    task->setDelayBefore(delayBefore);
    task->setDelayAfter(delayAfter);
    if (!key.isEmpty()) {
        if (EkProcessTask *old = m_tasks.take(key)) {
            if (old->getStatus() != QProcess::NotRunning)
                EkLog_Warning(kModule, QStringLiteral("oldtask is exists"));
            // Disconnected first, so the end of the old process is not reported under a key that
            // now belongs to the new task. The deferred deletion then quits that process.
            old->disconnect(this);
            old->deleteLater();
        }
        m_tasks.insert(key, task);
    }
    // The task is registered and connected before it starts, so that slot_onProcessFinished finds
    // it in place even if the start fails quickly.
    m_allTasks.append(task);
    task->startLater();
}

QString EkVnc::sync_cmd(const QString &program, const QStringList &arguments, const QString &path)
{
    QProcess process;
    process.setWorkingDirectory(path);
    process.start(program, arguments, QIODevice::ReadWrite);
    const QString command = (QStringList{program} + arguments).join(QLatin1Char(' '));
    // A failed start is only logged: the next wait then returns at once and the result is empty
    // text. A process still running after both waits is killed when the local QProcess is
    // destroyed.
    if (!process.waitForStarted(EkTimings::ms(EkTimings::ProcessWait)))
        EkLog_Warning(kModule, command + QStringLiteral(" is not started."));
    if (!process.waitForFinished(EkTimings::ms(EkTimings::ProcessWait)))
        EkLog_Warning(kModule, command + QStringLiteral(" is not finished."));
    return textUpToNul(process.readAll());
}

// The pids of this program's child processes whose command line carries name.
QList<qint64> EkVnc::_childProcesses(const QString &name)
{
    // The bare "=" after each column name suppresses the headings, leaving lines of pid and
    // command line. Only direct children of this program are listed.
    const QString list = sync_cmd(setting(QStringLiteral("listCommand"), QStringLiteral("ps")),
                                  {QStringLiteral("-o"), QStringLiteral("pid=,args="), QStringLiteral("--ppid"),
                                   QString::number(QCoreApplication::applicationPid())},
                                  workingDir());
    QList<qint64> pids;
    // Every string contains the empty one, so without this test an empty name would match each
    // child and killAll would end them all.
    if (name.isEmpty())
        return pids;
    const QStringList lines = list.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // The listing may pad the pid on the left. "  4711 x11vnc -forever" trims to a blank at
        // index 4, giving pid 4711, and name is searched only in the text after it.
        const QString trimmed = line.trimmed();
        const int blank = trimmed.indexOf(QLatin1Char(' '));
        if (blank <= 0 || !trimmed.mid(blank + 1).contains(name))
            continue;
        bool ok = false;
        const qint64 pid = trimmed.left(blank).toLongLong(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    return pids;
}

bool EkVnc::isProcessExist(const QString &name)
{
    return !_childProcesses(name).isEmpty();
}

void EkVnc::killAll(QString name)
{
    const QList<qint64> pids = _childProcesses(name);
    if (pids.isEmpty())
        return;
    QStringList arguments;
    for (qint64 pid : pids)
        arguments.append(QString::number(pid));
    sync_cmd(setting(QStringLiteral("killCommand"), QStringLiteral("kill")), arguments, workingDir());
}

void EkVnc::killVncProcess()
{
    // What this program runs ends directly, whether or not the process list can be read.
    for (const QPointer<EkProcessTask> &task : qAsConst(m_allTasks)) {
        // Only asks the processes to end and does not wait; their reports arrive later through
        // slot_onProcessFinished.
        if (task && task->getStatus() != QProcess::NotRunning)
            task->getProc()->terminate();
    }
    killAll(fileNameOf(serverProgram()));
    const QString viewer = fileNameOf(viewerProgram());
    for (int i = 0; i < m_tasks.size(); ++i)
        killAll(viewer);
}

void EkVnc::slot_onProcessFinished(QString key, QString cmd, QString result, QString exitCode)
{
    emit onFinished(key, cmd, result, exitCode);
    auto *task = qobject_cast<EkProcessTask *>(sender());
    // While the signal above is out, task(key) can still give the ended task. A receiver may also
    // have started a new one under the same key, so the entry is removed only if it still names
    // the sender.
    if (!key.isEmpty() && m_tasks.value(key) == task)
        m_tasks.remove(key);
    if (task) {
        m_allTasks.removeAll(task);
        // Deletion is deferred because the task is still in the middle of emitting the signal that
        // led here.
        task->deleteLater();
    }
}

EkVnc::RelayAnswer EkVnc::_askRelay()
{
    RelayAnswer answer;
    answer.host = relayHost();
    bool ok = false;
    const uint relayPort = DataManager::getValue(QStringLiteral("relayPort"), kGroup, kDefaultRelayPort).toUInt(&ok);
    QTcpSocket socket;
    // A port setting of 0 or 70000 skips the connection attempt; the wait below then fails and the
    // result is the same as for an unreachable relay.
    if (ok && relayPort > 0 && relayPort <= 65535)
        socket.connectToHost(answer.host, quint16(relayPort), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!ok || !socket.waitForConnected(EkTimings::ms(EkTimings::RelayWait))) {
        answer.failure = {{QStringLiteral("result"), QStringLiteral("error")},
                          {QStringLiteral("info"), QStringLiteral("connnect failed")}};
        return answer;
    }
    // The port number text ends at a NUL; it may come in pieces.
    QByteArray received;
    // Pieces "70" and "80" plus NUL join to "7080". The loop also ends when the relay closes the
    // connection or stays silent for one full wait, and whatever has come by then is judged below.
    while (!received.contains('\0') && socket.waitForReadyRead(EkTimings::ms(EkTimings::RelayWait)))
        received += socket.readAll();
    socket.abort();
    answer.port = textUpToNul(received);
    if (received.isEmpty())
        return answer; // no answer: no failure, no port

    if (!isPortText(answer.port)) {
        EkLog_Warning(kModule, QStringLiteral("EkVnc::_askRelay: the relay gave no port number"));
        // The unusable text stays in answer.port, so callers must test failure before they use the
        // port.
        answer.failure = {{QStringLiteral("result"), QStringLiteral("error")},
                          {QStringLiteral("info"), QStringLiteral("bad relay answer")}};
    }
    return answer;
}

QVariantMap EkVnc::startVncViewer(QString peerEkid)
{
    // Without the viewer nothing could be shown of the peer's desktop: it is not asked.
    const QString viewer = viewerProgram();
    if (!programFound(viewer)) {
        EkLog_Warning(kModule, QStringLiteral("EkVnc::startVncViewer: the viewer cannot be started: ") + viewer);
        return {{QStringLiteral("result"), QStringLiteral("error")},
                {QStringLiteral("info"), QStringLiteral("no viewer program")},
                {QStringLiteral("program"), fileNameOf(viewer)}};
    }
    const RelayAnswer relay = _askRelay();
    // One test covers two outcomes: a relay error is passed on as it is, and a relay that stayed
    // silent has an empty failure, which gives the caller an empty map.
    if (!relay.failure.isEmpty() || relay.port.isEmpty())
        return relay.failure;
    const QString key = peerEkid + QStringLiteral("@viewer");
    // The viewer starts before the request is sent, so an unusable relay host ends the attempt
    // without the peer having been asked. The key, for example "12@viewer", is what stopVncViewer
    // later needs.
    if (!_startViewer(key, relay.host, relay.port))
        return {{QStringLiteral("result"), QStringLiteral("error")}, {QStringLiteral("info"), QStringLiteral("bad relay host")}};
    _sendControl(peerEkid, QStringLiteral("[申请远程控制]"), {kRequire, relay.host, relay.port});
    return {{QStringLiteral("result"), QStringLiteral("ok")},
            {QStringLiteral("ip"), relay.host},
            {QStringLiteral("port"), relay.port},
            {QStringLiteral("key"), key}};
}

QVariantMap EkVnc::startVncHelp(QString peerEkid)
{
    // Without the sharing program there is nothing the peer could see: it is not asked.
    const QString server = serverProgram();
    // A sharing program that is already running is enough, even if its file cannot be found now.
    if (!isProcessExist(fileNameOf(server)) && !programFound(server)) {
        EkLog_Warning(kModule, QStringLiteral("EkVnc::startVncHelp: the sharing program cannot be started: ") + server);
        return {{QStringLiteral("result"), QStringLiteral("error")},
                {QStringLiteral("info"), QStringLiteral("no server program")},
                {QStringLiteral("program"), fileNameOf(server)}};
    }
    const RelayAnswer relay = _askRelay();
    if (!relay.failure.isEmpty() || relay.port.isEmpty())
        return relay.failure;
    if (!_startServerTowards(relay.host, relay.port))
        return {{QStringLiteral("result"), QStringLiteral("error")}, {QStringLiteral("info"), QStringLiteral("bad relay host")}};
    _sendControl(peerEkid, QStringLiteral("[申请远程协助]"), {kHelp, relay.host, relay.port});
    return {{QStringLiteral("result"), QStringLiteral("ok")},
            {QStringLiteral("ip"), relay.host},
            {QStringLiteral("port"), relay.port}};
}

bool EkVnc::agreeVncHelp(QString peerEkid, QString ip, QString port)
{
    // Assistance means that the peer shares its desktop, so this side starts the viewer. The
    // request is used up here, and a second agreement to it returns false.
    if (!_takeRequest(QStringLiteral("agreeVncHelp"), peerEkid, kHelp, ip, port))
        return false;
    if (!_startViewer(peerEkid + QStringLiteral("@viewer"), relayHost(), port))
        return false;
    _sendControl(peerEkid, QStringLiteral("[同意远程协助]"), {kAgreeHelp, ip, port});
    return true;
}

bool EkVnc::startVnc(QString peerEkid, QString ip, QString port)
{
    if (!_takeRequest(QStringLiteral("startVnc"), peerEkid, kRequire, ip, port))
        return false;
    // In a control request the roles are reversed: this side shares its desktop and therefore
    // starts the server. The host is read from the settings again; _takeRequest has already
    // compared it with ip.
    if (!_startServerTowards(relayHost(), port))
        return false;
    _sendControl(peerEkid, QStringLiteral("[同意远程控制]"), {kAgree, ip, port});
    return true;
}

bool EkVnc::stopVnc(QString peerEkid, QString ip, QString port)
{
    // Either kind of request is declined the same way.
    const QString pending = pendingRequest(peerEkid).value(QStringLiteral("cmd")).toString();
    // With nothing pending the command falls to kRequire, and _takeRequest then refuses because it
    // finds no request.
    const QString command = pending == kHelp ? kHelp : kRequire;
    if (!_takeRequest(QStringLiteral("stopVnc"), peerEkid, command, ip, port))
        return false;
    _sendControl(peerEkid, QStringLiteral("[拒绝远程控制]"), {kRefused, ip, port});
    return true;
}

void EkVnc::stopVncViewer(QString key, QString peerEkid)
{
    EkProcessTask *task = m_tasks.take(key);
    if (!task)
        return;
    // Must come before quitProc, whose wait can deliver the end of the process:
    // slot_onProcessFinished would otherwise report and schedule deletion of a task that is being
    // handled here.
    task->disconnect(this);
    task->quitProc();
    m_allTasks.removeAll(task);
    task->deleteLater();
    _sendControl(peerEkid, QStringLiteral("[取消远程控制]"), {kCancel});
}

// The answer goes only to the peer's own pending request of that kind, with its port, and only
// towards the relay of the settings.
bool EkVnc::_takeRequest(const QString &method, const QString &peerEkid, const QString &command, const QString &ip,
                         const QString &port)
{
    bool ok = false;
    const quint32 peer = peerEkid.toUInt(&ok);
    const auto request = m_requests.constFind(peer);
    QString refusal;
    // The order of the tests matters: request may be dereferenced only once it is known not to be
    // the end iterator.
    if (!ok || request == m_requests.cend() || request->cmd != command)
        refusal = QStringLiteral("no such request pending");
    else if (port != request->port || !isPortText(port))
        refusal = QStringLiteral("not the request's port");
    else if (ip != relayHost())
        refusal = QStringLiteral("not the relay of the settings");
    if (!refusal.isEmpty()) {
        EkLog_Warning(kModule, QStringLiteral("EkVnc::%1: %2, peer %3").arg(method, refusal, peerEkid));
        return false;
    }
    // Only an accepted answer consumes the request; after a refusal above it stays pending and can
    // be answered again with the right values.
    m_requests.remove(peer);
    return true;
}

bool EkVnc::_startServerTowards(const QString &host, const QString &port)
{
    if (!isHostText(host) || !isPortText(port))
        return false;
    const QStringList connectArguments = expandArguments(
        listSetting(QStringLiteral("serverConnectArgs"), {QStringLiteral("-connect"), QStringLiteral("{host}:{port}")}),
        host, port);
    const QString program = serverProgram();
    // A running server only needs the connect command. Otherwise the server is started first and
    // the connect command follows after a delay, giving it time to come up. Both tasks have no
    // key, so neither replaces the other.
    if (isProcessExist(fileNameOf(program))) {
        cmd(QString(), program, connectArguments, workingDir(), 0, 0);
        return true;
    }
    cmd(QString(), program, listSetting(QStringLiteral("serverArgs"), {}), workingDir(), 0, 0);
    cmd(QString(), program, connectArguments, workingDir(), EkTimings::VncConnectDelay, 0);
    return true;
}

bool EkVnc::_startViewer(const QString &key, const QString &host, const QString &port)
{
    if (!isHostText(host) || !isPortText(port))
        return false;
    const QStringList arguments
        = expandArguments(listSetting(QStringLiteral("viewerArgs"), {QStringLiteral("{host}::{port}")}), host, port);
    cmd(key, viewerProgram(), arguments, workingDir(), 0, 0);
    return true;
}

void EkVnc::_sendControl(const QString &peerEkid, const QString &text, const QStringList &extra)
{
    EkMessageArgs args;
    args.uuid = QUuid::createUuid();
    args.contact = EkContact(peerEkid.toUInt());
    args.type = kControlMessageType;
    args.msg = text;
    // The order is fixed by the reader, slot_onGetMessage: command word, then host, then port. A
    // cancel carries the word alone.
    args.extraList = extra;
    if (m_sender)
        m_sender(args);
}

void EkVnc::slot_onGetMessage(EkMessageArgs msg)
{
    if (msg.type != kControlMessageType || msg.extraList.isEmpty())
        return;
    const QString command = msg.extraList.at(0);
    const quint32 peer = msg.contact.ekid;
    if (command == kCancel) {
        // A cancel needs no host or port: it drops whatever request this peer has pending.
        m_requests.remove(peer);
        return;
    }
    // The answers agree, agree_help and refused stop here, since only requests are stored.
    if (command != kRequire && command != kHelp)
        return;
    const QString host = msg.extraList.value(1);
    // value() gives an empty string for a missing entry, so a message that is too short fails the
    // port test below.
    const QString port = msg.extraList.value(2);
    // The relay is the one of the settings; a request naming another host or no port number is
    // never answered.
    if (host != relayHost() || !isPortText(port)) {
        EkLog_Warning(kModule, QStringLiteral("EkVnc::slot_onGetMessage: a request not for the relay, peer %1").arg(peer));
        return;
    }
    // Keeps one request per peer: a newer one overwrites the older, and an answer with the older
    // port is then refused.
    m_requests.insert(peer, Request{command, host, port});
}

QVariantMap EkVnc::pendingRequest(const QString &peerEkid) const
{
    const auto request = m_requests.constFind(peerEkid.toUInt());
    if (request == m_requests.cend())
        return {};
    return {{QStringLiteral("cmd"), request->cmd}, {QStringLiteral("ip"), request->ip}, {QStringLiteral("port"), request->port}};
}

EKSDK_END_NAMESPACE
