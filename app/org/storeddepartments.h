#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

// Where the stored employees of one account and organisation are, by row id: the rows of each
// department and the rows of each account number, as the columns deptno and ekid hold them (a
// NULL department apart from an empty one; a NULL account number the same as an empty one). Made
// from one reading of the table and changed row by row; it holds no other column.
class StoredDepartments
{
public:
    void add(int id, const QVariant &ekid, const QVariant &deptno);
    void remove(int id, const QVariant &ekid, const QVariant &deptno);

    // The ids of the rows whose department is deptno (never those of a NULL one).
    QVector<int> rowsOf(const QString &deptno) const;
    int countOf(const QString &deptno) const;
    // Department number -> rows, one entry per stored number (where a NULL and an empty number are
    // both stored, the empty one's count).
    QHash<QString, int> counts() const;
    // The rows of the account, each with its department (NULL as an empty text); none when it is
    // not stored.
    struct Row
    {
        int id;
        QString deptno;
    };
    QVector<Row> rowsOfAccount(const QString &ekid) const;
    int rowCount() const { return m_rows; }

private:
    struct Department
    {
        QString deptno;
        bool null = false;
        QVector<int> rows;
    };
    struct AccountRow
    {
        int id;
        int department;
    };

    int departmentOf(const QVariant &deptno, bool create);
    // The key of an account number: the number itself when it is a plain decimal one; -1 for an
    // other text not seen yet unless create.
    qint64 accountKey(const QString &ekid) const;
    qint64 newAccountKey(const QString &ekid);

    QVector<Department> m_departments;
    QHash<QString, int> m_departmentByNumber;
    int m_nullDepartment = -1;
    // Accounts stored in one row, and those stored in several (rare: a row the details answer
    // stored without a user number beside the directory's).
    QHash<qint64, AccountRow> m_accounts;
    QHash<qint64, QVector<AccountRow>> m_severalRows;
    // Account numbers that are not plain decimal numbers, with keys of their own below zero.
    QHash<QString, qint64> m_otherAccounts;
    int m_rows = 0;
};
