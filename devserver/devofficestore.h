#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Texts are kept as the UTF-8 bytes that came in, so that they go out again byte for byte.

// One note of an account.
struct DevNote
{
    qint32 id = 0;
    quint8 editType = 0; // of the last change: 0 created, 1 edited, 2 deleted
    quint8 type = 0;
    QByteArray caption;
    QByteArray content;
    QByteArray extra;
    double created = 0; // day numbers
    double changed = 0;
};

// A progress report on a schedule or a project plan.
struct DevOfficeReport
{
    quint32 ekid = 0; // who filed it (the session's account)
    QByteArray userId; // that account's user number
    QByteArray text;
    quint8 rate = 0;
    quint8 status = 0; // the state it set
    quint8 diary = 0;
    double date = 0;
    QByteArray extra;
};

// A schedule of an organisation.
struct DevSchedule
{
    qint32 id = 0;
    quint32 creator = 0;
    quint8 editType = 0;
    quint8 state = 0; // set by the progress reports
    quint8 important = 0;
    quint8 warn[3] = { 0, 0, 0 };
    QByteArray caption;
    QByteArray content;
    QByteArray sources;
    QByteArray users;
    QByteArray extra;
    double start = 0;
    double end = 0;
    double created = 0;
    double changed = 0;
    QList<DevOfficeReport> reports;
    QSet<quint32> readers;
};

// A project plan of an organisation.
struct DevPlan
{
    qint32 id = 0;
    quint32 creator = 0;
    quint8 editType = 0;
    quint8 type = 0;
    QByteArray caption;
    QByteArray content;
    QByteArray sources;
    QByteArray users; // who carries it out
    QByteArray reviewers;
    QByteArray extra;
    double start = 0;
    double end = 0;
    double created = 0;
    double changed = 0;
    QList<DevOfficeReport> reports;
    QSet<quint32> readers;
};

// A comment on a diary.
struct DevDiaryComment
{
    quint32 ekid = 0; // who wrote it (the session's account)
    QString phone; // that account's phone
    QByteArray text;
    double date = 0;
    QByteArray extra;
};

// A work diary of an organisation; the client knows it by the "dailylogid" of its extra.
struct DevDiary
{
    qint32 id = 0;
    quint32 author = 0;
    QString logId;
    quint8 editType = 0;
    quint8 type = 0;
    QByteArray caption;
    QByteArray content;
    QByteArray users;
    QByteArray extra; // the JSON text as it came
    double created = 0;
    double changed = 0;
    QList<DevDiaryComment> comments;
};

// The office records of every organisation: notes per account, schedules, project plans and
// diaries per organisation. Deleted records stay, marked, so that the change lists report them.
class DevOfficeStore
{
public:
    // The edit types of a record's last change.
    enum EditType : quint8 { Created = 0, Edited = 1, Deleted = 2 };

    // The day number of now, later than every one given before.
    double stamp();
    // A new record number; numbers start at 1.
    qint32 nextId() { return ++m_lastId; }

    // Marks the record deleted as of now; a repeated deletion changes nothing.
    template <typename Record> void markDeleted(Record &record)
    {
        if (record.editType != Deleted) {
            record.editType = Deleted;
            record.changed = stamp();
        }
    }

    // The record of that number; null when none.
    template <typename Record> static Record *find(QList<Record> &records, qint32 id)
    {
        for (Record &record : records) {
            if (record.id == id)
                return &record;
        }
        return nullptr;
    }

    QList<DevNote> &notes(quint32 orgId, quint32 ekid) { return m_notes[key(orgId, ekid)]; }
    QList<DevSchedule> &schedules(quint32 orgId) { return m_schedules[orgId]; }
    QList<DevPlan> &plans(quint32 orgId) { return m_plans[orgId]; }
    QList<DevDiary> &diaries(quint32 orgId) { return m_diaries[orgId]; }

private:
    static quint64 key(quint32 orgId, quint32 ekid) { return (quint64(orgId) << 32) | ekid; }

    double m_lastStamp = 0;
    qint32 m_lastId = 0;
    QHash<quint64, QList<DevNote>> m_notes;
    QHash<quint32, QList<DevSchedule>> m_schedules;
    QHash<quint32, QList<DevPlan>> m_plans;
    QHash<quint32, QList<DevDiary>> m_diaries;
};
