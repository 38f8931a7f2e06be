#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-commands of the shared calendar: 57 (the entries changed since a time) and 56
// (create, change or delete one entry).
class EKSDK_PRIVATE_EXPORT Protocol_E_calendar : public QObject, public Protocol
{
    Q_OBJECT
public:
    static const quint8 kManage = 56;
    static const quint8 kGet = 57;

    explicit Protocol_E_calendar(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the result byte (offset 10) or the sub-command is missing (one error line).
    bool parse(QByteArray packet) override;

    // The map's "lastdate" (text; empty asks for everything).
    void getCalendars(QVariant map);
    // The entry as the calendar views give it ("id", "edittype", "editstatus", "content",
    // "startdate", "enddate", "msgid", "important", "sharetype", "sharelist", "warn").
    void manageCalendars(QVariant map);

    // [87][ekid][sub][10 + J][orgid][ekid][J u16][JSON]; null when the JSON does not fit its
    // 16-bit length (logged).
    static QByteArray getRequest(const QVariant &map);
    static QByteArray manageRequest(const QVariant &map);

    // The pieces of a ";"-joined text up to the first empty one.
    static QStringList pieces(const QString &text);

signals:
    // "orgid", "result" and, on result 0, "calendardata".
    void recvCalendars(QVariant variant);
    // "orgid", "result" and, on result 0, "id", "edittype", "createdate", "schedule".
    void manageCalendarResult(QVariant variant);

private:
    static QByteArray request(quint8 subCommand, const QJsonObject &json, const QString &method);
};

EKSDK_END_NAMESPACE
