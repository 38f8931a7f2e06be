#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QObject;

EKSDK_BEGIN_NAMESPACE

class EkWireReader;
class EkWireWriter;

// What every organisation command packet shares: the request header, the session values that
// most bodies start with, the JSON text form, the decoding of received texts and the one log
// line of a malformed answer.
class EKSDK_PRIVATE_EXPORT EnterprisePacket
{
public:
    // [87][own account u32][sub-command][body length i32][body]; null when the body was refused.
    static QByteArray request(quint8 subCommand, const EkWireWriter &body);
    // The same with another account number in the header.
    static QByteArray request(quint8 subCommand, const EkWireWriter &body, quint32 ekid);

    static quint32 ownEkid();
    // The session's organisation id text as a number; 0 when it is not one.
    static qint32 orgId();
    static qint32 orgIdOf(const QString &text);

    // The indented form of Qt's JSON writer.
    static QByteArray jsonText(const QJsonObject &object);
    // A JSON object; anything else (or nothing) gives the empty object.
    static QJsonObject jsonObject(const QByteArray &text);

    // A received text of count bytes: cut at the packet's end and at the first zero byte, UTF-8.
    static QString text(EkWireReader &reader, int count);

    // A single byte the answer must hold (reader.byte), false with one error line when it is
    // missing or an earlier field had a negative length.
    static bool byte(EkWireReader &reader, const QByteArray &packet, uchar &out);

    // The start of an answer, [87][ekid][sub-command][orgid], read by a reader standing after the
    // command byte: puts "ekid" (read unsigned) and "orgid" into the map and leaves the reader
    // after them.
    static void readOrigin(EkWireReader &reader, const QByteArray &packet, QVariantMap &map);

    // One error line for an answer that cannot be read: its length and the offset of the bad
    // field, never its bytes.
    static void logMalformed(const QByteArray &packet, int offset);

    // Reads an answer of the session it came in: at once when it came on the handler's thread,
    // else queued there behind the answers read before it. An answer read on the socket's thread
    // after the session ended (a log-out), or handled after its session ended, is of the session
    // gone and dropped
    // (`what` names it in the log): the pages of a directory download and the answer that marks
    // their end must be of one session, or a download cut by a log-out reads as complete.
    static bool readInSession(
        QObject *handler, const QByteArray &packet, std::function<bool(const QByteArray &)> read, const QString &what);
};

EKSDK_END_NAMESPACE
