#include "msgbaselistmodel.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "filemsgtablemodel.h"
#include "mapmsgtablemodel.h"
#include "mediareceiverule.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "utils.h"

namespace {

using T = MsgRecordTableModel;
// The decoded rows kept at most (see shownRow).
const int ShownRowsKept = 512;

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
        forgetShownRows();
        m_today = QDate();
    });
    // Rows are kept by record: rows that join or move leave the others as they were decoded.
    connect(m_table, &QAbstractItemModel::modelAboutToBeReset, this, &MsgBaseListModel::forgetShownRows);
    connect(m_table, &QAbstractItemModel::rowsRemoved, this, &MsgBaseListModel::forgetShownRows);
    connect(m_table, &QAbstractItemModel::dataChanged, this, &MsgBaseListModel::forgetRecords);
    if (EmpTableModel *directory = MessageStore::empModel())
        connect(directory, &EmpTableModel::directoryChanged, this, &MsgBaseListModel::forgetSenderNames);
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

int MsgBaseListModel::loadedRecords() const
{
    return m_table->rowCount();
}

void MsgBaseListModel::forgetShownRows()
{
    m_shown.clear();
}

void MsgBaseListModel::forgetRecords(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (const RecordMsg *record = m_table->recordAt(row))
            m_shown.remove(record->Id());
    }
}

void MsgBaseListModel::forgetSenderNames()
{
    m_senderNames.clear();
    forgetShownRows();
}

const MsgBaseListModel::ShownRow *MsgBaseListModel::shownRow(int row) const
{
    const QModelIndex source = mapToSource(index(row, 0));
    const RecordMsg *record = source.isValid() ? m_table->recordAt(source.row()) : nullptr;
    if (!record)
        return nullptr;
    auto shown = m_shown.find(record->Id());
    if (shown == m_shown.end()) {
        // A view that reads every row (the widget chat pane) keeps no copy of each: the rows read
        // lately are kept, enough for the rows in view and those read again soon.
        if (m_shown.size() >= ShownRowsKept)
            m_shown.clear();
        shown = m_shown.insert(record->Id(), ShownRow());
        shown->record = *record;
        decodeTime(*shown);
    }
    return &*shown;
}

// ISO text is read as written (its date and time of day), which gives what getDisplayTime gives
// without a local-time conversion per row; other texts leave the day invalid.
void MsgBaseListModel::decodeTime(ShownRow &shown)
{
    const QString text = shown.record.Datetime();
    shown.date = dateOf(text);
    if (text.size() < 19 || (text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')))
        return;
    const QDate day = leadingIsoDate(text);
    if (!day.isValid() || !isIsoClockAt(text, 11))
        return;
    shown.day = day;
    shown.clock = text.mid(11, 8);
    shown.dated = text.left(19);
    shown.dated[4] = shown.dated[7] = QLatin1Char('/');
    shown.dated[10] = QLatin1Char(' ');
}

// The stored time as the list shows it.
QString MsgBaseListModel::displayTimeOf(const ShownRow &shown) const
{
    if (shown.day.isValid())
        return shown.day == today() ? shown.clock : shown.dated;
    return getDisplayTime(QVariant(shown.record.Datetime()).toDateTime());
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
    if (Utils::showsAsTyped(text))
        return text;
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

QString MsgBaseListModel::senderName(const RecordMsg &record) const
{
    if (!record.Send() && !record.Name().isEmpty())
        return record.Name();
    // Names are kept per account and organisation until the directory changes.
    DataManager *session = DataManager::getInstance();
    const uint own = session->getMyself()->ekid;
    const QString org = session->orgId();
    if (own != m_senderNamesOwn || org != m_senderNamesOrg) {
        m_senderNames.clear();
        m_senderNamesOwn = own;
        m_senderNamesOrg = org;
        m_ownEkid = MessageStore::ownEkid();
    }
    const QString &ekid = record.Send() ? m_ownEkid : record.Ekid();
    auto cached = m_senderNames.constFind(ekid);
    if (cached != m_senderNames.constEnd())
        return *cached;
    return *m_senderNames.insert(ekid, MessageStore::employeeName(ekid));
}

QVariant MsgBaseListModel::content(const RecordMsg &record) const
{
    const int id = record.Id();
    switch (record.MsgType()) {
    case 0:
    case 7:
    case 9: {
        return markupOf(record.Content());
    }
    case 1:
    case 3: {
        const int category = record.Category();
        QVariant file = attachment<FileMsgTableModel>(
            "filemsg", [&](FileMsgTableModel *files) { return files->getFileMsg(id, category); });
        // Whether it is a folder, by what the offer said when it is not on disk (yet).
        QVariantMap map = file.toMap();
        if (record.MsgType() == 3 && !map.isEmpty()) {
            map.insert(QStringLiteral("folder"),
                MediaReceiveRule::storedFolder(record.Content(), map.value(QStringLiteral("localname")).toString(),
                    map.value(QStringLiteral("filetrantype")).toInt(), map.value(QStringLiteral("filepath")).toString()));
            file = map;
        }
        return file;
    }
    case 2: {
        const int category = record.Category();
        return attachment<FileMsgTableModel>(
            "filemsg", [&](FileMsgTableModel *files) { return files->getImageFileMsg(id, false, category); });
    }
    case 5:
        return attachment<MapMsgTableModel>("mapmsg", [&](MapMsgTableModel *maps) { return maps->getMapMsg(id, 0); });
    case 8:
    case 11:
        return record.Content();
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
    const ShownRow *shown = shownRow(index.row());
    if (!shown)
        return QVariant();
    const RecordMsg &record = shown->record;
    switch (role) {
    case IdRole: return record.Id();
    case MsgIdRole: return record.MsgId();
    case MsgTypeRole: return record.MsgType();
    case MsgEkidRole: return record.Ekid();
    case SendRole: return record.Send();
    case MsgNameRole: return senderName(record);
    case ContentRole: return content(record);
    case DatetimeRole: return displayTimeOf(*shown);
    case MsgStateRole: return record.MsgState();
    case DateRole: return shown->date;
    case OrgIdRole: return record.OrgId();
    case NoDisplayRole: return record.NoDisplay();
    case CategoryRole: return record.Category();
    case GTEkidListRole: return record.GTEkidList();
    case RealDatetimeRole: return record.Datetime();
    case ReadRole: return record.Read();
    case SignRole: return record.Sign();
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

QVariant MsgBaseListModel::storedStatus(const QVariant &value)
{
    return value.type() == QVariant::DateTime ? QVariant(value.toDateTime().toString(Qt::ISODateWithMs)) : value;
}

void MsgBaseListModel::changeMsgStatus(int tableRole, const QVariant &value, const QString &msgid)
{
    m_table->changeMsgStatus(tableRole, storedStatus(value), msgid);
}

void MsgBaseListModel::reachBackTo(const QDateTime &datetime)
{
    m_table->reachBackTo(storedStatus(datetime).toString());
}

void MsgBaseListModel::changeSendingToFailed()
{
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        if (data(index, MsgStateRole).toInt() == 0 && data(index, CategoryRole).toInt() != 2)
            setData(index, 3, T::MsgStateRole);
    }
}
