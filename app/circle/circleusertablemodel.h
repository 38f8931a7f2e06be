#pragma once

#include "csqltablemodel.h"

#include <QVariantList>
#include <QVariantMap>

// The members of the user's circles (table circleuser), one row per member and circle, with the
// presence state last reported for each member. A member's username is its card text (fourteen
// fields joined by ":").
class CircleUserTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        CircleIdRole,
        UserEkidRole,
        UserNameRole,
        UserTypeRole,
        UserStatRole,
    };

    CircleUserTableModel(QSqlDatabase db, QObject *parent);
    ~CircleUserTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Replaces the circle's stored members by the list (administrators first) in one
    // transaction; an entry's "userstat" is its presence (1 off line when absent).
    Q_INVOKABLE void updateCircleUser(QString circleid, QVariant list);
    void deleteCircleUser(QString circleid);
    // [{"circleid": text}, ...]: the logged-in account's circles that have ekid as a member.
    QVariantList selectcircleid(QString ekid);
    // Gives every member row of the account ekid, in every circle of the logged-in account, the
    // presence state.
    Q_INVOKABLE bool updateCircleUserStat(QString ekid, int state);

    // The member's parsed card; empty when not stored.
    Q_INVOKABLE QVariantMap getUserName(QString circleid, QString ekid);
    // Member maps {userekid, name, phone, username, usertype, userstat}, in row order.
    QVariantList getUserFromLocal(QString circleid);
    QVariantList getCircleUserByInputed(QString circleid, QString text);
    QVariantMap getUserInfoByEkid(QString circleid, QString ekid);
    bool getIsExistEkid(QString circleid, QString ekid);
    // The stored usertype; 0 when not stored.
    int loginEkidIsAdministrator(QString circleid, QString ekid);
    // Removes the members whose card holds the phone; an empty phone removes nothing.
    void deleteCircleUserByPhone(QString circleid, QString phone);
    void deleteCircleUserByEkid(QString circleid, QString ekid);

private:
    QVariantList memberMaps(const QString &sql, const QVariantList &values);
};
