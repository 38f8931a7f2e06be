#include "msgrecordtablemodel.h"

#include "datamanager.h"
#include "ekloggermanager.h"
#include "sqlconnections.h"
#include "utils.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSqlRecord>

#include <algorithm>

namespace {

const QString Visible = QStringLiteral(" msgstate != -1 and (nodesplay = 0 or nodesplay is null) ");
// The mark before anything was loaded.
const QString NoMark = QStringLiteral("0");
const int FirstPageAtLeast = 3;

// The widget interface shows a chat's records oldest first.
bool widgetInterface()
{
    return Utils::getInstance()->widgetInterface();
}

} // namespace

MsgRecordTableModel::MsgRecordTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("msgrecord"), db, parent)
    , m_oldestDatetime(NoMark)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("MsgRecordTableModel") }, EKSDK_NAMESPACE::Trace);
}

MsgRecordTableModel::~MsgRecordTableModel() = default;

QHash<int, QByteArray> MsgRecordTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { MsgTypeRole, "msgtype" },
        { MsgIdRole, "msgid" },
        { SendRole, "send" },
        { ReadRole, "read" },
        { EkidRole, "ekid" },
        { NameRole, "name" },
        { ContentRole, "content" },
        { DatetimeRole, "datetime" },
        { MsgStateRole, "msgstate" },
        { OrgIdRole, "orgid" },
        { NoDisplayRole, "nodesplay" },
        { CategoryRole, "category" },
        { GTEkidListRole, "gtekidlist" },
        { UuidRole, "uuid" },
        { SignRole, "sign" },
    };
    return names;
}

QString MsgRecordTableModel::orgId()
{
    // Before an organisation log-in: the empty text, not NULL, which would match nothing.
    const QString id = DataManager::getInstance()->orgId();
    return id.isNull() ? QStringLiteral("") : id;
}

// Loaded-record list.

int MsgRecordTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_records.isEmpty() ? CSqlTableModel::rowCount(parent) : m_records.size();
}

QVariant MsgRecordTableModel::fieldOf(const RecordMsg &record, int role)
{
    switch (role) {
    case IdRole:
        return record.Id();
    case LoginEkidRole:
        return record.LoginEkid();
    case MsgTypeRole:
        return record.MsgType();
    case MsgIdRole:
        return record.MsgId();
    case SendRole:
        return record.Send();
    case ReadRole:
        return record.Read();
    case EkidRole:
        return record.Ekid();
    case NameRole:
        return record.Name();
    case ContentRole:
        return record.Content();
    case DatetimeRole:
        return record.Datetime();
    case MsgStateRole:
        return record.MsgState();
    case OrgIdRole:
        return record.OrgId();
    case NoDisplayRole:
        return record.NoDisplay();
    case CategoryRole:
        return record.Category();
    case GTEkidListRole:
        return record.GTEkidList();
    case UuidRole:
        return record.Uuid();
    case SignRole:
        return record.Sign();
    default:
        return QVariant();
    }
}

bool MsgRecordTableModel::setFieldOf(RecordMsg &record, int role, const QVariant &value)
{
    switch (role) {
    case IdRole:
        record.setId(value.toInt());
        break;
    case LoginEkidRole:
        record.setLoginEkid(value.toString());
        break;
    case MsgTypeRole:
        record.setMsgType(value.toInt());
        break;
    case MsgIdRole:
        record.setMsgId(value.toString());
        break;
    case SendRole:
        record.setSend(value.toBool());
        break;
    case ReadRole:
        record.setRead(value.toBool());
        break;
    case EkidRole:
        record.setEkid(value.toString());
        break;
    case NameRole:
        record.setName(value.toString());
        break;
    case ContentRole:
        record.setContent(value.toString());
        break;
    case DatetimeRole:
        record.setDatetime(value.toString());
        break;
    case MsgStateRole:
        record.setMsgState(value.toInt());
        break;
    case OrgIdRole:
        record.setOrgId(value.toString());
        break;
    case NoDisplayRole:
        record.setNoDisplay(value.toBool());
        break;
    case CategoryRole:
        record.setCategory(value.toInt());
        break;
    case GTEkidListRole:
        record.setGTEkidList(value.toString());
        break;
    case UuidRole:
        record.setUuid(value.toString());
        break;
    case SignRole:
        record.setSign(value.toInt());
        break;
    default:
        return false;
    }
    return true;
}

QVariant MsgRecordTableModel::data(const QModelIndex &index, int role) const
{
    if (m_records.isEmpty())
        return CSqlTableModel::data(index, role);
    if (!index.isValid() || index.row() >= m_records.size())
        return QVariant();
    return fieldOf(m_records.at(index.row()), role);
}

bool MsgRecordTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_records.size())
        return false;
    if (setFieldOf(m_records[index.row()], role, value))
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1), { role });
    return true;
}

void MsgRecordTableModel::lowerOldestMark(const QString &datetime)
{
    if (m_oldestDatetime == NoMark || datetime < m_oldestDatetime)
        m_oldestDatetime = datetime;
}

RecordMsg MsgRecordTableModel::readRecord(const QSqlQuery &query, const QVector<int> &columns)
{
    // columns: the query's column of each role, in role order.
    auto field = [&](int role) { return query.value(columns.at(role - IdRole)); };
    RecordMsg record;
    record.setId(field(IdRole).toInt());
    record.setLoginEkid(field(LoginEkidRole).toString());
    record.setMsgType(field(MsgTypeRole).toInt());
    record.setMsgId(field(MsgIdRole).toString());
    record.setSend(field(SendRole).toBool());
    record.setRead(field(ReadRole).toBool());
    record.setEkid(field(EkidRole).toString());
    record.setName(field(NameRole).toString());
    record.setContent(field(ContentRole).toString());
    record.setDatetime(field(DatetimeRole).toString());
    lowerOldestMark(record.Datetime());
    record.setMsgState(field(MsgStateRole).toInt());
    record.setOrgId(field(OrgIdRole).toString());
    record.setNoDisplay(field(NoDisplayRole).toBool());
    record.setCategory(field(CategoryRole).toInt());
    record.setGTEkidList(field(GTEkidListRole).toString());
    record.setUuid(field(UuidRole).toString());
    record.setSign(field(SignRole).toInt());
    return record;
}

void MsgRecordTableModel::loadRecords(const QString &sql, const QVariantList &values, bool oldestFirst)
{
    QSqlQuery query = newQuery();
    query.setForwardOnly(true);
    const bool ran = execQuery(query, sql, values);
    QVector<int> columns;
    const QSqlRecord layout = query.record();
    const QHash<int, QByteArray> names = roleNames();
    for (int role = IdRole; role <= SignRole; ++role)
        columns << layout.indexOf(QString::fromLatin1(names.value(role)));
    beginResetModel();
    m_records.clear();
    while (ran && query.next())
        m_records.append(readRecord(query, columns));
    // The query gives the newest first.
    if (oldestFirst)
        std::reverse(m_records.begin(), m_records.end());
    endResetModel();
}

void MsgRecordTableModel::clearRecords()
{
    QMutexLocker locker(&m_mutex);
    if (m_records.isEmpty())
        return;
    beginResetModel();
    m_records.clear();
    endResetModel();
}

void MsgRecordTableModel::getMsgRecords(QString ekid, QString orgid, int category)
{
    const bool oldestFirst = widgetInterface() && category == 0;
    QMutexLocker locker(&m_mutex);
    const QString own = ownEkid();
    if (m_records.size() > 1) {
        // A reload keeps the window's depth and takes in what arrived since.
        loadRecords(QStringLiteral("select * from msgrecord where") + Visible
                + QStringLiteral("and ekid = ? and orgid = ? and category = ? and datetime >= ? and loginekid = ? "
                                 "order by datetime desc"),
            { ekid, orgid, category, m_oldestDatetime, own }, oldestFirst);
        return;
    }
    const int unread = getUnReadCount(ekid, 0);
    loadRecords(QStringLiteral("select * from msgrecord where") + Visible
            + QStringLiteral("and ekid = ? and orgid = ? and category = ? and loginekid = ? "
                             "order by datetime desc limit ?"),
        { ekid, orgid, category, own, unread >= FirstPageAtLeast ? unread : FirstPageAtLeast }, oldestFirst);
}

int MsgRecordTableModel::getMoreRecords(QString ekid, int category, int count)
{
    const bool oldestFirst = widgetInterface() && category == 0;
    QMutexLocker locker(&m_mutex);
    const int before = m_records.size();
    loadRecords(QStringLiteral("select * from msgrecord where") + Visible
            + QStringLiteral("and ekid = ? and orgid = ? and category = ? and loginekid = ? "
                             "order by datetime desc limit ?"),
        { ekid, orgId(), category, ownEkid(), before + count }, oldestFirst);
    return m_records.size() - before;
}

bool MsgRecordTableModel::hasMoreRecords(QString ekid, int category)
{
    QMutexLocker locker(&m_mutex);
    QSqlQuery query = newQuery();
    const bool counted = execQuery(query,
        QStringLiteral("select count(*) from msgrecord where") + Visible
            + QStringLiteral("and loginekid = ? and ekid = ? and orgid = ? and category = ?"),
        { ownEkid(), ekid, orgId(), category });
    const int stored = counted && query.next() ? query.value(0).toInt() : 0;
    return m_records.size() < stored;
}

void MsgRecordTableModel::changeMsgStatus(int role, QVariant value, QString msgid)
{
    if (role != DatetimeRole && role != MsgStateRole)
        return;
    for (int row = 0; row < m_records.size(); ++row) {
        RecordMsg &record = m_records[row];
        if (record.MsgId() != msgid || !record.Send())
            continue;
        if (role == DatetimeRole) {
            record.setDatetime(value.toString());
            lowerOldestMark(record.Datetime());
        } else {
            record.setMsgState(value.toInt());
        }
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), { role });
        return;
    }
}

// Statements.

bool MsgRecordTableModel::write(const QString &sql, const QVariantList &values)
{
    QMutexLocker writer(&SqlConnections::writeMutex());
    return SqlConnections::execWrite(sql, values, databaseFile(), logModule());
}

QVariantMap MsgRecordTableModel::firstRow(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = newQuery();
    query.setForwardOnly(true);
    QVariantMap row;
    if (!execQuery(query, sql, values) || !query.next())
        return row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), query.value(i));
    return row;
}

bool MsgRecordTableModel::containsMsgId(QUuid msgid, QString ekid, int send)
{
    QString sql = QStringLiteral("select id from msgrecord where loginekid = ? and msgid = ? and ekid = ? and "
                                 "orgid = ? and category = 0");
    QVariantList values { ownEkid(), msgid.toString(), ekid, orgId() };
    if (send == 0 || send == 1) {
        sql += QStringLiteral(" and send = ?");
        values << send;
    }
    return !firstRow(sql, values).isEmpty();
}

int MsgRecordTableModel::getMsgId()
{
    // Stored ids are uuid texts, which order above every number: one of them makes this 0.
    return firstRow(QStringLiteral("select max(msgid) as maxid from msgrecord where loginekid = ? and send = 1 and "
                                   "orgid = ? and category = 0"),
        { ownEkid(), orgId() })
        .value(QStringLiteral("maxid"))
        .toInt();
}

bool MsgRecordTableModel::findMessageSendRoleByMsgId(QString msgid, int category, int send)
{
    QString sql
        = QStringLiteral("select send from msgrecord where loginekid = ? and orgid = ? and category = ? and msgid = ?");
    QVariantList values { ownEkid(), orgId(), category, msgid };
    if (send != -1) {
        sql += QStringLiteral(" and send = ?");
        values << send;
    }
    return !firstRow(sql, values).isEmpty();
}

int MsgRecordTableModel::getUnReadCount(QString ekid, int category)
{
    QString sql = QStringLiteral("select count(*) as unread from msgrecord where loginekid = ? and read = 0");
    QVariantList values { ownEkid() };
    if (!ekid.isEmpty()) {
        sql += QStringLiteral(" and ekid = ?");
        values << ekid;
    }
    sql += QStringLiteral(" and orgid = ? and category = ?");
    values << orgId() << category;
    return firstRow(sql, values).value(QStringLiteral("unread")).toInt();
}

void MsgRecordTableModel::readMsgRecord(QString ekid, int category)
{
    QString sql = QStringLiteral("update msgrecord set read = 1 where loginekid = ?");
    QVariantList values { ownEkid() };
    if (!ekid.isEmpty()) {
        sql += QStringLiteral(" and ekid = ?");
        values << ekid;
    }
    sql += QStringLiteral(" and orgid = ? and category = ? and read = 0");
    values << orgId() << category;
    write(sql, values);
}

QVariantMap MsgRecordTableModel::getLastUnreadMsgByEkid(QString ekid)
{
    const QVariantMap row = firstRow(QStringLiteral("select * from msgrecord where loginekid = ? and orgid = ? and "
                                                    "ekid = ? and read = 0 order by datetime desc"),
        { ownEkid(), orgId(), ekid });
    if (row.isEmpty())
        return row;
    return { { QStringLiteral("msgid"), QUuid(row.value(QStringLiteral("msgid")).toString()) },
        { QStringLiteral("ekid"), row.value(QStringLiteral("ekid")).toString() },
        { QStringLiteral("msgtype"), row.value(QStringLiteral("msgtype")).toInt() },
        { QStringLiteral("uuid"), row.value(QStringLiteral("uuid")).toString() },
        { QStringLiteral("datetime"), row.value(QStringLiteral("datetime")).toString() } };
}

void MsgRecordTableModel::cleanMsgRecord(QString ekid, int category)
{
    // A record without a mark (null) is visible too, and is cleared like one marked 0.
    write(QStringLiteral("update msgrecord set nodesplay = 1 where loginekid = ? and orgid = ? and ekid = ? and "
                         "category = ? and (nodesplay is null or nodesplay != 2)"),
        { ownEkid(), orgId(), ekid, category });
    clearRecords();
}

void MsgRecordTableModel::delAllMsgRecord(QString ekid, int category)
{
    write(QStringLiteral("update msgrecord set nodesplay = 2 where loginekid = ? and orgid = ? and ekid = ? and "
                         "category = ?"),
        { ownEkid(), orgId(), ekid, category });
    clearRecords();
}

void MsgRecordTableModel::delMsgRecord(QString ekid, int category)
{
    QString sql = QStringLiteral("update msgrecord set nodesplay = 2 where loginekid = ?");
    QVariantList values { ownEkid() };
    if (!ekid.isEmpty()) {
        sql += QStringLiteral(" and ekid = ?");
        values << ekid;
    }
    sql += QStringLiteral(" and orgid = ? and category = ?");
    values << orgId() << category;
    write(sql, values);
}

void MsgRecordTableModel::delMsgRecordById(int id, bool remove)
{
    if (remove)
        write(QStringLiteral("delete from msgrecord where loginekid = ? and id = ?"), { ownEkid(), id });
    else
        write(QStringLiteral("update msgrecord set nodesplay = 2 where loginekid = ? and id = ?"), { ownEkid(), id });
}

void MsgRecordTableModel::updateStateById(int id, int msgstate, bool hidden)
{
    QMutexLocker writer(&SqlConnections::writeMutex());
    write(QStringLiteral("update msgrecord set msgstate = ? where id = ?"), { msgstate, id });
    write(QStringLiteral("update msgrecord set nodesplay = ? where id = ?"), { hidden ? 1 : 0, id });
}

void MsgRecordTableModel::updateMsgContentById(int id, QString content)
{
    write(QStringLiteral("update msgrecord set content = ? where id = ? and category = 0"), { content, id });
}

void MsgRecordTableModel::updateMsgIdById(int id, QString msgid)
{
    write(QStringLiteral("update msgrecord set msgid = ? where id = ? and category = 0"), { msgid, id });
}

void MsgRecordTableModel::updateSignById(int id, int sign)
{
    write(QStringLiteral("update msgrecord set sign = ? where id = ?"), { sign, id });
}

void MsgRecordTableModel::updateMsgNameByEkid(QString ekid, QString name, int read)
{
    write(QStringLiteral("update msgrecord set name = ? where loginekid = ? and orgid = ? and ekid = ? and read = ?"),
        { name, DataManager::getInstance()->myselfText(), orgId(), ekid, read });
}

void MsgRecordTableModel::changeSendingToFailed(QString ekid)
{
    write(QStringLiteral("update msgrecord set msgstate = 3 where loginekid = ? and orgid = ? and ekid = ? and "
                         "msgstate = 0 and category = 0"),
        { ownEkid(), orgId(), ekid });
}

QVariantMap MsgRecordTableModel::getMsgRecordById(int id)
{
    const QVariantMap row = firstRow(QStringLiteral("select * from msgrecord where id = ?"), { id });
    if (row.isEmpty())
        return row;
    return { { QStringLiteral("msgid"), QUuid(row.value(QStringLiteral("msgid")).toString()) },
        { QStringLiteral("ekid"), row.value(QStringLiteral("ekid")).toString() },
        { QStringLiteral("content"), row.value(QStringLiteral("content")).toString() },
        { QStringLiteral("msgtype"), row.value(QStringLiteral("msgtype")).toInt() },
        { QStringLiteral("uuid"), row.value(QStringLiteral("uuid")).toString() } };
}

QString MsgRecordTableModel::getDateTimeById(int id)
{
    const QVariantMap row = firstRow(QStringLiteral("select datetime from msgrecord where id = ?"), { id });
    if (row.isEmpty())
        return QString();
    const QString text = row.value(QStringLiteral("datetime")).toString();
    QDateTime datetime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!datetime.isValid())
        datetime = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return datetime.toString(QStringLiteral("MM-dd hh:mm"));
}

int MsgRecordTableModel::getSignById(int id)
{
    return firstRow(QStringLiteral("select sign from msgrecord where loginekid = ? and orgid = ? and id = ?"),
        { ownEkid(), orgId(), id })
        .value(QStringLiteral("sign"))
        .toInt();
}

QString MsgRecordTableModel::getMsgIdById(int id)
{
    return firstRow(QStringLiteral("select msgid from msgrecord where id = ?"), { id })
        .value(QStringLiteral("msgid"))
        .toString();
}

QString MsgRecordTableModel::getSenderNameById(int id)
{
    return firstRow(QStringLiteral("select name from msgrecord where loginekid = ? and orgid = ? and id = ?"),
        { ownEkid(), orgId(), id })
        .value(QStringLiteral("name"))
        .toString();
}
