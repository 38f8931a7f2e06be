#pragma once

#include "csqltablemodel.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Attachments of the customer register's visit records (table orgcrmmsgenclosure), known within a
// record by the MD5 of the file. enclosureloadstatus 1 means a transfer is pending: a file added
// here and not uploaded, or a service attachment not on this machine.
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
    };

    OrgCrmMsgEnClosureTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmMsgEnClosureTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges a record's attachment list in one transaction; a file counts as here only when its
    // content has the attachment's MD5.
    Q_INVOKABLE void updateOrgCrmMsgEnClosureInfo(QVariant variant);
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
    // The local file of an attachment when it is on this machine with the right content: the
    // file attached here, or the one downloaded into the download folder; empty otherwise.
    QString localFileOf(const QString &packid, const QString &md5);

    // Where an attachment of that name lands in the download folder: always an entry of the folder,
    // named by its MD5 when the name leaves nothing; empty without a folder.
    static QString downloadPath(const QString &name, const QString &md5);
    // Whether the file exists and its content has that MD5.
    static bool fileHasMd5(const QString &path, const QString &md5);
    // The text after the last "." of a name, empty when it has none.
    static QString suffixOf(const QString &name);

private:
    static int loadStatusOf(const QString &node, const QString &name, const QString &md5);
};
