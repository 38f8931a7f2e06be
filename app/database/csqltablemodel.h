#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QSet>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>

// Base of the table models: roles named after the table's columns (roleNames() of the subclass,
// from 257 up), a filter that keeps to the logged-in account's rows, and row operations built from
// maps keyed by role, every value bound.
//
// Threads: the item-view side (select, data, setData, setFilter) belongs to the thread the model
// lives on. The row operations and the subclasses' statements may run on any thread: they go
// through the calling thread's own connection to the model's file (SqlConnections), never through
// the connection the views read. Writes hold the database's writer lock while they run; reads
// take no lock. The base never takes m_mutex, so whatever a subclass does under it, the lock
// order stays the database's lock first, a model's second. A subclass takes m_mutex only for its
// own in-memory state and never waits for the database lock while holding it.
class CSqlTableModel : public QSqlTableModel
{
    Q_OBJECT

public:
    using RoleMap = QMap<int, QVariant>;

    CSqlTableModel(QString table, QSqlDatabase db, QObject *parent);
    ~CSqlTableModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    // "loginekid = '<own account>'", and " and " + filter when filter is not empty.
    void setFilter(const QString &filter) override;
    // The same with "?" placeholders in filter, bound in order to values at each select.
    void setFilter(const QString &filter, const QVariantList &values);
    bool select() override;
    // Selects and fetches every row; false when the selection failed.
    bool selectAll();
    void setTable(const QString &tableName) override;

    // One more than the largest id of a table (the model's own for an empty name); 1 for an empty
    // table or one that does not exist. Not reserved: a writer that needs the id and its insert
    // together holds the database's lock over both (or uses insertWithNewId).
    int createId(QString tableName = QString());

    // True when the statement ran. An empty row is a success that writes nothing.
    Q_INVOKABLE bool insertOneRow(const QMap<int, QVariant> &row);
    Q_INVOKABLE bool replaceOneRow(const QMap<int, QVariant> &row);
    // Refuses an empty condition: it would empty the table for every account.
    Q_INVOKABLE bool deleteOneRow(const QMap<int, QVariant> &where);
    // An empty set is refused; an empty condition updates every row.
    Q_INVOKABLE bool updateOneRow(const QMap<int, QVariant> &set, const QMap<int, QVariant> &where);
    // The given roles (every named role when empty) of the first / every matching row.
    QMap<int, QVariant> selectOneRow(QList<int> roles, const QMap<int, QVariant> &where);
    QList<QMap<int, QVariant>> selectMultiRow(QList<int> roles, const QMap<int, QVariant> &where);
    // createId and insertOneRow under one hold of the writer lock; the new id, -1 on failure.
    int insertWithNewId(QMap<int, QVariant> row);
    // Deletes, in one transaction, the logged-in account's rows of an organisation whose key
    // column holds none of the kept values; false when a statement failed.
    bool removeRowsNotIn(const QString &keyColumn, const QString &orgId, const QSet<QString> &kept);

    // The file this model's table lives in.
    QString databaseFile() const { return m_databaseFile; }

    // A LIKE pattern that matches text literally wherever the pattern puts it; use with
    // "like ? escape '\'".
    static QString likeEscaped(const QString &text);

protected:
    // A query on the calling thread's connection.
    QSqlQuery newQuery() const;
    // newQuery() for rows read once, front to back: no row is kept once the next is read.
    QSqlQuery forwardQuery() const;
    // Prepares and runs a statement with its values bound in order; failures are logged under
    // the model's class name and spoil the thread's open transaction.
    bool execQuery(QSqlQuery &query, const QString &sql, const QVariantList &values = QVariantList()) const;
    // The first column of the first row, through a statement the calling thread keeps prepared;
    // invalid when there is no row or the statement fails (logged as above).
    QVariant firstValue(const QString &sql, const QVariantList &values = QVariantList()) const;
    // Every row of a kept statement (SqlConnections::eachRow).
    bool eachRow(const QString &sql, const QVariantList &values, const std::function<void(const QSqlQuery &row)> &read) const;
    // The first row of a query by column name; empty when there is none or it failed.
    QVariantMap firstRowByName(const QString &sql, const QVariantList &values = QVariantList()) const;
    // Every row of a query by column name.
    QVariantList rowsByName(const QString &sql, const QVariantList &values = QVariantList()) const;
    // One write statement under the database's writer lock; true when it ran.
    bool writeStatement(const QString &sql, const QVariantList &values = QVariantList());
    // The logged-in account in decimal ("0" before a log-in).
    static QString ownEkid();
    // The class name failures are logged under.
    QString logModule() const;
    // Selects again on the model's own thread when a view has selected it; for writers on other
    // threads, so that the view's rows change only where the view lives.
    void refreshLater();
    // The columns of the role names change with the query.
    void queryChange() override;

    QRecursiveMutex m_mutex;

private:
    int columnOfRole(int role) const;
    bool columnNames(const QList<int> &roles, QStringList *names) const;
    QString whereClause(const QStringList &names) const;
    bool runWrite(const QString &sql, const QVariantList &values);
    // At most `most` rows (every row when negative).
    QVariantList rowsByName(const QString &sql, const QVariantList &values, int most) const;
    QList<QMap<int, QVariant>> runSelect(QList<int> roles, const QMap<int, QVariant> &where, bool firstOnly);

    QString m_databaseFile;
    std::atomic<bool> m_selected { false };
    // Values bound to the placeholders of the filter.
    QVariantList m_filterValues;
    // Column of each named role, filled where the query changes (on the model's thread).
    QHash<int, int> m_roleColumns;
};
