#include "ekmessage.h"

#include "ekglobal.h"
#include "eklog.h"
#include "ekmessage_p.h"
#include "ctcpsocket.h"
#include "ekmetatypes.h"
#include "ektimings.h"
#include "ekutils.h"
#include "protocol_enterprise.h"
#include "protocol_groupmsg.h"
#include "sdkcore.h"

#include <QDateTime>

EKSDK_BEGIN_NAMESPACE

namespace {
const int kMaxResends = 3;
// Waits of the service's silence before a message it has is given up: well within a minute, and
// long enough for a service that stalls a while under load (a busy disk) to be waited for.
const int kSilentWaitsToGiveUp = 8;
const int kChecksPerResend = 5;
const int kStatusPassedOn = 2;
const int kStatusKept = 4;
const int kStatusNotSent = 6;

// Looked up at each call: nothing happens while command 87 has no handler.
Protocol_Enterprise *enterprise()
{
    return Core::getInstance()->protocol<Protocol_Enterprise>(Protocol::Enterprise);
}

double now()
{
    return EkUtils::datetimeToDouble(QDateTime::currentDateTime());
}

QString keyOf(const QUuid &uuid)
{
    return uuid.toString();
}

// The sub connection in use, told apart from the ones before it.
quint32 connectionNow()
{
    return quint32(CTcpSocket::subConnectionsMade());
}
} // namespace

EkMessagePrivate::EkMessagePrivate(EkMessage *q)
    : resendTimer(this)
    , m_received(RememberedMs)
    , m_ended(RememberedMs)
    , q(q)
{
    resendTimer.setInterval(qMax(1, EkTimings::ms(EkTimings::MessageResend) / kChecksPerResend));
    m_clock.start();
    clock = [this] { return m_clock.elapsed(); };
    connect(&resendTimer, &QTimer::timeout, this, &EkMessagePrivate::slot_onTimer);
    if (Protocol_Enterprise *handler = enterprise()) {
        connect(handler, &Protocol_Enterprise::recvMsg, this, &EkMessagePrivate::slot_onGetMessage);
        connect(handler, &Protocol_Enterprise::recvReply, this, &EkMessagePrivate::slot_onGetReply);
        connect(handler, &Protocol_Enterprise::recvCCReply, this, &EkMessagePrivate::slot_onGetCCReply);
        connect(handler, &Protocol_Enterprise::recvRoamMsg, this, &EkMessagePrivate::slot_onGetRoamMsg);
    }
    if (auto *group = Core::getInstance()->protocol<Protocol_groupMsg>(Protocol::GroupMsg))
        connect(group, &Protocol_groupMsg::recvMsg, this, &EkMessagePrivate::slot_onGetGroupMessage);
}

EkMessagePrivate::~EkMessagePrivate() = default;

void EkMessagePrivate::_reportStatus(int status, const EkContact &contact, const QUuid &uuid, double time)
{
    const EkMessageKey key { 0, uuid };
    const bool serviceReceipt = status == kStatusKept || status == kStatusPassedOn;
    const End *ended = m_ended.find(key);
    const End end = ended ? *ended : End::Open;
    // Given up, a message may still have arrived: a late receipt tells so, and is reported.
    if ((end == End::GivenUp && status == kStatusNotSent)
        || (end == End::Accepted && (serviceReceipt || status == kStatusNotSent)))
        return;
    if (status == kStatusNotSent)
        m_ended.insert(key, End::GivenUp);
    else if (serviceReceipt)
        m_ended.insert(key, End::Accepted);
    EkMessageStatusArgs args;
    args.sender = q;
    args.status = status;
    args.contact = contact;
    args.uuid = uuid;
    args.time = time;
    emit q->onGetMessageStatus(args);
}

void EkMessagePrivate::sendMessage(EkMessageArgs args, bool first)
{
    if (!args.extraMap.isEmpty())
        MapToList(args.extraMap, args.extraList);
    Protocol_Enterprise *handler = enterprise();
    if (!handler)
        return;
    const quint64 connections = CTcpSocket::subConnectionsMade();
    const bool queued = handler->sendMsg(
        args.contact.ekid, args.uuid, args.msg, quint8(args.type), args.extraList, args.uuidList, args.sign);
    const quint64 ticket = CTcpSocket::lastQueuedTicket();
    if (!first) {
        LastCopy &copy = lastCopies[keyOf(args.uuid)];
        // On the connection of the copy before, the service answers that one first.
        if (copy.connections != connections)
            copy.answeredFirst = ticket;
        copy.ticket = ticket;
        copy.connections = connections;
        copy.waitFromMs = -1;
        return;
    }
    // Sent anew (the user's resend keeps the uuid): its earlier end no longer counts.
    if (End *ended = m_ended.find({ 0, args.uuid }))
        *ended = End::Open;
    // A request that cannot be built is reported as not sent and is not kept.
    if (!queued) {
        _reportStatus(6, args.contact, args.uuid, now());
        return;
    }
    _reportStatus(0, args.contact, args.uuid, now());
    if (!autoResend)
        return;
    pendingMessages.insert(keyOf(args.uuid), args);
    lastCopies.insert(keyOf(args.uuid), LastCopy { ticket, ticket, connections, -1 });
    if (!resendTimer.isActive()) {
        // A new stretch of waiting: what the service did before it says nothing of now.
        m_waitingSinceMs = clock();
        m_probeAtMs = -1;
        resendTimer.start();
    }
}

void EkMessagePrivate::sendCCReply(uint toEkid, uchar type, QUuid uuid, QString msgid)
{
    if (type == 0 && !uuid.isNull()) {
        const EkMessageKey key { toEkid, uuid };
        const Received *received = m_received.find(key);
        m_received.insert(key, { received ? received->connection : connectionNow(), true });
    }
    if (Protocol_Enterprise *handler = enterprise())
        handler->sendCCReply(toEkid, type, uuid, msgid);
}

void EkMessagePrivate::getRoamMessage(QVariantMap map)
{
    if (Protocol_Enterprise *handler = enterprise())
        handler->getRoamMessage(map);
}

void EkMessagePrivate::sendGroupMsg(QVariant map)
{
    if (auto *handler = Core::getInstance()->protocol<Protocol_groupMsg>(Protocol::GroupMsg))
        handler->sendMsg(map);
}

void EkMessagePrivate::setIsAutoResend(bool on)
{
    autoResend = on;
    if (on)
        return;
    pendingMessages.clear();
    lastCopies.clear();
    resendTimer.stop();
}

void EkMessagePrivate::_forget(const QString &key)
{
    pendingMessages.remove(key);
    lastCopies.remove(key);
}

void EkMessagePrivate::MapToList(QMap<QString, QString> &map, QStringList &list)
{
    list.clear();
    for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry)
        list << entry.key() << entry.value();
}

void EkMessagePrivate::ListToMap(const QStringList &list, QMap<QString, QString> &map)
{
    map.clear();
    for (int i = 0; i < list.size(); i += 2)
        map.insert(list.at(i), i + 1 < list.size() ? list.at(i + 1) : QString());
}

void EkMessagePrivate::slot_onTimer()
{
    if (pendingMessages.isEmpty()) {
        resendTimer.stop();
        return;
    }
    const qint64 nowMs = clock();
    const int wait = EkTimings::ms(EkTimings::MessageResend);
    const quint64 connection = CTcpSocket::subConnectionsMade();
    // No message answered for a whole wait: a service busy with what it read, or one that answers
    // no message. It has every copy that went on the connection in use, so one copy a wait tries
    // it, and the others wait without one until eight waits of its silence give them up; a copy that
    // went on an earlier connection may have been lost with it and goes again.
    const qint64 silentSinceMs = qMax(m_lastAnswer.atMs, m_waitingSinceMs);
    const bool silent = nowMs - silentSinceMs >= wait;
    const bool probeDue = m_probeAtMs < 0 || m_lastAnswer.atMs > m_probeAtMs || nowMs - m_probeAtMs >= wait;
    // The probe: of the messages due, one with the fewest copies, so that no message is given up
    // for copies that only tried the service.
    auto probe = pendingMessages.end();
    QList<EkMessageArgs> spent;
    for (auto entry = pendingMessages.begin(); entry != pendingMessages.end(); ++entry) {
        LastCopy &copy = lastCopies[entry.key()];
        // A copy still in the send queue: its wait has not begun.
        if (!CTcpSocket::hasLeft(copy.ticket))
            continue;
        if (copy.waitFromMs < 0)
            copy.waitFromMs = nowMs;
        if (copy.leftFirstMs < 0)
            copy.leftFirstMs = nowMs;
        // The service still answers what was queued before it: its turn has not come.
        if (m_lastAnswer.ticket < copy.ticket && m_lastAnswer.atMs > copy.waitFromMs)
            copy.waitFromMs = m_lastAnswer.atMs;
        if (nowMs - copy.waitFromMs < wait)
            continue;
        const bool held = silent && copy.connections == connection;
        if (entry->getTag() >= kMaxResends
            || (held && nowMs - qMax(silentSinceMs, copy.leftFirstMs) >= kSilentWaitsToGiveUp * wait)) {
            spent << *entry;
            continue;
        }
        if (held) {
            if (probeDue && (probe == pendingMessages.end() || entry->getTag() < probe->getTag()))
                probe = entry;
            continue;
        }
        entry->setTag(entry->getTag() + 1);
        sendMessage(*entry, false);
    }
    if (probe != pendingMessages.end()) {
        const bool onTime = m_probeAtMs >= 0 && m_lastAnswer.atMs <= m_probeAtMs && nowMs - m_probeAtMs < 2 * wait;
        m_probeAtMs = onTime ? m_probeAtMs + wait : nowMs;
        probe->setTag(probe->getTag() + 1);
        sendMessage(*probe, false);
    }
    for (const EkMessageArgs &message : qAsConst(spent)) {
        _forget(keyOf(message.uuid));
        _reportStatus(kStatusNotSent, message.contact, message.uuid, now());
    }
}

void EkMessagePrivate::_noteAnswer(const QString &key)
{
    const auto copy = lastCopies.constFind(key);
    if (copy != lastCopies.constEnd())
        m_lastAnswer = { copy->answeredFirst, clock() };
    _forget(key);
}

void EkMessagePrivate::slot_onGetReply(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    if (map.value(QStringLiteral("type")).toInt() != 0)
        return;
    const int status = map.value(QStringLiteral("subtype")).toInt() == 0 ? 4 : 2;
    const QUuid uuid = map.value(QStringLiteral("msgid")).toUuid();
    _noteAnswer(keyOf(uuid));
    _reportStatus(status, EkContact(map.value(QStringLiteral("toekid")).toUInt()), uuid,
        map.value(QStringLiteral("senddate")).toDouble());
}

void EkMessagePrivate::slot_onGetCCReply(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    static const QMap<int, int> statusOfType = { { 0, 1 }, { 1, 9 }, { 2, 10 } };
    const int type = map.value(QStringLiteral("type")).toInt();
    if (!statusOfType.contains(type))
        return;
    const QUuid uuid = map.value(QStringLiteral("msgid")).toUuid();
    _noteAnswer(keyOf(uuid));
    _reportStatus(statusOfType.value(type), EkContact(map.value(QStringLiteral("toekid")).toUInt()), uuid,
        map.value(QStringLiteral("senddate")).toDouble());
}

void EkMessagePrivate::slot_onGetMessage(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const QUuid uuid = map.value(QStringLiteral("msgid")).toUuid();
    const uint from = map.value(QStringLiteral("ekid")).toUInt();
    const EkMessageKey key { from, uuid };
    const Received *received = uuid.isNull() ? nullptr : m_received.find(key);
    // The service passes a message on again when it did not get its acknowledgement.
    if (received && received->acknowledged) {
        sendCCReply(from, 0, uuid, map.value(QStringLiteral("uuid")).toString());
        EkLog_Debug(QStringLiteral("eksdk"),
            QStringLiteral("EkMessagePrivate::slot_onGetMessage: %1 again, acknowledged again").arg(uuid.toString()));
        return;
    }
    // A repeat on the connection that brought it, before the program acknowledged it (a sender
    // resends while the receipt is on its way): the program has it already. On a new connection it
    // goes on again, for the program acknowledges only what it stored.
    const quint32 connection = connectionNow();
    if (received && received->connection == connection) {
        EkLog_Debug(QStringLiteral("eksdk"),
            QStringLiteral("EkMessagePrivate::slot_onGetMessage: %1 again before its receipt, dropped").arg(uuid.toString()));
        return;
    }
    if (!uuid.isNull())
        m_received.insert(key, { connection, false });
    EkMessageArgs args(q, EkContact(map.value(QStringLiteral("ekid")).toUInt()),
        map.value(QStringLiteral("msgid")).toUuid(), map.value(QStringLiteral("uuid")).toString(),
        map.value(QStringLiteral("type")).toInt(), map.value(QStringLiteral("msg")).toString(),
        EkUtils::doubleToDateTime(map.value(QStringLiteral("senddate")).toDouble()));
    // Unsigned: account numbers above 2^31 keep their value.
    args.toEkid = QString::number(map.value(QStringLiteral("toekid")).toUInt());
    args.setExtraList(map.value(QStringLiteral("extra")).toStringList());
    args.sign = map.value(QStringLiteral("sign")).toInt();
    ListToMap(args.extraList, args.extraMap);
    emit q->onGetMessage(args);
}

void EkMessagePrivate::slot_onGetGroupMessage(QVariant variant)
{
    QVariantMap map = variant.toMap();
    const QByteArray guid = map.value(QStringLiteral("msgguid")).toByteArray();
    map.insert(QStringLiteral("uuid"), QString::number(map.value(QStringLiteral("msgid")).toInt()));
    map.insert(QStringLiteral("msgid"), guid.size() == 16 ? QUuid::fromRfc4122(guid) : QUuid());
    slot_onGetMessage(map);
}

void EkMessagePrivate::slot_onGetRoamMsg(QVariantMap variant)
{
    emit q->recvRoamMsg(variant);
}

EkMessage::EkMessage()
    : d(new EkMessagePrivate(this))
{
    // Lets invokable methods take a message type.
    qRegisterMetaType<EkMessageType>("EkMessageType");
    qRegisterMetaType<EkMessageType>("eksdk::EkMessageType");
}

EkMessage::~EkMessage()
{
    delete d;
}

void EkMessage::sendMessage(EkMessageArgs args)
{
    if (EkGlobal::getInstance()->getLoginStatus() == 1) {
        d->sendMessage(args, true);
        return;
    }
    EkMessageStatusArgs status;
    status.sender = this;
    status.status = 6;
    status.contact = args.contact;
    status.uuid = args.uuid;
    status.time = now();
    emit onGetMessageStatus(status);
}

void EkMessage::sendCCReply(uint toEkid, uchar type, QUuid uuid, QString msgid)
{
    d->sendCCReply(toEkid, type, uuid, msgid);
}

void EkMessage::getRoamMessage(QVariantMap map)
{
    d->getRoamMessage(map);
}

void EkMessage::sendGroupMsg(QVariant map)
{
    d->sendGroupMsg(map);
}

void EkMessage::setIsAutoResend(bool on)
{
    d->setIsAutoResend(on);
}

bool EkMessage::getIsAudoResend()
{
    return d->autoResend;
}

EKSDK_END_NAMESPACE
