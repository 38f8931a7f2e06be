#pragma once

#include "csqltablemodel.h"

#include <QVariantList>
#include <QVariantMap>

// Attachments of office records (table functionenclosure), per organisation and account: a row
// belongs to one record (record id and kind, 0 work diary) and is known within it by the file's
// MD5.
class FunctionEnClosureTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        LoginEkidRole,
        FunctionIdRole,
        FunctionTypeRole,
        EnclosureTypeRole,
        EnclosureNameRole,
        EnclosurePathRole,
        EnclosureMd5Role,
        CreateDateRole,
        SuffixRole,
        EnclosureSizeRole,
        UploadRole,
        ExtraRole,
    };

    FunctionEnClosureTableModel(QSqlDatabase db, QObject *parent);
    ~FunctionEnClosureTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Replaces a record's attachments with the list (maps with "enclosuremd5", "enclosurename",
    // "enclosurepath", "enclosuretype", "createdate", "suffix", "enclosuresize", "upload"); the
    // first entry of an MD5 wins. Inside a caller's transaction it joins that transaction.
    Q_INVOKABLE void updateFunctionEnClosureInfo(int funcType, QString funcId, QVariant variant);
    bool clearEnclosureFilesByFuncid(const QString &funcId);
    QVariantList getEnClosureByFuncid(const QString &funcId);
    QVariantMap getEnclosureInfo(const QString &funcId, const QString &md5);
    bool updatePathInfo(const QString &funcId, const QString &md5, const QString &path);
    QString getFilePath(const QString &funcId, const QString &md5);
    bool delEnclosureFile(const QString &funcId, const QString &md5);

    // The part of a file name after its last ".", the whole name when it has none.
    static QString suffixOf(const QString &name);

private:
    bool write(const QString &sql, const QVariantList &values);
    QList<QMap<int, QVariant>> rows(const QString &funcId, const QString &md5 = QString());
    static QVariantMap entryOf(const QMap<int, QVariant> &row);
};
