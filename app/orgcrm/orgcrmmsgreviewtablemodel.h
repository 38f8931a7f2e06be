#pragma once

#include "csqltablemodel.h"

#include <QVariantList>

// Colleagues' comments on the customer register's visit records (table orgcrmmsgreview).
// createtype 0 is confirmed by the service, -1 written here and not confirmed yet.
class OrgCrmMsgReViewTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        LoginEkidRole,
        CrmUserIdRole,
        PackIdRole,
        ReviewPackIdRole,
        ReviewEkidRole,
        MsgContentRole,
        CreateDateRole,
        EditDateRole,
        CreateTypeRole,
    };

    OrgCrmMsgReViewTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmMsgReViewTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges a record's comment list in one transaction: "edittype" "2" removes a comment.
    Q_INVOKABLE void updateOrgCrmReViewMsg(QVariant variant);
    // The confirmed comments of a record with the commenter's name as "reviewname".
    QVariantList getOrgCrmMsgReferList(QString packid);
    // The createtype of a comment, 0 when it is not stored.
    int getOrgCrmMsgReViewCreateType(QString reviewpackid);
    bool deleteMultiRowByPackId(QString packid);
    bool deleteMultiRowByUserId(QString crmuserid);
};
