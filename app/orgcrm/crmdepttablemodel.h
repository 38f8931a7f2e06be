#pragma once

#include "csqltablemodel.h"

#include <QVariantList>
#include <QVariantMap>

// Departments of client companies (table crmdept), per account and organisation, linked to their
// parent by number; their contacts live in table crmemp.
class CrmDeptTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        ParentNoRole,
        DeptNoRole,
        NameRole,
        UserCountRole,
        DeptCountRole,
        EditDateRole,
        OrderNoRole,
        AvailableRole,
    };

    CrmDeptTableModel(QSqlDatabase db, QObject *parent);
    ~CrmDeptTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A list of departments in list order, in one transaction: "edittype" 2 deletes, any other
    // adds or updates the values present.
    Q_INVOKABLE void updateCrmDept(int orgid, QVariant variant);
    // The answer to one department edit applied to the row it names ("id"); the edit type, or -1
    // (nothing written) for an empty list or an unknown edit type.
    Q_INVOKABLE int updateCrmDeptOperate(QVariant retVariant, QVariant tempVariant);

    // A new row holding only its id; the id, -1 on failure.
    int createCrmDeptRowId();
    int getCrmDeptRowId(QString deptno);
    QVariantMap getDataByDeptNo(QString deptno);
    QVariantMap getCrmDeptDataById(int id);
    // The organisation's departments, by name; those with a negative member count left out.
    QVariantList getAllCrmDept(QString orgid);
    // A department's sub-departments, by name, each with its count of children.
    QVariantList getCrmDept(QString orgid, QString parentno);
    // Sub-departments plus contacts of a department.
    int getUserCount(QString orgid, QString deptno);
    bool findDeptName(QString name);

    // Sorts maps by "name" as plain text (upper-case before lower-case).
    static void sortByName(QVariantList *list);

private:
    QVariantMap rowMap(const QVariantMap &row, const QStringList &keys) const;
};
