#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class DevState;

// The share spaces of each organisation as the organisation family of command 137 sees them:
// files and folders of the organisation's share (type 1), each department's share (2), each
// account's cloud disk (3 and 5) and each circle's share (4). Entries are kept as clients list
// them ("id" the space, "edittype" 2 once deleted) with the time the stand-in changed them.
// Every change acts for the account logged in on the connection: it is the sharer of what it
// adds, and only the sharer, an administrator of the organisation or of the circle may rename
// or delete an entry.
class DevShareSpaces
{
public:
    enum Result : quint8 { Ok = 0, NotFound = 1, NotAllowed = 2 };

    struct Change
    {
        quint8 result = Ok;
        QJsonObject answer; // the document as it is answered: folders with their server ids
    };

    // Applies the "data" file entries; all or nothing.
    Change changeFiles(DevState &state, quint32 orgId, quint32 account, const QJsonObject &document, double time);
    Change changeFolders(DevState &state, quint32 orgId, quint32 account, const QJsonObject &document, double time);
    // The entries the account may see changed after the time.
    QJsonArray files(DevState &state, quint32 orgId, quint32 account, double after) const;
    QJsonArray folders(DevState &state, quint32 orgId, quint32 account, double after) const;
    // The entries of an answered change that another account of the organisation may see.
    static QJsonObject visiblePart(DevState &state, quint32 orgId, quint32 account, const QJsonObject &answer);
    // {"own", "dept", "org", "room"}: capacity, bytes used and files of each space of the account.
    QJsonObject usage(DevState &state, quint32 orgId, quint32 account) const;

private:
    // The space an entry belongs to for that account; empty when the account may not use it.
    static QString spaceOf(DevState &state, quint32 orgId, quint32 account, int sharetype, const QString &named);
    static bool mayChange(DevState &state, quint32 account, const QJsonObject &entry);
    static bool visible(DevState &state, quint32 orgId, quint32 account, const QJsonObject &entry);
    static int findFile(const QJsonArray &entries, const QJsonObject &key);
    static int findFolder(const QJsonArray &entries, const QString &id);
    QJsonObject spaceUsage(quint32 orgId, int sharetype, const QString &space) const;

    QHash<quint32, QJsonArray> m_files;
    QHash<quint32, QJsonArray> m_folders;
    int m_lastFolderId = 0;
};
