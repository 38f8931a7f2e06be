#pragma once

#include "ekwirewriter.h"
#include "protocol.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// One request of the office commands (notes, diaries, project plans, schedules): the fields of a
// request map in wire order, then the head. Missing keys give 0, 0.0 and empty texts. A text too
// long for its length field refuses the whole request (one log line naming the class, the
// operation and the size, never the text); only titles are cut, at a character boundary.
class EKSDK_PRIVATE_EXPORT OfficeRequest
{
public:
    OfficeRequest(Protocol::ProtocolDefine command, quint8 subCommand, const QVariant &request,
        const QString &className, const QString &method);

    // Fields read from the request map, each in the encoding of its kind.
    OfficeRequest &byte(const char *key);
    OfficeRequest &uint16(const char *key);
    OfficeRequest &int32(const char *key);
    OfficeRequest &date(const char *key);
    OfficeRequest &date(double value);
    // Texts after a 1-, 2- or 4-byte length; refused when longer than the field holds.
    OfficeRequest &text8(const char *key);
    OfficeRequest &text16(const char *key);
    OfficeRequest &text32(const char *key);
    // A title after a 1- or 2-byte length: cut to what the field holds.
    OfficeRequest &title8(const char *key);
    OfficeRequest &title16(const char *key);
    // The value as a JSON object (a map counts; anything else is the empty object), written as
    // indented JSON text after a 4-byte length.
    OfficeRequest &json32(const char *key);

    // [command][orgid i32][account u32][sub-command][body length i32][body] with the own account
    // number; null when a field was refused.
    QByteArray packet() const;
    // The same with the account number given (the diary comment list names the diary's author).
    QByteArray packet(quint32 account) const;
    // The note command's short form: [command][own account u32][sub-command][fields].
    QByteArray shortPacket() const;

    // The session's own account number; 0 before the first log-in.
    static quint32 ownEkid();
    // Queues the packet on the current TCP socket; nothing for a null packet.
    static void send(const QByteArray &packet);

    // The conversions of the wire kinds.
    static quint8 byteOf(const QVariant &value);
    static quint16 uint16Of(const QVariant &value);
    static QByteArray textOf(const QVariant &value);
    static QByteArray jsonOf(const QVariant &value);

private:
    QVariant value(const char *key) const;

    Protocol::ProtocolDefine m_command;
    quint8 m_subCommand;
    QVariantMap m_map;
    QString m_className;
    QString m_method;
    EkWireWriter m_body;
};

EKSDK_END_NAMESPACE
