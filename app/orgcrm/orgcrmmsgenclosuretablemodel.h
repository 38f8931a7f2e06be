#pragma once

#include "csqltablemodel.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Attachments of the customer register's visit records (table orgcrmmsgenclosure), known within a
// record by the MD5 of the file. enclosureloadstatus 1 means a transfer is pending: a file added
// here and not uploaded, or a service attachment not on this machine. enclosurepath is the node
// the service knows (for a file attached elsewhere a path on that computer); localfile is the file
// on this computer, and only ever one this client was given by the user or downloaded.
class OrgCrmMsgEnClosureTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        LoginEkidRole,
        EkidRole,
        CrmUserIdRole,
        PackIdRole,
        EnclosureIdRole,
        EnclosureTypeRole,
        EnclosureNameRole,
        CreateDateRole,
        EnclosurePathRole,
        EnclosureMd5Role,
        CreateTypeRole,
        EnclosureLoadStatusRole,
        LocalFileRole,
    };

    OrgCrmMsgEnClosureTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmMsgEnClosureTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges the attachment list of the record packid of customer crmuserid in one transaction (the
    // entries' own record and customer are not taken). An attachment is here when the file this
    // client keeps for it, or the download folder's file of its name, has its MD5; the service's
    // node is never read as a local file.
    Q_INVOKABLE void updateOrgCrmMsgEnClosureInfo(QVariant variant, QString crmuserid, QString packid);
    // The record's attachments with that load status, oldest row first.
    QVariantList getUpLoadOrgCrmMsgEnClosureList(QString crmuserid, QString packid, int loadstatus);
    QStringList getOrgCrmEnClosureMd5ListByPackId(QString packid);
    // The record's attachments for the views.
    QVariantList getOrgCrmMsgEnClosureListFrmLocal(QString packid);
    bool updateLoadStatus(QString crmuserid, QString packid, QString enclosuremd5, int loadstatus);
    bool deleteMultiRowByPackId(QString packid);
    bool deleteMultiRowByUserId(QString crmuserid);

    // Stores a file attached here (load status 1, createtype -1); false when it did not run.
    bool insertLocalEnclosure(const QString &crmuserid, const QString &packid, const QString &md5, const QString &name,
        const QString &localPath);
    // The file this client keeps for an attachment (attached or downloaded here) when its content
    // still has the attachment's MD5; empty otherwise.
    QString localFileOf(const QString &packid, const QString &md5);
    // The same for the attachment of one customer's record: what an upload may send.
    QString localFileOf(const QString &crmuserid, const QString &packid, const QString &md5);
    // Notes the file of an attachment downloaded or found here, and its load status 0.
    bool setLocalFile(const QString &crmuserid, const QString &packid, const QString &md5, const QString &path);

    // Where an attachment of that name lands in the download folder: always an entry of the folder,
    // named by its MD5 when the name leaves nothing; empty without a folder.
    static QString downloadPath(const QString &name, const QString &md5);
    // Whether the file exists and its content has that MD5.
    static bool fileHasMd5(const QString &path, const QString &md5);
    // The text after the last "." of a name, empty when it has none.
    static QString suffixOf(const QString &name);

private:
    // The file URL of the attachment on this computer, when it has the MD5: the one kept for it,
    // else the download folder's file of its name; empty when neither.
    static QString localCopyOf(const QString &kept, const QString &name, const QString &md5);
    QString localFileWhere(const QString &sql, const QVariantList &values, const QString &md5);
};
