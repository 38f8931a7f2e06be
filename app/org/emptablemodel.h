#pragma once

#include "csqltablemodel.h"
#include "emprecord.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The employees of the organisations (table emp), per logged-in account: merged from downloaded
// lists and pushes, and the program-wide look-ups of names, phones, user numbers and signatures.
class EmpTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        DeptNoRole,
        UserIdRole,
        UserTypeRole,
        EkidRole,
        NameRole,
        PhoneRole,
        TelRole,
        PostRole,
        ExtraRole,
        AddressRole,
        EmailRole,
        CompanyRole,
        LastDateRole,
        SignedRole,
        CreateTypeRole,
    };

    EmpTableModel(QSqlDatabase db, QObject *parent);
    ~EmpTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges a list of server employee items (maps, or the library's flat records); runs by name
    // on a task thread.
    Q_INVOKABLE void updateEmp(int orgid, QVariant variant);
    // The rows stored with that date (day number) are no longer counted as fetched (their date
    // becomes 0): what parts of an answer that broke off stored, so that the next download from
    // the stored date brings them again.
    Q_INVOKABLE void forgetDate(int orgid, QVariant lastDate);
    void deleteEmpByDeptno(int orgid, QVariant dept);

    QVariantList getEmp(int orgid, QString deptNo);
    QVariantMap getEmpByPhone(int orgid, QString phone);
    QVariantMap getEmpByUserId(int orgid, QString userId);
    QVariantMap getEmpByEkidOld(int orgid, QString ekid);
    EmpRecord getEmpByEkid(int orgid, const QString &ekid);
    QVariantList getEmpByUserName(int orgid, QString name);
    QVariantList getAllEmpList();
    QString getSelfName();
    QString getEmpNameByEkid(QString ekid);
    bool hasEmpByEkid(int orgid, QString ekid);
    QString getUserIdByEkid(QString ekid);
    QString getSignByEkid(QString ekid);
    int getMaxSerialNumber();
    double getLastDate(QString deptNo);
    int getEmpCount(QString deptNo);
    // Account number -> department number of the given accounts that are stored (an account
    // stored twice: its last row).
    QHash<QString, QString> departmentsOf(int orgid, const QSet<QString> &ekids);
    // Department number -> number of its stored employees.
    QHash<QString, int> countsByDepartment(int orgid);
    int getAllUserCount();
    void cleanAllEmpInfo();
    bool updateEmpSign(QString text);
    bool updateCreateType(int mark);

    // Sort number as an integer, then name (UTF-16 code units).
    static bool ascendingLessThan(const QVariant &a, const QVariant &b);

    // For writers that change employee rows through the generic row operations, once their
    // change is committed.
    void announceDirectoryChanged() { emit directoryChanged(); }

signals:
    // Employee rows were stored, merged or removed (emitted after the commit, on the writing
    // thread): names and details read before may be out of date.
    void directoryChanged();

private:
    // The items merged.
    int mergeEmployees(int orgid, const QVariant &list);
    QVariantList employeeMaps(const QString &sql, const QVariantList &values);
    // The employee row of an account number with its department name; empty when not stored.
    QVariantMap rowByEkid(int orgid, const QString &ekid);
};
