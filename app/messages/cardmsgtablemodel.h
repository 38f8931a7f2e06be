#pragma once

#include "csqltablemodel.h"
#include "ekcard.h"

#include <QVariantMap>

// Business cards carried by chat messages (table cardmsg), one per record and category.
// Categories: 0 a card the user sent (card controller, exchange answers), 1 a card received in a
// one-to-one chat or imported from its history, CircleCategory a card of a circle message. Circle
// messages get a category of their own: their ids count apart from msgrecord's, and sharing 1 would
// let a circle card replace the one-to-one card of the record with the same id.
class CardMsgTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Category { SentCategory = 0, ReceivedCategory = 1, CircleCategory = 3 };

    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        MsgIdRole,
        EkidRole,
        PhoneRole,
        NameRole,
        SexRole,
        PostRole,
        CompanyRole,
        AddressRole,
        TelRole,
        EmailRole,
        NotesRole,
        ProfessionRole,
        HomepageRole,
        FaxRole,
        AgeRole,
        NicknameRole,
        CategoryRole,
        OrgIdRole,
        DeptNameRole,
    };

    CardMsgTableModel(QSqlDatabase db, QObject *parent);

    QHash<int, QByteArray> roleNames() const override;

    void addCardMsg(EKSDK_NAMESPACE::EkCard card, int msgid, int category);
    // The logged-in account's card of that record and category in the current organisation.
    QVariantMap getCardMsg(int msgid, int category);
};
