#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

// The customer register of the current organisation for the QML views, read from tables
// orgcrmuser and orgcrmmsg of the signed-in account.
class OrgCrmRelatedController : public QObject, public EkSingleton<OrgCrmRelatedController>
{
    Q_OBJECT
    friend class EkSingleton<OrgCrmRelatedController>;

public:
    ~OrgCrmRelatedController() override;

    // Work-board items of a day "yyyyMMdd" (not for QML): the customers the user created on it,
    // the visit records the user wrote on it, and the user's visit records that run on it from now.
    QVariantList getHandledOrgCrmUsers(QString date);
    QVariantList getHandledOrgCrmMsgs(QString date);
    QVariantList getUnhandleOrgCrmMsgs(QString date);

private:
    explicit OrgCrmRelatedController(QObject *parent = nullptr);

    // Runs a select with its values bound on the calling thread's connection; the account and the
    // organisation come first, as the first two values.
    static QSqlQuery select(const QString &sql, const QVariantList &values);
    enum class VisitTime { Created, Runs };
    // The user's visit records whose creation or run time (a "yyyy-MM-dd hh:mm:ss" text, as "at")
    // lies on a day, with the customer's name as "crmusername".
    static QSqlQuery visitsOnDay(VisitTime time, const QString &date);
};
