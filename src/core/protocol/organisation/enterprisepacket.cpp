/*
 * Frames organisation requests and reads the parts their answers share. request() puts the account
 * number, sub-command and length before a built body. readOrigin(), text() and byte() take fields
 * from the caller's reader, so they must be called in the order of the packet's fields.
 * readInSession() brings an answer to its handler's thread and drops it when its session has
 * ended.
 */
#include "enterprisepacket.h"

#include "eklog.h"
#include "ekpacketcheck.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QJsonDocument>
#include <QThread>

EKSDK_BEGIN_NAMESPACE

namespace {
// [87][ekid][sub-command]
const int kOrgIdOffset = 6;
} // namespace

QByteArray EnterprisePacket::request(quint8 subCommand, const EkWireWriter &body)
{
    return request(subCommand, body, ownEkid());
}

QByteArray EnterprisePacket::request(quint8 subCommand, const EkWireWriter &body, quint32 ekid)
{
    // The null array travels on as the sign of refusal: EnterpriseFields::send() and sendAwaited()
    // return false for it.
    if (body.failed())
        return QByteArray();
    return EkWireWriter()
        .u8(Protocol::Enterprise)
        .u32(ekid)
        .u8(subCommand)
        .i32(body.size())
        .bytes(body.packet())
        .packet();
}

quint32 EnterprisePacket::ownEkid()
{
    return DataManager::getInstance()->user.get().getEkid();
}

qint32 EnterprisePacket::orgId()
{
    return orgIdOf(DataManager::getInstance()->orgIdText.get());
}

qint32 EnterprisePacket::orgIdOf(const QString &text)
{
    bool isNumber = false;
    const qint32 value = text.toInt(&isNumber);
    if (isNumber)
        return value;
    // An id above the signed range keeps its bits.
    const uint unsignedValue = text.toUInt(&isNumber);
    // For example, 3000000000 becomes -1294967296, the same four bytes on the wire, while "abc"
    // gives 0.
    return isNumber ? qint32(unsignedValue) : 0;
}

QByteArray EnterprisePacket::jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QJsonObject EnterprisePacket::jsonObject(const QByteArray &text)
{
    return EkPacketCheck::receivedObject(text);
}

QString EnterprisePacket::text(EkWireReader &reader, int count)
{
    return reader.utf8UntilZero(count);
}

bool EnterprisePacket::byte(EkWireReader &reader, const QByteArray &packet, uchar &out)
{
    // Checked first, since after a failed field the reader's position no longer matches the
    // packet's layout.
    if (reader.failed()) {
        logMalformed(packet, reader.pos());
        return false;
    }
    return reader.byte(out, Protocol::Enterprise);
}

void EnterprisePacket::readOrigin(EkWireReader &reader, const QByteArray &packet, QVariantMap &map)
{
    map.insert(QStringLiteral("ekid"), uint(reader.u32Padded()));
    // Skips the sub-command: 1 command byte, 4 of ekid and 1 more make offset 6. The cap keeps a
    // shorter packet's seek at its end, so 4 bytes seek to 4.
    reader.seek(qMin(kOrgIdOffset, packet.size()));
    map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
}

void EnterprisePacket::logMalformed(const QByteArray &packet, int offset)
{
    if (EkPacketCheck::note(EkPacketCheck::Refused, offset))
        return;
    EkLog_Error(QStringLiteral("eksdk"),
        QStringLiteral("protocol:%1 length:%2 offset:%3")
            .arg(int(Protocol::Enterprise))
            .arg(packet.size())
            .arg(offset));
}

bool EnterprisePacket::readInSession(
    QObject *handler, const QByteArray &packet, std::function<bool(const QByteArray &)> read, const QString &what)
{
    // Only this path returns the result of read(); the queued one returns true before read() has
    // run.
    if (handler->thread() == QThread::currentThread())
        return read(packet);
    Core *core = Core::getInstance();
    // Read on the socket's thread while no session is asked for or logged in: what the
    // connection still brought after a log-out.
    if (!core->loginAwaited()) {
        Core::noteAnswerOfAnEndedSession();
        EkLog_Info(QStringLiteral("eksdk"), QStringLiteral("%1 after the session ended: dropped").arg(what));
        return true;
    }
    // Taken now, while the answer arrives; asked for inside the lambda, it would name whichever
    // session is current by then.
    const quint64 session = core->sessionGeneration();
    // The packet is captured by value because the call outlives this one. With handler as the
    // context, Qt drops the queued call if the handler is destroyed first.
    QMetaObject::invokeMethod(
        handler,
        [packet, session, what, read = std::move(read)] {
            if (Core::getInstance()->endedSince(session)) {
                EkLog_Info(QStringLiteral("eksdk"), QStringLiteral("%1 of an ended session: dropped").arg(what));
                return;
            }
            const EkPacketCheck::Scope check(packet);
            read(packet);
        },
        Qt::QueuedConnection);
    return true;
}

EKSDK_END_NAMESPACE
