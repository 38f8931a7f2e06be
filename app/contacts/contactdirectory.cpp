#include "contactdirectory.h"

#include "cs_searcher.h"
#include "emptablemodel.h"
#include "runningtasks.h"
#include "sqlconnections.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

namespace {

const QString DirectoryLogModule = QStringLiteral("ContactListController");
// Parts smaller than this are freed where they are let go.
const int FreedAtOnce = 2000;

// The UTF-16 units of a text with a terminating zero.
QVector<cs_char> textUnits(const QString &text)
{
    QVector<cs_char> buffer(text.size() + 1, 0);
    for (int i = 0; i < text.size(); ++i)
        buffer[i] = text.at(i).unicode();
    return buffer;
}

// The rows of a query on the calling thread's connection, read forward; a failure gives none.
QVector<Contact> readContacts(const QString &file, const QString &sql, const QVariantList &values,
    const std::function<Contact(const QSqlQuery &)> &contactOf)
{
    QSqlQuery query(SqlConnections::forThread(file));
    query.setForwardOnly(true);
    QVector<Contact> found;
    if (!SqlConnections::exec(query, sql, values, file, DirectoryLogModule))
        return found;
    while (query.next())
        found.append(contactOf(query));
    return found;
}

Contact colleagueOf(const QSqlQuery &row)
{
    return Contact(row.value(0).toInt(), row.value(1).toString(), row.value(2).toString(), row.value(3).toString(),
        row.value(4).toString(), row.value(5).toString(), QStringLiteral("emp"));
}

// The colleagues, in the order of the user numbers (as the key's index walks them) and ids.
const QString ColleaguesQuery
    = QStringLiteral("select emp.id, emp.name, emp.ekid, emp.phone, dept.name, emp.post from emp, dept "
                     "where emp.loginekid = ? and emp.orgid = ? and dept.loginekid = emp.loginekid and "
                     "dept.orgid = emp.orgid and emp.deptno = dept.deptno order by emp.userid, emp.id");

// The user numbers of employee rows as SQLite orders them: none (NULL) first, then by their bytes.
struct UserNumbers
{
    QHash<int, QByteArray> bytes;
    QSet<int> none;

    bool before(int a, int b) const
    {
        const bool noneA = none.contains(a);
        const bool noneB = none.contains(b);
        if (noneA != noneB)
            return noneA;
        if (!noneA) {
            const int order = bytes.value(a).compare(bytes.value(b));
            if (order != 0)
                return order < 0;
        }
        return a < b;
    }
};

RunningTasks &freeingTasks()
{
    static RunningTasks tasks;
    return tasks;
}

} // namespace

// One block of contacts and its index (an item's id is its row in the block).
struct ContactDirectory::Part
{
    explicit Part(QVector<Contact> list)
        : contacts(std::move(list))
        , index(cl_create())
    {
        items.reserve(contacts.size());
        for (int row = 0; row < contacts.size(); ++row) {
            const Contact &contact = contacts.at(row);
            cs_item *item = ci_create();
            item->id = row;
            for (const QString &field : { contact.Name(), contact.Phone(), contact.Company(), contact.Post() })
                ci_add(item, cii_create(textUnits(field).constData()));
            items.append(item);
            if (contact.NodeType() == QLatin1String("emp"))
                colleagueRows[contact.Ekid()].append(row);
        }
        QVector<cs_item *> inTextOrder = items;
        cl_add_all(index, inTextOrder.data(), inTextOrder.size());
        searcher = std::make_unique<cs_searcher>(index, true);
    }

    ~Part()
    {
        searcher.reset();
        cl_free(index);
    }

    // Freed on a thread of its own when let go on the application's thread.
    static std::shared_ptr<Part> make(QVector<Contact> list)
    {
        return std::shared_ptr<Part>(new Part(std::move(list)), [](Part *part) {
            QCoreApplication *application = QCoreApplication::instance();
            if (part->contacts.size() < FreedAtOnce || !application || QThread::currentThread() != application->thread()
                || QCoreApplication::closingDown()) {
                delete part;
                return;
            }
            QThread *freeing = QThread::create([part] { delete part; });
            freeing->setObjectName(QStringLiteral("contact list freeing"));
            QObject::connect(freeing, &QThread::finished, freeing, &QObject::deleteLater);
            freeingTasks().add(freeing);
            freeing->start(QThread::LowPriority);
        });
    }

    const std::vector<cs_match> &find(const QVector<cs_char> &units, const QByteArray &bytes, bool characters)
    {
        return characters ? searcher->find(units.constData(), CS_MODE_CHARACTER)
                          : searcher->find(bytes.constData(), CS_MODE_PINYIN);
    }

    QVector<Contact> contacts;
    // By row.
    QVector<cs_item *> items;
    cs_list *index;
    std::unique_ptr<cs_searcher> searcher;
    // The rows of the colleague entries of each account number.
    QHash<QString, QVector<int>> colleagueRows;
};

ContactDirectory::ContactDirectory(QVector<Contact> contacts)
    : m_base(Part::make(std::move(contacts)))
{
}

ContactDirectory::~ContactDirectory() = default;

std::shared_ptr<ContactDirectory> ContactDirectory::read(const QString &file, const QString &ownEkid, const QString &orgId)
{
    quint64 writes = 0;
    const bool settled = EmpTableModel::settledWrites(file, &writes);
    QVector<Contact> contacts = colleagues(file, ownEkid, orgId);
    const int colleagueCount = contacts.size();
    contacts += customers(file, ownEkid, orgId);
    auto directory = std::make_shared<ContactDirectory>(std::move(contacts));
    directory->m_colleagues = colleagueCount;
    directory->m_writesKnown = settled && EmpTableModel::writes() == writes;
    directory->m_writes = writes;
    return directory;
}

QVector<Contact> ContactDirectory::colleagues(const QString &file, const QString &ownEkid, const QString &orgId)
{
    QVector<Contact> found = readContacts(file, ColleaguesQuery, { ownEkid, orgId }, &colleagueOf);
    sortForList(found);
    return found;
}

QVector<Contact> ContactDirectory::colleaguesOfRows(
    const QString &file, const QString &ownEkid, const QString &orgId, const QVector<int> &ids)
{
    // Row by row through one kept statement, then in the list's order.
    QVector<QPair<QVariant, Contact>> found;
    for (const int id : ids) {
        SqlConnections::eachRow(
            QStringLiteral("select emp.id, emp.name, emp.ekid, emp.phone, dept.name, emp.post, emp.userid from emp "
                           "not indexed, dept where emp.loginekid = ? and emp.orgid = ? and dept.loginekid = "
                           "emp.loginekid and dept.orgid = emp.orgid and emp.deptno = dept.deptno and emp.id = ?"),
            { ownEkid, orgId, id }, file, DirectoryLogModule,
            [&found](const QSqlQuery &row) { found.append({ row.value(6), colleagueOf(row) }); });
    }
    // The user numbers as SQLite orders them: none first, then by their bytes; then by id.
    std::sort(found.begin(), found.end(), [](const QPair<QVariant, Contact> &a, const QPair<QVariant, Contact> &b) {
        if (a.first.isNull() != b.first.isNull())
            return a.first.isNull();
        const int order = a.first.toString().toUtf8().compare(b.first.toString().toUtf8());
        return order != 0 ? order < 0 : a.second.Id() < b.second.Id();
    });
    QVector<Contact> contacts;
    contacts.reserve(found.size());
    for (const QPair<QVariant, Contact> &contact : qAsConst(found))
        contacts.append(contact.second);
    sortForList(contacts);
    return contacts;
}

QVector<Contact> ContactDirectory::customers(const QString &file, const QString &ownEkid, const QString &orgId)
{
    return readContacts(file,
        QStringLiteral("select id, crmusername, crmuserid, phone, company, job from orgcrmuser "
                       "where loginekid = ? and orgid = ?"),
        { ownEkid, orgId }, [](const QSqlQuery &row) {
            return Contact(row.value(0).toInt(), row.value(1).toString(), row.value(2).toString(),
                row.value(3).toString(), row.value(4).toString(), row.value(5).toString(), QStringLiteral("crm"));
        });
}

void ContactDirectory::sortForList(QVector<Contact> &contacts)
{
    std::stable_sort(contacts.begin(), contacts.end(), &Contact::listedBefore);
}

QHash<int, QVariant> ContactDirectory::userIdsOf(
    const QString &file, const QString &ownEkid, const QString &orgId, const QVector<int> &ids)
{
    QHash<int, QVariant> userIds;
    for (const int id : ids) {
        SqlConnections::eachRow(
            QStringLiteral("select userid from emp not indexed where loginekid = ? and orgid = ? and id = ?"),
            { ownEkid, orgId, id }, file, DirectoryLogModule,
            [&userIds, id](const QSqlQuery &row) { userIds.insert(id, row.value(0)); });
    }
    return userIds;
}

std::shared_ptr<ContactDirectory> ContactDirectory::patched(const QVector<QPair<int, QString>> &removed,
    QVector<Contact> added, const std::function<QHash<int, QVariant>(const QVector<int> &ids)> &userIdsOf,
    quint64 writes) const
{
    if (m_colleagues < 0)
        return nullptr;
    const int baseCount = m_base->contacts.size();
    // The rows of the first part that stay, and the colleagues added before.
    QVector<bool> kept(baseCount, true);
    if (!m_places.isEmpty()) {
        for (int row = 0; row < baseCount; ++row)
            kept[row] = m_rowOfBase.at(row) >= 0;
    }
    QVector<Contact> addedNow;
    if (m_added) {
        for (int row = 0; row < m_added->contacts.size(); ++row) {
            if (m_rowOfAdded.at(row) >= 0)
                addedNow.append(m_added->contacts.at(row));
        }
    }
    for (const QPair<int, QString> &row : removed) {
        for (const int baseRow : m_base->colleagueRows.value(row.second)) {
            if (m_base->contacts.at(baseRow).Id() == row.first)
                kept[baseRow] = false;
        }
        addedNow.erase(std::remove_if(addedNow.begin(), addedNow.end(),
                           [&row](const Contact &contact) {
                               return contact.NodeType() == QLatin1String("emp") && contact.Id() == row.first
                                   && contact.Ekid() == row.second;
                           }),
            addedNow.end());
    }
    addedNow += added;

    // The list's order: listed (Contact::listedBefore), equal keys by user number and id. The
    // user numbers are read for the contacts added and for the first part's ones of equal keys.
    const QVector<Contact> &base = m_base->contacts;
    const auto baseBegin = base.begin();
    const auto colleaguesEnd = base.begin() + m_colleagues;
    QVector<int> wanted;
    for (const Contact &contact : qAsConst(addedNow)) {
        wanted.append(contact.Id());
        const auto from = std::lower_bound(baseBegin, colleaguesEnd, contact, &Contact::listedBefore);
        const auto to = std::upper_bound(from, colleaguesEnd, contact, &Contact::listedBefore);
        for (auto it = from; it != to; ++it)
            wanted.append(it->Id());
    }
    UserNumbers numbers;
    if (!wanted.isEmpty()) {
        const QHash<int, QVariant> userIds = userIdsOf(wanted);
        for (auto it = userIds.constBegin(); it != userIds.constEnd(); ++it) {
            if (it.value().isNull())
                numbers.none.insert(it.key());
            else
                numbers.bytes.insert(it.key(), it.value().toString().toUtf8());
        }
    }
    const auto listedFirst = [&numbers](const Contact &a, const Contact &b) {
        if (Contact::listedBefore(a, b))
            return true;
        if (Contact::listedBefore(b, a))
            return false;
        return numbers.before(a.Id(), b.Id());
    };
    std::sort(addedNow.begin(), addedNow.end(), listedFirst);

    std::shared_ptr<ContactDirectory> next(new ContactDirectory);
    next->m_base = m_base;
    next->m_colleagues = m_colleagues;
    next->m_writesKnown = true;
    next->m_writes = writes;
    if (!addedNow.isEmpty())
        next->m_added = Part::make(addedNow);
    // Each added colleague goes before the first colleague of the first part that lists after it.
    QVector<int> before(addedNow.size());
    for (int i = 0; i < addedNow.size(); ++i)
        before[i] = int(std::lower_bound(baseBegin, colleaguesEnd, addedNow.at(i), listedFirst) - baseBegin);
    next->m_places.reserve(baseCount + addedNow.size());
    next->m_rowOfBase = QVector<int>(baseCount, -1);
    next->m_rowOfAdded = QVector<int>(addedNow.size(), -1);
    int nextAdded = 0;
    for (int row = 0; row <= baseCount; ++row) {
        while (row <= m_colleagues && nextAdded < addedNow.size() && before.at(nextAdded) == row) {
            next->m_rowOfAdded[nextAdded] = next->m_places.size();
            next->m_places.append(-1 - nextAdded);
            ++nextAdded;
        }
        if (row < baseCount && kept.at(row)) {
            next->m_rowOfBase[row] = next->m_places.size();
            next->m_places.append(row);
        }
    }
    return next;
}

int ContactDirectory::patchedCount() const
{
    return m_added ? m_added->contacts.size() : 0;
}

const ContactDirectory::Part &ContactDirectory::partOf(int place, int *row) const
{
    if (place >= 0) {
        *row = place;
        return *m_base;
    }
    *row = -1 - place;
    return *m_added;
}

int ContactDirectory::count() const
{
    return m_places.isEmpty() ? m_base->contacts.size() : m_places.size();
}

const Contact &ContactDirectory::contact(int row) const
{
    int partRow = 0;
    const Part &part = partOf(placeOf(row), &partRow);
    return part.contacts.at(partRow);
}

QVector<Contact> ContactDirectory::contacts() const
{
    if (m_places.isEmpty())
        return m_base->contacts;
    QVector<Contact> list;
    list.reserve(count());
    for (int row = 0; row < count(); ++row)
        list.append(contact(row));
    return list;
}

QVector<ContactDirectory::Match> ContactDirectory::find(const QString &key)
{
    QVector<Match> matches;
    if (key.isEmpty())
        return matches;
    const QVector<cs_char> keyUnits = textUnits(key);
    const QByteArray bytes = key.toUtf8();
    const bool characters = hasHanZi(keyUnits.constData()) != 0;
    const std::vector<cs_match> &found = m_base->find(keyUnits, bytes, characters);
    if (m_places.isEmpty()) {
        matches.resize(int(found.size()));
        Match *next = matches.data();
        for (const cs_match &match : found)
            *next++ = { match.id, match.weights[0] };
        return matches;
    }
    // The first part's matches that stay and the added ones, merged as one index ranks them:
    // falling weight, then the order of the texts, then the list's.
    const std::vector<cs_match> *addedFound = m_added ? &m_added->find(keyUnits, bytes, characters) : nullptr;
    const size_t addedCount = addedFound ? addedFound->size() : 0;
    matches.reserve(int(found.size() + addedCount));
    size_t b = 0;
    size_t a = 0;
    const auto skipTakenOut = [&] {
        while (b < found.size() && m_rowOfBase.at(found[b].id) < 0)
            ++b;
    };
    const auto take = [&](int row, qint64 nameWeight) { matches.append({ row, nameWeight }); };
    for (skipTakenOut(); b < found.size() || a < addedCount; skipTakenOut()) {
        bool fromBase = a == addedCount;
        if (!fromBase && b < found.size()) {
            const cs_match &first = found[b];
            const cs_match &other = (*addedFound)[a];
            if (first.weight != other.weight) {
                fromBase = first.weight > other.weight;
            } else {
                const int order = ci_cmp(first.item, other.item);
                fromBase = order != 0 ? order < 0 : m_rowOfBase.at(first.id) < m_rowOfAdded.at(other.id);
            }
        }
        if (fromBase) {
            take(m_rowOfBase.at(found[b].id), found[b].weights[0]);
            ++b;
        } else {
            take(m_rowOfAdded.at((*addedFound)[a].id), (*addedFound)[a].weights[0]);
            ++a;
        }
    }
    return matches;
}

QString ContactDirectory::indexedText(int row, int text) const
{
    int partRow = 0;
    const Part &part = partOf(placeOf(row), &partRow);
    const cs_info_item *cii = ci_get(part.items.at(partRow), text);
    if (!cii)
        return QString();
    QVector<cs_char> buffer(cii->words_count + 1, 0);
    const int length = cii_get_string(cii, buffer.data());
    return QString(reinterpret_cast<const QChar *>(buffer.constData()), length);
}
