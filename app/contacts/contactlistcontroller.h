#pragma once

#include "ekcontact.h"
#include "ekcontactlistargs.h"
#include "eksingleton.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class ContactListModel;
struct cs_list;
class cs_searcher;

// The search box of both interfaces: a full contact list (colleagues with their department,
// customers; on request circles and backed-up phone contacts) with a search index over each
// contact's name, phone, company and post, and the list of results, whose matched characters are
// marked. Also the organisation search on the service and the phone-contact backup.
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
    // Reads the tables first when the full list is empty.
    Q_INVOKABLE void searchContactFormLocal(QString strKey);
    Q_INVOKABLE int getSearchModelCount();
    Q_INVOKABLE void clearContactListModel();
    // Asks the service; once the chart stored its answer, the local search runs again.
    Q_INVOKABLE void searchEnterpriseInfo(QString strKey);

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

public slots:
    void slot_onGetContactList(EKSDK_NAMESPACE::EkContactListArgs args);
    void slot_onGetPartUserStatus(uchar result, QList<EKSDK_NAMESPACE::EkContact> contacts);
    void slot_onGetPartUserStatusFinish();
    void slot_onRecvEnterpriseInfo();

private:
    explicit ContactListController(QObject *parent = nullptr);

    void createContactListByPhone();
    // Appends the contacts, sorts them unless told not to, and rebuilds the index.
    void addToFullList(QList<class Contact *> contacts, bool sort);
    void askWhichPhonesAreUsers();

    ContactListModel *m_contacts = nullptr;
    ContactListModel *m_results = nullptr;
    cs_list *m_index = nullptr;
    std::unique_ptr<cs_searcher> m_searcher;
    bool m_indexBuilt = false;
    QString m_serverSearch;
    // The numbers of the last phone-contact backup, asked about once its cards are stored.
    QStringList m_backupPhones;
};
