#pragma once

#include "csqltablemodel.h"

#include <QHash>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The departments of each organisation as the service last reported them (table dept), per
// logged-in account. Lists come back ordered by sort number, then name.
class DeptTableModel : public CSqlTableModel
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
        LastDateRole,
        ExtraRole,
        SubDeptCountRole,
    };

    DeptTableModel(QSqlDatabase db, QObject *parent);
    ~DeptTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges a downloaded department list; runs by name on a task thread.
    Q_INVOKABLE void updateDept(int orgid, QVariant variant);
    // One pushed change; keeps the stored counts and date.
    void updateDeptByServer_21(int orgid, QVariant variant);
    // Adds to the stored counts of the departments' own employees (department number -> change,
    // a count never going below 0): what a pushed employee change tells of them.
    void addToUserCounts(int orgid, const QHash<QString, int> &changes);
    // Empties the departments of the current organisation.
    void cleanAllDeptInfo();

    QVariantList getAllDept(QString orgId);
    QVariantList getDept(QString orgId, QString parentNo);
    int getUserCount(QString orgId, QString deptNo);
    QString getDeptNameById(QString deptNo);
    double getLastDate(QString parentNo);
    QVariantMap getTotalCount(QString deptNo);
    int getDeptCount(QString parentNo);
    QVariantMap getDeptInfoById(QString deptNo);
    // Every stored department of the organisation in one reading: its parent and its own count;
    // kept until the table is written.
    struct Link
    {
        QString parentno;
        int usercount = 0;
        bool named = false;
    };
    QHash<QString, Link> departmentLinks(const QString &orgId);
    // The named departments under each department, from the same reading.
    QMultiHash<QString, QString> namedChildren(const QString &orgId);

    // Sort number, then name (UTF-16 code units).
    static bool deptLessThan(const QVariant &a, const QVariant &b);

private:
    struct Links
    {
        QString own;
        QString orgId;
        quint64 writes = 0;
        QHash<QString, Link> byNumber;
        QMultiHash<QString, QString> children;
    };
    // The links of the organisation, read again when the table was written since (m_mutex).
    Links links(const QString &orgId);

    Links m_links;
    bool m_linksKept = false;

private:
    QMap<int, QVariant> key(const QString &orgId, const QString &deptNo) const;
    int count(const QString &sql, const QVariantList &values);
};
