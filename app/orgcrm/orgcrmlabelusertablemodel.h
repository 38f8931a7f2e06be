#pragma once

#include "orgcrmtablemodel.h"

// The labels given to each customer (table orgcrmlabeluser), each with a copy of the label's
// name. A row's createtype is its state: -1 in the customer's latest choice made here, 2 dropped
// by it, 0 in step with the service.
class OrgCrmLabelUserTableModel : public OrgCrmTableModel
{
    Q_OBJECT

public:
    enum Role { IdRole = 257, OrgIdRole, LoginEkidRole, CrmUserIdRole, LabelNoRole, LabelNameRole, EditDateRole,
        OrderIdRole, CreateTypeRole };
    enum State { Chosen = -1, InStep = 0, Removed = 2 };

    OrgCrmLabelUserTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmLabelUserTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // {"labelno", "labelname"} of every row of the customer, whatever its state, in table order.
    QVariantList getOrgCrmLabelUserList(QString crmuserid);
    // The newest editdate of the customer's rows in step; null when there is none.
    QVariant getOrgCrmLabelUserLastDate(QString crmuserid);
    // The label numbers of the customer's rows in a state.
    QStringList labelNos(const QString &crmuserid, int state);
    // A new local choice: listed labels become -1 (new rows with the catalogue's name), the
    // others 2.
    void recordChoice(const QString &crmuserid, QVariantList labelnos, const QHash<QString, QString> &names);
    // The service accepted a label list: the additions it carried are in step, the removals gone.
    void confirm(const QString &crmuserid, const QStringList &sent);
    // Replaces the customer's rows in step by the service's list ({"userid", "data": [{"lableno",
    // "lablename", "editdate", "orderid"}]}); rows still waiting for the service stay.
    void updateOrgCrmLabelUser(QVariant list);
    bool deleteMultiRowByUserId(QString crmuserid);
    bool renameCustomer(const QString &from, const QString &to);
};
