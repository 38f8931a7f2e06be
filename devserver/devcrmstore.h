#pragma once

#include "devcrmoutcome.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

class DevState;

// The customer register the stand-in keeps per organisation: customers with the colleagues they
// are shared with and the labels given to them, and the organisation's label list. Every
// operation acts for the account of the session and checks what the service checks: membership
// of the organisation, who may see, change, delete or share a customer.
class DevCrmStore
{
public:
    struct Customer
    {
        QString userId;
        quint32 creator = 0;
        QJsonObject card; // as last sent, without the label and share lists
        QString createDate;
        QString editDate;
        double editDay = 0;
        int editType = 0; // of the last change: 0 added, 1 changed, 2 deleted
        bool deleted = false;
        QMap<quint32, int> shares; // colleague → share type
        QMap<quint32, double> unshared; // colleague → day the share ended
        QMap<QString, QString> labels; // label number → date given
    };
    struct Label
    {
        QString labelNo;
        QString name;
        int order = 0;
        QString createDate;
        QString editDate;
        double editDay = 0;
        bool deleted = false;
    };

    explicit DevCrmStore(const DevState &state);

    // An active employee of the organisation.
    bool isMember(quint32 orgId, quint32 ekid) const;
    // The customer when the account may see it (its creator or a colleague it is shared with).
    const Customer *visibleCustomer(quint32 orgId, const QString &userId, quint32 ekid) const;
    // The creator and every colleague the customer is shared with.
    QList<quint32> participants(const Customer &customer) const;

    // 42: {"id", "count", "data": [records]}; each record answered with its "resultcode".
    DevCrmOutcome editCustomers(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 43: the customers the account sees, changed since lastDate (0: every live one).
    DevCrmOutcome customerList(quint32 orgId, quint32 actor, double lastDate) const;
    // 44: {"shareuserid", "count", "data": [{"shareekid", "edittype", "sharetype"}], "id"}.
    DevCrmOutcome editShares(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 54: {"userid"}
    DevCrmOutcome shareList(quint32 orgId, quint32 actor, const QJsonObject &request) const;
    // 45: {"lableno", "lablename", "ordered", "iedittype", "id"}
    DevCrmOutcome editLabel(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 47: the label list changed since lastDate.
    DevCrmOutcome labelList(quint32 orgId, double lastDate) const;
    // 46: {"id", "userid", "data": [{"lableno", "edittype"}]}: the customer's labels become the
    // entries not marked deleted.
    DevCrmOutcome editCustomerLabels(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 48: {"userid"}
    DevCrmOutcome customerLabels(quint32 orgId, quint32 actor, const QJsonObject &request) const;

    // When on, a new customer is stored and answered under an id the stand-in chooses, as the
    // service may do.
    void setOwnIds(bool on) { m_ownIds = on; }
    bool ownIds() const { return m_ownIds; }

    // A customer notice (category 4) for the account.
    static DevCrmNotice notice(quint32 ekid, const QJsonObject &entry);

private:
    struct Organisation
    {
        QMap<QString, Customer> customers;
        QMap<QString, Label> labels;
    };

    QJsonObject editCustomer(quint32 orgId, quint32 actor, const QJsonObject &record, QList<DevCrmNotice> &notices);
    QString applyShares(
        quint32 orgId, Customer &customer, const QJsonArray &entries, QList<DevCrmNotice> &notices, quint32 actor);
    QString applyLabels(quint32 orgId, Customer &customer, const QJsonArray &entries);
    static QJsonObject listRecord(const Customer &customer, quint32 viewer, double lastDate);
    static QJsonObject customerNotice(const Customer &customer, quint32 actor, int userType, int editType);

    const DevState &m_state;
    QHash<quint32, Organisation> m_organisations;
    bool m_ownIds = false;
    int m_lastOwnId = 0;
};
