/*
 * Holds a vector of contacts and announces only its first m_shown entries to views. Contacts
 * arrive through add(), or as null slots with a maker through replace(), and leave through data()
 * and get(), which fill a slot on its first read. fetchMore() moves m_shown towards the size of
 * the vector, and m_fetching keeps it from starting inside another row change. Slots past m_shown
 * can stay null until sort() makes them all.
 */
#include "contactlistmodel.h"

#include "contact.h"
#include "ekloggermanager.h"

#include <algorithm>
#include <utility>

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("ContactListModel") }, EKSDK_NAMESPACE::Trace);
}

ContactListModel::~ContactListModel()
{
    // Slots still to be made are null, and deleting null does nothing.
    qDeleteAll(m_contacts);
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    // Counts the announced rows, not the vector: with 450 contacts and one page fetched this is
    // 200.
    return parent.isValid() ? 0 : m_shown;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    const Contact *contact = index.isValid() ? get(index.row()) : nullptr;
    if (!contact)
        return QVariant();
    switch (role) {
    case ContactIdRole:
        return contact->Id();
    case ContactNameRole:
        return contact->Name();
    case ContactEkidRole:
        return contact->Ekid();
    case ContactPhoneRole:
        return contact->Phone();
    case ContactUserPicRole:
        return contact->UserPic();
    case ContactCompanyRole:
        return contact->Company();
    case ContactPostRole:
        return contact->Post();
    case HighlightNameRole:
        return contact->highlightName();
    case ContactNodeTypeRole:
        return contact->NodeType();
    default:
        return QVariant();
    }
}

bool ContactListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_shown < m_contacts.size();
}

void ContactListModel::fetchMore(const QModelIndex &)
{
    // A view asking again from inside the insertion's signals gets the next page afterwards.
    if (m_fetching)
        return;
    // 450 contacts come as 200, 200 and 50 rows; a further call finds 0 left and stops.
    const int more = qMin(m_contacts.size() - m_shown, PageSize);
    if (more < 1)
        return;
    m_fetching = true;
    beginInsertRows(QModelIndex(), m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
    m_fetching = false;
}

void ContactListModel::sort(int, Qt::SortOrder order)
{
    // The comparison reads each contact, so no slot may still be null; a list given by a maker is
    // made in full here.
    makeAll();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each contact carries its old row, from which the map of moves is built after sorting.
    QList<QPair<Contact *, int>> pairs;
    pairs.reserve(m_contacts.size());
    for (int i = 0; i < m_contacts.size(); ++i)
        pairs.append({ m_contacts.at(i), i });
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(pairs.begin(), pairs.end(), [ascending](const auto &a, const auto &b) {
        if (a.first->Self() != b.first->Self())
            return a.first->Self();
        // Descending swaps the operands instead of negating the result, so equal entries still
        // compare as equal, as the sort requires, and keep their former order.
        return ascending ? a.first->Pinyin() < b.first->Pinyin() : b.first->Pinyin() < a.first->Pinyin();
    });
    QVector<int> moved(m_contacts.size());
    for (int i = 0; i < pairs.size(); ++i) {
        m_contacts[i] = pairs.at(i).first;
        // If the old rows 2, 0, 1 are now in that order, moved holds 1, 2, 0: old row 0 went to
        // row 1.
        moved[pairs.at(i).second] = i;
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // With 200 of 450 rows shown, an index whose contact moves from row 5 to row 320 becomes
    // invalid, as that row is not announced yet.
    for (const QModelIndex &index : before)
        after.append(index.row() < moved.size() && moved.at(index.row()) < m_shown ? this->index(moved.at(index.row()), 0)
                                                                                  : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { ContactIdRole, "contactid" },
        { ContactNameRole, "contactname" },
        { ContactEkidRole, "contactekid" },
        { ContactPhoneRole, "contactphone" },
        { ContactUserPicRole, "contactuserpic" },
        { ContactCompanyRole, "contactcompany" },
        { ContactPostRole, "contactpost" },
        { HighlightNameRole, "highlightname" },
        { ContactNodeTypeRole, "contactnodetype" },
    };
    return names;
}

void ContactListModel::add(const QList<Contact *> &contacts)
{
    if (contacts.isEmpty())
        return;
    m_contacts += contacts.toVector();
    fetchMore(QModelIndex());
}

void ContactListModel::add(Contact *contact)
{
    // Reported as a row by the next fetchMore, like the rest of the list beyond the shown rows.
    m_contacts.append(contact);
}

void ContactListModel::replace(int count, RowMaker make, bool allShown)
{
    if (!allShown) {
        replaceInPlace(count, std::move(make));
        return;
    }
    // Emptied first: a view that asks for more while the list is empty finds nothing to fetch.
    clear();
    if (count < 1)
        return;
    m_contacts = QVector<Contact *>(count, nullptr);
    m_make = std::move(make);
    // The slots are filled in before m_shown grows, so a fetch from inside the signals would start
    // a second insertion of the same rows.
    m_fetching = true;
    beginInsertRows(QModelIndex(), 0, count - 1);
    m_shown = count;
    endInsertRows();
    m_fetching = false;
}

void ContactListModel::replaceInPlace(int count, RowMaker make)
{
    const int shown = qMin(count, PageSize);
    m_fetching = true;
    // Surplus rows go while the old contacts still exist, so a view that reads during the removal
    // finds them. From 200 rows to 30, rows 30 to 199 are removed.
    if (shown < m_shown) {
        beginRemoveRows(QModelIndex(), shown, m_shown - 1);
        m_shown = shown;
        endRemoveRows();
    }
    const QVector<Contact *> before = std::exchange(m_contacts, QVector<Contact *>(count, nullptr));
    m_make = std::move(make);
    // Deleted once the new slots and maker are in place; pointers handed out earlier by get() end
    // here.
    qDeleteAll(before);
    if (m_shown > 0)
        emit dataChanged(index(0, 0), index(m_shown - 1, 0));
    if (shown > m_shown) {
        beginInsertRows(QModelIndex(), m_shown, shown - 1);
        m_shown = shown;
        endInsertRows();
    }
    m_fetching = false;
    emit rowsReplaced();
}

Contact *ContactListModel::get(int row) const
{
    return row >= 0 && row < m_shown ? contactAt(row) : nullptr;
}

Contact *ContactListModel::contactAt(int row) const
{
    // The reference lets a const read store the new contact. The row must lie within the vector,
    // and the maker must not change this list while it runs.
    Contact *&contact = m_contacts[row];
    if (!contact && m_make)
        contact = m_make(row);
    return contact;
}

void ContactListModel::makeAll() const
{
    for (int row = 0; row < m_contacts.size(); ++row)
        contactAt(row);
}

void ContactListModel::clear()
{
    beginResetModel();
    qDeleteAll(m_contacts);
    m_contacts.clear();
    // Also releases whatever the maker holds.
    m_make = nullptr;
    m_shown = 0;
    endResetModel();
}

QVariant ContactListModel::toList() const
{
    static const QList<int> roles { ContactIdRole, ContactNameRole, ContactEkidRole, ContactPhoneRole,
        ContactUserPicRole, ContactCompanyRole, ContactPostRole, ContactNodeTypeRole };
    const QHash<int, QByteArray> names = roleNames();
    QVariantList rows;
    // data() makes the shown contacts that were not read before.
    for (int row = 0; row < m_shown; ++row) {
        QVariantMap entry;
        for (const int role : roles)
            entry.insert(QString::fromLatin1(names.value(role)), data(index(row, 0), role));
        rows.append(entry);
    }
    return rows;
}
