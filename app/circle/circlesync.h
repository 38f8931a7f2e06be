#pragma once

#include "eksdk_global.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

EKSDK_BEGIN_NAMESPACE
class EkAsyncTask;
EKSDK_END_NAMESPACE

// What both circle controllers do with the service's circle and member lists: a failed answer
// merges nothing (it would sweep every circle or member), a merge runs on a task thread of its
// own, merges of one table and key apply in the order their answers came, and members carry the
// presence the GUI thread knows of them. Pushes about circles are believed only from whom may
// send them.
class CircleSync
{
public:
    static bool succeeded(const QVariantMap &answer);
    // A merge task, not started, that calls table->method(key, list) with copies it owns; the
    // task manager deletes it when it has finished. Call it when the answer comes: an answer
    // older than one already merged for the same table and key is dropped, since its merge
    // would sweep what the newer answer added.
    static EKSDK_NAMESPACE::EkAsyncTask *mergeTask(
        QObject *table, const char *method, const QString &key, const QVariant &list);
    // Drops the merges for table and key of the answers taken so far (after one under way has
    // finished): a removal calls it before deleting what they would store again.
    static void dropPendingMerges(QObject *table, const QString &key);
    // Merges a circle-list answer (nothing for a failed one) into the shared circle table on a task
    // thread; once it has finished, on context's thread, ownDone for the user's own circles
    // (type 0) or orgDone for the organisation's.
    static void mergeCircleList(const QVariantMap &answer, QObject *context, const std::function<void()> &ownDone,
        const std::function<void()> &orgDone);
    // The circle-message row of a message this user sent; a text's mention list is kept, read.
    static QMap<int, QVariant> sentRow(const QString &guid, const QString &circleid, const QString &text,
        const QDateTime &time, int state, int msgtype, const QStringList &extra);
    // The answer's members, each with its "userstat" (GUI thread).
    static QVariantList membersWithPresence(const QVariantMap &answer);

    // Whether the stored members of the circle name the user its administrator.
    static bool administers(const QString &circleid);
    // A circle recommendation pushed as a join request: it names no applicant.
    static bool isRecommendation(const QVariantMap &push);
    // Stores a pushed join request, waiting, and rebuilds the recent lists, whose join-request
    // entry then shows it. Which are stored is CircleJoinRequests' choice.
    static void storeJoinRequest(const QVariantMap &push);
    // Whether a dissolve push names the circle's stored creator.
    static bool fromStoredCreator(const QVariantMap &push);
    // Whether the user's own member row of the circle is stored: false for an organisation circle
    // the user is not in, and once the user left it, was removed from it or it was dissolved, so
    // that nothing is written to it.
    static bool isMember(const QString &circleid);
    // The circle whose members are read again after an answer to a member change: a notice that
    // they changed, or this user's own add, edit or removal that the service did; empty otherwise.
    static QString membersToReread(const QVariantMap &answer);
    // A push that the administrator removed somebody else: that member's row goes, found by
    // account number, or by the phone when the push names no account.
    static void removePushedMember(const QString &circleid, const QVariantMap &push);
    // Starts the tray icon's blinking.
    static void blinkTray();
    // Brings the join-request window up when it exists and unread rows wait; false otherwise, so
    // that the caller blinks the tray.
    static bool raiseAuthWindow(int unread);
};
