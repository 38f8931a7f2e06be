/*
 * Presents rows of the diary table to the views and turns stored columns into display values as
 * they are asked for. refresh and otherRefresh set filter and order through select; data then
 * fetches a cell with stored and converts it by role. Organisation, phone and list number are
 * plain fields, so setting them leaves the loaded rows alone until the next refresh. Names,
 * circles and comment counts are looked up on each call of data and not kept here.
 */
#include "diarylistmodel.h"

#include "cdatabase.h"
#include "circletablemodel.h"
#include "datamanager.h"
#include "diaryrefertablemodel.h"
#include "diarytablemodel.h"
#include "ekutils.h"
#include "emptablemodel.h"

#include <QSqlDatabase>

namespace {

EmpTableModel *employees()
{
    return qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

// The employee record of a phone; empty when the phone is no employee of the organisation.
QVariantMap employeeOfPhone(int orgid, const QString &phone)
{
    EmpTableModel *emp = employees();
    const QVariantMap found = emp ? emp->getEmpByPhone(orgid, phone) : QVariantMap();
    return found.contains(QStringLiteral("ekid")) ? found : QVariantMap();
}

} // namespace

// Each list creates its own table objects, so its filter and order do not disturb another list's.
// They have no parent and are deleted in the destructor.
DiaryListModel::DiaryListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(new DiaryTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
    , m_comments(
          new DiaryReferTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
{
}

DiaryListModel::~DiaryListModel()
{
    delete m_table;
    delete m_comments;
}

// The question marks in the condition take the values in their order. The reset encloses the new
// selection, because rows can change in number and place and views must drop their old indexes.
void DiaryListModel::select(const QString &condition, const QVariantList &values, const char *sortColumn)
{
    beginResetModel();
    m_table->setFilter(condition, values);
    m_table->setSort(m_table->fieldIndex(QLatin1String(sortColumn)), Qt::DescendingOrder);
    m_table->selectAll();
    endResetModel();
}

// The conditions differ in the phone test: for the feed m_phone is the author to leave out,
// otherwise the one author to show.
void DiaryListModel::refresh()
{
    select(m_dataSrc == DiaryTableModel::Feed ? QStringLiteral("orgid = ? and phone != ? and datasrc = ?")
                                              : QStringLiteral("orgid = ? and phone = ? and datasrc = ?"),
        { m_orgId, m_phone, m_dataSrc }, "createdate");
}

// The filter does not use m_dataSrc, but data still chooses the kind of caption by that field.
void DiaryListModel::otherRefresh()
{
    select(QStringLiteral("orgid = ? and phone = ? and datasrc = 1"), { m_orgId, m_phone }, "lastdate");
}

int DiaryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QHash<int, QByteArray> DiaryListModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { DiaryIdRole, "diaryid" }, { PhoneRole, "phone" }, { CreateDateRole, "createdate" },
        { LastDateRole, "lastdate" }, { MsgTypeRole, "msgtype" }, { CaptionRole, "caption" },
        { ContentRole, "content" }, { EditStatusRole, "editstatus" }, { SelfReferRole, "selfrefer" },
        { ReferCountRole, "refercount" }, { ReferRole, "refer" }, { UserListRole, "userlist" },
        { DataSrcRole, "datasrc" }, { DailyLogIdRole, "dailylogid" }, { DailyLogTypeRole, "dailylogtype" },
        { LongitudeRole, "longitude" }, { LatitudeRole, "latitude" }, { HightRole, "hight" }, { AddrRole, "addr" },
        { CircleListRole, "circlelist" } };
    return names;
}

QVariant DiaryListModel::stored(int row, int role) const
{
    return m_table->data(m_table->index(row, 0), role);
}

// A phone with no employee record still adds an empty map, so the entries keep the number and
// order of the phones: "a:b:c" with b unknown gives three entries, the second empty.
QVariantList DiaryListModel::recipients(int row) const
{
    const int orgid = stored(row, DiaryTableModel::OrgIdRole).toInt();
    QVariantList list;
    for (const QString &phone :
        stored(row, DiaryTableModel::UserListRole).toString().split(QLatin1Char(':'), Qt::SkipEmptyParts))
        list.append(employeeOfPhone(orgid, phone));
    return list;
}

QVariantList DiaryListModel::circles(int row) const
{
    auto *circleTable = qobject_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle")));
    const QString ids = m_table->getCircleListById(stored(row, DiaryTableModel::DailyLogIdRole).toString());
    QVariantList list;
    for (const QString &id : ids.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        list.append(QVariantMap { { QStringLiteral("circleid"), id },
            { QStringLiteral("circlename"), circleTable ? circleTable->getCircleNameById(id) : QString() } });
    }
    return list;
}

// Comments are filed under the author's ekid while the diary row has a phone, hence the detour
// through the employee table. Each call runs a count query.
int DiaryListModel::commentCount(int row) const
{
    const QVariantMap author = employeeOfPhone(
        stored(row, DiaryTableModel::OrgIdRole).toInt(), stored(row, DiaryTableModel::PhoneRole).toString());
    return m_comments->getDiaryReferCountByEkid(
        author.value(QStringLiteral("ekid")).toString(), stored(row, DiaryTableModel::DiaryIdRole).toInt());
}

QDateTime DiaryListModel::createdAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return QDateTime();
    return EKSDK_NAMESPACE::EkUtils::doubleToDateTime(stored(row, DiaryTableModel::CreateDateRole).toDouble());
}

// Roles passed on unchanged reach the table under the same number, so both Role enums must keep
// matching values for the shared columns; here IdRole = 257 makes CreateDateRole 262. A role whose
// value is converted or renamed needs its own case.
QVariant DiaryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case CreateDateRole:
    case LastDateRole:
        return EKSDK_NAMESPACE::EkUtils::doubleToDayofWeek(stored(row, role).toDouble());
    case CaptionRole:
        if (m_dataSrc == DiaryTableModel::Feed) {
            return employeeOfPhone(stored(row, DiaryTableModel::OrgIdRole).toInt(),
                stored(row, DiaryTableModel::PhoneRole).toString())
                .value(QStringLiteral("name"))
                .toString();
        }
        // Line breaks become spaces so that a caption stays on one line.
        return stored(row, role).toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
    case EditStatusRole:
        return stored(row, DiaryTableModel::StatusRole);
    case ReferCountRole:
        return commentCount(row);
    case UserListRole:
        return recipients(row);
    case CircleListRole:
        return circles(row);
    default:
        // Roles outside roleNames, such as Qt::DisplayRole, give an empty value.
        return roleNames().contains(role) ? stored(row, role) : QVariant();
    }
}
