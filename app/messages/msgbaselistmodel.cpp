#include "msgbaselistmodel.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "filemsgtablemodel.h"
#include "mapmsgtablemodel.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "utils.h"

namespace {

using T = MsgRecordTableModel;

// The number written in count decimal digits from a position; -1 when a character is no digit.
int digitsAt(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The day an ISO text starts with ("yyyy-MM-dd", not followed by a digit), as QDate's ISO reading
// takes it; invalid when it starts with none. Read without the general parser: the lists read it
// for every row shown.
QDate leadingIsoDate(const QString &text)
{
    if (text.size() < 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || (text.size() > 10 && text.at(10).isDigit()))
        return QDate();
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    return year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
}

// The time of day "hh:mm:ss" at a position, as QTime's ISO reading takes it.
bool isIsoClockAt(const QString &text, int from)
{
    if (text.size() < from + 8 || text.at(from + 2) != QLatin1Char(':') || text.at(from + 5) != QLatin1Char(':'))
        return false;
    return QTime::isValid(digitsAt(text, from, 2), digitsAt(text, from + 3, 2), digitsAt(text, from + 6, 2));
}

// What an attachment table answers; the empty map when the table is missing (the database did
// not open), as for a record without an attachment row.
template <typename Model, typename Read>
QVariant attachment(const char *table, Read read)
{
    auto *model = static_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(table)));
    return model ? QVariant(read(model)) : QVariant(QVariantMap());
}

} // namespace

MsgBaseListModel::MsgBaseListModel(QString peerEkid, QObject *parent)
    : MsgAbstractListModel(parent)
    , m_peer(peerEkid)
    , m_table(new MsgRecordTableModel(QSqlDatabase::database(CDatabase::getInstance()->databaseFile(), true), nullptr))
{
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_senderNames.clear();
        m_today = QDate();
    });
}

MsgBaseListModel::~MsgBaseListModel()
{
    delete m_table;
}

QHash<int, QByteArray> MsgBaseListModel::roleNames() const
{
    return { { IdRole, "id" }, { MsgIdRole, "msgid" }, { MsgTypeRole, "msgtype" }, { MsgEkidRole, "msgekid" },
        { SendRole, "send" }, { MsgNameRole, "msgname" }, { ContentRole, "content" }, { DatetimeRole, "datetime" },
        { MsgStateRole, "msgstate" }, { DateRole, "date" }, { OrgIdRole, "orgid" }, { NoDisplayRole, "nodesplay" },
        { CategoryRole, "category" }, { GTEkidListRole, "gtekidlist" }, { RealDatetimeRole, "realdatetime" },
        { ReadRole, "read" }, { SignRole, "sign" } };
}

QString MsgBaseListModel::getDisplayTime(QDateTime datetime) const
{
    return displayTime(datetime);
}

// The stored time as the list shows it. ISO text is read as written (its date and time of day),
// which gives what getDisplayTime gives without a local-time conversion per row.
QString MsgBaseListModel::displayTimeOf(const QVariant &stored) const
{
    if (stored.type() == QVariant::String) {
        const QString text = stored.toString();
        if (text.size() >= 19 && (text.at(10) == QLatin1Char('T') || text.at(10) == QLatin1Char(' '))) {
            const QDate date = leadingIsoDate(text);
            if (date.isValid() && isIsoClockAt(text, 11)) {
                const QString clock = text.mid(11, 8);
                if (date == today())
                    return clock;
                QString day = text.left(11);
                day[4] = day[7] = QLatin1Char('/');
                day[10] = QLatin1Char(' ');
                return day + clock;
            }
        }
    }
    return getDisplayTime(stored.toDateTime());
}

QDate MsgBaseListModel::today() const
{
    if (!m_today.isValid()) {
        m_today = QDate::currentDate();
        if (!m_todayExpiryPosted) {
            m_todayExpiryPosted = true;
            QMetaObject::invokeMethod(const_cast<MsgBaseListModel *>(this), [this] {
                m_today = QDate();
                m_todayExpiryPosted = false;
            }, Qt::QueuedConnection);
        }
    }
    return m_today;
}

QString MsgBaseListModel::markupOf(const QString &text) const
{
    static const int Kept = 2000;
    const auto found = m_markup.constFind(text);
    if (found != m_markup.constEnd())
        return *found;
    if (m_markup.size() >= Kept)
        m_markup.clear();
    return *m_markup.insert(text, Utils::getInstance()->messageMarkup(text));
}

// The stored time's day, "yyyy-MM-dd".
QString MsgBaseListModel::dateOf(const QVariant &stored)
{
    if (stored.type() == QVariant::String && leadingIsoDate(stored.toString()).isValid())
        return stored.toString().left(10);
    return stored.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant MsgBaseListModel::senderName(const QModelIndex &source) const
{
    const bool sent = m_table->data(source, T::SendRole).toBool();
    const QString stored = m_table->data(source, T::NameRole).toString();
    if (!sent && !stored.isEmpty())
        return stored;
    const QString ekid = sent ? MessageStore::ownEkid() : m_table->data(source, T::EkidRole).toString();
    auto cached = m_senderNames.constFind(ekid);
    if (cached != m_senderNames.constEnd())
        return *cached;
    // Kept for one burst of reads: a directory change shows on the next pass of the event loop.
    if (m_senderNames.isEmpty())
        QMetaObject::invokeMethod(const_cast<MsgBaseListModel *>(this), [this] { m_senderNames.clear(); }, Qt::QueuedConnection);
    return *m_senderNames.insert(ekid, MessageStore::employeeName(ekid));
}

QVariant MsgBaseListModel::content(const QModelIndex &source) const
{
    const int id = m_table->data(source, T::IdRole).toInt();
    switch (m_table->data(source, T::MsgTypeRole).toInt()) {
    case 0:
    case 7:
    case 9: {
        return markupOf(m_table->data(source, T::ContentRole).toString());
    }
    case 1:
    case 3: {
        const int category = m_table->data(source, T::CategoryRole).toInt();
        return attachment<FileMsgTableModel>(
            "filemsg", [&](FileMsgTableModel *files) { return files->getFileMsg(id, category); });
    }
    case 2: {
        const int category = m_table->data(source, T::CategoryRole).toInt();
        return attachment<FileMsgTableModel>(
            "filemsg", [&](FileMsgTableModel *files) { return files->getImageFileMsg(id, false, category); });
    }
    case 5:
        return attachment<MapMsgTableModel>("mapmsg", [&](MapMsgTableModel *maps) { return maps->getMapMsg(id, 0); });
    case 8:
    case 11:
        return m_table->data(source, T::ContentRole);
    case -1:
    case 255:
        return attachment<CardMsgTableModel>("cardmsg",
            [&](CardMsgTableModel *cards) { return cards->getCardMsg(id, CardMsgTableModel::ReceivedCategory); });
    case 10:
        // Cards the user sent, and exchange answers, are stored under the sent category.
        return attachment<CardMsgTableModel>("cardmsg",
            [&](CardMsgTableModel *cards) { return cards->getCardMsg(id, CardMsgTableModel::SentCategory); });
    default:
        return QVariant();
    }
}

QVariant MsgBaseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const QModelIndex source = mapToSource(index);
    switch (role) {
    case IdRole: return m_table->data(source, T::IdRole);
    case MsgIdRole: return m_table->data(source, T::MsgIdRole);
    case MsgTypeRole: return m_table->data(source, T::MsgTypeRole);
    case MsgEkidRole: return m_table->data(source, T::EkidRole);
    case SendRole: return m_table->data(source, T::SendRole);
    case MsgNameRole: return senderName(source);
    case ContentRole: return content(source);
    case DatetimeRole: return displayTimeOf(m_table->data(source, T::DatetimeRole));
    case MsgStateRole: return m_table->data(source, T::MsgStateRole);
    case DateRole: return dateOf(m_table->data(source, T::DatetimeRole));
    case OrgIdRole: return m_table->data(source, T::OrgIdRole);
    case NoDisplayRole: return m_table->data(source, T::NoDisplayRole);
    case CategoryRole: return m_table->data(source, T::CategoryRole);
    case GTEkidListRole: return m_table->data(source, T::GTEkidListRole);
    case RealDatetimeRole: return m_table->data(source, T::DatetimeRole);
    case ReadRole: return m_table->data(source, T::ReadRole);
    case SignRole: return m_table->data(source, T::SignRole);
    default: return QVariant();
    }
}

// The roles of this model that show a field of the record table.
QVector<int> MsgBaseListModel::rolesShowing(int tableRole)
{
    switch (tableRole) {
    case T::IdRole: return { IdRole, ContentRole };
    case T::MsgTypeRole: return { MsgTypeRole, ContentRole };
    case T::MsgIdRole: return { MsgIdRole };
    case T::SendRole: return { SendRole, MsgNameRole };
    case T::ReadRole: return { ReadRole };
    case T::EkidRole: return { MsgEkidRole, MsgNameRole };
    case T::NameRole: return { MsgNameRole };
    case T::ContentRole: return { ContentRole };
    case T::DatetimeRole: return { DatetimeRole, DateRole, RealDatetimeRole };
    case T::MsgStateRole: return { MsgStateRole };
    case T::OrgIdRole: return { OrgIdRole };
    case T::NoDisplayRole: return { NoDisplayRole };
    case T::CategoryRole: return { CategoryRole, ContentRole };
    case T::GTEkidListRole: return { GTEkidListRole };
    case T::SignRole: return { SignRole };
    default: return {};
    }
}

// Changes the loaded record only (a table role), and announces the roles of the row that show it.
bool MsgBaseListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || !m_table->setData(mapToSource(index), value, role))
        return false;
    const QVector<int> roles = rolesShowing(role);
    if (!roles.isEmpty())
        emit dataChanged(index, index, roles);
    return true;
}

void MsgBaseListModel::changeMsgStatus(int tableRole, const QVariant &value, const QString &msgid)
{
    const QVariant stored = value.type() == QVariant::DateTime
        ? QVariant(value.toDateTime().toString(Qt::ISODateWithMs)) : value;
    m_table->changeMsgStatus(tableRole, stored, msgid);
}

void MsgBaseListModel::changeSendingToFailed()
{
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        if (data(index, MsgStateRole).toInt() == 0 && data(index, CategoryRole).toInt() != 2)
            setData(index, 3, T::MsgStateRole);
    }
}
