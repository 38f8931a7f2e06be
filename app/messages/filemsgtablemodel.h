#pragma once

#include "csqltablemodel.h"

#include <QVariantMap>

// Attachment rows of file, picture and voice messages (table filemsg): one row per record, category
// and image type (0 the file itself, 1 a received picture's thumbnail). `msgid` is the local row id
// of the record in msgrecord (category 0 and 2) or circlemsg (category 1).
class FileMsgTableModel : public CSqlTableModel
{
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        MsgIdRole,
        FilePathRole,
        LocalNameRole,
        CreateDateRole,
        SuffixRole,
        TotalSizeRole,
        DoneSizeRole,
        FileStateRole,
        ProgressRole,
        SecondRole,
        CategoryRole,
        OrgIdRole,
        FileTranTypeRole,
        ImageTypeRole,
    };

    FileMsgTableModel(QSqlDatabase db, QObject *parent);

    QHash<int, QByteArray> roleNames() const override;

    // Start-up: thumbnails whose transfer never ended fail, and their one-to-one records with them.
    void updateAllTransingFileFailed();
    void addFileMsg(const QString &localname, const QString &totalsize, const QString &createdate,
        const QString &suffix, const QString &filepath, int msgid, int category, int second, int filetrantype,
        int filestate, int imagetype);
    // The newest row of a record in a category.
    QVariantMap getFileMsg(int msgid, int category);
    // The picture once it is at hand (or when full), else its thumbnail while there is one.
    QVariantMap getImageFileMsg(int msgid, bool full, int category = 0);
    QVariantMap getImageFileMsgById(int id);
    void delFileMsgRecordById(int id);
    // Only the rows of that category: the same number may name records of other tables.
    void delFileMsgRecordByMsgId(int msgid, int category = 0);
    // Points a row at its new local copy (URL text or a local path).
    void updatePath(int id, const QString &path);
    QString getPathByMsgId(int msgid, int category);

private:
    QVariantMap firstRowMap(const QString &sql, const QVariantList &values);
};
