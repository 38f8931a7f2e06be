#pragma once

#include "ekcontact.h"
#include "ekcontactlistargs.h"
#include "ekobject.h"
#include "eksingleton.h"

#include <QList>
#include <QObject>
#include <QStringList>

EKSDK_BEGIN_NAMESPACE

class EkContactListPrivate;

// The address-book services: a contact backup as cards, the state of a list of users and the
// phone number of an account. Answers arrive as signals on the main thread.
class EKSDK_EXPORT EkContactList : public QObject, public EkObject, public EkSingleton<EkContactList>
{
    Q_OBJECT
    friend class EkSingleton<EkContactList>;

public:
    ~EkContactList() override;

    // Downloads one backup (the program passes 0); the answer comes as onGetContactList.
    Q_INVOKABLE void getContactList(int backupid);
    // The users' texts are joined by ":"; the program sends kind 2. Answer: onGetPartUserStatus.
    Q_INVOKABLE void getPartUserStatus(uchar kind, const QStringList &list);
    // Over UDP, no retry; answer: onGetPhoneByEkid.
    Q_INVOKABLE void getPhoneByEkid(uint ekid);
    // The list of the own backups; the answer is read for the log only.
    Q_INVOKABLE void getBackupList();

signals:
    void onGetContactList(EkContactListArgs arg);
    void onGetPhoneByEkid(uchar result, EkContact contact);
    void onGetPartUserStatus(uchar result, QList<EkContact> contacts);

private:
    EkContactList();

    EkContactListPrivate *d;
};

EKSDK_END_NAMESPACE
