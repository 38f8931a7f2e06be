#pragma once

#include "csqltablemodel.h"

#include <QVariantList>
#include <QVariantMap>

// The circles of every account on the machine (table circle): own circles with an empty orgid,
// an organisation's circles with its id. The service sends whole lists of one kind; updateCircle
// merges one on a task thread (mark, rewrite or insert, sweep) in one transaction.
class CircleTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        OrgIdRole,
        CircleIdRole,
        CircleNameRole,
        CreateEkidRole,
        CreaterRole,
        CreateTimeRole,
        CircleTypeRole,
        CirclePropertyRole,
        CircleProfileRole,
        UserTypeRole,
        UserCountRole,
        VersionRole,
        FlagRole,
        CircleNoticeRole,
        NoticeTimeRole,
    };

    CircleTableModel(QSqlDatabase db, QObject *parent);
    ~CircleTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges one circle list of a kind (strOrgId empty: own circles) into the account's rows.
    Q_INVOKABLE void updateCircle(QString strOrgId, QVariant variant);
    void updateCircleFlag(int flag, QString orgid, QString circleid);
    int getCircleVersion(QString orgid, QString circleid);
    // Removes the account's circles the last merge did not list, with their members.
    void deleteCircleByFlag();

    // Look-ups within the account and the current organisation.
    Q_INVOKABLE QVariantMap getCircleFromLocal(QString strCircleId);
    QString getCircleNameById(QString strCircleId);
    // {"circleid", "circlename"} of the circles the user belongs to, by name.
    QVariantList getCircleInfos();
    Q_INVOKABLE void updateCircleNotice(QString strOrgId, QString strCircleId, QString strNotice, QString strTime);
    void deleteCircleById(QString strCircleId);

signals:
    // A merge stored a circle for the first time.
    void getCircleUser(QString strCircleId);
    void getCircleNotice(QString strCircleId);

private:
    void mergeEntry(const QString &orgid, const QVariantMap &entry);
    // Deletes the account's messages of the circle dated at or before its creation.
    void purgeEarlyMessages(const QString &circleid, const QVariant &createtime);
};
