// Sending circle messages, their delivery states, a lost connection, and the per-row changes.
#include "circlecontrollerwidget.h"

#include "chatrecordrules.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "circlesendtimeout.h"
#include "circlesync.h"
#include "datamanager.h"
#include "ekcircle.h"
#include "filelistmodel.h"
#include "messagelistcontroller.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkCircle;
using EKSDK_NAMESPACE::EkCircleMessageArgs;
using R = CircleMsgTableModel;

namespace {

// Counted in QString characters, which are UTF-16 units: 2000 plain characters give pieces of 900,
// 900 and 200.
const int PieceSize = 900;
const int TextMsg = 0;
const int FileMsg = 3;
const int Sending = 0;
// State written by setMessageTimeoutStatus to messages that are still in the Sending state when
// the connection is lost.
const int TimedOut = 7;
const int HeartbeatLost = 1;

QString ownEkid()
{
    return DataManager::getInstance()->myselfText();
}

// Turns a null id into an empty string. In a WHERE clause a null QString would be bound as NULL,
// and an SQL comparison with NULL matches no row.
QString orgId()
{
    const QString id = DataManager::getInstance()->orgId();
    return id.isNull() ? QStringLiteral("") : id;
}


} // namespace

// The text goes in pieces of 900 characters that never split a surrogate pair; the first keeps a
// given number and guid, every further piece gets new ones. The library is asked first: while
// not logged in its status 6 arrives within the call and writes the row.
void CircleControllerWidget::sendCircleMsg(
    QString strCircleId, QString strMsg, int msgtype, QStringList strExtraList, int msgid, QUuid guid)
{
    DataManager *data = DataManager::getInstance();
    const QStringList pieces = ChatRecordRules::textPieces(strMsg, PieceSize);
    for (int i = 0; i < pieces.size(); ++i) {
        // With a given number 5 and a given guid, piece 0 keeps both, while piece 1 gets a new
        // number and a new guid. A number of -1 or a null guid asks for new values for the first
        // piece too.
        if (i > 0 || msgid == -1)
            msgid = data->createCircleMsgId();
        if (i > 0 || guid.isNull())
            guid = data->createNewMsgId();
        EkCircleMessageArgs args;
        args.circleid = strCircleId.toInt();
        args.msgid = msgid;
        args.uuid = guid.toString();
        args.msg = pieces.at(i);
        args.extraList = strExtraList;
        args.type = uchar(msgtype);
        args.status = 0;
        args.senderEkid = -1;
        args.time = QDateTime::currentDateTime();
        EkCircle::getInstance()->sendCircleMsg(args);
        // Text rows are stored here. For files, pictures and voice _sendFile stores the row itself
        // through addSendCircleMsg.
        if (msgtype == TextMsg) {
            // If a status has already written the row during the call above, the insert finds the
            // guid and leaves that row and its state alone. The same test keeps a message sent
            // again from getting a second row.
            addSendCircleMsg(pieces.at(i), strCircleId, guid, TextMsg, strExtraList);
            m_sendTimeout->watch(strCircleId, args.uuid);
        }
    }
    updateMsgModel(strCircleId, 0);
    _refreshRecent(strCircleId);
}

// Returns the new row id, or -1 when there is no table, the insert failed or the guid is stored
// already, so callers cannot tell these cases apart.
int CircleControllerWidget::addSendCircleMsg(
    const QString &content, const QString &circleid, QUuid guid, int msgtype, QStringList extra)
{
    if (!m_pCircleMsgTable)
        return -1;
    const int id = m_pCircleMsgTable->insertUnlessStored(
        CircleSync::sentRow(guid.toString(), circleid, content, QDateTime::currentDateTime(), msgtype == FileMsg ? -1 : Sending, msgtype, extra), guid, circleid,
        1);
    if (id <= 0)
        return -1;
    // Kinds 1 and 2 are voice and picture. Their rows are not announced to the chat here;
    // _sendFile adds the attachment row after this method returns.
    if (msgtype != 1 && msgtype != 2)
        emit getMsgModel(circleid, 0)->sigAddItemToList(guid.toString(), -1);
    return id;
}

void CircleControllerWidget::reSendCircleMsg(int id)
{
    if (!m_pCircleMsgTable)
        return;
    // Time and state are reset before the row is read, and the row then goes out under its stored
    // guid. Because the guid is unchanged, addSendCircleMsg finds the row and adds no copy.
    m_pCircleMsgTable->updateOneRow(
        { { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, Sending } }, { { R::IdRole, id } });
    const QVariantMap row = m_pCircleMsgTable->getMsgInfoById(id);
    if (row.isEmpty())
        return;
    sendCircleMsg(row.value(QStringLiteral("circleid")).toString(), row.value(QStringLiteral("content")).toString(),
        row.value(QStringLiteral("msgtype")).toInt(), { row.value(QStringLiteral("atuserlist")).toString() }, 0,
        QUuid(row.value(QStringLiteral("msgid")).toString()));
}

// A status for a guid without a sent row in the circle stores the row, at the current time.
void CircleControllerWidget::slot_onMessageStatusChanged(const EkCircleMessageArgs &args)
{
    if (!m_pCircleMsgTable)
        return;
    const QString circleid = QString::number(args.circleid);
    const QUuid guid(args.uuid);
    // The update is limited to the user's own sent row in the same circle. It also takes over the
    // time from the status, so a message can change its place in time order.
    if (m_pCircleMsgTable->containsMsgId(guid, circleid, 1)) {
        m_pCircleMsgTable->updateOneRow({ { R::DatetimeRole, args.time }, { R::MsgStateRole, args.status } },
            { { R::LoginEkidRole, ownEkid() }, { R::MsgIdRole, args.uuid }, { R::CircleIdRole, circleid },
                { R::SendRole, 1 } });
    } else {
        // A status that arrives while sendCircleMsg is still inside the library call comes through
        // here, as its row is not stored yet.
        m_pCircleMsgTable->insertUnlessStored(
            CircleSync::sentRow(args.uuid, circleid, args.msg, QDateTime::currentDateTime(), args.status, args.type, args.extraList), guid, circleid, 1);
    }
    updateMsgModel(circleid, 0);
    emit getMsgModel(circleid, 0)->sigUpdateItem(args.uuid);
    _refreshRecent(circleid);
}

// Reacts to the lost state alone. The listed files of each circle are cancelled first, then the
// messages still being sent are marked as timed out.
void CircleControllerWidget::slot_onNetHeartState(int state)
{
    if (state != HeartbeatLost)
        return;
    for (int i = 0; i < m_listFileModel.size(); ++i) {
        const QString circleid = m_listFileModel.at(i)->id();
        cancelFiles(circleid);
        _refreshRecent(circleid);
    }
    setMessageTimeoutStatus();
}

void CircleControllerWidget::setMessageTimeoutStatus()
{
    // Iterates over a copy, so the loop stays valid even if the member hash changes while models
    // are updated.
    const QHash<QString, CircleMsgBaseListModel *> models = m_hashMsgModel;
    for (auto it = models.cbegin(); it != models.cend(); ++it) {
        CircleMsgBaseListModel *model = it.value();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            // The search covers the rows loaded in the chat models, not the whole table.
            if (index.data(CircleMsgBaseListModel::MsgStateRole).toInt() != Sending)
                continue;
            // Guid and id are copied out first, because updateMsgModel may reload the model and
            // leave the index stale.
            const QString guid = index.data(CircleMsgBaseListModel::MsgIdRole).toString();
            const int id = index.data(CircleMsgBaseListModel::IdRole).toInt();
            m_pCircleMsgTable->updateStateById(id, TimedOut, false);
            updateMsgModel(it.key(), 0);
            emit model->sigUpdateItem(guid);
        }
    }
}

// ---- per-row and per-circle changes ----

void CircleControllerWidget::updateMsgState(QString strCircleId, int id, int msgstate)
{
    if (m_pCircleMsgTable)
        m_pCircleMsgTable->updateCircleMsgStateById(id, msgstate);
    _refreshBothModels(strCircleId);
    emit getMsgModel(strCircleId, 0)->sigUpdateList();
}

// The row must match the id, the organisation and the logged-in user. Returns false when there is
// no table.
bool CircleControllerWidget::updateTimeById(int id, QDateTime time)
{
    return m_pCircleMsgTable
        && m_pCircleMsgTable->updateOneRow({ { R::DatetimeRole, time } },
            { { R::IdRole, id }, { R::OrgIdRole, orgId() }, { R::LoginEkidRole, ownEkid() } });
}

// The pane drops the record's row where it is: a deletion on 消息记录 left it there.
void CircleControllerWidget::delCircleMsgById(QString strCircleId, int id)
{
    CircleMsgBaseListModel *chat = getMsgModel(strCircleId, 0);
    // The guid has to be looked up before the deletion, since the refreshed model may no longer
    // hold the record. An empty result means the chat model does not have the row, and no removal
    // is signalled.
    const QString msgId = chat->msgIdOfRecord(id);
    if (m_pCircleMsgTable)
        m_pCircleMsgTable->delCircleMsgById(id, false);
    _refreshBothModels(strCircleId);
    _refreshRecent(strCircleId);
    if (!msgId.isEmpty())
        emit chat->sigRemoveItem(msgId);
}

// Deletes the circle's messages in the table, reads both models and the recent list again, then
// tells the chat to empty its list at once instead of removing row by row.
void CircleControllerWidget::delCircleMsg(QString strCircleId)
{
    if (m_pCircleMsgTable)
        m_pCircleMsgTable->delCircleMsg(strCircleId);
    _refreshBothModels(strCircleId);
    _refreshRecent(strCircleId);
    emit getMsgModel(strCircleId, 0)->sigClearList();
}

void CircleControllerWidget::cleanCircleMsg(QString strCircleId)
{
    // The chat model's table clears the rows and empties its window at once.
    getMsgModel(strCircleId, 0)->cleanMessages();
    updateMsgModel(strCircleId, 0);
}

// No circle id: every circle's messages, and the recent lists read again whole.
void CircleControllerWidget::showPrompt(QString strCircleId, QString strText)
{
    emit sigCirclePrompt(strCircleId, strText);
}

void CircleControllerWidget::readCircleMsg(QString strCircleId)
{
    if (m_pCircleMsgTable)
        m_pCircleMsgTable->readCircleMsg(strCircleId);
    // Without a circle id there is no single chat model to notify, so the method ends after the
    // recent lists.
    if (strCircleId.isEmpty()) {
        MessageListController::getInstance()->refreshModel();
        return;
    }
    _refreshRecent(strCircleId);
    emit getMsgModel(strCircleId, 0)->sigUpdateList();
}
