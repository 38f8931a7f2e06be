#pragma once

#include "csqltablemodel.h"

#include <QJsonObject>
#include <QVariantList>

// The cached file lists of the share spaces (table fileshare): merged from the service's file
// lists, read by the folder view, the search and the name checks. Every row written here carries
// category 1; a file is identified by its content (md5), sharer and space, not by name or folder.
class FileShareTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        ShareIdRole,
        RoomIdRole,
        Md5Role,
        FileSizeRole,
        FileNameRole,
        SuffixRole,
        CreateDateRole,
        EditDateRole,
        ShareDateRole,
        CategoryRole,
        ShareTypeRole,
        ShareEkidRole,
        UserRole,
        SharePathRole,
    };

    FileShareTableModel(QSqlDatabase db, QObject *parent);
    ~FileShareTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges the "data" entries of one file-list answer in one transaction (edittype 2 removes);
    // false when the transaction was not committed. roomid is not consulted.
    Q_INVOKABLE bool updateFileShare(QJsonObject object, QString roomid);
    // The newest editdate of the cached files of that category (of one room when roomid is not
    // empty) as a day number; 0 when there is none.
    double getEditLastDate(int category, const QString &roomid = QString());
    // The files directly inside one folder (empty: the top) of one space, sorted by name; the
    // row's sharepath under "parentid".
    QVariantList getFileShareInfoByPath(QString roomid, int sharetype, QString sharepath);
    // The files of one space, in any folder, whose name holds the text literally; sharepath under
    // "sharepath".
    QVariantList getSelectedFileInfo(QString roomid, int sharetype, QString text);
    bool existFileName(QString roomid, int sharetype, QString filename, QString sharepath);
    // Files and folders directly inside one folder of one space, of any category.
    int countFiles(const QString &roomid, int sharetype, const QString &sharepath);
    void delFileShareTableRecord(QString roomid, int sharetype);
    // Every cached file of the account and organisation.
    void cleandata();

    // The text itself, an empty one for a null text: a null text would be stored and bound as
    // NULL, which no "= ''" condition matches.
    static QString nonNull(const QString &text);
    // A JSON string as text; an empty text for anything else.
    static QString textOf(const QJsonValue &value);
    // The text after the last "."; the whole name when it has none.
    static QString suffixOf(const QString &filename);
    // The space a cached file of that share type is filed under: the own account for 3 and 5.
    static QString roomOf(int sharetype, const QString &entryRoom);

private:
    QVariantList listing(const QString &sql, const QVariantList &values, const QString &pathKey) const;
};
