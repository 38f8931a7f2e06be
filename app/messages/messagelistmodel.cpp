/*
 * Presents conversation entries of several kinds as one flat list, newest first. The model owns
 * the Message pointers: insertEntry creates the subclass for a type and places it by time, data()
 * reads it back by role, and removeRow, clearEntries or the destructor deletes it. An entry's
 * type() decides which subclass extraOf and keyOf cast to. Methods that change rows differ in
 * whether they notify views, so a caller must know which of them do.
 */
#include "messagelistmodel.h"

#include "circleauthmsg.h"
#include "circlemsg.h"
#include "colleaguerecommendmsg.h"
#include "normalmsg.h"
#include "notificationmsg.h"
#include "orgcrmuseralertmsg.h"
#include "workalertmsg.h"

#include <algorithm>

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

MessageListModel::~MessageListModel()
{
    qDeleteAll(m_entries);
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return QVariant();
    Message *entry = m_entries.at(index.row());
    switch (role) {
    case CaptionRole:
        return entry->Caption();
    case ContentRole:
        return entry->Content();
    case DatetimeRole:
        // Views get display text here, while setData takes a real QDateTime for the same role; a
        // value read from this role cannot be written back.
        return getDisplayTime(entry->Datetime());
    case UnreadRole:
        return entry->UnRead();
    case TypeRole:
        return entry->type();
    case ExtraRole:
        return extraOf(entry);
    case KeyRole:
        return keyOf(entry);
    default:
        return QVariant();
    }
}

bool MessageListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return false;
    Message *entry = m_entries.at(index.row());
    switch (role) {
    case CaptionRole:
        entry->setCaption(value.toString());
        break;
    case ContentRole:
        entry->setContent(value.toString());
        break;
    case DatetimeRole:
        // The row stays where it is even if its new time is out of order; sortByLastDate moves it.
        entry->setDatetime(value.toDateTime());
        break;
    case UnreadRole:
        entry->setUnRead(value.toInt());
        break;
    default:
        return true;
    }
    emit dataChanged(index, index, { role });
    return true;
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return { { CaptionRole, "caption" }, { ContentRole, "content" }, { DatetimeRole, "datetime" },
        { UnreadRole, "unread" }, { TypeRole, "type" }, { ExtraRole, "extra" }, { KeyRole, "key" } };
}

// The casts are unchecked, so a subclass must return the type number listed here for it. Types 3
// to 6 carry no identifiers and give an empty map.
QVariantMap MessageListModel::extraOf(Message *entry)
{
    switch (entry->type()) {
    case 0: {
        auto *normal = static_cast<NormalMsg *>(entry);
        return { { QStringLiteral("ekid"), normal->Ekid() }, { QStringLiteral("uuid"), normal->Uuid() } };
    }
    case 1: {
        auto *circle = static_cast<CircleMsg *>(entry);
        return { { QStringLiteral("circleid"), circle->Circleid() },
            { QStringLiteral("circletype"), circle->CircleType() }, { QStringLiteral("isadmin"), circle->Admin() } };
    }
    case 2:
        return { { QStringLiteral("circleid"), static_cast<CircleAuthMsg *>(entry)->Circleid() } };
    default:
        return QVariantMap();
    }
}

QString MessageListModel::keyOf(Message *entry)
{
    switch (entry->type()) {
    case 0:
        return static_cast<NormalMsg *>(entry)->Ekid();
    case 1:
        // The prefix keeps a circle apart from a colleague with the same number: circle 12 gives
        // "circle12", ekid 12 gives "12".
        return QStringLiteral("circle") + static_cast<CircleMsg *>(entry)->Circleid();
    case 2:
        // The kinds from here on have fixed keys, so two entries of one such kind would share a
        // key.
        return QStringLiteral("circleRequests");
    case 3:
        return QStringLiteral("notifications");
    case 4:
        return QStringLiteral("workReminders");
    case 5:
        return QStringLiteral("customerReminders");
    default:
        return QStringLiteral("colleagueRecommendations");
    }
}

QString MessageListModel::getDisplayTime(QDateTime datetime) const
{
    const QDateTime now = QDateTime::currentDateTime();
    // Counts calendar days, not 24-hour spans: 23:59 yesterday is one day ago at 00:01. An invalid
    // time counts as 0 and comes out as empty text. A future date gives a negative number and so
    // falls through to the month and day.
    const qint64 days = datetime.isValid() ? datetime.date().daysTo(now.date()) : 0;
    if (days == 0)
        return datetime.time().toString(QStringLiteral("hh:mm"));
    if (days == 1)
        return QStringLiteral("昨天");
    return datetime.date().toString(QStringLiteral("MM-dd"));
}

QModelIndex MessageListModel::indexById(const QString &id, int type)
{
    // Only colleagues and circles can be looked up by id. Type 2 has a circleid in its extra map
    // as well, but gets no key here and returns an invalid index.
    const QString key = type == 0 ? QStringLiteral("ekid") : type == 1 ? QStringLiteral("circleid") : QString();
    if (key.isEmpty())
        return QModelIndex();
    for (int row = 0; row < m_entries.size(); ++row) {
        Message *entry = m_entries.at(row);
        if (entry->type() == type && extraOf(entry).value(key).toString() == id)
            return index(row, 0);
    }
    return QModelIndex();
}

bool MessageListModel::removeRow(int row, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row >= m_entries.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    // The entry is deleted between the begin and end calls, so pointers to it held elsewhere
    // dangle after this.
    delete m_entries.takeAt(row);
    endRemoveRows();
    return true;
}

namespace {

// Equal times compare false both ways, as the sort algorithms require; with a stable sort such
// entries keep their order.
bool newerFirst(Message *left, Message *right)
{
    return right->Datetime() < left->Datetime();
}

} // namespace

// Sends no layout signals, unlike reorder, so the caller must announce the change itself, for
// example with a model reset around it.
void MessageListModel::sortEntries()
{
    std::stable_sort(m_entries.begin(), m_entries.end(), newerFirst);
}

void MessageListModel::reorder(const std::function<bool(Message *, Message *)> &before)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The old order is copied before sorting because persistent indexes still hold old row
    // numbers. If A, B, C becomes C, A, B, an index on row 1 looks up B in the copy and moves to
    // row 2. Without this a view's selection would stay on the row number and jump to another
    // entry.
    const QList<Message *> old = m_entries;
    std::stable_sort(m_entries.begin(), m_entries.end(), before);
    // Same entries, new places: the views' persistent rows follow their entries.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &index : from)
        to.append(this->index(m_entries.indexOf(old.at(index.row())), index.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MessageListModel::sortByLastDate()
{
    // A list already in order is left alone, which spares the views a layout change.
    if (!std::is_sorted(m_entries.cbegin(), m_entries.cend(), newerFirst))
        reorder(newerFirst);
}

void MessageListModel::sort(int column, Qt::SortOrder order)
{
    Q_UNUSED(column)
    if (order == Qt::AscendingOrder)
        reorder([](Message *left, Message *right) { return left->Datetime() < right->Datetime(); });
    else
        reorder(newerFirst);
}

// Changes no entry; the empty reset makes views read everything again, and they lose persistent
// indexes in the process.
void MessageListModel::refresh()
{
    beginResetModel();
    endResetModel();
}

bool MessageListModel::hasUnreadMessage()
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](Message *entry) { return entry->UnRead() > 0; });
}

void MessageListModel::appendEntry(Message *entry)
{
    // First and last are both the current size: one new row at the end, whatever its time. The
    // size must be read before the append.
    beginInsertRows(QModelIndex(), m_entries.size(), m_entries.size());
    m_entries.append(entry);
    endInsertRows();
}

// Frees the entries without telling views, so it needs a model reset around it; until that ends,
// views must not read rows.
void MessageListModel::clearEntries()
{
    qDeleteAll(m_entries);
    m_entries.clear();
}

bool MessageListModel::insertEntry(const QString &caption, const QString &content, const QDateTime &datetime,
    int unread, int type, const QVariantMap &extra)
{
    // Built before any row signal, so an unknown type can return false with the model untouched.
    Message *entry = nullptr;
    const QString ekid = extra.value(QStringLiteral("ekid")).toString();
    const QString circleid = extra.value(QStringLiteral("circleid")).toString();
    switch (type) {
    case 0: {
        auto *normal = new NormalMsg(caption, content, datetime, unread, ekid, 0);
        normal->setUuid(extra.value(QStringLiteral("uuid")).toString());
        entry = normal;
        break;
    }
    case 1:
        entry = new CircleMsg(caption, content, datetime, unread, circleid,
            extra.value(QStringLiteral("isadmin")).toBool(), extra.value(QStringLiteral("circletype")).toInt());
        break;
    case 2:
        entry = new CircleAuthMsg(caption, content, datetime, unread, circleid);
        break;
    case 3:
        entry = new NotificationMsg(caption, content, datetime, unread);
        break;
    case 4:
        entry = new WorkAlertMsg(caption, content, datetime, unread);
        break;
    case 5:
        entry = new OrgCrmUserAlertMsg(caption, content, datetime, unread);
        break;
    case 6:
        entry = new ColleagueRecommendMsg(caption, content, datetime, unread, QString());
        break;
    default:
        return false;
    }
    int row = 0;
    // Skips entries that are newer or equally old, so a new entry lands behind those of the same
    // time. With 10:00, 09:00 and 08:00 in the list, another 09:00 goes to row 2. This relies on
    // the list being newest first already; after an ascending sort the position would not fit.
    while (row < m_entries.size() && !(m_entries.at(row)->Datetime() < datetime))
        ++row;
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(row, entry);
    endInsertRows();
    return true;
}
