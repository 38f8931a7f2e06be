#pragma once

#include "csqltablemodel.h"

#include <QJsonObject>
#include <QVariantList>

// Base of the customer register's tables: every statement keeps to the current organisation
// (orgid) and the signed-in account (loginekid, its number as decimal text, empty before a
// log-in), which come first among the bound values.
class OrgCrmTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    OrgCrmTableModel(const QString &table, QSqlDatabase db, QObject *parent);
    ~OrgCrmTableModel() override;

    // The signed-in account as the register writes it.
    static QString account();
    static QString organisation();
    // The JSON object a value holds (a QJsonObject or a map); empty for anything else.
    static QJsonObject jsonObject(const QVariant &value);

protected:
    // {organisation, account} followed by values, for "orgid = ? and loginekid = ? ..." statements.
    static QVariantList scoped(const QVariantList &values = QVariantList());
    // Rows by column name of a statement over the own scope.
    QVariantList scopedRows(const QString &sql, const QVariantList &values = QVariantList()) const;
    bool scopedWrite(const QString &sql, const QVariantList &values = QVariantList());
};
