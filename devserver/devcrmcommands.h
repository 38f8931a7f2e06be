#pragma once

#include "devcrmoutcome.h"
#include "devcrmwire.h"

#include <QByteArray>

#include <functional>
#include <memory>

class DevControl;
class DevCrmStore;
class DevCrmVisitStore;
class DevEnterpriseCommand;
class DevRequest;

// The customer register's sub-commands of command 87 (42 to 54): customers and their shares,
// labels and visit records, kept per organisation. Each request acts for the account and the
// organisation logged in on its connection; a body naming another organisation is refused.
class DevCrmCommands
{
public:
    enum SubCommand : quint8 {
        EditCustomer = 42,
        Customers = 43,
        EditShare = 44,
        EditLabel = 45,
        EditCustomerLabel = 46,
        Labels = 47,
        CustomerLabels = 48,
        EditVisit = 49,
        EditEnclosure = 50,
        AddReview = 51,
        EditWarn = 52,
        Visits = 53,
        Shares = 54,
    };

    // Adds the handlers of sub-commands 42 to 54, sharing one store.
    static void addTo(DevEnterpriseCommand &command);
    // "crm-fault <sub> silent|refuse|off": a sub-command is left unanswered or refused (all of
    // them: "crm-fault off"); "crm-own-ids on|off": new customers get an id of the stand-in's.
    static void registerControl(DevControl &control);
    // Whether "crm-fault" refuses that sub-command of command 87; the calendar's obey it too.
    static bool refusalSwitchedOn(quint8 subCommand);

    ~DevCrmCommands();

private:
    enum class Fault { None, Silent, Refuse };
    enum BodyForm { Edit, Fetch, Selector };
    enum ReplyForm { EditReply, FetchReply, LongFetchReply };
    using Operation
        = std::function<DevCrmOutcome(DevCrmCommands &, quint32 orgId, quint32 actor, const DevCrmWire::Body &)>;

    void handle(const DevRequest &request, const QByteArray &body, quint8 subCommand, BodyForm bodyForm,
        ReplyForm replyForm, const Operation &operation);
    void stores(const DevRequest &request);

    std::unique_ptr<DevCrmStore> m_customers;
    std::unique_ptr<DevCrmVisitStore> m_visits;
};
