/*
 * Turns rows of a private circle-message table into the values a view shows. data() sends a view
 * row through the virtual mapToSource() to a table row, then returns the column as it is or builds
 * a value from it: sender name, marked-up text, attachment or mentioned names. Attachments come
 * from the registered models of other tables, looked up by the message's id. Which rows exist is
 * up to the virtual rowCount(), so the same code serves any paging or window a subclass applies.
 */
#include "circlemsgbaselistmodel.h"

#include "circlemention.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "circlemsgtablemodel.h"
#include "circleusertablemodel.h"
#include "datamanager.h"
#include "filemsgtablemodel.h"
#include "mapmsgtablemodel.h"
#include "messagestore.h"
#include "utils.h"

namespace {

using T = CircleMsgTableModel;
// Attachments of circle messages.
const int CircleCategory = 1;

// The cast is unchecked, so the table name and the Model type must belong together. A null from
// the registry passes through, which is why callers test the result.
template <typename Model> Model *registered(const char *table)
{
    // The registry holds the model of that table's class under its name.
    return static_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(table)));
}

} // namespace

CircleMsgBaseListModel::CircleMsgBaseListModel(const QString &circleid, QObject *parent)
    : MsgAbstractListModel(parent)
    , m_circleid(circleid)
    , m_table(new CircleMsgTableModel(QSqlDatabase::database(CDatabase::getInstance()->databaseFile(), true), nullptr))
{
}

CircleMsgBaseListModel::~CircleMsgBaseListModel()
{
    // The table was created without a QObject parent, so nothing else would delete it.
    delete m_table;
}

QHash<int, QByteArray> CircleMsgBaseListModel::roleNames() const
{
    // A role added to the enum needs a name here and a case in data(), or QML delegates cannot
    // read it.
    return { { IdRole, "id" }, { MsgIdRole, "msgid" }, { SendRole, "send" }, { CircleIdRole, "circleid" },
        { SendEkidRole, "sendekid" }, { MsgNameRole, "msgname" }, { ContentRole, "content" },
        { DatetimeRole, "datetime" }, { MsgStateRole, "msgstate" }, { MsgTypeRole, "msgtype" }, { DateRole, "date" },
        { CategoryRole, "category" }, { RealDatetimeRole, "realdatetime" }, { ReadRole, "read" }, { SignRole, "sign" },
        { AtUserNameListRole, "atusernamelist" } };
}

QString CircleMsgBaseListModel::getDisplayTime(QDateTime datetime) const
{
    return displayTime(datetime);
}

QString CircleMsgBaseListModel::senderName(const QModelIndex &source) const
{
    // For a sent message the account comes from the session, not from the row's account column.
    const QString ekid = m_table->data(source, T::SendRole).toBool() ? MessageStore::ownEkid()
                                                                     : m_table->data(source, T::EkidRole).toString();
    QString name;
    if (auto *members = registered<CircleUserTableModel>("circleuser"))
        name = members->getUserName(m_circleid, ekid).value(QStringLiteral("name")).toString();
    // A member entry that is empty or merely repeats the account number counts as no name, so the
    // employee directory is asked next; the bare number is the last resort.
    if (name.isEmpty() || name == ekid)
        name = MessageStore::employeeName(ekid);
    return name.isEmpty() ? ekid : name;
}

// Texts come escaped, with our own links, emoticon pictures and mention colours: nothing a peer
// typed renders as mark-up.
QVariant CircleMsgBaseListModel::content(const QModelIndex &source) const
{
    const int id = m_table->data(source, T::IdRole).toInt();
    // Text gives a string and attachments give a map. When the attachment's model is not
    // registered the map is empty, so delegates still receive a map; an unlisted type gives an
    // invalid QVariant.
    switch (m_table->data(source, T::MsgTypeRole).toInt()) {
    case 0:
        return CircleMention::displayMarkup(m_table->data(source, T::MsgRole).toString(),
            m_table->data(source, T::AtUserListRole).toString(), DataManager::getInstance()->myselfText(),
            CircleMention::employeeName, true);
    case 1:
    case 3:
        // The id alone does not identify an attachment: the category goes with it in each of these
        // look-ups to select those of circle messages.
        if (auto *files = registered<FileMsgTableModel>("filemsg"))
            return files->getFileMsg(id, CircleCategory);
        return QVariantMap();
    case 2:
        if (auto *files = registered<FileMsgTableModel>("filemsg"))
            return files->getImageFileMsg(id, false, CircleCategory);
        return QVariantMap();
    case 5:
        if (auto *maps = registered<MapMsgTableModel>("mapmsg"))
            return maps->getMapMsg(id, CircleCategory);
        return QVariantMap();
    case 6:
        if (auto *cards = registered<CardMsgTableModel>("cardmsg"))
            return cards->getCardMsg(id, CircleCategory);
        return QVariantMap();
    default:
        return QVariant();
    }
}

QString CircleMsgBaseListModel::mentionedNames(const QModelIndex &source) const
{
    const QString list = m_table->data(source, T::AtUserListRole).toString();
    // Splitting an empty string would yield one empty entry and so a look-up for an empty account.
    if (list.isEmpty())
        return QString();
    QStringList names;
    for (const QString &ekid : list.split(QLatin1Char(':'))) {
        const QString name = MessageStore::employeeName(ekid);
        // Duplicates are dropped by name, not by account: two accounts with the same name appear
        // once, so the result can hold fewer entries than the stored list. The order of first
        // mention stays.
        if (!names.contains(name))
            names.append(name);
    }
    return names.join(QLatin1Char(':'));
}

QVariant CircleMsgBaseListModel::data(const QModelIndex &index, int role) const
{
    // rowCount() covers just the rows the subclass exposes, so the test also stops a stale index
    // from reaching a table row outside them.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const QModelIndex source = mapToSource(index);
    switch (role) {
    case IdRole:
        return m_table->data(source, T::IdRole);
    case MsgIdRole:
        return m_table->data(source, T::MsgIdRole);
    case SendRole:
        return m_table->data(source, T::SendRole).toBool();
    case CircleIdRole:
        return m_circleid;
    case SendEkidRole:
        return m_table->data(source, T::EkidRole);
    case MsgNameRole:
        return senderName(source);
    case ContentRole:
        return content(source);
    case DatetimeRole:
        return getDisplayTime(m_table->data(source, T::DatetimeRole).toDateTime());
    case MsgStateRole:
        return m_table->data(source, T::MsgStateRole);
    case MsgTypeRole:
        return m_table->data(source, T::MsgTypeRole);
    case DateRole:
        return m_table->data(source, T::DatetimeRole).toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case CategoryRole:
        return QStringLiteral("1");
    case RealDatetimeRole:
        return m_table->data(source, T::DatetimeRole);
    case ReadRole:
        return m_table->data(source, T::ReadRole);
    case SignRole:
        return m_table->data(source, T::SignRole);
    case AtUserNameListRole:
        return mentionedNames(source);
    default:
        return QVariant();
    }
}

bool CircleMsgBaseListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The role goes to the table unchanged, so it must be one of CircleMsgTableModel's roles, not
    // one from the Roles enum that data() takes. The range tests come first so that nothing is
    // written for a row out of range.
    if (!index.isValid() || index.row() >= rowCount() || !m_table->setData(mapToSource(index), value, role))
        return false;
    // No role list is given, which tells views to reread every role; the table's role number would
    // mean nothing to them.
    emit dataChanged(index, index);
    return true;
}

void CircleMsgBaseListModel::changeSendingToFailed()
{
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        // State 0 is still sending and 3 is failed. The read uses this model's role and the write
        // the table's, as data() and setData() each expect.
        if (data(index, MsgStateRole).toInt() == 0)
            setData(index, 3, T::MsgStateRole);
    }
}
