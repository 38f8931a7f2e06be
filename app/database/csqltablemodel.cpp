#include "csqltablemodel.h"

#include "datamanager.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// Table and column names come from the program's own code; anything else is refused rather than
// written into a statement.
bool isIdentifier(const QString &name)
{
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// "<verb> into <table>(<names>)values(?,...)": the values are bound, one mark a column.
QString rowStatement(const QString &verb, const QString &table, const QStringList &names)
{
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("%1 into %2(%3)values(%4)")
        .arg(verb, table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

} // namespace

CSqlTableModel::CSqlTableModel(QString table, QSqlDatabase db, QObject *parent)
    : QSqlTableModel(parent, db)
    , m_databaseFile(SqlConnections::fileOf(db.databaseName()))
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CSqlTableModel") }, EKSDK_NAMESPACE::Trace);
    setTable(table);
    setEditStrategy(QSqlTableModel::OnManualSubmit);
}

CSqlTableModel::~CSqlTableModel() = default;

QVariant CSqlTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return QSqlTableModel::data(index, Qt::DisplayRole);
    const int column = columnOfRole(role);
    if (column < 0)
        return QVariant();
    return QSqlTableModel::data(this->index(index.row(), column), Qt::DisplayRole);
}

bool CSqlTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::EditRole)
        return QSqlTableModel::setData(index, value, Qt::EditRole);
    const int column = columnOfRole(role);
    if (!index.isValid() || column < 0)
        return false;
    return QSqlTableModel::setData(this->index(index.row(), column), value, Qt::EditRole);
}

void CSqlTableModel::setFilter(const QString &filter)
{
    setFilter(filter, {});
}

void CSqlTableModel::setFilter(const QString &filter, const QVariantList &values)
{
    m_filterValues = values;
    // The account number is a number: nothing from outside reaches the text.
    QString effective = QStringLiteral("loginekid = '%1'").arg(ownEkid());
    if (!filter.isEmpty())
        effective += QStringLiteral(" and ") + filter;
    QSqlTableModel::setFilter(effective);
}

bool CSqlTableModel::selectAll()
{
    if (!select())
        return false;
    while (canFetchMore())
        fetchMore();
    return true;
}

bool CSqlTableModel::select()
{
    m_selected = true;
    if (m_filterValues.isEmpty())
        return QSqlTableModel::select();
    QSqlQuery query(database());
    bool ran = query.prepare(selectStatement());
    for (const QVariant &value : qAsConst(m_filterValues))
        query.addBindValue(value);
    ran = ran && query.exec();
    if (!ran)
        EkLog_Warning(logModule(), QStringLiteral("CSqlTableModel::select: %1").arg(query.lastError().text()));
    revertAll();
    // Resets the model, as a select does.
    QSqlTableModel::setQuery(query);
    return ran;
}

void CSqlTableModel::setTable(const QString &tableName)
{
    m_roleColumns.clear();
    QSqlTableModel::setTable(tableName);
}

void CSqlTableModel::queryChange()
{
    m_roleColumns.clear();
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        const int column = fieldIndex(QString::fromUtf8(it.value()));
        if (column >= 0)
            m_roleColumns.insert(it.key(), column);
    }
}

int CSqlTableModel::columnOfRole(int role) const
{
    const auto cached = m_roleColumns.constFind(role);
    if (cached != m_roleColumns.constEnd())
        return *cached;
    return fieldIndex(QString::fromUtf8(roleNames().value(role)));
}

void CSqlTableModel::refreshLater()
{
    if (m_selected)
        QMetaObject::invokeMethod(
            this, [this] { select(); }, Qt::QueuedConnection);
}

QString CSqlTableModel::ownEkid()
{
    return QString::number(DataManager::getInstance()->getMyself()->ekid);
}

QString CSqlTableModel::logModule() const
{
    return QString::fromLatin1(metaObject()->className());
}

QString CSqlTableModel::likeEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QSqlQuery CSqlTableModel::newQuery() const
{
    return QSqlQuery(SqlConnections::forThread(m_databaseFile));
}

QSqlQuery CSqlTableModel::forwardQuery() const
{
    QSqlQuery query = newQuery();
    query.setForwardOnly(true);
    return query;
}

bool CSqlTableModel::execQuery(QSqlQuery &query, const QString &sql, const QVariantList &values) const
{
    return SqlConnections::exec(query, sql, values, m_databaseFile, logModule());
}

QVariant CSqlTableModel::firstValue(const QString &sql, const QVariantList &values) const
{
    return SqlConnections::firstValue(sql, values, m_databaseFile, logModule());
}

bool CSqlTableModel::eachRow(
    const QString &sql, const QVariantList &values, const std::function<void(const QSqlQuery &row)> &read) const
{
    return SqlConnections::eachRow(sql, values, m_databaseFile, logModule(), read);
}

QVariantMap CSqlTableModel::firstRowByName(const QString &sql, const QVariantList &values) const
{
    const QVariantList rows = rowsByName(sql, values, 1);
    return rows.isEmpty() ? QVariantMap() : rows.first().toMap();
}

QVariantList CSqlTableModel::rowsByName(const QString &sql, const QVariantList &values) const
{
    return rowsByName(sql, values, -1);
}

QVariantList CSqlTableModel::rowsByName(const QString &sql, const QVariantList &values, int most) const
{
    QVariantList rows;
    if (most == 0)
        return rows;
    QStringList names;
    SqlConnections::rowsWhile(sql, values, m_databaseFile, logModule(), [&](const QSqlQuery &query) {
        if (names.isEmpty()) {
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                names << record.fieldName(i);
        }
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), query.value(i));
        rows.append(row);
        return most < 0 || rows.size() < most;
    });
    return rows;
}

bool CSqlTableModel::writeStatement(const QString &sql, const QVariantList &values)
{
    QMutexLocker writer(&SqlConnections::writeMutex());
    return SqlConnections::execWrite(sql, values, m_databaseFile, logModule());
}

int CSqlTableModel::createId(QString tableName)
{
    const QString table = tableName.isEmpty() ? this->tableName() : tableName;
    if (!isIdentifier(table))
        return 1;
    return firstValue(QStringLiteral("select max(id) from ") + table).toInt() + 1;
}

bool CSqlTableModel::columnNames(const QList<int> &roles, QStringList *names) const
{
    const QHash<int, QByteArray> named = roleNames();
    for (int role : roles) {
        const QString name = QString::fromUtf8(named.value(role));
        if (!isIdentifier(name)) {
            EkLog_Error(logModule(), QStringLiteral("%1: no column for role %2").arg(tableName()).arg(role));
            return false;
        }
        names->append(name);
    }
    return true;
}

QString CSqlTableModel::whereClause(const QStringList &names) const
{
    if (names.isEmpty())
        return QString();
    return QStringLiteral(" where ") + names.join(QStringLiteral(" = ? and ")) + QStringLiteral(" = ?");
}

bool CSqlTableModel::runWrite(const QString &sql, const QVariantList &values)
{
    QMutexLocker writer(&SqlConnections::writeMutex());
    return SqlConnections::execWrite(sql, values, m_databaseFile, logModule());
}

bool CSqlTableModel::insertOneRow(const QMap<int, QVariant> &row)
{
    if (row.isEmpty())
        return true;
    QStringList names;
    if (!columnNames(row.keys(), &names))
        return false;
    return runWrite(rowStatement(QStringLiteral("insert"), tableName(), names), row.values());
}

bool CSqlTableModel::replaceOneRow(const QMap<int, QVariant> &row)
{
    if (row.isEmpty())
        return true;
    QStringList names;
    if (!columnNames(row.keys(), &names))
        return false;
    return runWrite(rowStatement(QStringLiteral("replace"), tableName(), names), row.values());
}

bool CSqlTableModel::deleteOneRow(const QMap<int, QVariant> &where)
{
    if (where.isEmpty()) {
        EkLog_Error(logModule(), QStringLiteral("%1: delete without a condition refused").arg(tableName()));
        return false;
    }
    QStringList names;
    if (!columnNames(where.keys(), &names))
        return false;
    return runWrite(QStringLiteral("delete from ") + tableName() + whereClause(names), where.values());
}

bool CSqlTableModel::removeRowsNotIn(const QString &keyColumn, const QString &orgId, const QSet<QString> &kept)
{
    SqlTransaction transaction(databaseFile());
    const QVariantList owner { ownEkid(), orgId };
    QSqlQuery query = forwardQuery();
    if (!execQuery(query,
            QStringLiteral("select %1 from %2 where loginekid = ? and orgid = ?").arg(keyColumn, tableName()), owner))
        return false;
    QStringList gone;
    while (query.next()) {
        const QString key = query.value(0).toString();
        if (!kept.contains(key))
            gone << key;
    }
    const QString remove
        = QStringLiteral("delete from %1 where loginekid = ? and orgid = ? and %2 = ?").arg(tableName(), keyColumn);
    bool removed = true;
    for (const QString &key : qAsConst(gone))
        removed = execQuery(query, remove, owner + QVariantList { key }) && removed;
    return transaction.commit() && removed;
}

bool CSqlTableModel::updateOneRow(const QMap<int, QVariant> &set, const QMap<int, QVariant> &where)
{
    if (set.isEmpty())
        return false;
    QStringList setNames;
    QStringList whereNames;
    if (!columnNames(set.keys(), &setNames) || !columnNames(where.keys(), &whereNames))
        return false;
    const QString sql = QStringLiteral("update ") + tableName() + QStringLiteral(" set ")
        + setNames.join(QStringLiteral(" = ?,")) + QStringLiteral(" = ?") + whereClause(whereNames);
    return runWrite(sql, set.values() + where.values());
}

QList<QMap<int, QVariant>> CSqlTableModel::runSelect(QList<int> roles, const QMap<int, QVariant> &where, bool firstOnly)
{
    if (roles.isEmpty())
        roles = roleNames().keys();
    QStringList names;
    QStringList whereNames;
    if (!columnNames(roles, &names) || !columnNames(where.keys(), &whereNames))
        return {};
    const QString sql = QStringLiteral("select ") + names.join(QLatin1Char(',')) + QStringLiteral(" from ")
        + tableName() + whereClause(whereNames);
    QList<QMap<int, QVariant>> rows;
    SqlConnections::rowsWhile(sql, where.values(), m_databaseFile, logModule(), [&](const QSqlQuery &query) {
        QMap<int, QVariant> row;
        for (int i = 0; i < roles.size(); ++i)
            row.insert(roles.at(i), query.value(i));
        rows.append(row);
        return !firstOnly;
    });
    return rows;
}

QMap<int, QVariant> CSqlTableModel::selectOneRow(QList<int> roles, const QMap<int, QVariant> &where)
{
    const QList<QMap<int, QVariant>> rows = runSelect(roles, where, true);
    return rows.isEmpty() ? QMap<int, QVariant>() : rows.first();
}

QList<QMap<int, QVariant>> CSqlTableModel::selectMultiRow(QList<int> roles, const QMap<int, QVariant> &where)
{
    return runSelect(roles, where, false);
}

int CSqlTableModel::insertWithNewId(QMap<int, QVariant> row)
{
    const int idRole = roleNames().key(QByteArrayLiteral("id"), -1);
    if (idRole < 0)
        return -1;
    QMutexLocker writer(&SqlConnections::writeMutex());
    const int id = createId();
    row.insert(idRole, id);
    return insertOneRow(row) ? id : -1;
}
