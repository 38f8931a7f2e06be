/*
 * Shows the notifications of one organisation and one direction, sent or received, as a read-only
 * list over a table model of its own. setOrgId() and setSender() merely store the choice;
 * refresh() turns it into a filter, reads the rows and resets the views. data() passes most roles
 * to the table, but cuts caption and content out of the labelled message text and looks the sender
 * up in the directory.
 */
#include "notificationlistmodel.h"

#include "core.h"
#include "datamanager.h"
#include "notificationtablemodel.h"

#include <QSqlDatabase>

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The first of the labels that occurs in text, or an empty text.
QString firstLabel(const QString &text, const QStringList &labels)
{
    // The order of the labels decides, not their position in the text: if both "内容:" and "内容："
    // occur, the one listed first is returned, even when it stands later.
    for (const QString &label : labels) {
        if (text.contains(label))
            return label;
    }
    return QString();
}

} // namespace

// A separate table model, so that the filter and sort set in refresh() do not disturb the one
// shared through CDatabase. It has no parent and is deleted in the destructor.
NotificationListModel::NotificationListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(new NotificationTableModel(
          QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
{
}

NotificationListModel::~NotificationListModel()
{
    delete m_table;
}

int NotificationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant NotificationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const QModelIndex tableIndex = m_table->index(index.row(), 0);
    // The roles worked out here are matched before the general hand-over to the table below.
    switch (role) {
    case CaptionRole:
        return captionOf(m_table->data(tableIndex, NotificationTableModel::MsgRole).toString());
    case ContentRole:
        return contentOf(m_table->data(tableIndex, NotificationTableModel::MsgRole).toString());
    case SenderRole:
        return senderName(index.row());
    case LastTimeRole:
        return m_table->data(tableIndex, NotificationTableModel::LastTimeRole);
    // A date stored as a number becomes readable text; one stored as text stays as it is.
    case NotificationTableModel::DateTimeRole:
        return NotificationTableModel::dateText(m_table->data(tableIndex, role));
    default:
        break;
    }
    // The read mark is withheld. The test uses the table's role names, so the organisation id can
    // be fetched although this list does not publish it.
    if (!m_table->roleNames().contains(role) || role == NotificationTableModel::ReadRole)
        return QVariant();
    return m_table->data(tableIndex, role);
}

QHash<int, QByteArray> NotificationListModel::roleNames() const
{
    using T = NotificationTableModel;
    static const QHash<int, QByteArray> names { { T::IdRole, "id" }, { T::LoginEkidRole, "loginekid" },
        { T::MsgIdRole, "msgid" }, { T::MsgTypeRole, "msgtype" }, { T::EkidRole, "ekid" }, { T::MsgRole, "msg" },
        { T::UserListRole, "userlist" }, { T::SendRole, "send" }, { T::MsgStateRole, "msgstate" },
        { T::DateTimeRole, "datetime" }, { CaptionRole, "noticaption" }, { ContentRole, "noticontent" },
        { SenderRole, "sender" }, { LastTimeRole, "lasttime" } };
    return names;
}

void NotificationListModel::refresh()
{
    // The select replaces all rows, so it has to lie between the begin and end of the reset;
    // otherwise views would keep indexes into the old rows.
    beginResetModel();
    m_table->setFilter(QStringLiteral("orgid = ? and send = ?"), { m_orgId, m_sender });
    m_table->setSort(m_table->fieldIndex(QStringLiteral("datetime")), Qt::DescendingOrder);
    m_table->selectAll();
    endResetModel();
}

QString NotificationListModel::senderName(int row) const
{
    const QModelIndex tableIndex = m_table->index(row, 0);
    const QString ekid = m_table->data(tableIndex, NotificationTableModel::EkidRole).toString();
    const QString orgId = m_table->data(tableIndex, NotificationTableModel::OrgIdRole).toString();
    const QString name = Core::getInstance()->getNameByEkid(ekid, orgId);
    // An account the directory has no name for is shown by its id.
    return name.isEmpty() ? ekid : name;
}

QString NotificationListModel::captionOf(const QString &msg)
{
    const QString contentLabel = firstLabel(msg, { text("内容:"), text("内容：") });
    const QString captionLabel = firstLabel(msg, { text("标题:"), text("标题：") });
    // Both labels are needed; without one of them the caption is empty. "标题:A", a line break and
    // "内容:B" give "A": the text before the content label, less the caption label and line breaks.
    if (contentLabel.isEmpty() || captionLabel.isEmpty())
        return QString();
    QString caption = msg.left(msg.indexOf(contentLabel));
    return caption.remove(captionLabel).remove(QLatin1Char('\n'));
}

QString NotificationListModel::contentOf(const QString &msg)
{
    const QString endLabel = firstLabel(msg, { text("发送者:"), text("发布:"), text("发送者："), text("发布：") });
    const QString startLabel = firstLabel(msg, { text("内容:"), text("内容：") });
    if (endLabel.isEmpty() || startLabel.isEmpty())
        return QString();
    const int start = msg.indexOf(startLabel);
    const int end = msg.indexOf(endLabel);
    // "内容:B发送者:C" gives "B". If the sender label stands before the content label, the content runs
    // to the end of the text. Line breaks are kept, unlike in the caption.
    QString content = end < start ? msg.mid(start) : msg.mid(start, end - start);
    return content.remove(startLabel);
}

QString NotificationListModel::senderOf(const QString &msg)
{
    const QString label = firstLabel(msg, { text("发送者:"), text("发布:"), text("发布："), text("发送者：") });
    if (label.isEmpty())
        return QString();
    // Takes everything from the first occurrence of the label to the end, then drops the label:
    // "发送者:C" gives "C".
    QString sender = msg.mid(msg.indexOf(label));
    return sender.remove(label);
}
