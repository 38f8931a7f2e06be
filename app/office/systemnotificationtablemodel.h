#pragma once

#include "csqltablemodel.h"

#include <QJsonObject>
#include <QVariant>
#include <QVariantList>

// The notices the service pushes (table systemnotification), per account and organisation, each
// stored with the sentence the alert views show. Categories: 0 calendar entry, 1 project plan,
// 2 schedule, 3 new-colleague recommendation, 4 customer register. Groups of the readers: 0 the
// work notices (categories 0 to 2), 1 category 3, 2 category 4, and -1 every notice when marking
// read; any other group selects nothing.
class SystemNotificationTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        LoginEkidRole,
        ReadRole,
        CategoryRole,
        CreateEkidRole,
        ObjectIdRole,
        ContentRole,
        EditTypeRole,
        UserTypeRole,
        CreateDateRole,
        EditDateRole,
        StartDateRole,
        EndDateRole,
        PackIdRole,
        CaptionRole,
        CrmUserNameRole,
    };
    enum Category { CalendarNotice = 0, PlanNotice, ScheduleNotice, ColleagueNotice, CustomerNotice };

    SystemNotificationTableModel(QSqlDatabase db, QObject *parent);
    ~SystemNotificationTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Stores one push ({"result", "datajson": {"type", "data": [...]}}), one row per notice.
    Q_INVOKABLE void updateSystemNotification(QVariant variant);

    void readSysNotifyMsgRecord(int type);
    int getUnReadCount(int type);
    // Notice maps, newest first; "editdate" as getDisplayTime gives it.
    QVariantList getSysNotifyList(int type);
    // The days "yyyy-MM-dd" with notices, newest first.
    QVariantList getSysNotifyDateList(int type);
    // The notices of one day "yyyy-MM-dd", newest first; "editdate" the clock time.
    QVariantList getSysNotifyListByDate(int type, QString strDate);
    bool delSysNotifyMsgById(int id);
    bool delSysNotifyMsgByType(int type);
    // Kind 0, 1, 2 or 4: that category's notices about the record packid; 5: the customer
    // notices of the visit record packid.
    bool delMultiSysNotifyMsgById(QString packid, int type);

    // "昨天", the clock time "hh:mm" for today, else "MM-dd"; empty for a text that is no date.
    static QString getDisplayTime(QString editDate, const QDateTime &now = QDateTime::currentDateTime());
    static QString getDateTime(QString editDate);

private:
    // The category condition of a group; empty for a group that selects nothing.
    static QString groupCondition(int type);
    QVariantList ownScope() const;
    QVariantList noticeMaps(const QString &sql, const QVariantList &values, bool byDay) const;
    // The row of one notice; empty when the notice is not stored.
    QMap<int, QVariant> noticeRow(int category, const QJsonObject &notice) const;
    void customerNotice(const QJsonObject &notice, const QString &creator, const QString &name,
        QMap<int, QVariant> *row, bool *stored) const;
};
