#pragma once

#include "contactdirectory.h"
#include "ekcontact.h"
#include "ekcontactlistargs.h"
#include "eksingleton.h"
#include "emptablemodel.h"
#include "runningtasks.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class ContactListModel;
class QThread;

// The search box of both interfaces: a full contact list (colleagues with their department,
// customers; on request circles and backed-up phone contacts) with a search index over each
// contact's name, phone, company and post, and the list of results, whose matched characters are
// marked. Also the organisation search on the service and the phone-contact backup.
//
// Colleagues and customers are read and indexed together on a thread of their own once the
// directory is stored (and again after it changed), so that a keystroke only searches; until a
// new list is ready the one before is searched, and the results follow the new list when it comes.
// A key typed while no list is held is searched when the list read for it comes.
// A pushed change of a few colleagues changes the list held by those rows at once. A result row
// is made (and marked) when a view first reads it.
class ContactListController : public QObject, public EkSingleton<ContactListController>
{
    Q_OBJECT
    friend class EkSingleton<ContactListController>;

public:
    // The mark around matched characters; the text inside is escaped first.
    static const QString MarkStart;
    static const QString MarkEnd;

    ~ContactListController() override;

    // Fills the results from the index (by characters when the key holds a Han character, else by
    // pinyin letters); an empty key empties them.
    Q_INVOKABLE void searchContact(QString strKey);
    // Searches the list held; when none is, it is read on its thread and the key is searched
    // when it is taken up (contactsIndexed). The GUI thread never waits for it.
    Q_INVOKABLE void searchContactFormLocal(QString strKey);
    Q_INVOKABLE int getSearchModelCount();
    Q_INVOKABLE void clearContactListModel();
    // Asks the service; once the chart stored its answer, the local search runs again.
    Q_INVOKABLE void searchEnterpriseInfo(QString strKey);
    // Reads and indexes the colleagues and customers on a thread of their own unless the list
    // held is that of the account and organisation and up to date. Only where the whole
    // directory is held locally (the organisation chart's synchronisation mode 0).
    void prepareSearch();
    // A merge of employee rows (a push) is done: the list held takes the rows it changed when it
    // was read right before it, else it is read again (prepareSearch).
    void employeesChanged(const EmpTableModel::Change &change);

    // Whether a list is being read on its thread.
    bool isReadingList() const { return m_build != nullptr; }
    ContactListModel *model() const { return m_contacts; }
    ContactListModel *searchmodel() const { return m_results; }
    void createContactListByEmp();
    void createContactListByCrmEmp();
    void createContactListByCircle();
    void initSearchContact();
    // The text escaped as HTML, its matched characters marked: by the weight's bits (one per
    // character from the first), or every occurrence of key when the weight is 0.
    static QString highlight(QString text, QString key, long long weight);
    void getContactList();
    void getBackupList();

signals:
    void recvEnterpriseInfo();
    // A new full list and index were taken up (read on their thread or here).
    void contactsIndexed();

public slots:
    // The stored colleagues' departments or the customers changed: the list held is out of date.
    // (A change of the stored colleagues is seen by itself.)
    void contactsChanged();
    void slot_onGetContactList(EKSDK_NAMESPACE::EkContactListArgs args);
    void slot_onGetPartUserStatus(uchar result, QList<EKSDK_NAMESPACE::EkContact> contacts);
    void slot_onGetPartUserStatusFinish();
    void slot_onRecvEnterpriseInfo();

private slots:
    void customersStored();

private:
    explicit ContactListController(QObject *parent = nullptr);

    struct Build;

    void createContactListByPhone();
    // The full list made of these contacts (after those held unless replacing), sorted unless told
    // not to, and its index, here and now.
    void setFullList(QVector<class Contact> contacts, bool replacing, bool sort);
    // Takes up a list and index: the full list shows it, and the search typed last runs again.
    void useDirectory(std::shared_ptr<ContactDirectory> directory, const QString &ownEkid, const QString &orgId);
    void searchAgain();
    void showResults(const QString &key, const QVector<ContactDirectory::Match> &matches);
    bool holdsListOf(const QString &ownEkid, const QString &orgId) const;
    // Whether employee rows were written since the list held was read (or it cannot tell).
    bool colleaguesOutOfDate() const;
    // Past this many colleagues changed by pushes the list is read again as a whole.
    static const int MostPatchedContacts = 2000;
    // Marks the list held out of date whenever the stored customers change.
    void followChanges();
    // Whether the list being read is that of the account and organisation as the tables stand.
    bool buildingCurrentList() const;
    void startBuild();
    void finishBuild(QThread *thread);
    // Reads the list on its thread unless it is being read for the current account already.
    void readList();
    // After a server search's answer was stored and searched: recvEnterpriseInfo when it found
    // anyone, once the list searched is held.
    void tellServerResults();
    void askWhichPhonesAreUsers();

    ContactListModel *m_contacts = nullptr;
    ContactListModel *m_results = nullptr;
    std::shared_ptr<ContactDirectory> m_directory;
    // Whose tables the list held comes from, and whether they changed since.
    QString m_listOwner;
    QString m_listOrg;
    bool m_listOutOfDate = false;
    // The list being read on its thread; another read is wanted after it.
    std::unique_ptr<Build> m_build;
    bool m_buildAgain = false;
    // The build's thread, waited for before the application ends.
    RunningTasks m_runningTasks;
    // Counts the clearings: a list read before the last one is not taken up.
    quint64 m_clearings = 0;
    QString m_lastKey;
    // What the results show: the list they were found in and the matches.
    std::shared_ptr<ContactDirectory> m_resultsDirectory;
    std::shared_ptr<const QVector<ContactDirectory::Match>> m_resultMatches;
    QString m_serverSearch;
    // A server search's answer is stored and its results are still to be told.
    bool m_serverAnswerStored = false;
    // The numbers of the last phone-contact backup, asked about once its cards are stored.
    QStringList m_backupPhones;
};
