#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

// The work board of one day for the QML views: the open and the done items of every office
// feature's feed, merged and sorted by time ("全天", "今日", then the latest clock time first).
// Keeps no data: every call reads the feeds again.
class WorkBoardController : public QObject, public EkSingleton<WorkBoardController>
{
    Q_OBJECT
    friend class EkSingleton<WorkBoardController>;

public:
    ~WorkBoardController() override;

    // {"count", "list"} of a day "yyyyMMdd".
    Q_INVOKABLE QVariantMap getUnhandleWorks(QString date);
    Q_INVOKABLE QVariantMap getHandledWorks(QString date);
    // The user's own comments and progress reports on plans and schedules of a day, unsorted.
    Q_INVOKABLE QVariantList getWorkInfos(QString date);
    // {"nowdatetime" ("yyyyMMdd hh:mm:ss" of the call), "count", "list"}.
    Q_INVOKABLE QVariantMap getWorkInfosByDay(QString date);
    // {"count", "list"} of the reports of the 24 hours from a moment "yyyyMMdd hh:mm:ss".
    Q_INVOKABLE QVariantMap getWorkInfosByDayAfter(QString date);

private:
    explicit WorkBoardController(QObject *parent = nullptr);

    static QString ownUserId();
};
