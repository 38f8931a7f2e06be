#pragma once

#include "csqltablemodel.h"

#include <QVariantList>
#include <QVariantMap>

// The notepad's local copy (table note), per account and organisation, written local first: a
// row's upload state (unupload) says what waits for the server: NULL or -1 synchronised, 0 new,
// 1 edited, 2 deleted (hidden, kept until a server list brings the deletion).
class NoteTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        MsgIdRole,
        MsgTypeRole,
        CreateDateRole,
        LastDateRole,
        CaptionRole,
        ContentRole,
        ExtraRole,
        OrgIdRole,
        UnUploadRole,
    };
    enum UploadState { Synchronised = -1, New = 0, Edited = 1, Deleted = 2 };

    NoteTableModel(QSqlDatabase db, QObject *parent);
    ~NoteTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The newest change time of the synchronised notes of the account and organisation: where the
    // next fetch starts. Local changes, whose times are the local clock's, do not count.
    double getLastDate();
    // Merges a server list ("msgid", "createdate", "lastdate", "edittype", ...): 0 and 1 write
    // the server's note, 2 removes it. A note with a local change waiting (state 0, 1 or 2) is not
    // overwritten; a deletion removes it whatever its state.
    Q_INVOKABLE void updateNote(QVariant list);
    // The changes waiting for upload, oldest row first, as complete note requests: "caption" (line
    // breaks as blanks), "content", "extra", "id", "msgid" (0 for a new note), "edittype" (the
    // state), "msgtype".
    Q_INVOKABLE QVariantList getUnUpNotes();
    Q_INVOKABLE QVariantMap getFirstUnUpNote();
    // Reads "msgId", "msgtype", "createDate", "lastDate" (now when empty), "caption", "content",
    // "extra"; the new row's id, -1 when nothing was stored.
    Q_INVOKABLE int insertOneNote(QVariantMap data, int unUpLoad = 0);
    // Write the non-empty values of "msgtype", "createdate", "lastdate", "caption", "content",
    // "extra" and the state; by id also "msgid", which must be given.
    Q_INVOKABLE bool updateOneNoteById(int id, QVariantMap data, int unUpLoad = 1);
    Q_INVOKABLE bool updateOneNoteBymsgid(int msgid, QVariantMap data, int unUpLoad = 1);
    // Edits a note the server has not acknowledged yet: its server id stays NULL, its state 0.
    bool updateUnsentNote(int id, const QVariantMap &data);
    Q_INVOKABLE bool deleteOneNoteById(int id);
    Q_INVOKABLE bool deleteOneNoteBymsgid(int msgid);
    // "caption", "content", "msgid" (0 when none) and "unupload" (-1 when synchronised) of the
    // row of that id; empty when there is none.
    QVariantMap noteById(int id);

    // A caption on one line: every line break becomes a blank.
    static QString oneLine(const QString &caption);

private:
    QMap<int, QVariant> ownRow() const;
    bool updateColumns(QMap<int, QVariant> where, const QVariantMap &data, const QVariant &state,
        QMap<int, QVariant> set = QMap<int, QVariant>());
};
