#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The packets of the organisation's customer register, calendar and notices as the stand-in
// reads and writes them. Request bodies start with the organisation id; replies are
// [87][ekid][sub][result][orgid][form] (customer register) or [87][ekid][sub][orgid][result]
// [JSON u16] (calendar); pushes are [87][ekid][sub][orgid][JSON u16].
class DevCrmWire
{
public:
    // A request body: the organisation id, the "lastdate" of the fetch forms and the JSON object.
    struct Body
    {
        qint32 orgId = 0;
        double lastDate = 0;
        QJsonObject document;
    };

    // [orgid][JSON u16]; false when cut, longer, or the JSON is no object.
    static bool readEdit(const QByteArray &body, Body &out);
    // [orgid][lastdate f64][0 u16]
    static bool readFetch(const QByteArray &body, Body &out);
    // [orgid][lastdate f64][JSON u16]
    static bool readSelector(const QByteArray &body, Body &out);
    // [orgid][ekid][JSON u16]: the calendar's requests (the account field is not trusted).
    static bool readCalendar(const QByteArray &body, Body &out);

    // [87][ekid][sub][result][orgid]: a refused request.
    static QByteArray refusal(quint32 ekid, quint8 subCommand, quint32 orgId);
    // The edit reply [..][0][orgid][JSON u16]; null when the JSON does not fit.
    static QByteArray editReply(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &document);
    // The fetch reply [..][0][orgid][now f64][JSON u16]; null when the JSON does not fit.
    static QByteArray fetchReply(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &document);
    // The long fetch reply [..][0][orgid][now f64][JSON u32] of the visit records.
    static QByteArray longFetchReply(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &document);
    // [87][ekid][sub][orgid][result][JSON u16]; null when the JSON does not fit.
    static QByteArray calendarReply(
        quint32 ekid, quint8 subCommand, quint32 orgId, quint8 result, const QJsonObject &document);
    // A push [87][ekid][sub][orgid][JSON u16] (work notices, the other-device notice).
    static QByteArray push(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonObject &json);

    // The service's clock as its documents write it, "yyyy-MM-dd hh:mm:ss", and as a day number.
    static QString nowText();
    static double nowDay();
};
