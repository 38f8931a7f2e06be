/*
 * Declares the receiver that converts address-book answers for the facade.
 */
#pragma once

#include "eksdk_global.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkContactList;

// The private half of EkContactList: turns the handlers' raw answers into its records.
class EkContactListPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkContactListPrivate(EkContactList *q);
    ~EkContactListPrivate() override;

public slots:
    void slot_onGetResult(uchar iRet, int backupid, QVariant varBackup = QVariant());
    void slot_onGetPhone(uchar iRet, uint iEkid, QString strPhone);
    void slot_onGetPartUserStatus(uchar iRet, QVariant varStatus);

private:
    // Not owned; the facade deletes this object.
    EkContactList *q;
    // One handle for each handler found at construction; the destructor disconnects them.
    QList<QMetaObject::Connection> m_connections;
};

EKSDK_END_NAMESPACE
