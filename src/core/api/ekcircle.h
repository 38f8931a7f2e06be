#pragma once

#include "ekcirclemessageargs.h"
#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkCirclePrivate;

// Circles (group chats): circles and their members, join requests and recommendations, notices,
// circle messages and a circle's server-side history. Answers arrive as signals on the main
// thread; the requests come with their handlers.
class EKSDK_EXPORT EkCircle : public QObject, public EkObject, public EkSingleton<EkCircle>
{
    Q_OBJECT
    friend class EkSingleton<EkCircle>;

public:
    ~EkCircle() override;

    // A circle's server-side history: the map's "start", "count", "startdate" and "roomid"; one
    // recvCircleRoamMsg per reply packet.
    Q_INVOKABLE void getCircelRoamMessage(QVariantMap map);

    // Asks to join "circleid" with the text "authinfo" for its administrator; answer
    // applySendResult. The administrator answers the asker "toekid" with "reply" 0 (agree) or 1;
    // answer applyReplyResult.
    Q_INVOKABLE void applyCircle(QVariant map);
    Q_INVOKABLE void applyCircleReply(QVariant map);
    // Recommendations: "circleid", "info"; the answer adds "toekid" and "reply".
    Q_INVOKABLE void recommendCircle(QVariant map);
    Q_INVOKABLE void recommendCircleReply(QVariant map);
    // Sends the message when the session is logged in; the service's verdict comes as
    // sigSendStatusChanged. Otherwise nothing is sent and sigSendStatusChanged reports a copy with
    // status 6 at once.
    Q_INVOKABLE void sendCircleMsg(const EkCircleMessageArgs &args);
    // The receipt of a received message: "circleid", "msgid", "sendekid", "guid".
    Q_INVOKABLE void sendCircleMsgReply(QVariant map);
    // The own circles (answer recvCircle) and those of the organisation "orgid" (recvEnCircle).
    Q_INVOKABLE void getCircle(QVariant map);
    Q_INVOKABLE void getEnCircle(QVariant map);
    // The members of "circleid", always from version 0; answer recvCircleUser.
    Q_INVOKABLE void getCircleUser(QVariant map);
    // Renames "circleid" (type 0, the new name in "info"); answer manageResult, only for the
    // latest request.
    Q_INVOKABLE void manageCircle(QVariant map);
    // Adds (type 0), changes (1) or removes (2) the "userlist" of "circleid"; answer
    // manageUserResult.
    Q_INVOKABLE void manageCircleUser(QVariant map);
    // Leaves or dissolves "circleid"; answers quitResult and cancelResult, which also carry what
    // the service tells the members.
    Q_INVOKABLE void quitCircle(QVariant map);
    Q_INVOKABLE void cancelCircle(QVariant map);
    // Creates a circle: "type" 1, "name", "roomtype", "property", "orgid"; answer saveResult.
    Q_INVOKABLE void saveCircle(QVariant map);
    // Circles ("searchtype" 0) or users (1) by "wherecondition"; answers searchCircleResult and
    // searchUserResult.
    Q_INVOKABLE void search(QVariant map);
    // The circle's notice: saves "notice" (a map with "gonggao") for "circleid" with the tag
    // "packid" (answer sendNoticeResult; the other members get recvOtherNotice), or fetches it
    // (answer recvNotice).
    Q_INVOKABLE void sendNotice(QVariant map);
    Q_INVOKABLE void getNotice(QVariant map);

signals:
    void sigSendStatusChanged(EkCircleMessageArgs args);
    void sigRecvCircleMsg(EkCircleMessageArgs args);
    void applySendResult(QVariant variant);
    void applyRequest(QVariant variant);
    void applyReply(QVariant variant);
    void applyReplyResult(QVariant variant);
    void recommendSendResult(QVariant variant);
    void recommendReplyResult(QVariant variant);
    void adminReplyResult(QVariant variant);
    void adminReplytoRecommend(QVariant variant);
    void agreeToRecommend(QVariant variant);
    void recvCircle(QVariant variant);
    void recvEnCircle(QVariant variant);
    void recvCircleUser(QVariant variant);
    void manageResult(QVariant variant);
    void manageUserResult(QVariant variant);
    void quitResult(QVariant variant);
    void cancelResult(QVariant variant);
    void saveResult(QVariant variant);
    void searchCircleResult(QVariant variant);
    void searchUserResult(QVariant variant);
    void sendNoticeResult(QVariant args);
    void recvNotice(QVariant args);
    void recvOtherNotice(QVariant args);
    void recvCircleRoamMsg(QVariantMap args);

private:
    EkCircle();

    EkCirclePrivate *d;
};

EKSDK_END_NAMESPACE
