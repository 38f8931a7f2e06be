#pragma once

#include <QHash>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class PlanTableModel;

// Turns the stored columns of plans and schedules into what the views show: date texts, colleague
// records for user ids and account numbers, decoded source lists and the derived overdue state.
// Colleagues and source plans are looked up once and kept until clear() (a list model's reset).
class OfficeRecordDecoder
{
public:
    // States of plans and schedules; Overdue is derived, never stored.
    enum State { InProgress = 0, Finished = 1, Suspended = 2, Cancelled = 3, Overdue = 5 };

    // plans names the source plans (null: the database's shared plan model); sourcePhones adds
    // "phone" to colleague sources.
    explicit OfficeRecordDecoder(PlanTableModel *plans = nullptr, bool sourcePhones = false);

    void clear();

    // What a list shows for the stored value of a column, by the column's name: "createekid" the
    // creator's record, the dates as texts, "caption" on one line, "srclist" source maps,
    // "userlist" and "referlist" colleague records (an empty "referlist" none), "editstatus" with
    // the overdue state; anything else as stored. orgid and end are those of the row.
    QVariant shown(const QByteArray &column, const QVariant &stored, int orgid, const QVariant &end);

    // "yyyy-MM-dd hh:mm:ss" of a day number; empty for a missing or zero date.
    static QString dateText(const QVariant &dayNumber);
    // The date-time of a day number; invalid for a missing or zero date.
    static QDateTime dateTime(const QVariant &dayNumber);
    // Overdue for a record in progress whose end has passed, else the stored state.
    static QVariant state(const QVariant &stored, const QVariant &endDayNumber, const QDateTime &now);
    static QString oneLine(QString caption);

    // The creator's record by account number.
    QVariantMap creator(int orgid, const QString &ekid);
    // One record per user id of a ";"-list; an empty text gives no records when emptyIsNone, else
    // one record with empty "userid" and "name".
    QVariantList colleagues(int orgid, const QString &userIds, bool emptyIsNone);
    // {"srctype", "srcid", "srcname"} per "type:id" item; colleagues (type "2") also with "ekid",
    // and with "phone" when withPhone.
    QVariantList sources(int orgid, const QString &text, bool withPhone);

private:
    QVariantMap colleague(int orgid, const QString &userId);
    QString planCaption(int orgid, const QString &planId);

    PlanTableModel *m_plans;
    bool m_sourcePhones;
    QHash<QString, QVariantMap> m_colleagues;
    QHash<QString, QVariantMap> m_creators;
    QHash<QString, QString> m_planCaptions;
};
