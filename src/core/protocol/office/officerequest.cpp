/*
 * Builds the binary requests of the office commands from a request map and queues them for the TCP
 * socket. The field methods look up a key, convert its value and append it to the body writer, so
 * the order of the chained calls is the order on the wire. packet() or shortPacket() ends the
 * chain by putting a head in front of the collected body, and send() drops the empty packet that a
 * refused field leaves behind.
 */
#include "officerequest.h"

#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QJsonDocument>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

OfficeRequest::OfficeRequest(Protocol::ProtocolDefine command, quint8 subCommand, const QVariant &request,
    const QString &className, const QString &method)
    : m_command(command)
    , m_subCommand(subCommand)
    , m_map(request.toMap())
    , m_className(className)
    , m_method(method)
    , m_body(className, method)
{
}

QVariant OfficeRequest::value(const char *key) const
{
    return m_map.value(QString::fromLatin1(key));
}

quint8 OfficeRequest::byteOf(const QVariant &value)
{
    // Keeps the low 8 bits instead of clamping: 300 goes out as 44 and -1 as 255. A value that is
    // no number gives 0.
    return quint8(value.toInt() & 0xFF);
}

quint16 OfficeRequest::uint16Of(const QVariant &value)
{
    return quint16(value.toInt() & 0xFFFF);
}

QByteArray OfficeRequest::textOf(const QVariant &value)
{
    return value.toString().toUtf8();
}

QByteArray OfficeRequest::jsonOf(const QVariant &value)
{
    return QJsonDocument(value.toJsonObject()).toJson();
}

OfficeRequest &OfficeRequest::byte(const char *key)
{
    m_body.u8(byteOf(value(key)));
    return *this;
}

OfficeRequest &OfficeRequest::uint16(const char *key)
{
    m_body.u16(uint16Of(value(key)));
    return *this;
}

OfficeRequest &OfficeRequest::int32(const char *key)
{
    m_body.i32(value(key).toInt());
    return *this;
}

OfficeRequest &OfficeRequest::date(const char *key)
{
    return date(value(key).toDouble());
}

OfficeRequest &OfficeRequest::date(double value)
{
    m_body.f64(value);
    return *this;
}

OfficeRequest &OfficeRequest::text8(const char *key)
{
    m_body.text8(textOf(value(key)));
    return *this;
}

OfficeRequest &OfficeRequest::text16(const char *key)
{
    m_body.text16(textOf(value(key)));
    return *this;
}

OfficeRequest &OfficeRequest::text32(const char *key)
{
    m_body.text32(textOf(value(key)));
    return *this;
}

OfficeRequest &OfficeRequest::title8(const char *key)
{
    m_body.text8Cut(textOf(value(key)));
    return *this;
}

OfficeRequest &OfficeRequest::title16(const char *key)
{
    m_body.text16Cut(textOf(value(key)));
    return *this;
}

OfficeRequest &OfficeRequest::json32(const char *key)
{
    m_body.text32(jsonOf(value(key)));
    return *this;
}

QByteArray OfficeRequest::packet() const
{
    return packet(ownEkid());
}

QByteArray OfficeRequest::packet(quint32 account) const
{
    // The organisation comes from the map here and is no body field. The sub-command lands at
    // offset 1 + 4 + 4 = 9, the body length at 10 to 13.
    EkWireWriter head(m_className, m_method);
    head.u8(m_command).i32(value("orgid").toInt()).u32(account).u8(m_subCommand).block32(m_body);
    return head.packet();
}

QByteArray OfficeRequest::shortPacket() const
{
    // The short form passes the body on as plain bytes without a length, so a refused body has to
    // be caught before the head is written.
    if (m_body.failed())
        return QByteArray();
    EkWireWriter head(m_className, m_method);
    head.u8(m_command).u32(ownEkid()).u8(m_subCommand).bytes(m_body.packet());
    return head.packet();
}

quint32 OfficeRequest::ownEkid()
{
    return DataManager::getInstance()->user.get().getEkid();
}

void OfficeRequest::send(const QByteArray &packet)
{
    if (!packet.isEmpty())
        Core::getInstance()->sendTcp(packet);
}

EKSDK_END_NAMESPACE
