#pragma once

#include "csqltablemodel.h"

#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

// The folders of the share spaces (table foldershare) the service reported to the account in the
// current organisation. A folder is named by its server id (shareid); parentid names the folder
// it lies in (empty at the top of its space) and user the space (its room id).
class FolderShareTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        ParentIdRole,
        ShareIdRole,
        FolderNameRole,
        ShareTypeRole,
        ShareEkidRole,
        UserRole,
        CategoryRole,
    };

    FolderShareTableModel(QSqlDatabase db, QObject *parent);
    ~FolderShareTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges the "data" folder entries in one transaction (edittype 2 removes the folder under
    // every parent); false when it was not committed.
    Q_INVOKABLE bool updateFolderShare(QJsonObject object);
    void cleanFolderData();
    // Writes one folder row: the row of the same account, organisation, parent and folder id
    // keeps its local id and takes the values; else a row is added.
    bool storeFolder(const RoleMap &row);
    // The folders directly under one folder (empty: the top) of one space, by name.
    QVariantList getFolderShareInfoByPath(QString user, int sharetype, QString parentid);
    bool existFolder(QString user, int sharetype, QString folderName, QString parentid);
    // The server id of the folder of that name under parentid; empty when none is stored.
    QString shareIdOf(const QString &user, int sharetype, const QString &folderName, const QString &parentid);
    // One folder of the account and organisation by its local id; empty when there is none.
    QVariantMap getFolderInfoById(int id);
    // "outer/inner" for the folder with that server id; empty when it is not stored. A parent
    // chain that comes back to a folder already on the path ends there.
    QString folderPath(const QString &shareid);
    int countFolders(const QString &user, int sharetype, const QString &parentid);
    // The first path component of path after base and its separator.
    static QString getDirName(QString base, QString path);

private:
    static QVariantMap folderMap(const QSqlQuery &query);
    QVariantMap namedFolder(const QString &user, int sharetype, const QString &folderName, const QString &parentid);
};
