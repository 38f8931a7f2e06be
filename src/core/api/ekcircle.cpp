/*
 * Puts one facade in front of the circle protocol handlers. A request goes from EkCircle to its
 * private half, which looks the handler up in Core and passes the caller's map on, for some
 * requests with keys set on top; the two notice requests go to their handler directly. When no
 * handler is found, the request ends there without a signal. Answers come back over connections
 * made once, while the facade is being built, so the handlers have to be registered in Core before
 * that. A handler absent at that moment stays unconnected, even if a later request finds it.
 */
#include "ekcircle.h"

#include "ekcircle_p.h"
#include "ekglobal.h"
#include "protocol_applycircle.h"
#include "protocol_cancelcircle.h"
#include "protocol_circlemsg.h"
#include "protocol_enterprise.h"
#include "protocol_getcircle.h"
#include "protocol_getcircleuser.h"
#include "protocol_managecircle.h"
#include "protocol_managecircleuser.h"
#include "protocol_notice.h"
#include "protocol_quitcircle.h"
#include "protocol_savecircle.h"
#include "protocol_searchcircle.h"
#include "sdkcore.h"

#include <QUuid>

EKSDK_BEGIN_NAMESPACE

namespace {

// Used for the server-side history only. The result can be null, and both callers test it before
// use.
Protocol_Enterprise *enterprise()
{
    return Core::getInstance()->protocol<Protocol_Enterprise>(Protocol::Enterprise);
}

// The circle handler of that command, looked up at each use.
template <typename Handler> Handler *handler(Protocol::ProtocolDefine command)
{
    // Type and command are given separately, so each caller has to name a command that belongs to
    // the handler type it asks for.
    return Core::getInstance()->protocol<Handler>(command);
}

// The caller's map with the keys the facade sets itself.
QVariant completed(const QVariant &map, const QVariantMap &values)
{
    // A variant that cannot be read as a map gives an empty one, so the result then holds the
    // facade's keys alone.
    QVariantMap completedMap = map.toMap();
    // insert() replaces the value of an existing key, so the facade wins over the caller: a map
    // with "type" 5 completed with "type" 1 leaves with 1. The caller's own map is not changed,
    // because the work is done on a copy.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        completedMap.insert(it.key(), it.value());
    return completedMap;
}

} // namespace

// Runs while the EkCircle constructor is still initialising its members. The QObject base of q is
// complete by then, so q can serve as a receiver, but nothing is emitted through it here.
EkCirclePrivate::EkCirclePrivate(EkCircle *q)
    : q(q)
{
    if (auto *handler = enterprise())
        connect(handler, &Protocol_Enterprise::recvCircleRoamMsg, this, &EkCirclePrivate::slot_recvCircleRoamMsg);
    connectCircleHandlers();
}

// Every relay: the handlers answer on the socket thread, the facade signals go out on this one.
void EkCirclePrivate::connectCircleHandlers()
{
    // No connection type is given, so Qt compares threads at each emission: a signal emitted on
    // another thread than the receiver's is queued to the receiver's event loop. That thread
    // therefore needs a running event loop for any answer to arrive.
    if (auto *apply = handler<Protocol_applyCircle>(Protocol::ApplyCircle)) {
        connect(apply, &Protocol_applyCircle::applySendResult, this, &EkCirclePrivate::slot_applySendResult);
        connect(apply, &Protocol_applyCircle::applyRequest, this, &EkCirclePrivate::slot_applyRequest);
        connect(apply, &Protocol_applyCircle::applyReply, this, &EkCirclePrivate::slot_applyReply);
        connect(apply, &Protocol_applyCircle::applyReplyResult, this, &EkCirclePrivate::slot_applyReplyResult);
        connect(apply, &Protocol_applyCircle::recommendSendResult, this, &EkCirclePrivate::slot_recommendSendResult);
        connect(apply, &Protocol_applyCircle::recommendReplyResult, this,
                &EkCirclePrivate::slot_recommendReplyResult);
        connect(apply, &Protocol_applyCircle::adminReplyResult, this, &EkCirclePrivate::slot_adminReplyResult);
        connect(apply, &Protocol_applyCircle::adminReplytoRecommend, this,
                &EkCirclePrivate::slot_adminReplytoRecommend);
        connect(apply, &Protocol_applyCircle::agreeToRecommend, this, &EkCirclePrivate::slot_agreeToRecommend);
    }
    if (auto *message = handler<Protocol_circleMsg>(Protocol::CircleMsg)) {
        // A queued delivery copies the message record, which works because its header declares the
        // type to Qt's meta-type system.
        connect(message, &Protocol_circleMsg::sigRecvCircleMsg, this, &EkCirclePrivate::slot_recvCircleMsg);
        connect(message, &Protocol_circleMsg::sigSendCircleMsgResult, this,
                &EkCirclePrivate::slot_sendCircleMsgResult);
    }
    if (auto *list = handler<Protocol_getCircle>(Protocol::GetCircle))
        connect(list, &Protocol_getCircle::recvCircle, this, &EkCirclePrivate::slot_onRecvCircle);
    if (auto *members = handler<Protocol_getCircleUser>(Protocol::GetCircleUser))
        connect(members, &Protocol_getCircleUser::recvCircleUser, this, &EkCirclePrivate::slot_onRecvCircleUser);
    if (auto *manage = handler<Protocol_manageCircle>(Protocol::ManageCircle))
        connect(manage, &Protocol_manageCircle::manageResult, this, &EkCirclePrivate::slot_manageResult);
    // Both manage handlers call their signal manageResult. Separate slots keep the answers apart,
    // and those about members leave the facade as manageUserResult.
    if (auto *manageUsers = handler<Protocol_manageCircleUser>(Protocol::ManageCircleUser))
        connect(manageUsers, &Protocol_manageCircleUser::manageResult, this, &EkCirclePrivate::slot_manageUserResult);
    if (auto *quit = handler<Protocol_quitCircle>(Protocol::QuitCircle))
        connect(quit, &Protocol_quitCircle::quitResult, this, &EkCirclePrivate::slot_quitResult);
    // Signal to signal with q as the receiver, so no slot of this class takes part and the variant
    // goes out as it came.
    if (auto *cancel = handler<Protocol_cancelCircle>(Protocol::CancelCircle))
        connect(cancel, &Protocol_cancelCircle::cancelResult, q, &EkCircle::cancelResult);
    if (auto *save = handler<Protocol_saveCircle>(Protocol::SaveCircle))
        connect(save, &Protocol_saveCircle::saveResult, this, &EkCirclePrivate::slot_saveResult);
    if (auto *search = handler<Protocol_searchCircle>(Protocol::SearchCircle)) {
        connect(search, &Protocol_searchCircle::searchCircleResult, this, &EkCirclePrivate::slot_searchCircleResult);
        connect(search, &Protocol_searchCircle::searchUserResult, this, &EkCirclePrivate::slot_searchUserResult);
    }
    // The notice answers also go straight to the facade's signals. These connections end with q,
    // not with this object.
    if (auto *notice = handler<Protocol_Notice>(Protocol::Notice)) {
        connect(notice, &Protocol_Notice::sendNoticeResult, q, &EkCircle::sendNoticeResult);
        connect(notice, &Protocol_Notice::recvNotice, q, &EkCircle::recvNotice);
        connect(notice, &Protocol_Notice::recvOtherNotice, q, &EkCircle::recvOtherNotice);
    }
}

void EkCirclePrivate::getCircelRoamMessage(QVariantMap map)
{
    if (auto *handler = enterprise())
        handler->getCircelRoamMessage(map);
}

void EkCirclePrivate::slot_recvCircleRoamMsg(QVariantMap args)
{
    emit q->recvCircleRoamMsg(args);
}

// Join requests, recommendations and the replies to both share the Protocol_applyCircle handler.
// The map is handed over as it is, so nothing here checks that its keys are present.
void EkCirclePrivate::applyCircle(QVariant map)
{
    if (auto *apply = handler<Protocol_applyCircle>(Protocol::ApplyCircle))
        apply->applyCircle(map);
}

void EkCirclePrivate::applyCircleReply(QVariant map)
{
    if (auto *apply = handler<Protocol_applyCircle>(Protocol::ApplyCircle))
        apply->applyCircleReply(map);
}

void EkCirclePrivate::recommendCircle(QVariant map)
{
    if (auto *apply = handler<Protocol_applyCircle>(Protocol::ApplyCircle))
        apply->recommendCircle(map);
}

void EkCirclePrivate::recommendCircleReply(QVariant map)
{
    if (auto *apply = handler<Protocol_applyCircle>(Protocol::ApplyCircle))
        apply->recommendCircleReply(map);
}

void EkCirclePrivate::sendCircleMsg(const EkCircleMessageArgs &args)
{
    // Any login status other than 1 counts as not logged in. The failure is emitted before this
    // method returns, so a directly connected listener runs inside the caller's own call.
    if (EkGlobal::getInstance()->getLoginStatus() != 1) {
        // The argument is const, so the status is set on a copy; the caller's record keeps its old
        // status and learns of the failure only through the signal. The copy keeps msgid and uuid,
        // by which a listener can find the message.
        EkCircleMessageArgs notSent = args;
        notSent.status = 6;
        emit q->sigSendStatusChanged(notSent);
        return;
    }
    // Only the fields needed for sending are handed over; status, senderEkid and time stay behind.
    // QUuid turns text that is no valid UUID, such as "abc", into the null UUID, so the uuid has
    // to be set properly before the call.
    if (auto *message = handler<Protocol_circleMsg>(Protocol::CircleMsg))
        message->sendCircleMsg(args.circleid, args.msgid, args.type, args.msg, QUuid(args.uuid), args.extraList);
}

void EkCirclePrivate::sendCircleMsgReply(QVariant map)
{
    if (auto *message = handler<Protocol_circleMsg>(Protocol::CircleMsg))
        message->sendCircleMsgReply(map);
}

// One handler serves both lists. The listType goes out as "type", and slot_onRecvCircle reads the
// same key in the answer to choose the signal, so the numbers used in the two places have to stay
// the same.
void EkCirclePrivate::getCircle(QVariant map, int listType)
{
    if (auto *list = handler<Protocol_getCircle>(Protocol::GetCircle))
        list->getCircle(completed(map, {{QStringLiteral("type"), listType}}));
}

// Both keys are forced to 0. A caller that passes "version" 7 still has 0 handed to the handler.
void EkCirclePrivate::getCircleUser(QVariant map)
{
    if (auto *members = handler<Protocol_getCircleUser>(Protocol::GetCircleUser))
        members->getCircleUser(completed(map, {{QStringLiteral("type"), 0}, {QStringLiteral("version"), 0}}));
}

void EkCirclePrivate::manageCircle(QVariant map)
{
    if (auto *manage = handler<Protocol_manageCircle>(Protocol::ManageCircle))
        manage->manageCircle(map);
}

void EkCirclePrivate::manageCircleUser(QVariant map)
{
    if (auto *manageUsers = handler<Protocol_manageCircleUser>(Protocol::ManageCircleUser))
        manageUsers->manageCircleUser(map);
}

void EkCirclePrivate::quitCircle(QVariant map)
{
    if (auto *quit = handler<Protocol_quitCircle>(Protocol::QuitCircle))
        quit->quitCircle(map);
}

void EkCirclePrivate::cancelCircle(QVariant map)
{
    if (auto *cancel = handler<Protocol_cancelCircle>(Protocol::CancelCircle))
        cancel->cancelCircle(map);
}

void EkCirclePrivate::saveCircle(QVariant map)
{
    if (auto *save = handler<Protocol_saveCircle>(Protocol::SaveCircle))
        save->saveCircle(map);
}

void EkCirclePrivate::search(QVariant map)
{
    if (auto *searchHandler = handler<Protocol_searchCircle>(Protocol::SearchCircle))
        searchHandler->search(map);
}

// The second source of sigSendStatusChanged: verdicts from the handler pass through here, while
// sendCircleMsg itself emits the status for a message it did not hand over.
void EkCirclePrivate::slot_sendCircleMsgResult(const EkCircleMessageArgs &args)
{
    emit q->sigSendStatusChanged(args);
}

void EkCirclePrivate::slot_recvCircleMsg(const EkCircleMessageArgs &args)
{
    emit q->sigRecvCircleMsg(args);
}

void EkCirclePrivate::slot_applySendResult(QVariant variant)
{
    emit q->applySendResult(variant);
}

void EkCirclePrivate::slot_applyRequest(QVariant variant)
{
    emit q->applyRequest(variant);
}

void EkCirclePrivate::slot_applyReply(QVariant variant)
{
    emit q->applyReply(variant);
}

void EkCirclePrivate::slot_applyReplyResult(QVariant variant)
{
    emit q->applyReplyResult(variant);
}

void EkCirclePrivate::slot_recommendSendResult(QVariant variant)
{
    emit q->recommendSendResult(variant);
}

void EkCirclePrivate::slot_recommendReplyResult(QVariant variant)
{
    emit q->recommendReplyResult(variant);
}

void EkCirclePrivate::slot_adminReplyResult(QVariant variant)
{
    emit q->adminReplyResult(variant);
}

void EkCirclePrivate::slot_adminReplytoRecommend(QVariant variant)
{
    emit q->adminReplytoRecommend(variant);
}

void EkCirclePrivate::slot_agreeToRecommend(QVariant variant)
{
    emit q->agreeToRecommend(variant);
}

// Own circles (type 0) and an organisation's (type 1) go out apart; any other type nowhere.
void EkCirclePrivate::slot_onRecvCircle(QVariant variant)
{
    // toInt() gives 0 for a missing or non-numeric "type", so an answer without the key is
    // reported as the own circles through recvCircle. A "type" of 2 emits nothing.
    const int listType = variant.toMap().value(QStringLiteral("type")).toInt();
    if (listType == 1)
        emit q->recvEnCircle(variant);
    else if (listType == 0)
        emit q->recvCircle(variant);
}

void EkCirclePrivate::slot_onRecvCircleUser(QVariant variant)
{
    emit q->recvCircleUser(variant);
}

void EkCirclePrivate::slot_manageResult(QVariant variant)
{
    emit q->manageResult(variant);
}

void EkCirclePrivate::slot_manageUserResult(QVariant variant)
{
    emit q->manageUserResult(variant);
}

void EkCirclePrivate::slot_quitResult(QVariant variant)
{
    emit q->quitResult(variant);
}

void EkCirclePrivate::slot_saveResult(QVariant variant)
{
    emit q->saveResult(variant);
}

void EkCirclePrivate::slot_searchCircleResult(QVariant variant)
{
    emit q->searchCircleResult(variant);
}

void EkCirclePrivate::slot_searchUserResult(QVariant variant)
{
    emit q->searchUserResult(variant);
}

// Creating the private half also makes the connections, so the relays are in place when this
// constructor returns.
EkCircle::EkCircle()
    : d(new EkCirclePrivate(this))
{
}

EkCircle::~EkCircle()
{
    // The private half is created without a QObject parent, so nothing else deletes it. Its end
    // also drops the connections that have it as receiver.
    delete d;
}

void EkCircle::getCircelRoamMessage(QVariantMap map)
{
    d->getCircelRoamMessage(map);
}

void EkCircle::applyCircle(QVariant map)
{
    d->applyCircle(map);
}

void EkCircle::applyCircleReply(QVariant map)
{
    d->applyCircleReply(map);
}

void EkCircle::recommendCircle(QVariant map)
{
    d->recommendCircle(map);
}

void EkCircle::recommendCircleReply(QVariant map)
{
    d->recommendCircleReply(map);
}

void EkCircle::sendCircleMsg(const EkCircleMessageArgs &args)
{
    d->sendCircleMsg(args);
}

void EkCircle::sendCircleMsgReply(QVariant map)
{
    d->sendCircleMsgReply(map);
}

// Differs from getEnCircle only in the number passed on, which replaces any "type" in the caller's
// map.
void EkCircle::getCircle(QVariant map)
{
    d->getCircle(map, 0);
}

// The 1 becomes "type" in the request, and an answer carrying "type" 1 comes out as recvEnCircle.
void EkCircle::getEnCircle(QVariant map)
{
    d->getCircle(map, 1);
}

void EkCircle::getCircleUser(QVariant map)
{
    d->getCircleUser(map);
}

void EkCircle::manageCircle(QVariant map)
{
    d->manageCircle(map);
}

void EkCircle::manageCircleUser(QVariant map)
{
    d->manageCircleUser(map);
}

void EkCircle::quitCircle(QVariant map)
{
    d->quitCircle(map);
}

void EkCircle::cancelCircle(QVariant map)
{
    d->cancelCircle(map);
}

void EkCircle::saveCircle(QVariant map)
{
    d->saveCircle(map);
}

void EkCircle::search(QVariant map)
{
    d->search(map);
}

// Saving and fetching a notice use the same handler and differ in the "type" set here, whatever
// the caller's map says. The enumerator is cast to int so that the variant holds a plain number.
void EkCircle::sendNotice(QVariant map)
{
    if (auto *notice = handler<Protocol_Notice>(Protocol::Notice))
        notice->sendNotice(completed(map, { { QStringLiteral("type"), int(Protocol_Notice::SaveCircleNotice) } }));
}

// The answer does not come from this call but over the recvNotice connection that the private half
// made at construction.
void EkCircle::getNotice(QVariant map)
{
    if (auto *notice = handler<Protocol_Notice>(Protocol::Notice))
        notice->getNotice(completed(map, { { QStringLiteral("type"), int(Protocol_Notice::CircleNotice) } }));
}

EKSDK_END_NAMESPACE
