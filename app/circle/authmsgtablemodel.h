#pragma once

#include "csqltablemodel.h"

#include <QVariantList>
#include <QVariantMap>

// Join requests to the user's circles and the information rows about circles the user lost
// (table authmsg), per account and organisation.
class AuthMsgTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        TypeRole,
        EkidRole,
        CircleIdRole,
        AuthInfoRole,
        ExtraInfoRole,
        ReadRole,
        SendDateRole,
        AuthStateRole,
        OrgIdRole,
    };
    // authstate: waiting for the administrator, agreed, refused, information only.
    enum { Waiting = 0, Agreed = 1, Refused = 2, Information = 4 };

    AuthMsgTableModel(QSqlDatabase db, QObject *parent);

    QHash<int, QByteArray> roleNames() const override;

    // One unread row of the current account and organisation, sent now: its id, -1 on failure.
    int addAuthMsg(const QString &ekid, const QString &circleid, const QString &authinfo, const QString &extrainfo,
        int authstate);
    // The account's own row only; false when the account has no row of that id.
    bool setAuthState(int id, int authstate);
    int getUnReadCount();
    void readAuthMsg();
    // The rows of the current account and organisation, newest first, as maps by column name.
    QVariantList getAuthMsgs();
};
