/*
 * Sends circle texts and keeps the stored message rows, the views and the recent list in step with
 * what the library reports. A send hands each piece to EkCircle, then stores an outgoing row in
 * state 0 and puts its GUID under watch in m_sendTimeout. Later reports find that row by GUID,
 * circle and sending side, so a GUID must stay with its row for the row's whole life. Reading,
 * deleting and state changes act on the table first and refresh the models afterwards, because the
 * views show what the table holds.
 */
#include "circlecontroller.h"

#include "cdatabase.h"
#include "chatrecordrules.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "circlesendtimeout.h"
#include "circlesync.h"
#include "datamanager.h"
#include "ekcircle.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkCircle;
using EKSDK_NAMESPACE::EkCircleMessageArgs;
using R = CircleMsgTableModel;

namespace {

CircleMsgTableModel *messages()
{
    return qobject_cast<CircleMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circlemsg")));
}

QString ownEkid()
{
    return DataManager::getInstance()->myselfText();
}


} // namespace

// The text goes in pieces of m_s_maxSendWidth characters that never split a surrogate pair; the
// first keeps a given number and GUID, every further piece gets new ones. The library's call comes first: while not
// logged in its status 6 arrives within it and writes the row.
void CircleController::sendCircleMsg(
    QString strCircleId, QString strMsg, int msgtype, QStringList strExtraList, int msgid, QUuid guid)
{
    DataManager *data = DataManager::getInstance();
    const QStringList pieces = ChatRecordRules::textPieces(strMsg, m_s_maxSendWidth);
    for (int i = 0; i < pieces.size(); ++i) {
        // Only -1 asks for a new number. The 0 that reSendCircleMsg passes is kept for the first
        // piece.
        if (i > 0 || msgid == -1)
            msgid = data->createCircleMsgId();
        if (i > 0 || guid.isNull())
            guid = data->createNewMsgId();
        const QString &piece = pieces.at(i);
        EkCircleMessageArgs args;
        args.circleid = strCircleId.toInt();
        args.msgid = msgid;
        args.uuid = guid.toString();
        args.msg = piece;
        args.extraList = strExtraList;
        args.type = uchar(msgtype);
        args.status = 0;
        args.senderEkid = -1;
        args.time = QDateTime::currentDateTime();
        EkCircle::getInstance()->sendCircleMsg(args);
        // Only type 0 gets its row here. The record of an uploaded file, picture or clip was
        // written before its upload began, so _finishTransfer can send through this method without
        // adding a second one.
        if (msgtype == 0) {
            addSendCircleMsg(piece, strCircleId, guid, 0, strExtraList);
            m_sendTimeout->watch(strCircleId, args.uuid);
        }
    }
    updateMsgModel(strCircleId, 0);
    _refreshRecentList();
}

// Gives the new row's id, or -1 when the table is missing or insertUnlessStored yields no positive
// id; _sendFile then starts no transfer. A file (type 3) begins in state -1 and other types in 0,
// so setMessageTimeoutStatus, which looks for 0, passes over files still being uploaded.
int CircleController::addSendCircleMsg(
    const QString &strMsg, const QString &strCircleId, QUuid guid, int msgtype, QStringList list)
{
    CircleMsgTableModel *table = messages();
    if (!table)
        return -1;
    const int id = table->insertUnlessStored(CircleSync::sentRow(guid.toString(), strCircleId, strMsg, QDateTime::currentDateTime(),
                                                 msgtype == 3 ? -1 : 0, msgtype, list),
        guid, strCircleId, 1);
    if (id <= 0)
        return -1;
    if (msgtype != 1 && msgtype != 2)
        emit _chatModel(strCircleId)->sigAddItemToList(guid.toString(), -1);
    return id;
}

// Sends a stored message again under its old GUID, so that status reports reach the existing row.
// State and time are reset before the send, because a status can arrive within sendCircleMsg and a
// later reset would overwrite it.
void CircleController::reSendCircleMsg(int id)
{
    CircleMsgTableModel *table = messages();
    if (!table)
        return;
    table->updateOneRow(
        { { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, 0 } }, { { R::IdRole, id } });
    const QVariantMap row = table->getMsgInfoById(id);
    if (row.isEmpty())
        return;
    sendCircleMsg(row.value(QStringLiteral("circleid")).toString(), row.value(QStringLiteral("content")).toString(),
        row.value(QStringLiteral("msgtype")).toInt(), { row.value(QStringLiteral("atuserlist")).toString() }, 0,
        QUuid(row.value(QStringLiteral("msgid")).toString()));
}

// A state for a row that is gone, or for a GUID this client never stored, is dropped: only the
// not-logged-in state writes the row of a message being sent.
void CircleController::slot_onMessageStatusChanged(const EkCircleMessageArgs &args)
{
    CircleMsgTableModel *table = messages();
    const QString circleid = QString::number(args.circleid);
    const QUuid guid(args.uuid);
    if (!table || guid.isNull())
        return;
    // The 1 limits the search to sent rows, matching SendRole in the update below.
    if (table->containsMsgId(guid, circleid, 1)) {
        table->updateOneRow({ { R::DatetimeRole, args.time }, { R::MsgStateRole, args.status } },
            { { R::LoginEkidRole, ownEkid() }, { R::MsgIdRole, guid.toString() }, { R::CircleIdRole, circleid },
                { R::SendRole, 1 } });
    } else if (args.status == 6) {
        // The row is built from the report itself, since sendCircleMsg stores its own only after
        // the library call returns. That later insert goes through insertUnlessStored with the
        // same GUID.
        table->insertUnlessStored(
            CircleSync::sentRow(guid.toString(), circleid, args.msg, args.time, args.status, args.type, args.extraList), guid,
            circleid, 1);
    } else {
        return;
    }
    updateMsgModel(circleid, 0);
    emit _chatModel(circleid)->sigUpdateItem(args.uuid);
    _refreshRecentList();
}

void CircleController::readCircleMsg(QString strCircleId)
{
    if (CircleMsgTableModel *table = messages())
        table->readCircleMsg(strCircleId);
    _refreshRecentList();
    emit _chatModel(strCircleId)->sigUpdateList();
}

void CircleController::delCircleMsg(QString strCircleId)
{
    // The rows go first, so that the recent list and both models read what is left.
    if (CircleMsgTableModel *table = messages())
        table->delCircleMsg(strCircleId);
    _refreshRecentList();
    _updateBothModels(strCircleId);
    emit _chatModel(strCircleId)->sigClearList();
}

void CircleController::cleanCircleMsg(QString strCircleId)
{
    // The chat model's table clears the rows and empties its window at once.
    _chatModel(strCircleId)->cleanMessages();
    updateMsgModel(strCircleId, 0);
}

void CircleController::updateMsgState(QString strCircleId, int id, int msgstate)
{
    if (CircleMsgTableModel *table = messages())
        table->updateCircleMsgStateById(id, msgstate);
    _updateBothModels(strCircleId);
    emit _chatModel(strCircleId)->sigUpdateList();
}

void CircleController::delCircleMsgById(QString strCircleId, int id)
{
    if (CircleMsgTableModel *table = messages())
        table->delCircleMsgById(id, false);
    updateMsgModel(strCircleId, 0);
    // The history stays on the page the record was deleted from.
    if (CircleMsgBaseListModel *history = m_hashHistoryModel.value(strCircleId))
        history->refreshKeepingPage();
    _refreshRecentList();
}
