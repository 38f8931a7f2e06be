/*
 * Translates between packet bodies and the numbers and JSON documents of the customer commands.
 * The readers take fields in a fixed order and accept a body only when no read failed and nothing
 * is left over. They fill out as they go, so its content counts only when they return true. The
 * builders start from DevEnterpriseCommand::answer and append their fields in an order that
 * differs between replies.
 */
#include "devcrmwire.h"

#include "deventerprisecommand.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QDateTime>
#include <QJsonDocument>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

const quint8 kAccepted = 0;
const quint8 kRefused = 1;

bool readObject(const QByteArray &json, QJsonObject &out)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Malformed JSON gives a null document, so this catches parse errors as well as arrays; out is
    // then left untouched.
    if (!document.isObject())
        return false;
    out = document.object();
    return true;
}

QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace

bool DevCrmWire::readEdit(const QByteArray &body, Body &out)
{
    EkWireReader reader(body);
    out.orgId = reader.i32();
    const QByteArray json = reader.text16();
    return !reader.failed() && reader.atEnd() && readObject(json, out.document);
}

bool DevCrmWire::readFetch(const QByteArray &body, Body &out)
{
    EkWireReader reader(body);
    out.orgId = reader.i32();
    out.lastDate = reader.f64();
    // A fetch carries no document; the two bytes that close its body must be zero.
    const quint16 zero = reader.u16();
    return !reader.failed() && reader.atEnd() && zero == 0;
}

bool DevCrmWire::readSelector(const QByteArray &body, Body &out)
{
    EkWireReader reader(body);
    out.orgId = reader.i32();
    out.lastDate = reader.f64();
    const QByteArray json = reader.text16();
    return !reader.failed() && reader.atEnd() && readObject(json, out.document);
}

bool DevCrmWire::readCalendar(const QByteArray &body, Body &out)
{
    EkWireReader reader(body);
    out.orgId = reader.i32();
    // The value is not used, but it has to be read so that the text after it starts at the right
    // byte.
    reader.u32();
    const QByteArray json = reader.text16();
    return !reader.failed() && reader.atEnd() && readObject(json, out.document);
}

QByteArray DevCrmWire::refusal(quint32 ekid, quint8 subCommand, quint32 orgId)
{
    return DevEnterpriseCommand::answer(ekid, subCommand).u8(kRefused).i32(qint32(orgId)).packet();
}

QByteArray DevCrmWire::editReply(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &document)
{
    return DevEnterpriseCommand::answer(ekid, subCommand)
        .u8(kAccepted)
        .i32(qint32(orgId))
        .text16(compact(document))
        .packet();
}

// Unlike editReply, puts the current day between the organisation and the document.
QByteArray DevCrmWire::fetchReply(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &document)
{
    return DevEnterpriseCommand::answer(ekid, subCommand)
        .u8(kAccepted)
        .i32(qint32(orgId))
        .f64(nowDay())
        .text16(compact(document))
        .packet();
}

// Same layout as fetchReply, except that the document is written with text32.
QByteArray DevCrmWire::longFetchReply(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &document)
{
    return DevEnterpriseCommand::answer(ekid, subCommand)
        .u8(kAccepted)
        .i32(qint32(orgId))
        .f64(nowDay())
        .text32(compact(document))
        .packet();
}

// Here the organisation comes before the result byte, the reverse of the other replies, and the
// caller picks the result.
QByteArray DevCrmWire::calendarReply(
    quint32 ekid, quint8 subCommand, quint32 orgId, quint8 result, const QJsonObject &document)
{
    return DevEnterpriseCommand::answer(ekid, subCommand)
        .i32(qint32(orgId))
        .u8(result)
        .text16(compact(document))
        .packet();
}

// Has no result byte: the organisation is followed directly by the document.
QByteArray DevCrmWire::push(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &json)
{
    return DevEnterpriseCommand::answer(ekid, subCommand).i32(qint32(orgId)).text16(compact(json)).packet();
}

// Local time on a 24-hour clock, so five past two in the afternoon ends in "14:05:00".
QString DevCrmWire::nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

double DevCrmWire::nowDay()
{
    return EkUtils::datetimeToDouble(QDateTime::currentDateTime());
}
