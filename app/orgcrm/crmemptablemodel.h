#pragma once

#include "csqltablemodel.h"

#include <QVariantList>
#include <QVariantMap>

// Contacts of client companies (table crmemp), per account and organisation, filed under the
// department numbers of table crmdept. available: -1 merged, 0 added here, 1 changed here.
class CrmEmpTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        DeptNoRole,
        UserIdRole,
        EkidRole,
        UserTypeRole,
        NameRole,
        PhoneRole,
        TelRole,
        JobRole,
        OrderNoRole,
        AddressRole,
        EmailRole,
        CompanyRole,
        PicTypeRole,
        PicNameRole,
        EditDateRole,
        AvailableRole,
    };

    CrmEmpTableModel(QSqlDatabase db, QObject *parent);
    ~CrmEmpTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A list of contacts in order of edit time, in one transaction: "edittype" 2 deletes, any
    // other adds or replaces; then reports the newest edit time (nothing for an empty list).
    Q_INVOKABLE void updateCrmEmp(int orgid, QVariant variant);
    // Applies the answer to one local edit to the row it names ("id"): 0 with the edit type in
    // editType, the service's non-zero result code after removing the row, or -1.
    int updateCrmEmpOperate(QVariant reply, QVariant request, QString &editType);
    // A contact made here; its new row id, -1 (nothing kept) when it could not be stored.
    int insertEmpLocal(QVariant variant);
    Q_INVOKABLE bool updateOneCrmEmp(QVariant variant);
    int createCrmEmpRowId();
    int getCrmEmpRowId(QString userid);
    QVariantMap getCrmEmpDataById(int id);
    QVariantMap getCrmEmpDataByUserId(QString userid);
    // A department's contacts, by name.
    QVariantList getCrmEmp(int orgid, QString deptno);
    // Day number of the newest stored edit time, 0 when there is none.
    double getlastdate();
    QString getSelfName();

signals:
    void updateCrmEmpfinish(double lastdate);

private:
    // The job title of a local write: "job", else the older key "jop".
    static QVariant jobOf(const QVariantMap &map);
    static QVariantMap rowMap(const QVariantMap &row, bool withId, bool withUserId);
};
