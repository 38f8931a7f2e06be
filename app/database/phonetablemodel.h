#pragma once

#include "csqltablemodel.h"
#include "ekcontact.h"

#include <QList>
#include <QVariant>

// Spelled unqualified in the invokable signatures, as callers by name give it.
using EKSDK_NAMESPACE::EkContact;

// The phone numbers of the address book's cards (table phone), with the account number the
// service knows for each and a picture version mark per account.
class PhoneTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    PhoneTableModel(QSqlDatabase db, QObject *parent);
    ~PhoneTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Gives every stored row of each contact's phone number that contact's account number. Runs
    // by name on a task thread.
    Q_INVOKABLE void updateEkid(QList<EkContact> contacts);
    // Marks version 1 for each account number of the list (variant) in an organisation, adding a
    // row for a number not stored yet.
    Q_INVOKABLE void updateEmpPic(int orgid, QVariant variant);
    // Look-ups over every account's rows; the empty text when nothing matches.
    QString getPhoneByEkid(QString ekid);
    QString getEkidByPhone(QString phone);
};
