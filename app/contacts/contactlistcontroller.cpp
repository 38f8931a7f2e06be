/*
 * Keeps one ContactDirectory as the list being searched and swaps it as a whole when a newer one
 * is ready. A new directory, whether built here, read on the build thread or patched, enters
 * through useDirectory, which repeats the last key and then tells a waiting service search.
 * Staleness shows in m_listOutOfDate, in the employee table's count of writes and in m_clearings;
 * startBuild records the two counts so that an outdated build is recognised. Result rows are made
 * late from captured shared pointers, so an old directory lives on while rows still need it.
 */
#include "contactlistcontroller.h"

#include "cdatabase.h"
#include "contact.h"
#include "contactdirectory.h"
#include "contactlistmodel.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ekcontactlist.h"
#include "ekenterprise.h"
#include "emptablemodel.h"
#include "orgarchcontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "sqlconnections.h"
#include "utils.h"

#include <QSqlQuery>
#include <QThread>
#include <QVector>

using EKSDK_NAMESPACE::EkCard;
using EKSDK_NAMESPACE::EkContact;

const QString ContactListController::MarkStart = QStringLiteral("<font color='#0080ff'>");
const QString ContactListController::MarkEnd = QStringLiteral("</font>");

namespace {

QString ownEkid()
{
    const EkContact *myself = DataManager::getInstance()->getMyself();
    return myself && myself->ekid != 0 ? QString::number(myself->ekid) : QString();
}

QString searchedOrg()
{
    return DataManager::getInstance()->orgId();
}

QString searchedFile()
{
    return CDatabase::getInstance()->openedFile();
}

bool sameContact(const Contact &a, const Contact &b)
{
    return a.Id() == b.Id() && a.NodeType() == b.NodeType() && a.Ekid() == b.Ekid() && a.Name() == b.Name()
        && a.Phone() == b.Phone() && a.Company() == b.Company() && a.Post() == b.Post() && a.UserPic() == b.UserPic()
        && a.Self() == b.Self();
}

} // namespace

// A list read and indexed on a thread of its own.
struct ContactListController::Build
{
    QThread *thread = nullptr;
    QString ownEkid;
    QString orgId;
    quint64 clearings = 0;
    // The employee table's writes when it started: a change after that is not in its list.
    quint64 writes = 0;
    // Written by the build thread and read by finishBuild only after that thread has finished, so
    // the two do not touch it at once.
    std::shared_ptr<ContactDirectory> directory;
};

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
    // The thread writes into the Build, which is destroyed after this body, so it is waited for
    // first.
    if (m_build) {
        m_build->thread->wait();
        delete m_build->thread;
    }
    delete m_results;
    delete m_contacts;
}

// The full list.

void ContactListController::createContactListByEmp()
{
    // Starts a new list, which colleagues() has sorted already. Customers and circles are appended
    // to the list held, so a list of all three begins with this call.
    setFullList(ContactDirectory::colleagues(searchedFile(), ownEkid(), searchedOrg()), true, false);
}

void ContactListController::createContactListByCrmEmp()
{
    setFullList(ContactDirectory::customers(searchedFile(), ownEkid(), searchedOrg()), false, false);
}

void ContactListController::createContactListByCircle()
{
    QSqlQuery query(SqlConnections::forThread(searchedFile()));
    QVector<Contact> found;
    if (SqlConnections::exec(query,
            QStringLiteral("select id, circlename, circleid from circle where loginekid = ? and orgid = ?"),
            { ownEkid(), searchedOrg() }, searchedFile(), QStringLiteral("ContactListController"))) {
        while (query.next()) {
            found.append(Contact(query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
                query.value(2).toString(), QString(), QString(), QStringLiteral("circle")));
        }
    }
    setFullList(found, false, true);
}

void ContactListController::createContactListByPhone()
{
    QSqlQuery query(SqlConnections::forThread(searchedFile()));
    QVector<Contact> found;
    // The outer join keeps a contact without a number, and gives one with two numbers two rows
    // that share the contact's id.
    if (SqlConnections::exec(query,
            QStringLiteral("select contact.id,name,ekid,phone,userpic,contact.self from contact left "
                           "outer join phone on contact.id = phone.contactid where contact.loginekid = ?"),
            { ownEkid() }, searchedFile(), QStringLiteral("ContactListController"))) {
        while (query.next()) {
            found.append(Contact(query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
                query.value(3).toString(), query.value(4).toString(), query.value(5).toBool()));
        }
    }
    setFullList(found, true, true);
}

void ContactListController::setFullList(QVector<Contact> contacts, bool replacing, bool sort)
{
    if (!replacing && m_directory)
        contacts = m_directory->contacts() + contacts;
    if (sort)
        ContactDirectory::sortForList(contacts);
    useDirectory(std::make_shared<ContactDirectory>(std::move(contacts)), ownEkid(), searchedOrg());
}

void ContactListController::initSearchContact()
{
    QVector<Contact> contacts;
    while (m_contacts->canFetchMore(QModelIndex()))
        m_contacts->fetchMore(QModelIndex());
    contacts.reserve(m_contacts->rowCount());
    for (int row = 0; row < m_contacts->rowCount(); ++row)
        contacts.append(Contact(m_contacts->get(row)));
    useDirectory(std::make_shared<ContactDirectory>(std::move(contacts)), ownEkid(), searchedOrg());
}

void ContactListController::useDirectory(
    std::shared_ptr<ContactDirectory> directory, const QString &ownEkid, const QString &orgId)
{
    // The list and its owner are set before anything is told, as searchAgain, tellServerResults
    // and receivers of contactsIndexed may ask about them. The results are brought up to date
    // before tellServerResults looks at their count.
    m_directory = std::move(directory);
    m_listOwner = ownEkid;
    m_listOrg = orgId;
    // The row maker holds its own reference: a row may be made after m_directory has moved on to
    // another list.
    const std::shared_ptr<const ContactDirectory> shown = m_directory;
    m_contacts->replace(
        shown->count(), [shown](int row) { return new Contact(&shown->contact(row)); }, true);
    searchAgain();
    emit contactsIndexed();
    tellServerResults();
}

void ContactListController::searchAgain()
{
    if (m_lastKey.isEmpty() || !m_directory)
        return;
    const QVector<ContactDirectory::Match> matches = m_directory->find(m_lastKey);
    // The rows shown stay (and where the user moved in them) unless what they show changed.
    if (m_resultsDirectory && m_resultMatches && matches.size() == m_resultMatches->size()) {
        bool same = true;
        for (int i = 0; same && i < matches.size(); ++i) {
            const ContactDirectory::Match &before = m_resultMatches->at(i);
            // The old match is looked up in the directory it was found in, as rows differ between
            // lists: a contact moved from row 4 to row 5 by an insertion still counts as the same.
            same = matches.at(i).nameWeight == before.nameWeight
                && sameContact(m_directory->contact(matches.at(i).row), m_resultsDirectory->contact(before.row));
        }
        if (same)
            return;
    }
    showResults(m_lastKey, matches);
}

bool ContactListController::holdsListOf(const QString &ownEkid, const QString &orgId) const
{
    return m_directory && m_listOwner == ownEkid && m_listOrg == orgId;
}

// Raising m_clearings makes a running build obsolete: one started at count 3 no longer equals 4,
// so finishBuild drops its list. The results stay, as they hold their own directory.
void ContactListController::clearContactListModel()
{
    ++m_clearings;
    m_listOutOfDate = false;
    m_directory.reset();
    if (m_contacts->rowCount() > 0)
        m_contacts->clear();
}

void ContactListController::contactsChanged()
{
    m_listOutOfDate = true;
}

bool ContactListController::colleaguesOutOfDate() const
{
    return !m_directory || !m_directory->knowsEmployeeWrites() || m_directory->employeeWrites() != EmpTableModel::writes();
}

void ContactListController::employeesChanged(const EmpTableModel::Change &change)
{
    // The list held was read before the change and nothing else changed since: it takes the
    // rows the change names; otherwise it is read again.
    const QString own = ownEkid();
    const QString org = searchedOrg();
    // Patching needs the very state the change began in. With a list read at write 7, a change
    // from 7 to 8 fits while the table still stands at 8; a further write to 9 means reading
    // again. A running build rules it out too, since its list, perhaps read before the change,
    // would replace the patched one.
    if (OrgArchController::getInstance()->getType() != 0 || !change.exact || m_build || m_listOutOfDate
        || !holdsListOf(own, org) || !m_directory->knowsEmployeeWrites()
        || m_directory->employeeWrites() != change.writesBefore || EmpTableModel::writes() != change.writesAfter
        || m_directory->patchedCount() >= MostPatchedContacts) {
        prepareSearch();
        return;
    }
    // What the change removed and added, once each (a row added and removed again by it is neither).
    QVector<QPair<int, QString>> removed;
    QVector<int> added;
    // Removing 5, adding it and removing it again leaves 5 once in removed and not in added;
    // adding 7 and then removing it leaves no trace. A row removed and then added stands in both.
    for (const EmpTableModel::Change::Step &step : change.steps) {
        if (step.added) {
            added.append(step.row.id);
        } else if (added.contains(step.row.id)) {
            added.removeOne(step.row.id);
        } else {
            removed.append({ step.row.id, step.row.ekid.toString() });
        }
    }
    const QString file = searchedFile();
    const std::shared_ptr<ContactDirectory> next = m_directory->patched(removed,
        ContactDirectory::colleaguesOfRows(file, own, org, added),
        [&](const QVector<int> &ids) { return ContactDirectory::userIdsOf(file, own, org, ids); }, change.writesAfter);
    if (!next) {
        prepareSearch();
        return;
    }
    useDirectory(next, own, org);
}

void ContactListController::customersStored()
{
    contactsChanged();
    prepareSearch();
}

void ContactListController::prepareSearch()
{
    // The search box asks the service: a local search reads the tables again.
    if (OrgArchController::getInstance()->getType() != 0) {
        // In this mode nothing is rebuilt ahead of a search; a stale list is only dropped, so that
        // the next searchContactFormLocal finds none and reads it.
        if (m_listOutOfDate || (m_directory && colleaguesOutOfDate()))
            clearContactListModel();
        return;
    }
    followChanges();
    const bool held = holdsListOf(ownEkid(), searchedOrg());
    if (held && !m_listOutOfDate && !colleaguesOutOfDate() && !m_build)
        return;
    if (!buildingCurrentList())
        startBuild();
}

// startBuild clears m_listOutOfDate, so the flag being set here means that a change came after the
// build began. An employee write during the build, say from 7 to 8, makes it outdated in the same
// way, and the callers then ask for another.
bool ContactListController::buildingCurrentList() const
{
    return m_build && m_build->ownEkid == ownEkid() && m_build->orgId == searchedOrg()
        && m_build->clearings == m_clearings && !m_listOutOfDate && m_build->writes == EmpTableModel::writes();
}

// Called again on later searches; the unique connection keeps a single one, so a change is handled
// once.
void ContactListController::followChanges()
{
    // The colleagues' changes are told by the employee table's count of writes.
    connect(OrgCrmRelatedController::getInstance(), &OrgCrmRelatedController::customersChanged, this,
        &ContactListController::customersStored, Qt::UniqueConnection);
}

void ContactListController::startBuild()
{
    if (m_build) {
        m_buildAgain = true;
        return;
    }
    m_buildAgain = false;
    // The flag is cleared and the counts are taken before the thread reads, so a change during the
    // read shows afterwards as newer than the list.
    m_listOutOfDate = false;
    m_build = std::make_unique<Build>();
    Build *build = m_build.get();
    build->ownEkid = ownEkid();
    build->orgId = searchedOrg();
    build->clearings = m_clearings;
    build->writes = EmpTableModel::writes();
    const QString file = searchedFile();
    build->thread = QThread::create(
        [build, file] { build->directory = ContactDirectory::read(file, build->ownEkid, build->orgId); });
    build->thread->setObjectName(QStringLiteral("contact index"));
    QThread *thread = build->thread;
    // With this as context the lambda runs on the controller's thread, not on the finishing one.
    connect(thread, &QThread::finished, this, [this, thread] { finishBuild(thread); });
    m_runningTasks.add(thread);
    thread->start();
}

void ContactListController::finishBuild(QThread *thread)
{
    if (!m_build || m_build->thread != thread)
        return;
    // Taken out of m_build first: useDirectory emits contactsIndexed, and a receiver that calls
    // prepareSearch or isReadingList must find no build in progress.
    const std::unique_ptr<Build> build = std::move(m_build);
    // The thread has ended its work; it is deleted once it has also stopped.
    thread->deleteLater();
    // Not after a clearing, nor for an account or organisation left since.
    if (build->clearings == m_clearings && build->directory && build->ownEkid == ownEkid() && build->orgId == searchedOrg())
        useDirectory(build->directory, build->ownEkid, build->orgId);
    if (m_buildAgain)
        startBuild();
}

void ContactListController::readList()
{
    // A list read while the directory is still being stored is out of date at the next page
    // (its count of the employee table's writes moves on).
    followChanges();
    if (!buildingCurrentList())
        startBuild();
}

// Searching.

void ContactListController::searchContactFormLocal(QString strKey)
{
    // readList does not wait. With no list at all, searchContact then only stores the key and
    // empties the results, and useDirectory searches the key once the list is there.
    if (!holdsListOf(ownEkid(), searchedOrg()))
        readList();
    searchContact(strKey);
}

void ContactListController::searchContact(QString strKey)
{
    m_lastKey = strKey;
    if (!m_directory || strKey.isEmpty()) {
        m_resultsDirectory.reset();
        m_resultMatches.reset();
        // Rows removed, not a reset: a view keeps the items it made for the next results.
        if (m_results->rowCount() > 0 || m_results->canFetchMore(QModelIndex()))
            m_results->replace(0, nullptr, false);
        return;
    }
    showResults(strKey, m_directory->find(strKey));
}

void ContactListController::showResults(const QString &key, const QVector<ContactDirectory::Match> &found)
{
    const std::shared_ptr<ContactDirectory> directory = m_directory;
    const auto matches = std::make_shared<const QVector<ContactDirectory::Match>>(found);
    m_resultsDirectory = directory;
    m_resultMatches = matches;
    m_results->replace(
        matches->size(),
        [directory, matches, strKey = key](int row) {
            const ContactDirectory::Match &match = matches->at(row);
            auto *copy = new Contact(&directory->contact(match.row));
            copy->setName(directory->indexedText(match.row, 0));
            copy->setHighlightName(highlight(copy->Name(), strKey, match.nameWeight));
            // Only the name has a weight. The other texts are passed 0 and marked where the key
            // itself occurs, so a match by pinyin alone stays unmarked there.
            copy->setPhone(highlight(directory->indexedText(match.row, 1), strKey, 0));
            copy->setCompany(highlight(directory->indexedText(match.row, 2), strKey, 0));
            copy->setPost(highlight(directory->indexedText(match.row, 3), strKey, 0));
            return copy;
        },
        false);
}

int ContactListController::getSearchModelCount()
{
    return m_results->rowCount();
}

QString ContactListController::highlight(QString text, QString key, long long weight)
{
    // The loop over occurrences needs this too: indexOf finds an empty key at from, which would
    // never advance.
    if (key.isEmpty())
        return text.toHtmlEscaped();
    QString marked;
    if (weight != 0) {
        for (int i = 0; i < text.size(); ++i) {
            const QString character = QString(text.at(i)).toHtmlEscaped();
            // Bit 62 stands for the first character and bit 0 for the 63rd; later ones stay
            // unmarked. A weight of 3LL << 61 has bits 62 and 61 set and marks the first two
            // characters. Each character is escaped by itself, so a mark cannot fall inside an
            // escaped ampersand.
            const bool matched = i <= 62 && (weight & (1LL << (62 - i))) != 0;
            marked += matched ? MarkStart + character + MarkEnd : character;
        }
        return marked;
    }
    int from = 0;
    // Occurrences do not overlap, and case counts. In 13813 the key 13 is found at 0 and from
    // becomes 2; the next is at 3, so the 8 is copied unmarked and from ends at 5. The raw text is
    // searched and the pieces escaped afterwards, so a key cannot match inside an escape.
    for (int at = text.indexOf(key); at >= 0; at = text.indexOf(key, from)) {
        marked += text.mid(from, at - from).toHtmlEscaped() + MarkStart + key.toHtmlEscaped() + MarkEnd;
        from = at + key.size();
    }
    return marked + text.mid(from).toHtmlEscaped();
}

void ContactListController::searchEnterpriseInfo(QString strKey)
{
    m_serverSearch = strKey;
    m_serverAnswerStored = false;
    clearContactListModel();
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->searchEnterpriseInfo(
        QVariant(QVariantMap { { QStringLiteral("search"), strKey } }));
}

void ContactListController::slot_onRecvEnterpriseInfo()
{
    if (m_serverSearch.isEmpty())
        return;
    m_serverAnswerStored = true;
    // With no list held this starts a build, and the call below returns without telling;
    // useDirectory makes that call again once the list is in place.
    searchContactFormLocal(m_serverSearch);
    tellServerResults();
}

void ContactListController::tellServerResults()
{
    if (!m_serverAnswerStored || !holdsListOf(ownEkid(), searchedOrg()))
        return;
    // Reset before the signal, and also when nothing was found, so one answer is told at most
    // once.
    m_serverAnswerStored = false;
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
        // The cards are changed in place, so the numbers stored and those asked about have the
        // same simplified form.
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
    // Connected only while a question is open: the answer disconnects it again, and the unique
    // flag keeps two questions in a row from handling one answer twice.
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

// The last step of the backup: the full list is replaced by the phone contacts as the tables now
// hold them.
void ContactListController::slot_onGetPartUserStatusFinish()
{
    createContactListByPhone();
}
