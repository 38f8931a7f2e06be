#pragma once

#include "csqltablemodel.h"
#include "emprecord.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>

class StoredDepartments;

// The employees of the organisations (table emp), per logged-in account: merged from downloaded
// lists and pushes, and the program-wide look-ups of names, phones, user numbers and signatures.
//
// Where the account's employees of an organisation are (each department's rows and each
// account's department) is read once and kept while the table changes only by short merges,
// which change what is kept row by row; any other write to the table has it read again.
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
    // One stored row, as far as where it is goes.
    struct StoredRow
    {
        int id = 0;
        QString userid;
        QVariant ekid;
        QVariant deptno;
    };
    // What a merge did to the stored rows, one row at a time: each removed (a deleted or replaced
    // row) or added, in order. Exact only for a short list merged outside any other transaction
    // and committed; writesBefore and writesAfter are writes() right before and after it, with no
    // other write between them.
    struct Change
    {
        struct Step
        {
            bool added;
            StoredRow row;
        };
        bool exact = false;
        quint64 writesBefore = 0;
        quint64 writesAfter = 0;
        QVector<Step> steps;
        // How the merged items change the service's count of each department's own employees
        // (department number -> change), as the rows stored before them tell: a colleague stored
        // leaves the department of his row when deleted or moved and joins his new one; a new one
        // (edit type 0) joins his. Colleagues not stored change no count. Filled for a short merge
        // that was committed.
        QHash<QString, int> ownCounts;
    };
    // updateEmp, telling what it changed (a push).
    Change mergeChange(int orgid, const QVariant &list);
    // Whether where the account's employees of the organisation are is kept and current (read
    // once and followed since).
    bool keepsDepartmentsOf(int orgid);
    // The rows written to the table so far (SqlConnections::writesTo): what was read while it
    // stood still is what the table holds while it stays.
    static quint64 writes();
    // writes() while no write of the table is under way (SqlConnections::settledWritesTo); false
    // while one is.
    static bool settledWrites(const QString &file, quint64 *writes);
    // The rows written to the table by updateEmp so far (the merges of downloaded lists, not of
    // pushes): what writes() moved by besides tells whether anything else wrote the table.
    static quint64 mergedWrites();
    // Whether no employee of the account is stored in the organisation, read while no write was
    // under way: then writes() and mergedWrites() as they stood for that reading. False when a
    // write was under way, or rows are stored.
    bool storesNoneOf(int orgid, quint64 *writes, quint64 *merged);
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
    struct Departments;

    // The items merged; change (when given) tells what the merge did. downloaded: counted in
    // mergedWrites().
    int mergeEmployees(int orgid, const QVariant &list, Change *change, bool downloaded);
    // The stored row of a user number; id 0 when there is none.
    StoredRow storedRow(const QString &orgId, const QString &userId);
    // Calls read with where the account's employees of the organisation are, read first when
    // they are not kept or out of date; false (read not called) when the table cannot be read.
    bool withDepartments(int orgid, const std::function<void(const StoredDepartments &)> &read);
    QVariantList employeeMaps(const QString &sql, const QVariantList &values);
    // The employee row of an account number with its department name; empty when not stored.
    QVariantMap rowByEkid(int orgid, const QString &ekid);

    // Kept under m_mutex.
    std::unique_ptr<Departments> m_departments;
};
