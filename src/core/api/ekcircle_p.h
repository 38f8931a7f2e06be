/*
 * Declares the object between the circle facade and the protocol handlers: its methods carry
 * requests outward and its slots carry answers back. It keeps no handler pointers, only the way
 * back to the facade, and the facade creates and deletes it.
 */
#pragma once

#include "ekcirclemessageargs.h"
#include "eksdk_global.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkCircle;

// The private half of EkCircle: looks each handler up at the moment of a request and relays the
// handlers' answers to the facade's signals.
class EkCirclePrivate : public QObject
{
    Q_OBJECT
public:
    // q must not be null and has to outlive this object, since the slots emit through it without a
    // test.
    explicit EkCirclePrivate(EkCircle *q);

    void getCircelRoamMessage(QVariantMap map);
    void applyCircle(QVariant map);
    void applyCircleReply(QVariant map);
    void recommendCircle(QVariant map);
    void recommendCircleReply(QVariant map);
    void sendCircleMsg(const EkCircleMessageArgs &args);
    void sendCircleMsgReply(QVariant map);
    // listType 0 asks for the own circles and 1 for an organisation's; it replaces any "type" in
    // the map.
    void getCircle(QVariant map, int listType);
    void getCircleUser(QVariant map);
    void manageCircle(QVariant map);
    void manageCircleUser(QVariant map);
    void quitCircle(QVariant map);
    void cancelCircle(QVariant map);
    void saveCircle(QVariant map);
    void search(QVariant map);

public slots:
    void slot_recvCircleRoamMsg(QVariantMap args);
    void slot_sendCircleMsgResult(const EkCircleMessageArgs &args);
    void slot_recvCircleMsg(const EkCircleMessageArgs &args);
    void slot_applySendResult(QVariant variant);
    void slot_applyRequest(QVariant variant);
    void slot_applyReply(QVariant variant);
    void slot_applyReplyResult(QVariant variant);
    void slot_recommendSendResult(QVariant variant);
    void slot_recommendReplyResult(QVariant variant);
    void slot_adminReplyResult(QVariant variant);
    void slot_adminReplytoRecommend(QVariant variant);
    void slot_agreeToRecommend(QVariant variant);
    // The one slot that chooses between two signals, by the "type" in the answer.
    void slot_onRecvCircle(QVariant variant);
    void slot_onRecvCircleUser(QVariant variant);
    void slot_manageResult(QVariant variant);
    void slot_manageUserResult(QVariant variant);
    void slot_quitResult(QVariant variant);
    void slot_saveResult(QVariant variant);
    void slot_searchCircleResult(QVariant variant);
    void slot_searchUserResult(QVariant variant);

private:
    // Meant to run once, from the constructor. A second call would make each connection again, and
    // listeners would then get each answer twice.
    void connectCircleHandlers();

    // Not owned; the facade deletes this object in its own destructor.
    EkCircle *q;
};

EKSDK_END_NAMESPACE
