/*
 * Runs text command lines that steer the running server and returns a JSON object for each. The
 * constructor fills m_commands with handlers by name, some of them added by other classes through
 * the same table, and execute cuts a line into name and arguments and calls the handler found. The
 * handlers work mostly on the one DevServer reference: its state, sessions, file server, HTTP
 * service and command registry. faultsOff replays switch-off lines through the same table, so the
 * names in both places must agree.
 */
#include "devcontrol.h"

#include "devcirclestore.h"
#include "devcirclewire.h"
#include "devcrmcommands.h"
#include "devpicturecommands.h"
#include "devdirectorycommands.h"
#include "devlog.h"
#include "devnotificationcommand.h"
#include "devofficewire.h"
#include "devorgmessagecommand.h"
#include "devserver.h"
#include "devservicepushes.h"
#include "devsession.h"
#include "devstate.h"
#include "devsystemnotices.h"

#include "ekutils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>

DevControl::DevControl(DevServer &server)
    : m_server(server)
{
    registerCommands();
}

void DevControl::registerCommands()
{
    // The lambdas capture this, so the object has to stay at its address for as long as commands
    // can run.
    add(QStringLiteral("ports"), [this](const QString &) { return m_server.portsJson(); });
    add(QStringLiteral("sessions"), [this](const QString &) {
        return QJsonObject { { QStringLiteral("sessions"), m_server.sessions().size() } };
    });
    add(QStringLiteral("drop"), [this](const QString &) {
        return QJsonObject { { QStringLiteral("dropped"), m_server.dropSessions() } };
    });
    add(QStringLiteral("link-stall"), [this](const QString &a) {
        // Without an argument this only reports. Any word other than on ends the stall.
        const QString mode = a.trimmed();
        if (!mode.isEmpty())
            m_server.setLinkStalled(mode == QLatin1String("on"));
        return m_server.linkStall();
    });
    add(QStringLiteral("mute-heartbeat"), [this](const QString &a) { return setHeartbeatMuted(true, a.trimmed()); });
    add(QStringLiteral("unmute-heartbeat"), [this](const QString &) { return setHeartbeatMuted(false); });
    add(QStringLiteral("orglogin-silence"), [this](const QString &a) {
        // Anything but on, an empty argument included, switches it off; the answer reads the state
        // back instead of repeating the argument.
        m_server.state().setOrgLoginSilent(a.trimmed() == QLatin1String("on"));
        return QJsonObject { { QStringLiteral("orgLoginSilent"), m_server.state().orgLoginSilent() } };
    });
    // Captures nothing, because the refusal switch is static in DevNotificationCommand and not
    // tied to a server object.
    add(QStringLiteral("notification-refuse"), [](const QString &a) {
        DevNotificationCommand::setRefused(a.trimmed() == QLatin1String("on"));
        return QJsonObject { { QStringLiteral("notificationsRefused"), DevNotificationCommand::refused() } };
    });
    add(QStringLiteral("notification-list"), [this](const QString &a) {
        const QString mode = a.trimmed();
        // A wrong word is refused here and changes nothing, where the plain on switches take it as
        // off.
        if (mode != QLatin1String("hold") && mode != QLatin1String("off"))
            return QJsonObject { { QStringLiteral("error"), QStringLiteral("usage: notification-list hold|off") } };
        return DevNotificationCommand::holdLists(m_server, mode == QLatin1String("hold"));
    });
    add(QStringLiteral("accounts"), [this](const QString &) { return accounts(); });
    add(QStringLiteral("logins"), [this](const QString &) { return logins(); });
    add(QStringLiteral("device-platform"), [this](const QString &a) { return setPlatform(a); });
    // The argument goes on untouched: the file server's fault object reads it and makes the
    // answer, as for the other lines that go through faults().
    add(QStringLiteral("file-silence"),
        [this](const QString &a) { return m_server.fileServer().faults().setSilent(a); });
    add(QStringLiteral("file-error"),
        [this](const QString &a) { return m_server.fileServer().faults().setErrorAnswer(a); });
    add(QStringLiteral("file-cut"), [this](const QString &a) { return m_server.fileServer().faults().setCut(a); });
    add(QStringLiteral("file-end"), [this](const QString &a) { return m_server.fileServer().faults().setEnd(a); });
    add(QStringLiteral("file-no-cid"), [this](const QString &a) { return m_server.fileServer().faults().setNoCid(a); });
    add(QStringLiteral("file-direct"),
        [this](const QString &a) { return m_server.fileServer().faults().setDirect(a); });
    add(QStringLiteral("file-direct-at-entry"),
        [this](const QString &a) { return m_server.fileServer().faults().setDirectAtEntry(a); });
    add(QStringLiteral("file-clock"),
        [this](const QString &a) { return m_server.fileServer().faults().setClockOffset(a); });
    add(QStringLiteral("file-relay-hold"), [this](const QString &a) { return m_server.fileServer().setRelayHold(a); });
    add(QStringLiteral("file-relayed"), [this](const QString &) { return m_server.fileServer().relayedData(); });
    add(QStringLiteral("file-stored"), [this](const QString &a) { return m_server.fileServer().storedFile(a); });
    add(QStringLiteral("file-drop"), [this](const QString &) { return m_server.fileServer().dropSessions(); });
    add(QStringLiteral("directory-mode"),
        [this](const QString &a) { return DevDirectoryCommands::setDownloadMode(m_server.state(), a); });
    add(QStringLiteral("http-silence"), [this](const QString &a) { return m_server.httpService().setSilent(a); });
    add(QStringLiteral("http-flood"), [this](const QString &a) { return m_server.httpService().setFlooded(a); });
    add(QStringLiteral("http-cut"), [this](const QString &a) { return m_server.httpService().setCut(a); });
    add(QStringLiteral("http-refuse"), [this](const QString &a) { return m_server.httpService().setRefused(a); });
    add(QStringLiteral("http-hold"), [this](const QString &a) { return m_server.httpService().setHeld(a); });
    add(QStringLiteral("directory-cut"),
        [this](const QString &a) { return DevDirectoryCommands::setCut(m_server.state(), a); });
    add(QStringLiteral("directory-member-cut"),
        [this](const QString &a) { return DevDirectoryCommands::setMemberTextCut(m_server.state(), a); });
    // These calls pass in the control itself, so the other classes can add their commands to the
    // same table; the trailing comments name some of them.
    DevSystemNotices::registerControl(*this, m_server); // push-notice
    DevServicePushes::addTo(*this, m_server);
    DevSiteService::registerControl(*this, m_server.site()); // update-version, log-uploads, log-upload-answer
    add(QStringLiteral("circle-redeliver"), [this](const QString &a) { return redeliverCircleMessage(a); });
    add(QStringLiteral("circle-seed"), [this](const QString &a) { return seedCircle(a); });
    add(QStringLiteral("circle-list-fail"), [this](const QString &a) {
        m_server.state().circles().setListsFail(a.trimmed() == QLatin1String("on"));
        return QJsonObject { { QStringLiteral("circleListFail"), m_server.state().circles().listsFail() } };
    });
    add(QStringLiteral("circle-members-refuse"), [this](const QString &a) {
        m_server.state().circles().setMembersRefused(a.trimmed() == QLatin1String("on"));
        return QJsonObject { { QStringLiteral("circleMembersRefused"), m_server.state().circles().membersRefused() } };
    });
    add(QStringLiteral("silence"), [this](const QString &a) { return setCommandSilent(a); });
    add(QStringLiteral("hold"), [this](const QString &a) { return holdCommand(a); });
    add(QStringLiteral("org-silence"), [this](const QString &a) { return setOrgSubCommandSilent(a); });
    add(QStringLiteral("org-admin"), [this](const QString &a) { return setAdministrator(a); });
    add(QStringLiteral("catalogue"), [this](const QString &a) {
        // Text that is no JSON object turns into an empty object, and apply is called all the
        // same.
        return m_server.state().funcCatalogue().apply(QJsonDocument::fromJson(a.toUtf8()).object());
    });
    DevOrgMessageCommand::registerControl(*this, m_server); // redeliver, message-silence
    DevCrmCommands::registerControl(*this); // crm-fault, crm-own-ids
    DevPictureCommands::registerControl(*this, m_server); // picture-fault
    add(QStringLiteral("office-send"), [this](const QString &a) { return DevOfficeWire::sendRaw(m_server, a); });
    add(QStringLiteral("faults-off"), [this](const QString &) { return faultsOff(); });
    add(QStringLiteral("quit"), [](const QString &) {
        // Queued, so exit runs from the event loop after this handler has returned its answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return QJsonObject { { QStringLiteral("quit"), true } };
    });
}

QJsonObject DevControl::setHeartbeatMuted(bool muted, const QString &device)
{
    m_server.setHeartbeatMuted(muted, device);
    // The device is named in the answer only when one was given; unmute-heartbeat passes none.
    QJsonObject answer { { QStringLiteral("heartbeatMuted"), muted } };
    if (!device.isEmpty())
        answer.insert(QStringLiteral("device"), device);
    return answer;
}

// Every fault a test may have switched on, switched off; held requests answered in order.
QJsonObject DevControl::faultsOff()
{
    // Each line is run as if it had been typed. A new switch needs a line here, or has to be
    // covered by the calls after the loop, to be undone; file-direct is the one that is put back
    // with on.
    static const char *const offLines[] = { "unmute-heartbeat", "notification-refuse off", "notification-list off",
        "file-silence off", "file-error off", "file-cut off", "file-end off", "file-no-cid off", "file-direct on",
        "file-relay-hold off", "file-direct-at-entry off", "file-clock off", "circle-list-fail off", "circle-members-refuse off", "message-silence off",
        "crm-fault off", "picture-fault off", "link-stall off" };
    for (const char *line : offLines) {
        const QString text = QString::fromLatin1(line);
        // For unmute-heartbeat blank is -1, and left(-1) gives the whole text; for "file-silence
        // off" it is 12, which gives file-silence and off. A name missing from the table would
        // yield an empty Command here, with no handler to call.
        const int blank = text.indexOf(QLatin1Char(' '));
        m_commands.value(text.left(blank))(blank < 0 ? QString() : text.mid(blank + 1));
    }
    m_server.state().answerEverything();
    m_server.httpService().answerAllPaths();
    // Comes last, so the kept requests run with the switches above already off. letGoAll goes
    // through the holds by command byte, then sub-command, so arrival order is kept within a hold
    // but not between holds; requests whose connection has closed are not counted.
    const int answered = m_server.commands().letGoAll(m_server.sessions());
    return { { QStringLiteral("faultsOff"), true }, { QStringLiteral("answered"), answered } };
}

// The seeded accounts without their passwords: {"accounts":[{"ekid":..,"phone":..,"name":..,"orgid":..}]}
QJsonObject DevControl::accounts() const
{
    QJsonArray list;
    for (const DevAccount &account : m_server.state().accounts()) {
        // Account numbers are unsigned 32-bit and QJsonValue has no such type; a double holds each
        // one exactly, where an int would turn those above 2147483647 negative.
        list.append(
            QJsonObject { { QStringLiteral("ekid"), double(account.ekid) }, { QStringLiteral("phone"), account.phone },
                { QStringLiteral("name"), account.name }, { QStringLiteral("orgid"), double(account.orgId) } });
    }
    return { { QStringLiteral("accounts"), list } };
}

// The logged-in connections: {"logins":[{"session":..,"ekid":..,"udp":"udp 127.0.0.1:port" or ""}]}
QJsonObject DevControl::logins() const
{
    QJsonArray list;
    for (const DevSession *session : m_server.sessions()) {
        // Account 0 marks a connection that has not logged in.
        if (session->account() == 0)
            continue;
        const DevEndpoint udp = session->udpEndpoint();
        list.append(QJsonObject { { QStringLiteral("session"), session->id() },
            { QStringLiteral("ekid"), double(session->account()) },
            { QStringLiteral("udp"), udp.isValid() ? udp.text() : QString() } });
    }
    return { { QStringLiteral("logins"), list } };
}

// "<session> <platform>": that organisation log-in reports another platform code from now on.
QJsonObject DevControl::setPlatform(const QString &arguments)
{
    const QStringList parts = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool number = false;
    const int id = parts.value(0).toInt(&number);
    // An empty line is caught here too: value(0) then gives an empty string, and toInt reports
    // failure.
    if (parts.size() != 2 || !number)
        return { { QStringLiteral("error"), QStringLiteral("usage: device-platform <session> <platform>") } };
    for (DevSession *session : m_server.sessions()) {
        // A session with the right number but no organisation log-in is passed over as well and
        // ends in the error below.
        if (session->id() != id || session->organisation() == 0)
            continue;
        // Set on this one session; the platform text is taken as it is, without a check.
        session->setPlatform(parts.at(1));
        return { { QStringLiteral("session"), id }, { QStringLiteral("platform"), parts.at(1) } };
    }
    return { { QStringLiteral("error"), QStringLiteral("no organisation log-in on session %1").arg(id) } };
}

void DevControl::add(const QString &name, Command command)
{
    // insert replaces, so of two handlers added under one name the later one counts.
    m_commands.insert(name, std::move(command));
}

QJsonObject DevControl::execute(const QString &line)
{
    const QString trimmed = line.trimmed();
    // Only the first space divides: circle-seed 5 6,7 My group gives the name circle-seed and the
    // arguments 5 6,7 My group, which the handler splits further.
    const int space = trimmed.indexOf(QLatin1Char(' '));
    const QString name = space < 0 ? trimmed : trimmed.left(space);
    const QString arguments = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();

    // The arguments are left out of the log; an unknown name is logged too, as this comes before
    // the lookup.
    DevLog::write(QStringLiteral("control %1").arg(name));
    const auto found = m_commands.constFind(name);
    if (found == m_commands.constEnd())
        return { { QStringLiteral("error"), QStringLiteral("unknown command: %1").arg(name) } };
    return (*found)(arguments);
}

// Delivers a circle message passed on before (the newest, or the one of the guid given) again to
// the other members' connections, as after a lost receipt: {"sent": n}, -1 when none is known.
QJsonObject DevControl::redeliverCircleMessage(const QString &arguments)
{
    DevCircleStore &store = m_server.state().circles();
    // Empty or unreadable text makes a null QUuid, for which findPassedOn gives the newest
    // message, so a mistyped guid can also send the newest.
    const DevCircleMessage *message = store.findPassedOn(QUuid(arguments.trimmed()));
    // The store keeps messages of removed circles, so a known message can have no circle; that
    // also answers -1.
    const DevCircle *circle = message ? store.find(message->circleId) : nullptr;
    if (!circle)
        return { { QStringLiteral("sent"), -1 } };
    int sent = 0;
    // Goes by the members the circle has now, and to all connections of each, without asking who
    // acknowledged the message. The sender is left out on every connection.
    for (const quint32 ekid : circle->memberIds()) {
        if (ekid == message->sender)
            continue;
        for (DevSession *session : m_server.sessionsOf(ekid)) {
            // The packet stored with the message is sent, not one built anew.
            session->send(message->relayed);
            ++sent;
        }
    }
    DevLog::write(QStringLiteral("circle message again circle=%1 from=%2 sessions=%3")
                      .arg(message->circleId)
                      .arg(message->sender)
                      .arg(sent));
    return { { QStringLiteral("sent"), sent } };
}

// "<creator> <member,member,...|-> <name>": a circle of the creator's organisation, made as its
// creator's client makes one, with the members added: {"circleid": n}.
QJsonObject DevControl::seedCircle(const QString &arguments)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString usage = QStringLiteral("usage: circle-seed <creator> <member,member,...|-> <name>");
    // A name is required: fewer than three words leave creator null, which gives the usage answer,
    // as an unknown account number does.
    const DevAccount *creator = words.size() >= 3 ? m_server.state().findAccount(words.at(0).toUInt()) : nullptr;
    if (!creator)
        return { { QStringLiteral("error"), usage } };
    QList<DevCircleMember> members;
    for (const QString &word : words.at(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The dash only fills the member place, so that the name stays the third word when no one
        // is added.
        if (word == QLatin1String("-"))
            continue;
        const DevAccount *member = m_server.state().findAccount(word.toUInt());
        // All members are checked before create is called, so one wrong number leaves no
        // half-filled circle behind.
        if (!member || member->orgId != creator->orgId)
            return { { QStringLiteral("error"), QStringLiteral("no account %1 in the creator's organisation").arg(word) } };
        members.append({ member->ekid, DevCircleMember::Member, DevCircleWire::memberCard(m_server.state(), member->ekid) });
    }
    DevCircle values;
    // Everything from the third word on is the name; because the split dropped empty parts,
    // several blanks in a row come out as one.
    values.name = words.mid(2).join(QLatin1Char(' '));
    values.orgId = creator->orgId;
    values.createTime = EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    // create sets the number, version and creator itself. The reference is to the stored circle,
    // so the setMember calls below reach the store.
    DevCircle &circle = m_server.state().circles().create(values,
        { creator->ekid, DevCircleMember::Administrator, DevCircleWire::memberCard(m_server.state(), creator->ekid) });
    // A member listed twice ends up once in the circle, as setMember replaces by account. The
    // version stays 1, since setMember does not raise it.
    for (const DevCircleMember &member : qAsConst(members))
        circle.setMember(member);
    DevLog::write(QStringLiteral("circle seeded circle=%1 creator=%2 members=%3").arg(circle.id).arg(creator->ekid).arg(members.size()));
    return { { QStringLiteral("circleid"), circle.id } };
}

namespace {

// "<byte> on|off", the arguments of the silence commands; false when they are not that.
bool byteSwitch(const QString &arguments, quint8 &byte, bool &on)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool number = false;
    const int value = words.value(0).toInt(&number);
    // The range is checked before the cast, which would otherwise turn 256 into 0. On failure byte
    // and on keep the caller's values.
    if (!number || value < 0 || value > 255 || words.size() != 2)
        return false;
    byte = quint8(value);
    // Any second word other than on means off.
    on = words.at(1) == QLatin1String("on");
    return true;
}

} // namespace

// "<command byte> on|off": that command's requests are taken and left unanswered, or answered again.
QJsonObject DevControl::setCommandSilent(const QString &arguments)
{
    quint8 command = 0;
    bool on = false;
    if (!byteSwitch(arguments, command, on))
        return { { QStringLiteral("error"), QStringLiteral("usage: silence <command> on|off") } };
    // dispatch asks for silence before it looks for a hold, so requests that come in meanwhile are
    // not kept and get no answer when silence ends; holdCommand is the way to answer later.
    m_server.state().setCommandSilent(command, on);
    return { { QStringLiteral("command"), command }, { QStringLiteral("silent"), m_server.state().commandSilent(command) } };
}

// "<command byte>[/<sub-command byte>] on|off|next": that command's requests (or those of one of
// its sub-commands) are kept unanswered, answered now in order, or the oldest kept one answered
// while the others stay kept.
QJsonObject DevControl::holdCommand(const QString &arguments)
{
    const QJsonObject usage {
        { QStringLiteral("error"), QStringLiteral("usage: hold <command>[/<sub-command>] on|off|next") }
    };
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString mode = words.value(1);
    const QStringList bytes = words.value(0).split(QLatin1Char('/'));
    quint8 command = 0;
    bool on = false;
    // byteSwitch serves only as the number check here: with on appended, 87 becomes "87 on" and
    // passes, while 300 fails. The value it puts in on is not used; mode decides.
    if (words.size() != 2 || bytes.size() > 2 || !byteSwitch(bytes.first() + QStringLiteral(" on"), command, on)
        || (mode != QLatin1String("on") && mode != QLatin1String("off") && mode != QLatin1String("next")))
        return usage;
    int subCommand = DevCommandRegistry::AllSubCommands;
    // For 87/30 the parts are 87 and 30, and subCommand becomes 30; for 87 alone it stays
    // AllSubCommands, -1, which no byte can equal.
    if (bytes.size() == 2) {
        quint8 sub = 0;
        if (!byteSwitch(bytes.at(1) + QStringLiteral(" on"), sub, on))
            return usage;
        subCommand = sub;
    }
    DevCommandRegistry &commands = m_server.commands();
    QJsonObject answer { { QStringLiteral("command"), command } };
    if (subCommand != DevCommandRegistry::AllSubCommands)
        answer.insert(QStringLiteral("subCommand"), subCommand);
    // The hold itself stays. The count is 0 when nothing is kept or every kept request has lost
    // its connection.
    if (mode == QLatin1String("next")) {
        answer.insert(QStringLiteral("answered"), commands.letGoOldest(command, subCommand, m_server.sessions()));
        return answer;
    }
    answer.insert(QStringLiteral("held"), mode == QLatin1String("on"));
    // Holding again changes nothing: hold finds the entry already there and its kept requests
    // remain. letGo needs the same key, so 87 off does not release a hold made with 87/30.
    if (mode == QLatin1String("on"))
        commands.hold(command, subCommand);
    else
        answer.insert(QStringLiteral("answered"), commands.letGo(command, subCommand, m_server.sessions()));
    return answer;
}

// "<sub-command> on|off": the same for one sub-command of the organisation command.
// Makes an account an administrator of its organisation, or no longer one.
QJsonObject DevControl::setAdministrator(const QString &arguments)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const DevAccount *found = words.size() == 2 ? m_server.state().findAccount(words.at(0).toUInt()) : nullptr;
    // Here a second word other than on and off is an error and is not taken as off.
    if (!found || (words.at(1) != QLatin1String("on") && words.at(1) != QLatin1String("off")))
        return { { QStringLiteral("error"), QStringLiteral("usage: org-admin <ekid> on|off") } };
    // The account found is const, so the change is made on a copy and handed in again through
    // addAccount.
    DevAccount account = *found;
    account.administrator = words.at(1) == QLatin1String("on");
    m_server.state().addAccount(account);
    return { { QStringLiteral("ekid"), double(account.ekid) }, { QStringLiteral("administrator"), account.administrator } };
}

// Silences a single sub-command of the organisation command, where setCommandSilent takes a whole
// command byte. The arguments have the same form and go through the same check, byteSwitch.
QJsonObject DevControl::setOrgSubCommandSilent(const QString &arguments)
{
    quint8 subCommand = 0;
    bool on = false;
    if (!byteSwitch(arguments, subCommand, on))
        return { { QStringLiteral("error"), QStringLiteral("usage: org-silence <sub-command> on|off") } };
    m_server.state().setOrgSubCommandSilent(subCommand, on);
    return { { QStringLiteral("subCommand"), subCommand },
        { QStringLiteral("silent"), m_server.state().orgSubCommandSilent(subCommand) } };
}
