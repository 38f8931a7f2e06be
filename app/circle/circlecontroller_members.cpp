// Mentions and the member picker, join requests, leaving and dissolving circles.

#include "circlecontroller.h"

#include "authmsglistmodel.h"
#include "authmsgtablemodel.h"
#include "cdatabase.h"
#include "circlemention.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "circlesync.h"
#include "circletablemodel.h"
#include "circleuserlistmodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "datamanager.h"
#include "ekcircle.h"
#include "filesharecontroller.h"

#include <QClipboard>
#include <QGuiApplication>

using EKSDK_NAMESPACE::EkCircle;

QVariantList CircleController::getAtMsgAlert(QString circleid)
{
    return CircleMention::alerts(circleid);
}

// Marks one mention as read by its row id: the first map holds the values to set, the second
// selects the row. Without a table the answer is false.
bool CircleController::atmsgReadClicked(int id)
{
    CircleMsgTableModel *table = _messageTable();
    return table
        && table->updateOneRow({ { CircleMsgTableModel::AtReadRole, true } }, { { CircleMsgTableModel::IdRole, id } });
}

void CircleController::setAllMsgAtRead(QString circleid)
{
    if (CircleMsgTableModel *table = _messageTable())
        table->setAllMsgAtRead(circleid);
}

// A message beyond the loaded rows pages back once, so that a later click can find it.
int CircleController::getAtMsgPostion(QString circleid, int id)
{
    // Only loaded rows are searched. The answer is -1 even if the page requested below brings the
    // row in, so the caller has to ask again.
    CircleMsgBaseListModel *model = _chatModel(circleid);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(CircleMsgTableModel::IdRole).toInt() == id)
            return row;
    }
    getMoreRecord(circleid);
    return -1;
}

QVariantList CircleController::getCircleChatUserLately(QString circleid)
{
    return CircleMention::recentPickerEntries(circleid);
}

QVariantList CircleController::getCircleChatUserByInputed(QString circleid, QString inputedText)
{
    return CircleMention::typedPickerEntries(circleid, inputedText);
}

// The text comes from the caller, but the list of mentioned accounts is read from the stored
// record, so id must belong to the same message as msgtxt's source.
QString CircleController::getCircleChatMsgRichText(int id, QString msgtext)
{
    return CircleMention::displayMarkup(msgtext, getCircleMsgById(id).value(QStringLiteral("atuserlist")).toString(),
        DataManager::getInstance()->myselfText(), CircleMention::employeeName, true);
}

QVariantMap CircleController::getCircleUserInfoByEkid(QString circleid, QString strEkid)
{
    CircleUserTableModel *table = _memberTable();
    return table ? table->getUserName(circleid, strEkid) : QVariantMap();
}

QString CircleController::markMentions(QString text, QStringList names)
{
    // One replace call already changes each occurrence of a name, so a repeated name would only
    // run again over markup inserted before. The trailing space is part of the match: with the
    // name "Ann", "@Ann " is replaced while "@Anna " is left alone.
    names.removeDuplicates();
    for (const QString &name : names)
        text.replace(QLatin1Char('@') + name + QLatin1Char(' '), CircleMention::inputMarkup(name));
    return text;
}

bool CircleController::copyText(int id)
{
    const QVariantMap record = getCircleMsgById(id);
    // The test for an empty record is needed beside the type test: a missing msgtype also converts
    // to 0 and would pass as a text message.
    if (record.isEmpty() || record.value(QStringLiteral("msgtype")).toInt() != 0)
        return false;
    QGuiApplication::clipboard()->setText(CircleMention::withoutInputMarkup(record.value(QStringLiteral("content")).toString()));
    return true;
}

// Join requests.

namespace {

// Account number 0 gives an empty string, so callers can test isEmpty instead of comparing with a
// literal "0".
QString ownEkidText()
{
    const quint32 own = DataManager::getInstance()->getMyself()->ekid;
    return own == 0 ? QString() : QString::number(own);
}

} // namespace

void CircleController::readAuthMsg()
{
    if (AuthMsgTableModel *table = _authTable())
        table->readAuthMsg();
    _refreshRecentList();
}

int CircleController::getCircleAuthMsgUnRead()
{
    AuthMsgTableModel *table = _authTable();
    return table ? table->getUnReadCount() : 0;
}

void CircleController::applyCircle(QVariant map)
{
    EkCircle::getInstance()->applyCircle(map);
}

// The row turns agreed or refused at once; a refusal by the service makes it pending again.
void CircleController::applyCircleReply(QVariant map)
{
    // The reply is recorded before it is sent, so that its result finds something to settle
    // against in slot_onApplyReplyResult.
    m_replies.record(map.toMap());
    EkCircle::getInstance()->applyCircleReply(map);
}

void CircleController::slot_onApplyReplyResult(QVariant variant)
{
    const QVariantMap result = variant.toMap();
    // The service adds the applicant without telling the administrator's own session.
    if (m_replies.settle(result))
        slot_onGetCircleUser(result.value(QStringLiteral("circleid")).toString());
    // The result is passed on whether or not settle asked for a new member list.
    emit applyReplyResult(variant);
}

QObject *CircleController::getAuthMsgModel()
{
    // The model is built on the first call and reused afterwards, but refreshed on each call.
    if (!m_pAuthMsgModel)
        m_pAuthMsgModel = new AuthMsgListModel(this);
    m_pAuthMsgModel->refresh();
    return m_pAuthMsgModel;
}

// Clearing the pointer lets the next getAuthMsgModel build a new model, and a second call here
// deletes null, which does nothing. Pointers handed out earlier are invalid afterwards.
void CircleController::delAuthMsgModel()
{
    delete m_pAuthMsgModel;
    m_pAuthMsgModel = nullptr;
}

// Only an administrator of the circle answers join requests; a recommendation (no applicant)
// is kept as it comes.
void CircleController::slot_onRecvApplyRequest(QVariant map)
{
    m_joinRequests.take(map.toMap());
}

int CircleController::addCircleAuthMsg(const QVariantMap &map)
{
    AuthMsgTableModel *table = _authTable();
    if (!table)
        return -1;
    // The circle id passes through a number, so text and numeric forms end up as the same decimal
    // string; a missing id becomes "0".
    return table->addAuthMsg(map.value(QStringLiteral("ekid")).toString(),
        QString::number(map.value(QStringLiteral("circleid")).toLongLong()),
        map.value(QStringLiteral("authinfo")).toString(), map.value(QStringLiteral("name")).toString(),
        map.value(QStringLiteral("state")).toInt());
}

void CircleController::setCircleAuthMsg(QVariantMap map)
{
    // The entry is stored before the unread count is read, so the count reflects the table with
    // it. The tray blinks only when raiseAuthWindow reports false.
    addCircleAuthMsg(map);
    _refreshRecentList();
    if (CircleSync::raiseAuthWindow(getCircleAuthMsgUnRead()))
        return;
    CircleSync::blinkTray();
}

// Leaving and dissolving.

void CircleController::quitCircle(QString strCircleId)
{
    EkCircle::getInstance()->quitCircle(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

void CircleController::cancelCircle(QString strCircleId)
{
    EkCircle::getInstance()->cancelCircle(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

// Removes the circle's messages, members and own row, then runs the two list-finish slots
// directly, after the rows are gone. Callers that still need the circle's name or creator must
// read them before calling this.
void CircleController::deleteCircleRelatedMsg(QString circleid)
{
    if (CircleMsgTableModel *table = _messageTable())
        table->deleteCircleMsg(circleid);
    if (CircleUserTableModel *table = _memberTable()) {
        CircleSync::dropPendingMerges(table, circleid);
        table->deleteCircleUser(circleid);
    }
    if (auto *table = _circleTable())
        table->deleteCircleById(circleid);
    slot_onRecvEnCircleFinish();
    slot_onRecvCircleFinish();
    // take removes the entry as well as returning it, so a later _refreshMembers finds no dangling
    // model. For a circle without a model it yields null, and the delete does nothing.
    delete m_hashUserModel.take(circleid);
}

void CircleController::deleteFileShareItem(QString circleid)
{
    const int circleShare = 4;
    FileShareController::getInstance()->delThemeRelatedModel(circleid, circleShare);
    FileShareController::getInstance()->delFileShareTableRecord(circleid, circleShare);
}

void CircleController::_refreshMembers(const QString &circleid)
{
    // value returns null for a circle whose member model was not built, and then there is nothing
    // to refresh.
    if (CircleUserListModel *model = m_hashUserModel.value(circleid))
        model->refresh();
}

// Handles four kinds of membership change, chosen by type. Type 0 answers the user's own request
// to leave, type 1 reports a member who left, and type 2 is split by edittype: 2 is a removal, 0
// fetches circles and members again, 1 only the members. Other combinations change nothing.
void CircleController::slot_onQuitResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    const int type = answer.value(QStringLiteral("type")).toInt();
    const int edittype = answer.value(QStringLiteral("edittype")).toInt();
    const QString member = answer.value(QStringLiteral("ekid")).toString();
    const QString own = ownEkidText();
    const QString circleid = QString::number(answer.value(QStringLiteral("circleid")).toLongLong());
    auto *circleTable = _circleTable();
    // The name is read up front because some branches below delete the circle's row, and the
    // notices built after that still have to show it.
    const QString name = circleTable ? circleTable->getCircleNameById(circleid) : QString();
    answer.insert(QStringLiteral("name"), name);
    CircleUserTableModel *members = _memberTable();
    if (type == 0) {
        if (answer.value(QStringLiteral("result")).toInt() == 0) {
            // The local rows go before the signals, so a listener that reads the tables finds the
            // circle already removed. A result other than 0 keeps the local data and only reports
            // the answer.
            deleteCircleRelatedMsg(circleid);
            _refreshRecentList();
            emit quitResult(variant);
            emit recvCancelResult(circleid);
            deleteFileShareItem(circleid);
        } else {
            emit quitResult(variant);
        }
    } else if (type == 1) {
        // Only an administrator gets a notice that someone left. Both the role and the leaving
        // member's name come from the member table, so the member's row is deleted after this
        // block; if the row has no name, Core is asked for one.
        if (members && members->loginEkidIsAdministrator(circleid, own) != 0) {
            QString memberName = members->getUserInfoByEkid(circleid, member).value(QStringLiteral("name")).toString();
            if (memberName.isEmpty())
                memberName = Core::getInstance()->getNameByEkid(member, QString());
            answer.insert(QStringLiteral("state"), int(AuthMsgTableModel::Information));
            answer.insert(QStringLiteral("authinfo"), memberName + QStringLiteral("已退出群组 ") + name);
            setCircleAuthMsg(answer);
        }
        if (members)
            members->deleteCircleUserByEkid(circleid, member);
        _refreshMembers(circleid);
    } else if (type == 2 && edittype == 2 && !own.isEmpty() && member == own) {
        // This branch needs a non-empty own id: otherwise an answer without an ekid would equal an
        // unknown own account, and the circle would be wiped locally.
        deleteCircleRelatedMsg(circleid);
        answer.insert(QStringLiteral("state"), int(AuthMsgTableModel::Information));
        answer.insert(QStringLiteral("authinfo"), QStringLiteral("你已被管理员移出群组 ") + name);
        setCircleAuthMsg(answer);
        emit closeCircleChatView(circleid, 0);
        deleteFileShareItem(circleid);
    } else if (type == 2 && edittype == 2) {
        CircleSync::removePushedMember(circleid, answer);
        _refreshMembers(circleid);
        deleteFileShareItem(circleid);
    } else if (type == 2 && edittype == 0) {
        getEnCircle(DataManager::getInstance()->orgId());
        // The list asks for the members of new circles only; this one may be listed already.
        slot_onGetCircleUser(circleid);
    } else if (type == 2 && edittype == 1) {
        slot_onGetCircleUser(circleid);
    }
}

// A dissolve push is believed only from the circle's stored creator.
void CircleController::slot_onCancelResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    const QString circleid = QString::number(answer.value(QStringLiteral("circleid")).toULongLong());
    auto *circleTable = _circleTable();
    // The stored row is read before _removeCircle deletes it, since the notice texts need the
    // circle's name.
    const QVariantMap stored = circleTable ? circleTable->getCircleFromLocal(circleid) : QVariantMap();
    const QString name = stored.value(QStringLiteral("circlename")).toString();
    answer.insert(QStringLiteral("name"), name);
    answer.insert(QStringLiteral("state"), int(AuthMsgTableModel::Information));
    answer.insert(QStringLiteral("ekid"), ownEkidText());
    if (answer.value(QStringLiteral("type")).toInt() == 0) {
        emit cancelResult(variant);
        // The answer to the user's own request has been announced by now, failure included; a
        // result other than 0 leaves the circle in place.
        if (answer.value(QStringLiteral("result")).toInt() != 0)
            return;
        answer.insert(QStringLiteral("authinfo"), QStringLiteral("你已解散群组 ") + name);
        setCircleAuthMsg(answer);
        _removeCircle(circleid);
        return;
    }
    const quint64 creator = answer.value(QStringLiteral("createekid")).toULongLong();
    // A push naming the user's own account as creator stops here, because the type 0 branch above
    // deals with the user's own dissolving.
    if (creator == DataManager::getInstance()->getMyself()->ekid)
        return;
    // This check relies on the stored circle, so it has to run before the rows are removed.
    if (!CircleSync::fromStoredCreator(answer))
        return;
    // The chat view is told to close while the circle's data still exists. The second argument is
    // 1 here and 0 when the user was removed from the circle.
    emit closeCircleChatView(circleid, 1);
    answer.insert(QStringLiteral("authinfo"), QStringLiteral("管理员已经解散群组 ") + name);
    setCircleAuthMsg(answer);
    _removeCircle(circleid);
}

// Common end of both dissolve paths. recvCancelResult goes out last, when messages, members and
// shared files have been cleared and the recent list is refreshed.
void CircleController::_removeCircle(const QString &circleid)
{
    deleteCircleRelatedMsg(circleid);
    _refreshRecentList();
    deleteFileShareItem(circleid);
    emit recvCancelResult(circleid);
}
