#pragma once

#include "csqltablemodel.h"
#include "ekcard.h"

#include <QList>

// Spelled unqualified in the invokable signatures, as callers by name give it.
using EKSDK_NAMESPACE::EkCard;

// The user's address book on this machine (table contact): the cards of the contact backup and
// the own card (self 1), kept apart per logged-in account. Their numbers live in table phone.
class ContactTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    ContactTableModel(QSqlDatabase db, QObject *parent);
    ~ContactTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Replaces the backed-up cards of the logged-in account; numbers that stay keep their rows
    // (and the account numbers learned for them), numbers that went are removed. Runs by name on a
    // task thread.
    Q_INVOKABLE void addContact(QList<EkCard> list);
    // Stores or updates the own card and its number (the card's first phone entry).
    Q_INVOKABLE void addPersonalCard(EkCard card);
    // The name on the card of an account number; the number itself when no card has it.
    QString getNameByEkid(QString ekid);
};
