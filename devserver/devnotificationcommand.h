#pragma once

#include "devcommand.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class DevServer;

// Command 89, organisation notifications, kept in memory. 0 sends one to colleagues named by
// their phones: each gets it pushed (kept for those not logged in), the sender gets 1 with
// result 0 (1 when no phone names a colleague of the organisation). 2 signs one the account
// received (result 1 when it received none of that number). 3 asks, for one the account sent,
// each recipient's state (2 signed, 1 not yet), answered as 4. 5 lists the ones the account
// received after a time (answers a control can hold back). Each acts for the connection's account and its organisation.
class DevNotificationCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, Refused = 1 };
    enum RecipientState : quint8 { Unsigned = 1, Signed = 2 };

    // Sends answered with a refusal whatever their recipients (a control switch for tests).
    static void setRefused(bool refused);
    static bool refused();
    // List answers (5) kept back while hold is set; cleared, the ones kept go out in order.
    // Answers {"notificationListsHeld", "released", "held"}.
    static QJsonObject holdLists(DevServer &server, bool hold);

    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    struct Recipient
    {
        quint32 ekid = 0;
        QString phone;
        quint8 state = Unsigned;
        double signDate = 0;
    };
    struct Notification
    {
        quint32 orgId = 0;
        quint32 sender = 0;
        quint8 type = 0;
        qint32 number = 0;
        QString text;
        double sendDate = 0;
        QList<Recipient> recipients;
    };

    void send(const DevRequest &request, quint32 ekid);
    void sign(const DevRequest &request, quint32 ekid);
    void details(const DevRequest &request, quint32 ekid);
    void list(const DevRequest &request, quint32 ekid);
    Notification *received(quint32 orgId, quint32 ekid, qint32 number);

    QList<Notification> m_notifications; // oldest first
};
