#pragma once

#include "csqltablemodel.h"

#include <QVariantList>

// The function categories of each organisation and account (table functype): the sections under
// which the application-management window groups the catalogue.
class FuncTypeTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role { IdRole = 257, OrgIdRole, LoginEkidRole, FunTypeCodeRole, FunTypeNameRole, FunTypeOrderRole };

    FuncTypeTableModel(QSqlDatabase db, QObject *parent);
    ~FuncTypeTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // {"funtypecode", "funtypename"} of the current organisation and account, by their order.
    QVariantList getFuncTypes();
    // Writes the category of each element's "parameter" object ("funtypecode", "funtypename",
    // "funtypeorder"); the element written last decides a shared category.
    void updateFuncType(const QList<QVariant> &list);
};
