/*
 * Turns address-book requests into handler calls, and the raw answers into cards and contacts.
 * Each request looks its handler up in Core and does nothing when there is none. Three handlers
 * are connected while the facade is built; their answers are rebuilt as EkCard or EkContact
 * records and leave as the facade's signals. The backup-list request has no such connection, so no
 * signal follows it.
 */
#include "ekcontactlist.h"

#include "ekcontactlist_p.h"
#include "ekmetatypes.h"
#include "protocol_getbackuplist.h"
#include "protocol_getcontactbackup.h"
#include "protocol_getpartuserstatus.h"
#include "protocol_getphonebyekid.h"
#include "sdkcore.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

Core *core()
{
    return Core::getInstance();
}

// Each phone becomes a contact of its own with account number 0, since none is read from the
// entry: a name with two phones gives one card with two contacts. Missing keys leave empty text or
// no phones.
EkCard backupCard(const QVariantMap &entry)
{
    EkCard card;
    for (const QString &phone : entry.value(QStringLiteral("phone")).toStringList())
        card.phones.append(EkContact(0, phone, 2));
    card.name = entry.value(QStringLiteral("name")).toString();
    card.group = entry.value(QStringLiteral("group")).toString();
    return card;
}

} // namespace

EkContactListPrivate::EkContactListPrivate(EkContactList *q)
    : q(q)
{
    if (auto *backup = core()->protocol<Protocol_getContactBackup>(Protocol::GetContactBackup))
        m_connections << connect(backup, &Protocol_getContactBackup::result, this,
                                 &EkContactListPrivate::slot_onGetResult);
    if (auto *status = core()->protocol<Protocol_getPartUserStatus>(Protocol::GetPartUserStatus))
        m_connections << connect(status, &Protocol_getPartUserStatus::result, this,
                                 &EkContactListPrivate::slot_onGetPartUserStatus);
    if (auto *phone = core()->protocol<Protocol_GetPhoneByEkid>(Protocol::GetPhoneByEkid))
        m_connections << connect(phone, &Protocol_GetPhoneByEkid::result, this, &EkContactListPrivate::slot_onGetPhone);
}

EkContactListPrivate::~EkContactListPrivate()
{
    // The stored handles name just the connections made by this object, so other listeners of the
    // same handlers keep theirs.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

// The result code is passed on as it is; an error gives no cards.
void EkContactListPrivate::slot_onGetResult(uchar iRet, int backupid, QVariant varBackup)
{
    QList<EkCard> cards;
    // An invalid variant gives an empty list, and the signal goes out all the same. Listeners need
    // iRet to tell a failure from an empty backup.
    for (const QVariant &entry : varBackup.toList())
        cards.append(backupCard(entry.toMap()));
    emit q->onGetContactList(EkContactListArgs(q, iRet, backupid, cards));
}

void EkContactListPrivate::slot_onGetPhone(uchar iRet, uint iEkid, QString strPhone)
{
    // The contact is built whatever iRet says, and its status 2 is a fixed value, not part of the
    // answer.
    emit q->onGetPhoneByEkid(iRet, EkContact(iEkid, strPhone, 2));
}

// Account numbers are read unsigned: the whole 32-bit range is valid; anything else gives 0.
void EkContactListPrivate::slot_onGetPartUserStatus(uchar iRet, QVariant varStatus)
{
    QList<EkContact> contacts;
    for (const QVariant &entry : varStatus.toList()) {
        const QVariantMap user = entry.toMap();
        bool isNumber = false;
        // "4294967295" is accepted, while "4294967296" or empty text fails. The entry is then kept
        // with account number 0, so the contacts match the answer in count and order.
        const uint ekid = user.value(QStringLiteral("ekid")).toString().toUInt(&isNumber);
        contacts.append(EkContact(isNumber ? ekid : 0, user.value(QStringLiteral("phone")).toString(),
                                  user.value(QStringLiteral("status")).toInt()));
    }
    emit q->onGetPartUserStatus(iRet, contacts);
}

EkContactList::EkContactList()
    : d(nullptr)
{
    // Lets the status list travel through queued connections and be read by name.
    ekRegisterMetaType<QList<EkContact>>("QList<EkContact>");
    // Created after the registration, so the list type is known before any answer can be relayed.
    d = new EkContactListPrivate(this);
}

EkContactList::~EkContactList()
{
    delete d;
}

void EkContactList::getContactList(int backupid)
{
    if (auto *handler = core()->protocol<Protocol_getContactBackup>(Protocol::GetContactBackup))
        handler->getContactBackup(backupid);
}

void EkContactList::getPartUserStatus(uchar kind, const QStringList &list)
{
    if (auto *handler = core()->protocol<Protocol_getPartUserStatus>(Protocol::GetPartUserStatus))
        handler->getPartUserStatus(kind, list);
}

void EkContactList::getPhoneByEkid(uint ekid)
{
    if (auto *handler = core()->protocol<Protocol_GetPhoneByEkid>(Protocol::GetPhoneByEkid))
        handler->getPhoneByEkid(ekid);
}

void EkContactList::getBackupList()
{
    if (auto *handler = core()->protocol<Protocol_getBackupList>(Protocol::GetBackupList))
        handler->getBackupList();
}

EKSDK_END_NAMESPACE
