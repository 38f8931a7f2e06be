#pragma once

#include "orgcrmtablemodel.h"

// The organisation's label catalogue (table orgcrmlabel). A row's createtype is its state: -1
// created here and waiting for the service's number, 1 renamed or moved here, 2 deleted here,
// 0 in step. The readers show rows in step only.
class OrgCrmLabelTableModel : public OrgCrmTableModel
{
    Q_OBJECT

public:
    enum Role { IdRole = 257, OrgIdRole, LoginEkidRole, LabelNoRole, LabelNameRole, OrderIdRole, CreateDateRole,
        EditDateRole, CreateTypeRole };
    enum State { Created = -1, InStep = 0, Changed = 1, Removed = 2 };

    OrgCrmLabelTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmLabelTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // {"labelno", "labelname", "orderid"} of the labels in step, in table order.
    QVariantList getOrgCrmLabelList();
    // The name of a label in step; a null text when there is none.
    QString getOrgCrmLabelNameByLabelNo(QString labelno);
    // A label created here under a temporary number, waiting for the service.
    bool addCreated(const QString &temporaryNo, const QString &name, int order);
    // A rename, move (state 1) or deletion (state 2) of a stored label; false when there is none.
    bool markChanged(const QString &labelno, const QString &name, int order, int state);
    // The service's answer to a change.
    bool confirmCreated(const QString &temporaryNo, const QString &labelno, const QString &editDate);
    bool confirmChanged(const QString &labelno, const QString &editDate);
    bool deleteLabel(const QString &labelno);

    // Merges the service's catalogue ({"data": [{"lableno", "ieditype", "orgid", "lablename",
    // "orderid", "createdate", "editdate"}]}): labels of another organisation are dropped, and a
    // label whose change here still waits for the service keeps its row.
    Q_INVOKABLE void updateOrgCrmLabel(QVariant catalogue);
};
