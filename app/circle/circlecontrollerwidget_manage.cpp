// Circle management: requests, leaving, removal, dissolving, join requests and notices.
#include "circlecontrollerwidget.h"

#include "authmsgtablemodel.h"
#include "cdatabase.h"
#include "circlelistmodel.h"
#include "circlemsgtablemodel.h"
#include "circlenotice.h"
#include "circlesync.h"
#include "circletablemodel.h"
#include "circleuserlistmodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekcircle.h"
#include "filesharecontroller.h"
#include "messagelistcontroller.h"

using EKSDK_NAMESPACE::EkCircle;

namespace {

// Values of "type" in the leave and membership answers; the dissolve answer uses OwnAnswer too. A
// missing type reads as 0 and so counts as the user's own answer, which is why success is tested
// separately.
enum { OwnAnswer = 0, MemberLeft = 1, MembershipChanged = 2 };
// Values of "edittype", which is looked at only when the type is MembershipChanged.
enum { MemberAdded = 0, MemberEdited = 1, MemberRemoved = 2 };
const int CircleShare = 4;
// A type of the member management result, unrelated to CircleShare although both are 4.
const int MembersChanged = 4;

// The cast is unchecked: the name and the Model type given by the caller must belong together. The
// result can be null, and callers test it before use.
template <typename Model> Model *table(const char *name)
{
    return static_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(name)));
}

QString own()
{
    return DataManager::getInstance()->myselfText();
}

// Has to be asked before the circle's row is deleted, since the notices about leaving and
// dissolving still need the name afterwards.
QString circleName(const QString &circleid)
{
    auto *circles = table<CircleTableModel>("circle");
    return circles ? circles->getCircleNameById(circleid) : QString();
}

// toInt gives 0 for a missing or unreadable value as well, and 0 is the success code, so the
// conversion itself must also have worked. A result of 0 succeeds; 5, or no result at all, does
// not.
bool succeeded(const QVariantMap &answer)
{
    bool isNumber = false;
    return answer.value(QStringLiteral("result")).toInt(&isNumber) == 0 && isNumber;
}

} // namespace

// ---- requests ----

void CircleControllerWidget::saveCircle(QVariant circleInfo)
{
    EkCircle::getInstance()->saveCircle(circleInfo);
}

void CircleControllerWidget::manageCircleUser(QVariant circleUsers)
{
    EkCircle::getInstance()->manageCircleUser(circleUsers);
}

void CircleControllerWidget::manageCircle(QVariant variant)
{
    EkCircle::getInstance()->manageCircle(variant);
}

void CircleControllerWidget::quitCircle(QString strCircleId)
{
    EkCircle::getInstance()->quitCircle(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

void CircleControllerWidget::cancelCircle(QString strCircleId)
{
    EkCircle::getInstance()->cancelCircle(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

void CircleControllerWidget::searchCircle(QString where)
{
    EkCircle::getInstance()->search(QVariantMap { { QStringLiteral("searchtype"), 0 },
        { QStringLiteral("wherecondition"), QVariantMap { { QStringLiteral("0"), where } } } });
}

void CircleControllerWidget::applyCircle(QVariant variant)
{
    EkCircle::getInstance()->applyCircle(variant);
}

// The row shows the answer at once; a refusal by the service puts it back (slot_onApplyReplyResult).
void CircleControllerWidget::applyCircleReply(QVariant variant)
{
    // Recorded before the request goes out, so that settle finds the reply when its result
    // arrives.
    m_replies.record(variant.toMap());
    EkCircle::getInstance()->applyCircleReply(variant);
}

// The result is passed on whether or not it settled a recorded reply; the member list is read
// again only when settle says so.
void CircleControllerWidget::slot_onApplyReplyResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    // The service adds the applicant without telling the administrator's own session.
    if (m_replies.settle(answer))
        slot_onGetCircleUser(answer.value(QStringLiteral("circleid")).toString());
    emit applyReplyResult(variant);
}

void CircleControllerWidget::sendNotice(QVariant variant)
{
    EkCircle::getInstance()->sendNotice(variant);
}

void CircleControllerWidget::getNotice(QString strCircleId)
{
    EkCircle::getInstance()->getNotice(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

// Writes the table only; slot_onRecvNotice refreshes the circle list after calling it.
void CircleControllerWidget::updateNotice(QString strOrgId, QString strCircleId, QString strNotice, QString strTime)
{
    if (auto *circles = table<CircleTableModel>("circle"))
        circles->updateCircleNotice(strOrgId, strCircleId, strNotice, strTime);
}

// ---- join requests and information rows ----

void CircleControllerWidget::readAuthMsg()
{
    // Marked as read before the recent lists are rebuilt, so that the rebuilt lists no longer
    // count these rows as unread.
    if (auto *requests = table<AuthMsgTableModel>("authmsg"))
        requests->readAuthMsg();
    MessageListController::getInstance()->refreshModel();
}

int CircleControllerWidget::getCircleAuthMsgUnRead()
{
    auto *requests = table<AuthMsgTableModel>("authmsg");
    return requests ? requests->getUnReadCount() : 0;
}

// Its join-request entry (kind 2) of the recent lists shows it: they are rebuilt.
void CircleControllerWidget::slot_onRecvApplyRequest(QVariant variant)
{
    m_joinRequests.take(variant.toMap());
}

// Stores the row and nothing more. setCircleAuthMsg is the call that also rebuilds the recent
// lists and draws the user's attention.
void CircleControllerWidget::addCircleAuthMsg(const QVariantMap &map)
{
    if (auto *requests = table<AuthMsgTableModel>("authmsg")) {
        requests->addAuthMsg(map.value(QStringLiteral("ekid")).toString(),
            QString::number(map.value(QStringLiteral("circleid")).toInt()),
            map.value(QStringLiteral("authinfo")).toString(), map.value(QStringLiteral("name")).toString(),
            map.value(QStringLiteral("state")).toInt());
    }
}

// The row is stored first, so both the rebuilt lists and the unread count already include it. The
// tray icon blinks only when raiseAuthWindow reports that it did not deal with the notice.
void CircleControllerWidget::setCircleAuthMsg(QVariantMap map)
{
    addCircleAuthMsg(map);
    MessageListController::getInstance()->refreshModel();
    if (CircleSync::raiseAuthWindow(getCircleAuthMsgUnRead()))
        return;
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}

void CircleControllerWidget::slot_onManageCircleUserResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    // The service tells the other members of a change, not the session that made it.
    const QString reread = CircleSync::membersToReread(answer);
    if (!reread.isEmpty())
        slot_onGetCircleUser(reread);
    // A result of type 4 can still cause the members to be read again above, but it is not passed
    // on as the result of a request.
    if (answer.value(QStringLiteral("type")).toInt() != MembersChanged)
        emit manageCircleUserResult(variant);
}

void CircleControllerWidget::slot_onSearchCircleResult(QVariant variant)
{
    emit searchCircleResult(variant);
}

// ---- leaving, removal, dissolving ----

// The user's own leave answer removes the circle only when the service agreed.
void CircleControllerWidget::slot_onQuitResult(QVariant variant)
{
    QVariantMap map = variant.toMap();
    const int type = map.value(QStringLiteral("type")).toInt();
    const QString ekid = map.value(QStringLiteral("ekid")).toString();
    const QString circleid = QString::number(map.value(QStringLiteral("circleid")).toInt());
    // Read at the top because some branches below delete the circle and still put its name in a
    // notice.
    const QString name = circleName(circleid);
    map.insert(QStringLiteral("name"), name);
    auto *members = table<CircleUserTableModel>("circleuser");
    if (type == OwnAnswer) {
        // On success the messages, members and circle row go before quitResult is emitted, so its
        // receivers no longer find the circle in the tables. After a refusal quitResult is the
        // only effect.
        if (succeeded(map)) {
            deleteCircleRelatedMsg(circleid);
            _refreshRecent(circleid);
        }
        emit quitResult(variant);
        if (succeeded(map)) {
            emit recvCancelResult(circleid);
            deleteFileShareItem(circleid);
        }
    } else if (type == MemberLeft) {
        // Only an administrator of the circle gets a notice that someone left. The member's name
        // must be looked up before the row is deleted below; an empty name falls back to the one
        // Core gives.
        if (members && members->loginEkidIsAdministrator(circleid, own()) != 0) {
            QString member = members->getUserInfoByEkid(circleid, ekid).value(QStringLiteral("name")).toString();
            if (member.isEmpty())
                member = Core::getInstance()->getNameByEkid(ekid, DataManager::getInstance()->orgId());
            // State 4 marks the information rows written for leaving, removal and dissolving; the
            // text to show travels in "authinfo".
            map.insert(QStringLiteral("state"), 4);
            map.insert(QStringLiteral("authinfo"), member + QStringLiteral("已退出群组 ") + name);
            setCircleAuthMsg(map);
        }
        // The member's row goes whether or not the user is an administrator.
        if (members)
            members->deleteCircleUserByEkid(circleid, ekid);
        refreshModel(circleid);
    } else if (type == MembershipChanged) {
        // A missing edittype reads as 0 and is handled as an added member, which only asks for the
        // lists again and deletes nothing.
        const int change = map.value(QStringLiteral("edittype")).toInt();
        if (change == MemberAdded) {
            getEnCircle(DataManager::getInstance()->orgId());
            // The list asks for the members of new circles only; this one may be listed already.
            slot_onGetCircleUser(circleid);
        } else if (change == MemberRemoved && !ekid.isEmpty() && ekid == own()) {
            // The user was removed by an administrator. The branch needs a non-empty ekid, so an
            // empty one can never match an empty own id and delete the circle. The local data goes
            // first; the notice can still be written because the name is already in the map.
            deleteCircleRelatedMsg(circleid);
            map.insert(QStringLiteral("state"), 4);
            map.insert(QStringLiteral("authinfo"), QStringLiteral("你已被管理员移出群组 ") + name);
            setCircleAuthMsg(map);
            // The second argument tells the two endings apart: 0 for a removal, 1 for a circle
            // dissolved by someone else.
            emit closeCircleChatView(circleid, 0);
            deleteFileShareItem(circleid);
        } else if (change == MemberRemoved) {
            // Someone else was removed: just that member goes and the circle's model is refreshed,
            // with no notice row.
            CircleSync::removePushedMember(circleid, map);
            refreshModel(circleid);
        } else if (change == MemberEdited) {
            slot_onGetCircleUser(circleid);
        }
    }
}

// The user's own dissolve answer removes the circle only when the service agreed.
void CircleControllerWidget::slot_onCancelResult(QVariant variant)
{
    QVariantMap map = variant.toMap();
    const QString circleid = QString::number(map.value(QStringLiteral("circleid")).toUInt());
    const QString name = circleName(circleid);
    // The map becomes the notice row in both branches below, so the name, the state and the user's
    // own id are put in before they part.
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("state"), 4);
    map.insert(QStringLiteral("ekid"), own());
    if (map.value(QStringLiteral("type")).toInt() == OwnAnswer) {
        // The answer is passed on even when the service refused; a refusal then returns before
        // anything is stored or deleted.
        emit cancelResult(variant);
        if (!succeeded(map))
            return;
        map.insert(QStringLiteral("authinfo"), QStringLiteral("你已解散群组 ") + name);
        setCircleAuthMsg(map);
        deleteCircleRelatedMsg(circleid);
        deleteFileShareItem(circleid);
        emit recvCancelResult(circleid);
        // Only the user's own dissolving takes the circle out of the recent list this way; the
        // pushed one below goes through _refreshRecent.
        MessageListController::getInstance()->delMessageItem(circleid, 1, false);
        return;
    }
    // A push is dropped when it names the user as creator, whose own answer is handled above, or
    // when CircleSync does not accept its sender. Both tests come before any deletion, so a
    // dropped push changes nothing.
    if (QString::number(map.value(QStringLiteral("createekid")).toUInt()) == own()
        || !CircleSync::fromStoredCreator(map))
        return;
    // The chat view is closed while the circle's rows still exist; they are deleted only after the
    // notice is stored.
    emit closeCircleChatView(circleid, 1);
    map.insert(QStringLiteral("authinfo"), QStringLiteral("管理员已经解散群组 ") + name);
    setCircleAuthMsg(map);
    deleteCircleRelatedMsg(circleid);
    _refreshRecent(circleid);
    deleteFileShareItem(circleid);
    emit recvCancelResult(circleid);
}

// Removes a circle's messages, members and row, each only if its table is there. Its file shares
// are not touched: the callers here follow up with deleteFileShareItem.
void CircleControllerWidget::deleteCircleRelatedMsg(QString circleId)
{
    if (m_pCircleMsgTable)
        m_pCircleMsgTable->deleteCircleMsg(circleId);
    if (auto *members = table<CircleUserTableModel>("circleuser")) {
        // Merges still pending for this circle are dropped before its members are deleted, so that
        // none is left to act on the emptied list.
        CircleSync::dropPendingMerges(members, circleId);
        members->deleteCircleUser(circleId);
    }
    if (auto *circles = table<CircleTableModel>("circle"))
        circles->deleteCircleById(circleId);
    // Called after the deletions, so that what it reads from the tables no longer holds the
    // circle.
    slot_onRecvEnCircleFinish();
    delUserModel(circleId);
}

// Shares are filed by id and kind together, so both the model and the stored records are deleted
// with the circle kind.
void CircleControllerWidget::deleteFileShareItem(QString circleId)
{
    FileShareController *shares = FileShareController::getInstance();
    shares->delThemeRelatedModel(circleId, CircleShare);
    shares->delFileShareTableRecord(circleId, CircleShare);
}

// ---- notices ----

void CircleControllerWidget::slot_onGetCircleNotice(QString strCircleId)
{
    getNotice(strCircleId);
}

void CircleControllerWidget::slot_onRecvNotice(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    // A failed answer leaves the stored notice as it was and is not passed on.
    if (answer.value(QStringLiteral("result")).toInt() != 0)
        return;
    const CircleNotice notice = CircleNotice::of(answer);
    // An empty notice is stored empty, without the prefix, so that no bare label shows where there
    // is no text. The prefix goes into the table only: recvNotice carries the answer as it came.
    const QString text = notice.text.isEmpty() ? QString() : tr("公告:") + notice.text;
    updateNotice(DataManager::getInstance()->orgId(), answer.value(QStringLiteral("circleid")).toString(), text, notice.date);
    // Comes after updateNotice, so that the refreshed list shows the new text.
    m_pEnCircleModel->refresh();
    emit recvNotice(variant);
}
