#pragma once

#include "orgcrmtablemodel.h"

// The colleagues each customer is shared with (table orgcrmshareuser). A row's createtype is its
// state: -1 chosen here and not yet confirmed, 2 taken out here and not yet confirmed, 0 in step.
class OrgCrmShareUserTableModel : public OrgCrmTableModel
{
    Q_OBJECT

public:
    enum Role { IdRole = 257, OrgIdRole, LoginEkidRole, ShareEkidRole, CrmUserIdRole, ShareTypeRole, CreateTypeRole };
    enum State { Chosen = -1, InStep = 0, Removed = 2 };

    OrgCrmShareUserTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmShareUserTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The shareekid texts of every row of the customer, whatever its state, in table order.
    QVariantList getOrgCrmShareEkidList(QString crmuserid);
    // Every row of the customer as {"id", "shareekid", "createtype"}.
    QVariantList shareRows(const QString &crmuserid);
    // A new local choice: listed colleagues become -1 (new rows inserted), the others 2.
    void recordChoice(const QString &crmuserid, QVariantList ekids);
    // The service confirmed these entries ({"shareekid", "edittype"}): a removal sent and still
    // marked 2 is deleted, an addition sent and still marked -1 becomes 0. Rows of a later choice
    // that the request did not carry keep their state.
    void confirm(const QString &crmuserid, const QVariantList &sent);
    // Merges the service's list of a customer ({"userid", "data": [{"ekid", "sharetype"}]}):
    // the customer's rows in step are replaced; rows still waiting for the service stay.
    Q_INVOKABLE void updateOrgCrmShareUserInfo(QVariant list);
    bool deleteMultiRowByUserId(QString crmuserid);
    // Renames the customer of every row (the service chose its own id).
    bool renameCustomer(const QString &from, const QString &to);
};
