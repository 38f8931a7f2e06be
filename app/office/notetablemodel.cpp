/*
 * Stores the notes together with what is still to be uploaded. The unupload column holds that
 * state: NULL or -1 means nothing is waiting, and any other value is the pending change, which
 * getUnUpNotes() hands out as edittype. Local writes set the mark, the answer to an upload can
 * clear it through updateOneNoteById() or updateOneNoteBymsgid(), and updateNote() merges the
 * server's lists while sparing marked rows from being overwritten. Reads and writes are tied to
 * the current account.
 */
#include "notetablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "sqltransaction.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

// A value counts as given when its text form is not empty (a number, also 0, is given).
bool given(const QVariantMap &data, const QString &key)
{
    return !data.value(key).toString().isEmpty();
}

} // namespace

NoteTableModel::NoteTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("note"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("NoteTableModel") }, EKSDK_NAMESPACE::Trace);
}

NoteTableModel::~NoteTableModel() = default;

QHash<int, QByteArray> NoteTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { MsgIdRole, "msgid" }, { MsgTypeRole, "msgtype" }, { CreateDateRole, "createdate" },
        { LastDateRole, "lastdate" }, { CaptionRole, "caption" }, { ContentRole, "content" }, { ExtraRole, "extra" },
        { OrgIdRole, "orgid" }, { UnUploadRole, "unupload" } };
    return names;
}

QString NoteTableModel::oneLine(const QString &caption)
{
    QString line = caption;
    return line.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QMap<int, QVariant> NoteTableModel::ownRow() const
{
    return { { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() } };
}

// Marked notes are left out because their lastdate may come from this machine's clock; counted in,
// it could push the fetch cursor past changes the server has yet to list. NULL is tested
// separately since it doesn't equal -1.
double NoteTableModel::getLastDate()
{
    return firstValue(QStringLiteral("select lastdate from note where loginekid = ? and orgid = ? and (unupload is "
                                     "null or unupload = -1) order by lastdate DESC"),
        { ownEkid(), DataManager::getInstance()->orgId() })
        .toDouble();
}

void NoteTableModel::updateNote(QVariant list)
{
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : list.toList()) {
        const QVariantMap note = item.toMap();
        const QMap<int, QVariant> key { { LoginEkidRole, ownEkid() },
            { MsgIdRole, note.value(QStringLiteral("msgid")) } };
        const QMap<int, QVariant> stored = selectOneRow({ IdRole, UnUploadRole }, key);
        const int editType = EkJsonNumber::toInt(note.value(QStringLiteral("edittype")));
        // Deletions are handled before the check for local changes, so they win over a pending
        // edit. This is also where a row marked Deleted finally goes.
        if (editType == 2) {
            if (!stored.isEmpty())
                deleteOneRow(key);
            continue;
        }
        if (editType != 0 && editType != 1)
            continue;
        // A change made here and not yet acknowledged wins over the server's older version.
        const QVariant state = stored.value(UnUploadRole);
        if (!stored.isEmpty() && !state.isNull() && state.toInt() != Synchronised)
            continue;
        QMap<int, QVariant> row = key;
        row.insert(MsgTypeRole, note.value(QStringLiteral("msgtype")));
        row.insert(CreateDateRole, note.value(QStringLiteral("createdate")));
        row.insert(LastDateRole, note.value(QStringLiteral("lastdate")));
        row.insert(CaptionRole, note.value(QStringLiteral("caption")));
        row.insert(ContentRole, note.value(QStringLiteral("content")));
        row.insert(ExtraRole, note.value(QStringLiteral("extra")));
        row.insert(OrgIdRole, DataManager::getInstance()->orgId());
        replaceOneRow(row);
    }
    transaction.commit();
}

// Lowest id first, so the order of the upload doesn't depend on when a note was last edited. A
// NULL msgid reads as 0. A failed query gives an empty list, which the upload cycle takes as
// nothing to send.
QVariantList NoteTableModel::getUnUpNotes()
{
    QVariantList list;
    QSqlQuery query = newQuery();
    if (!execQuery(query,
            QStringLiteral("select id, msgid, msgtype, caption, content, extra, unupload from note where unupload not "
                           "null and unupload != -1 and loginekid = ? and orgid = ? order by id ASC"),
            { ownEkid(), DataManager::getInstance()->orgId() }))
        return list;
    while (query.next()) {
        list.append(QVariantMap { { QStringLiteral("id"), query.value(0).toInt() },
            { QStringLiteral("msgid"), query.value(1).toInt() }, { QStringLiteral("msgtype"), query.value(2).toInt() },
            { QStringLiteral("caption"), oneLine(query.value(3).toString()) },
            { QStringLiteral("content"), query.value(4).toString() },
            { QStringLiteral("extra"), query.value(5).toString() },
            { QStringLiteral("edittype"), query.value(6).toInt() } });
    }
    return list;
}

QVariantMap NoteTableModel::getFirstUnUpNote()
{
    const QVariantList notes = getUnUpNotes();
    return notes.isEmpty() ? QVariantMap() : notes.first().toMap();
}

// The keys here are spelt msgId, createDate and lastDate, while updateColumns() reads them in
// lower case. Without a lastDate the current time is stored as a day number, which puts a new note
// at the top of the list.
int NoteTableModel::insertOneNote(QVariantMap data, int unUpLoad)
{
    QMap<int, QVariant> row = ownRow();
    row.insert(MsgIdRole, data.value(QStringLiteral("msgId")));
    row.insert(MsgTypeRole, data.value(QStringLiteral("msgtype")));
    row.insert(CreateDateRole, data.value(QStringLiteral("createDate")));
    row.insert(LastDateRole,
        given(data, QStringLiteral("lastDate"))
            ? data.value(QStringLiteral("lastDate"))
            : QVariant(EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::currentDateTime())));
    row.insert(CaptionRole, data.value(QStringLiteral("caption")));
    row.insert(ContentRole, data.value(QStringLiteral("content")));
    row.insert(ExtraRole,
        given(data, QStringLiteral("extra")) ? data.value(QStringLiteral("extra")) : QString(QLatin1String("")));
    row.insert(UnUploadRole, unUpLoad);
    return insertWithNewId(row);
}

// Narrows the condition to the current account and organisation, and writes a column only when its
// value is given. For example, a content of "x" with edittype 1 changes content and unupload, and
// leaves the caption and both dates alone.
bool NoteTableModel::updateColumns(
    QMap<int, QVariant> where, const QVariantMap &data, const QVariant &state, QMap<int, QVariant> set)
{
    where.insert(ownRow());
    static const QList<QPair<int, const char *>> columns { { MsgTypeRole, "msgtype" }, { CreateDateRole, "createdate" },
        { LastDateRole, "lastdate" }, { CaptionRole, "caption" }, { ContentRole, "content" }, { ExtraRole, "extra" } };
    for (const auto &column : columns) {
        if (given(data, QLatin1String(column.second)))
            set.insert(column.first, data.value(QLatin1String(column.second)));
    }
    // The answer to a new note's upload carries the server's time only as "lastdate".
    if (!data.contains(QStringLiteral("createdate")) && data.value(QStringLiteral("edittype")).toInt() == 0)
        set.insert(CreateDateRole, data.value(QStringLiteral("lastdate")));
    set.insert(UnUploadRole, state);
    return updateOneRow(set, where);
}

// This is how an unsent note gets its msgid, so data without one is refused: marked as uploaded
// but lacking a msgid, the row could no longer be matched to the server's note.
bool NoteTableModel::updateOneNoteById(int id, QVariantMap data, int unUpLoad)
{
    if (!given(data, QStringLiteral("msgid")))
        return false;
    return updateColumns({ { IdRole, id } }, data, unUpLoad, { { MsgIdRole, data.value(QStringLiteral("msgid")) } });
}

bool NoteTableModel::updateOneNoteBymsgid(int msgid, QVariantMap data, int unUpLoad)
{
    return updateColumns({ { MsgIdRole, msgid } }, data, unUpLoad);
}

// New is part of the condition, so a row that an answer has settled in the meantime isn't matched.
// Otherwise it would go back to New and be uploaded as a new note again.
bool NoteTableModel::updateUnsentNote(int id, const QVariantMap &data)
{
    QVariantMap values = data;
    // Not the answer to an upload: the creation time stays unset.
    values.insert(QStringLiteral("edittype"), 1);
    return updateColumns({ { IdRole, id }, { UnUploadRole, New } }, values, New);
}

// The account and organisation are part of the condition, so the id of another account's row
// deletes nothing.
bool NoteTableModel::deleteOneNoteById(int id)
{
    QMap<int, QVariant> where = ownRow();
    where.insert(IdRole, id);
    return deleteOneRow(where);
}

bool NoteTableModel::deleteOneNoteBymsgid(int msgid)
{
    QMap<int, QVariant> where = ownRow();
    where.insert(MsgIdRole, msgid);
    return deleteOneRow(where);
}

// NULL becomes Synchronised, so that callers have one value to test, and a NULL msgid becomes 0,
// which updateOneNote() and deleteOneNote() take as not yet known to the server. An empty map
// means the current account and organisation have no such row.
QVariantMap NoteTableModel::noteById(int id)
{
    QMap<int, QVariant> where = ownRow();
    where.insert(IdRole, id);
    const QMap<int, QVariant> row = selectOneRow({ CaptionRole, ContentRole, MsgIdRole, UnUploadRole }, where);
    if (row.isEmpty())
        return {};
    const QVariant state = row.value(UnUploadRole);
    return { { QStringLiteral("caption"), row.value(CaptionRole).toString() },
        { QStringLiteral("content"), row.value(ContentRole).toString() },
        { QStringLiteral("msgid"), row.value(MsgIdRole).toInt() },
        { QStringLiteral("unupload"), state.isNull() ? int(Synchronised) : state.toInt() } };
}
