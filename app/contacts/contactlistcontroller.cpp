#include "contactlistcontroller.h"

#include "cdatabase.h"
#include "contact.h"
#include "contactlistmodel.h"
#include "cs_searcher.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ekcontactlist.h"
#include "ekenterprise.h"
#include "sqlconnections.h"
#include "utils.h"

#include <QSqlQuery>
#include <QVector>

using EKSDK_NAMESPACE::EkCard;
using EKSDK_NAMESPACE::EkContact;

const QString ContactListController::MarkStart = QStringLiteral("<font color='#0080ff'>");
const QString ContactListController::MarkEnd = QStringLiteral("</font>");

namespace {

const QString LogModule = QStringLiteral("ContactListController");

QString ownEkid()
{
    const EkContact *myself = DataManager::getInstance()->getMyself();
    return myself && myself->ekid != 0 ? QString::number(myself->ekid) : QString();
}

// Runs a query of the builders on the calling thread's connection; a failure gives no rows.
QSqlQuery runQuery(const QString &sql, const QVariantList &values)
{
    CDatabase *database = CDatabase::getInstance();
    QSqlQuery query(SqlConnections::forThread(database->openedFile()));
    SqlConnections::exec(query, sql, values, database->openedFile(), LogModule);
    return query;
}

QString text(const QSqlQuery &query, const char *column)
{
    return query.value(QLatin1String(column)).toString();
}

// The UTF-16 units of a text with a terminating zero.
QVector<cs_char> units(const QString &text)
{
    QVector<cs_char> buffer(text.size() + 1, 0);
    for (int i = 0; i < text.size(); ++i)
        buffer[i] = text.at(i).unicode();
    return buffer;
}

QString storedText(const cs_info_item *cii)
{
    if (!cii)
        return QString();
    QVector<cs_char> buffer(cii->words_count + 1, 0);
    const int length = cii_get_string(cii, buffer.data());
    return QString(reinterpret_cast<const QChar *>(buffer.constData()), length);
}

} // namespace

ContactListController::ContactListController(QObject *parent)
    : QObject(parent)
    , m_contacts(new ContactListModel)
    , m_results(new ContactListModel)
{
    // The backed-up cards go by name to the contact table on a task thread.
    qRegisterMetaType<QList<EkCard>>("QList<EkCard>");
    auto *contactList = EKSDK_NAMESPACE::EkContactList::getInstance();
    connect(contactList, &EKSDK_NAMESPACE::EkContactList::onGetContactList, this,
        &ContactListController::slot_onGetContactList);
}

ContactListController::~ContactListController()
{
    delete m_results;
    delete m_contacts;
    m_searcher.reset();
    cl_free(m_index);
}

// The full list.

void ContactListController::createContactListByEmp()
{
    m_contacts->clear();
    QSqlQuery query = runQuery(QStringLiteral("select emp.*, dept.name deptname from emp, dept where emp.loginekid = ? "
                                              "and emp.orgid = ? and dept.loginekid = emp.loginekid and dept.orgid = "
                                              "emp.orgid and emp.deptno = dept.deptno"),
        { ownEkid(), DataManager::getInstance()->orgId() });
    QList<Contact *> found;
    while (query.next()) {
        found.append(new Contact(query.value(QStringLiteral("id")).toInt(), text(query, "name"), text(query, "ekid"),
            text(query, "phone"), text(query, "deptname"), text(query, "post"), QStringLiteral("emp")));
    }
    addToFullList(found, true);
}

void ContactListController::createContactListByCrmEmp()
{
    QSqlQuery query = runQuery(QStringLiteral("select * from orgcrmuser where loginekid = ? and orgid = ?"),
        { ownEkid(), DataManager::getInstance()->orgId() });
    QList<Contact *> found;
    while (query.next()) {
        found.append(new Contact(query.value(QStringLiteral("id")).toInt(), text(query, "crmusername"),
            text(query, "crmuserid"), text(query, "phone"), text(query, "company"), text(query, "job"),
            QStringLiteral("crm")));
    }
    addToFullList(found, false);
}

void ContactListController::createContactListByCircle()
{
    QSqlQuery query = runQuery(QStringLiteral("select * from circle where loginekid = ? and orgid = ?"),
        { ownEkid(), DataManager::getInstance()->orgId() });
    QList<Contact *> found;
    while (query.next()) {
        found.append(new Contact(query.value(QStringLiteral("id")).toInt(), text(query, "circlename"),
            text(query, "circleid"), text(query, "circleid"), QString(), QString(), QStringLiteral("circle")));
    }
    addToFullList(found, true);
}

void ContactListController::createContactListByPhone()
{
    m_contacts->clear();
    QSqlQuery query = runQuery(QStringLiteral("select contact.id,name,ekid,phone,userpic,contact.self from contact left "
                                              "outer join phone on contact.id = phone.contactid where "
                                              "contact.loginekid = ?"),
        { ownEkid() });
    QList<Contact *> found;
    while (query.next()) {
        found.append(new Contact(query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString(), query.value(4).toString(), query.value(5).toBool()));
    }
    addToFullList(found, true);
}

void ContactListController::addToFullList(QList<Contact *> contacts, bool sort)
{
    m_contacts->add(contacts);
    if (sort)
        m_contacts->sort(0, Qt::AscendingOrder);
    initSearchContact();
}

void ContactListController::initSearchContact()
{
    m_searcher.reset();
    cl_free(m_index);
    m_index = cl_create();
    while (m_contacts->canFetchMore(QModelIndex()))
        m_contacts->fetchMore(QModelIndex());
    QVector<cs_item *> items;
    items.reserve(m_contacts->rowCount());
    for (int row = 0; row < m_contacts->rowCount(); ++row) {
        const Contact *contact = m_contacts->get(row);
        cs_item *item = ci_create();
        item->id = row;
        for (const QString &field : { contact->Name(), contact->Phone(), contact->Company(), contact->Post() })
            ci_add(item, cii_create(units(field).constData()));
        items.append(item);
    }
    cl_add_all(m_index, items.data(), items.size());
    m_searcher = std::make_unique<cs_searcher>(m_index);
    m_indexBuilt = true;
}

void ContactListController::clearContactListModel()
{
    if (m_contacts->rowCount() > 0)
        m_contacts->clear();
}

// Searching.

void ContactListController::searchContactFormLocal(QString strKey)
{
    if (m_contacts->rowCount() == 0) {
        createContactListByEmp();
        createContactListByCrmEmp();
    }
    searchContact(strKey);
}

void ContactListController::searchContact(QString strKey)
{
    if (!m_indexBuilt)
        return;
    m_results->clear();
    if (strKey.isEmpty())
        return;
    const QVector<cs_char> key = units(strKey);
    const QByteArray bytes = strKey.toUtf8();
    const bool characters = hasHanZi(key.constData()) != 0;
    const std::vector<cs_match> &found = characters ? m_searcher->find(key.constData(), CS_MODE_CHARACTER)
                                                    : m_searcher->find(bytes.constData(), CS_MODE_PINYIN);
    QList<Contact *> results;
    const QString own = ownEkid();
    for (const cs_match &match : found) {
        const cs_item *item = match.item;
        Contact *source = m_contacts->get(item->id);
        // Nobody searches for himself: the own account is left out.
        if (!source || (source->NodeType() == QLatin1String("emp") && source->Ekid() == own))
            continue;
        auto *copy = new Contact(source);
        const cs_info_item *name = ci_get(item, 0);
        copy->setName(storedText(name));
        copy->setHighlightName(highlight(copy->Name(), strKey, name ? match.weights[0] : 0));
        copy->setPhone(highlight(storedText(ci_get(item, 1)), strKey, 0));
        copy->setCompany(highlight(storedText(ci_get(item, 2)), strKey, 0));
        copy->setPost(highlight(storedText(ci_get(item, 3)), strKey, 0));
        results.append(copy);
    }
    m_results->add(results);
}

int ContactListController::getSearchModelCount()
{
    return m_results->rowCount();
}

QString ContactListController::highlight(QString text, QString key, long long weight)
{
    if (key.isEmpty())
        return text.toHtmlEscaped();
    QString marked;
    if (weight != 0) {
        for (int i = 0; i < text.size(); ++i) {
            const QString character = QString(text.at(i)).toHtmlEscaped();
            const bool matched = i <= 62 && (weight & (1LL << (62 - i))) != 0;
            marked += matched ? MarkStart + character + MarkEnd : character;
        }
        return marked;
    }
    int from = 0;
    for (int at = text.indexOf(key); at >= 0; at = text.indexOf(key, from)) {
        marked += text.mid(from, at - from).toHtmlEscaped() + MarkStart + key.toHtmlEscaped() + MarkEnd;
        from = at + key.size();
    }
    return marked + text.mid(from).toHtmlEscaped();
}

void ContactListController::searchEnterpriseInfo(QString strKey)
{
    m_serverSearch = strKey;
    m_contacts->clear();
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->searchEnterpriseInfo(
        QVariant(QVariantMap { { QStringLiteral("search"), strKey } }));
}

void ContactListController::slot_onRecvEnterpriseInfo()
{
    if (m_serverSearch.isEmpty())
        return;
    searchContactFormLocal(m_serverSearch);
    if (m_results->rowCount() > 0)
        emit recvEnterpriseInfo();
}

// The phone-contact backup.

void ContactListController::getContactList()
{
    EKSDK_NAMESPACE::EkContactList::getInstance()->getContactList(0);
}

void ContactListController::getBackupList()
{
    EKSDK_NAMESPACE::EkContactList::getInstance()->getBackupList();
}

void ContactListController::slot_onGetContactList(EKSDK_NAMESPACE::EkContactListArgs args)
{
    QList<EkCard> cards = args.cards;
    m_backupPhones.clear();
    for (EkCard &card : cards) {
        for (EkContact &phone : card.phones) {
            phone.phone = Utils::getInstance()->simplifiedPhone(phone.phone);
            m_backupPhones.append(phone.phone);
        }
    }
    if (cards.isEmpty()) {
        slot_onGetPartUserStatusFinish();
        return;
    }
    auto *contactTable = CDatabase::getInstance()->getModel(QStringLiteral("contact"));
    if (!contactTable)
        return;
    // The numbers are asked about once the cards are stored, so that the answer finds their rows.
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        contactTable, QStringLiteral("addContact"), true, Q_ARG(QList<EkCard>, *new QList<EkCard>(cards)));
    connect(task, &QThread::finished, this, &ContactListController::askWhichPhonesAreUsers);
    task->start();
}

void ContactListController::askWhichPhonesAreUsers()
{
    auto *contactList = EKSDK_NAMESPACE::EkContactList::getInstance();
    connect(contactList, &EKSDK_NAMESPACE::EkContactList::onGetPartUserStatus, this,
        &ContactListController::slot_onGetPartUserStatus, Qt::UniqueConnection);
    contactList->getPartUserStatus(2, m_backupPhones);
}

void ContactListController::slot_onGetPartUserStatus(uchar result, QList<EkContact> contacts)
{
    disconnect(EKSDK_NAMESPACE::EkContactList::getInstance(), &EKSDK_NAMESPACE::EkContactList::onGetPartUserStatus,
        this, &ContactListController::slot_onGetPartUserStatus);
    if (result != 0)
        return;
    auto *phoneTable = CDatabase::getInstance()->getModel(QStringLiteral("phone"));
    if (!phoneTable)
        return;
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        phoneTable, QStringLiteral("updateEkid"), true,
        Q_ARG(QList<EkContact>, *new QList<EkContact>(contacts)));
    connect(task, &QThread::finished, this, &ContactListController::slot_onGetPartUserStatusFinish);
    task->start();
}

void ContactListController::slot_onGetPartUserStatusFinish()
{
    createContactListByPhone();
}
