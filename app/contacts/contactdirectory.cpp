/*
 * Loads contacts from the database tables and answers searches over them through a cs_searcher.
 * The static readers turn query rows into Contact values; the constructor gives each contact an
 * index item whose id is its row, fills the index list with the items and only then makes the
 * searcher over it. A find maps matched items back to rows, which contact() and indexedText()
 * take. Contacts, m_items and item ids therefore have to stay in the same order.
 */
#include "contactdirectory.h"

#include "cs_searcher.h"
#include "sqlconnections.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

const QString DirectoryLogModule = QStringLiteral("ContactListController");

// The UTF-16 units of a text with a terminating zero.
QVector<cs_char> textUnits(const QString &text)
{
    // The extra unit stays 0 and ends the text: "ab" gives three units, a, b and 0.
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
    // Has to be set before the query is executed; the driver then need not keep the rows already
    // passed.
    query.setForwardOnly(true);
    QVector<Contact> found;
    if (!SqlConnections::exec(query, sql, values, file, DirectoryLogModule))
        return found;
    while (query.next())
        found.append(contactOf(query));
    return found;
}

} // namespace

ContactDirectory::ContactDirectory(QVector<Contact> contacts)
    : m_contacts(std::move(contacts))
    , m_index(cl_create())
{
    m_items.reserve(m_contacts.size());
    for (int row = 0; row < m_contacts.size(); ++row) {
        const Contact &contact = m_contacts.at(row);
        cs_item *item = ci_create();
        item->id = row;
        // The order of these fields fixes the text numbers, 0 for the name up to 3 for the post;
        // indexedText and the use of weights[0] in find rely on it.
        for (const QString &field : { contact.Name(), contact.Phone(), contact.Company(), contact.Post() })
            ci_add(item, cii_create(textUnits(field).constData()));
        m_items.append(item);
    }
    // cl_add_all gets a writable array, so it is handed a copy: m_items must stay in row order for
    // indexedText.
    QVector<cs_item *> inTextOrder = m_items;
    cl_add_all(m_index, inTextOrder.data(), inTextOrder.size());
    m_searcher = std::make_unique<cs_searcher>(m_index, true);
}

ContactDirectory::~ContactDirectory()
{
    // The searcher was made over m_index, so it goes first; left to member destruction it would
    // outlive the freed list.
    m_searcher.reset();
    cl_free(m_index);
}

QVector<Contact> ContactDirectory::colleaguesAndCustomers(
    const QString &file, const QString &ownEkid, const QString &orgId)
{
    QVector<Contact> contacts = colleagues(file, ownEkid, orgId);
    contacts += customers(file, ownEkid, orgId);
    return contacts;
}

QVector<Contact> ContactDirectory::colleagues(const QString &file, const QString &ownEkid, const QString &orgId)
{
    // An inner join: an employee whose deptno has no dept row for the same account and
    // organisation is left out. The department's name goes where a customer has its company.
    QVector<Contact> found = readContacts(file,
        QStringLiteral("select emp.id, emp.name, emp.ekid, emp.phone, dept.name, emp.post from emp, dept "
                       "where emp.loginekid = ? and emp.orgid = ? and dept.loginekid = emp.loginekid and "
                       "dept.orgid = emp.orgid and emp.deptno = dept.deptno"),
        { ownEkid, orgId }, [](const QSqlQuery &row) {
            return Contact(row.value(0).toInt(), row.value(1).toString(), row.value(2).toString(),
                row.value(3).toString(), row.value(4).toString(), row.value(5).toString(), QStringLiteral("emp"));
        });
    sortForList(found);
    return found;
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

QVector<ContactDirectory::Match> ContactDirectory::find(const QString &key)
{
    QVector<Match> matches;
    if (key.isEmpty())
        return matches;
    const QVector<cs_char> keyUnits = textUnits(key);
    const QByteArray bytes = key.toUtf8();
    const bool characters = hasHanZi(keyUnits.constData()) != 0;
    const std::vector<cs_match> &found = characters ? m_searcher->find(keyUnits.constData(), CS_MODE_CHARACTER)
                                                    : m_searcher->find(bytes.constData(), CS_MODE_PINYIN);
    matches.reserve(int(found.size()));
    for (const cs_match &match : found)
        matches.append({ match.item->id, match.weights[0] });
    return matches;
}

QString ContactDirectory::indexedText(int row, int text) const
{
    const cs_info_item *cii = ci_get(m_items.at(row), text);
    if (!cii)
        return QString();
    // One unit more than words_count, zero-filled. The QString copies its units, so the buffer may
    // end with this call.
    QVector<cs_char> buffer(cii->words_count + 1, 0);
    const int length = cii_get_string(cii, buffer.data());
    return QString(reinterpret_cast<const QChar *>(buffer.constData()), length);
}
