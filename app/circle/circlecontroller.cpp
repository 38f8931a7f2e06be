/*
 * Links the circle service with the local tables and the models that the QML views show. Calls
 * from QML go out as requests; answers come back through the signals wired in the constructor,
 * whose slots store them, refresh the models and pass results on. Member lists are merged on a
 * task thread, and the models are refreshed only once that task has finished. Models of a circle
 * are made on first use and cached by circle id until the matching delete method drops them.
 */
#include "circlecontroller.h"

#include "ekcircleroammsgthread.h"

#include "authmsgtablemodel.h"
#include "cdatabase.h"
#include "circlelistmodel.h"
#include "circlemsghistorylistmodel.h"
#include "circlemsglistmodel.h"
#include "circlemsgtablemodel.h"
#include "circlesendtimeout.h"
#include "circlenotice.h"
#include "circlesync.h"
#include "circletablemodel.h"
#include "circleuserlistmodel.h"
#include "circleusertablemodel.h"
#include "datamanager.h"
#include "ekasynctask.h"
#include "ekcircle.h"
#include "ekenterprise.h"
#include "ekfiletrans.h"
#include "filelistmodel.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkCircle;

CircleMsgTableModel *CircleController::_messageTable()
{
    // The cast is unchecked, so the registry name and the type must stay paired here and in the
    // accessors below. Callers test the result for null before they use it.
    return static_cast<CircleMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circlemsg")));
}

CircleTableModel *CircleController::_circleTable()
{
    return static_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle")));
}

CircleUserTableModel *CircleController::_memberTable()
{
    return static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
}

AuthMsgTableModel *CircleController::_authTable()
{
    return static_cast<AuthMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("authmsg")));
}

CircleController::CircleController(QObject *parent)
    : QObject(parent)
{
    EkCircle *circle = EkCircle::getInstance();
    connect(circle, &EkCircle::recvCircle, this, &CircleController::slot_onRecvCircle);
    // Both kinds of circle list arrive in one slot; the merge is given a separate finish callback
    // for each.
    connect(circle, &EkCircle::recvEnCircle, this, &CircleController::slot_onRecvCircle);
    connect(circle, &EkCircle::recvCircleUser, this, &CircleController::slot_onRecvCircleUser);
    connect(circle, &EkCircle::sigRecvCircleMsg, this, &CircleController::slot_onRecvCircleMsg);
    connect(circle, &EkCircle::sigSendStatusChanged, this, &CircleController::slot_onMessageStatusChanged);
    connect(circle, &EkCircle::saveResult, this, &CircleController::slot_onSaveCircleResult);
    // New circles are matched to their answers by order alone, so a request left over from a lost
    // link would shift the pairing of those after it. The searches below depend on the same rule.
    m_saves.clearOnLinkLoss(this);
    connect(circle, &EkCircle::manageUserResult, this, &CircleController::slot_onManageCircleUserResult);
    connect(circle, &EkCircle::manageResult, this, &CircleController::manageResult);
    connect(circle, &EkCircle::sendNoticeResult, this, &CircleController::sendNoticeResult);
    connect(circle, &EkCircle::recvNotice, this, &CircleController::slot_onRecvNotice);
    connect(circle, &EkCircle::recvOtherNotice, this, &CircleController::recvOtherNotice);
    connect(circle, &EkCircle::searchCircleResult, this, &CircleController::slot_onSearchCircleResult);
    m_searches.clearOnLinkLoss(this);
    connect(circle, &EkCircle::recvCircleRoamMsg, this, &CircleController::slot_onRecvCircleRoamMsg);
    connect(circle, &EkCircle::applyRequest, this, &CircleController::slot_onRecvApplyRequest);
    connect(circle, &EkCircle::applySendResult, this, &CircleController::applySendResult);
    connect(circle, &EkCircle::applyReplyResult, this, &CircleController::slot_onApplyReplyResult);
    connect(circle, &EkCircle::quitResult, this, &CircleController::slot_onQuitResult);
    connect(circle, &EkCircle::cancelResult, this, &CircleController::slot_onCancelResult);
    // The circle table itself signals when a circle's members or notice have to be fetched; these
    // two connections turn that into service requests.
    if (CircleTableModel *table = _circleTable()) {
        connect(table, &CircleTableModel::getCircleUser, this, &CircleController::slot_onGetCircleUser);
        connect(table, &CircleTableModel::getCircleNotice, this, &CircleController::slot_onGetCircleNotice);
    }
    m_pFileTrans = EKSDK_NAMESPACE::EkFileTrans::getInstance();
    connect(m_pFileTrans, &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged, this,
        &CircleController::slot_onTransStatusChanged);
    connect(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat, this,
        &CircleController::slot_onNetHeartState);
    m_sendTimeout = new CircleSendTimeout(this);
    // A message whose wait runs out is given its state through updateMsgState(), the same entry
    // that QML can call.
    connect(m_sendTimeout, &CircleSendTimeout::timedOut, this,
        [this](QString circleid, int id) { updateMsgState(circleid, id, CircleSendTimeout::TimedOutState); });
    m_pCircleModel = new CircleListModel(0, this);
    m_pEnCircleModel = new CircleListModel(1, this);
}

CircleController::~CircleController()
{
    qDeleteAll(m_hashMsgModel);
    qDeleteAll(m_hashUserModel);
    // Each waits for its import to end.
    qDeleteAll(m_listRoamThread);
}

void CircleController::_refreshRecentList()
{
    MessageListController::getInstance()->refreshModel();
}

void CircleController::_updateBothModels(const QString &circleid)
{
    // Type 0 is the chat model and 1 the history model. Each is created if the circle has none
    // yet, so this also builds models for a circle nobody has opened.
    updateMsgModel(circleid, 0);
    updateMsgModel(circleid, 1);
}

CircleMsgBaseListModel *CircleController::_chatModel(const QString &circleid)
{
    // Goes through getMsgModel(), so the chat model is made when missing and the result is not
    // null.
    return static_cast<CircleMsgBaseListModel *>(getMsgModel(circleid, 0));
}

// Models of a circle.

QObject *CircleController::getMsgModel(QString strCircleId, int type)
{
    // Type 0 selects the chat cache and any other value the history cache. It has to be a
    // reference: the insert below must reach the member, not a copy.
    QHash<QString, CircleMsgBaseListModel *> &cache = type == 0 ? m_hashMsgModel : m_hashHistoryModel;
    if (CircleMsgBaseListModel *found = cache.value(strCircleId))
        return found;
    CircleMsgBaseListModel *model = nullptr;
    if (type == 0) {
        model = new CircleMsgListModel(strCircleId, this);
        // Only chat models report their resets through signal_msgmodelchanged; a history model
        // resets without it.
        connect(model, &QAbstractItemModel::modelReset, this, &CircleController::signal_msgmodelchanged);
    } else {
        model = new CircleMsgHistoryListModel(strCircleId, this);
    }
    cache.insert(strCircleId, model);
    return model;
}

void CircleController::updateMsgModel(QString strGroupId, int type)
{
    static_cast<CircleMsgBaseListModel *>(getMsgModel(strGroupId, type))->refresh();
}

void CircleController::delMsgModel(QString strCircleId, int type)
{
    QHash<QString, CircleMsgBaseListModel *> &cache = type == 0 ? m_hashMsgModel : m_hashHistoryModel;
    // take() removes the entry before the object dies, so the next getMsgModel() builds a new
    // model instead of returning a dead pointer. For a circle without a model it yields null, and
    // deleting null does nothing.
    delete cache.take(strCircleId);
}

QModelIndex CircleController::getModelIndexByMsgId(QString strCircleId, int type, QString msgId)
{
    auto *model = static_cast<CircleMsgBaseListModel *>(getMsgModel(strCircleId, type));
    // Searches just the rows the model has loaded, so a stored message on an older page gives an
    // invalid index.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, CircleMsgBaseListModel::MsgIdRole).toString() == msgId)
            return index;
    }
    return QModelIndex();
}

QVariantList CircleController::getPreImageList(QString strCircleId, QString msgID)
{
    return _messageTable() ? _messageTable()->getPreImageFileList(strCircleId, msgID) : QVariantList();
}

QVariantList CircleController::getNextImageList(QString strCircleId, QString msgID)
{
    return _messageTable() ? _messageTable()->getNextImageFileList(strCircleId, msgID) : QVariantList();
}

bool CircleController::hasMoreRecord(QString strCircleId)
{
    // Looks in the cache directly instead of calling getMsgModel(), so that asking does not create
    // a model; a circle without a chat model reports no more records.
    CircleMsgBaseListModel *model = m_hashMsgModel.value(strCircleId);
    return model && model->hasMoreRecords();
}

void CircleController::getMoreRecord(QString strCircleId)
{
    CircleMsgBaseListModel *model = m_hashMsgModel.value(strCircleId);
    if (!model)
        return;
    // Asks for five more records per call. The signal after it goes out even if none were left to
    // load.
    model->getMoreRecords(5);
    emit model->sigUpdateList();
}

QVariantMap CircleController::getCircleMsgById(int id)
{
    return _messageTable() ? _messageTable()->getMsgInfoById(id) : QVariantMap();
}

QString CircleController::getDateTimeByMsgid(int msgid)
{
    return _messageTable() ? _messageTable()->getDateTimeByMsgid(msgid) : QString();
}

// Circle lists.

QVariantMap CircleController::getCircleFromLocal(QString strCircleId)
{
    return _circleTable() ? _circleTable()->getCircleFromLocal(strCircleId) : QVariantMap();
}

bool CircleController::isCircleMember(QString strCircleId)
{
    return CircleSync::isMember(strCircleId);
}

int CircleController::saveCircle(QVariant circleInfo)
{
    // The request is registered before it is sent, so its number is already on record when the
    // answer comes, however soon that is.
    const int request = m_saves.ask();
    EkCircle::getInstance()->saveCircle(circleInfo);
    return request;
}

void CircleController::slot_onSaveCircleResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    // Must come before the emit: the answer is matched to its request here, and gets its
    // "requestid" from that.
    m_saves.takeFor(answer);
    emit saveCircleResult(answer);
}

void CircleController::manageCircle(QVariant variant)
{
    EkCircle::getInstance()->manageCircle(variant);
}

int CircleController::searchCircle(QString where)
{
    // The searched text is kept with the request because the answer does not repeat it;
    // slot_onSearchCircleResult() puts it back as "where".
    const int request = m_searches.ask(where);
    EkCircle::getInstance()->search(QVariantMap { { QStringLiteral("searchtype"), 0 },
        { QStringLiteral("wherecondition"), QVariantMap { { QStringLiteral("0"), where } } } });
    return request;
}

void CircleController::getEnCircle(QString strOrgId)
{
    // Both lists are switched to the organisation before the request goes out, so the refresh that
    // follows the answer already works for the new one.
    m_pCircleModel->setOrgId(strOrgId);
    m_pEnCircleModel->setOrgId(strOrgId);
    EkCircle::getInstance()->getEnCircle(QVariantMap { { QStringLiteral("orgid"), strOrgId } });
}

// A failed answer is not merged: it would sweep every circle of its kind.
void CircleController::slot_onRecvCircle(QVariant variant)
{
    // The callbacks differ in reach: the first refreshes a single circle list, the second also the
    // conversation lists and the waiting join requests.
    CircleSync::mergeCircleList(
        variant.toMap(), this, [this] { slot_onRecvCircleFinish(); }, [this] { slot_onRecvEnCircleFinish(); });
}

void CircleController::slot_onRecvCircleFinish()
{
    m_pCircleModel->refresh();
}

void CircleController::slot_onRecvEnCircleFinish()
{
    // Both conversation lists, also when nothing is listed yet: a message that came before its
    // circle is listed only now.
    MessageListController::getInstance()->refreshModel();
    m_pEnCircleModel->refresh();
    m_pCircleModel->refresh();
    // Told last, when the lists have already been refreshed with the merged circles.
    m_joinRequests.circlesMerged();
}

void CircleController::slot_onSearchCircleResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    const PendingAnswers::Asked asked = m_searches.takeFor(answer);
    // When no request can be matched, the answer is still passed on, just without "where".
    if (asked)
        answer.insert(QStringLiteral("where"), asked.kept);
    emit searchCircleResult(answer);
}

// Members.

QVariantList CircleController::getCircleUserFromLocal(QString strCircleId)
{
    return _memberTable() ? _memberTable()->getUserFromLocal(strCircleId) : QVariantList();
}

QObject *CircleController::getUserModel(QString strCircleId)
{
    CircleUserListModel *model = m_hashUserModel.value(strCircleId);
    if (!model) {
        model = new CircleUserListModel(strCircleId, this);
        m_hashUserModel.insert(strCircleId, model);
    }
    // Refreshed on every call, also for a cached model, so a view that opens again starts with the
    // members as now stored. getMsgModel() does not do this.
    model->refresh();
    return model;
}

void CircleController::delUserModel(QString strCircleId)
{
    delete m_hashUserModel.take(strCircleId);
}

void CircleController::refreshModel(QString strCircleId)
{
    // Refreshes only a member model that exists; unlike updateMsgModel() it creates none.
    if (CircleUserListModel *model = m_hashUserModel.value(strCircleId))
        model->refresh();
}

void CircleController::manageCircleUser(QVariant circleUsers)
{
    EkCircle::getInstance()->manageCircleUser(circleUsers);
}

bool CircleController::isloginEkidCircleAdmin(QString circleid)
{
    CircleUserTableModel *table = _memberTable();
    if (!table)
        return false;
    const QString own = DataManager::getInstance()->myselfText();
    // The user's own id is needed twice: as the account that the stored row belongs to, and as the
    // member the row describes.
    const auto row = table->selectOneRow({},
        { { CircleUserTableModel::LoginEkidRole, own }, { CircleUserTableModel::CircleIdRole, circleid },
            { CircleUserTableModel::UserEkidRole, own } });
    // When no row is found the value reads as 0, so someone who is not a member is not an
    // administrator either.
    return row.value(CircleUserTableModel::UserTypeRole).toInt() == 1;
}

void CircleController::pushEkidRefreshList(QString ekid)
{
    m_listRefreshEkid.append(ekid);
}

void CircleController::slot_onGetCircleUser(QString strCircleId)
{
    // The answer arrives in slot_onRecvCircleUser(). Besides the circle table's signal, the join
    // requests and a member change made by this session lead here.
    EkCircle::getInstance()->getCircleUser(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

// Presence is read here, on the GUI thread where the presence service keeps it; the merge thread
// only stores it. A failed answer is not merged: it would remove every member.
void CircleController::slot_onRecvCircleUser(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    CircleUserTableModel *table = _memberTable();
    // Checked before a task is made, so neither a missing table nor a failed answer leaves an
    // entry in m_hashUserTask.
    if (!table || !CircleSync::succeeded(answer))
        return;
    const QString circleid = answer.value(QStringLiteral("circleid")).toString();
    EkAsyncTask *task
        = CircleSync::mergeTask(table, "updateCircleUser", circleid, CircleSync::membersWithPresence(answer));
    m_hashUserTask.insert(task, circleid);
    // The task manager deletes the task when it finishes: the circle goes with the connection.
    connect(task, &QThread::finished, this, [this, task] {
        // The finish slot takes no argument, so the task is handed over in this member. It is set
        // and used up within one call on the controller's thread, so merges that overlap do not
        // mix up their circles.
        m_finishedUserTask = task;
        slot_onRecvCircleUserFinish();
    });
    // Started last: the hash entry and the finished connection must be in place first, or a quick
    // merge could end unnoticed and leave the member model stale.
    task->start();
}

// The task is a key only here; the task manager has deleted it or is about to.
void CircleController::slot_onRecvCircleUserFinish()
{
    // take() also drops the entry, so a later task that happens to get the same address cannot
    // find an old circle id.
    const QString circleid = m_hashUserTask.take(m_finishedUserTask);
    m_finishedUserTask = nullptr;
    refreshModel(circleid);
    // Comes after the merge has stored the members, since join requests that wait for this
    // circle's member list go by the stored rows.
    m_joinRequests.membersStored(circleid);
}

void CircleController::slot_onManageCircleUserResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    // The service tells the other members of a change, not the session that made it.
    const QString reread = CircleSync::membersToReread(answer);
    // An empty id means that nothing has to be read again. Otherwise the members are requested
    // anew, whether or not the result is passed on below.
    if (!reread.isEmpty())
        slot_onGetCircleUser(reread);
    // Results of type 4 stop here and are not reported to QML.
    if (answer.value(QStringLiteral("type")).toInt() != 4)
        emit manageCircleUserResult(variant);
}

// Notices.

void CircleController::sendNotice(QVariant variant)
{
    EkCircle::getInstance()->sendNotice(variant);
}

void CircleController::getNotice(QString strCircleId)
{
    EkCircle::getInstance()->getNotice(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

void CircleController::updateNotice(QString strOrgId, QString strCircleId, QString strNotice, QString strTime)
{
    // Only stores the notice; refreshing a list is left to the caller, as slot_onRecvNotice()
    // does.
    m_pCircleModel->table()->updateCircleNotice(strOrgId, strCircleId, strNotice, strTime);
}

void CircleController::slot_onRecvNotice(QVariant args)
{
    const QVariantMap answer = args.toMap();
    // An answer without a "result" reads as 0 and so counts as a success.
    if (answer.value(QStringLiteral("result")).toInt() != 0)
        return;
    const CircleNotice notice = CircleNotice::of(answer);
    // The label is put in front only when there is text: "abc" is stored as "公告:abc", while an
    // empty notice is stored empty and does not leave a bare label in the list.
    const QString text = notice.text.isEmpty() ? QString() : tr("公告:") + notice.text;
    // The organisation is the one current when the answer arrives, not one named in the answer.
    updateNotice(DataManager::getInstance()->orgId(), answer.value(QStringLiteral("circleid")).toString(), text, notice.date);
    m_pEnCircleModel->refresh();
    // Listeners get the answer as it came, without the label added for storage.
    emit recvNotice(args);
}

void CircleController::slot_onGetCircleNotice(QString strCircleId)
{
    getNotice(strCircleId);
}

// Transfer lists.

QObject *CircleController::getFileModel(QString strCircleId, int msgtype)
{
    // Type 1 selects the voice lists, 2 the picture lists and any other value the file lists. The
    // reference makes the append below reach the chosen member list.
    QList<FileListModel *> &lists = msgtype == 1 ? m_listVoiceModel : msgtype == 2 ? m_listImageModel : m_listFileModel;
    for (FileListModel *list : qAsConst(lists)) {
        // One list per circle and kind: a second call with the same pair returns the same object,
        // so transfers and views share its rows.
        if (list->id() == strCircleId)
            return list;
    }
    auto *list = new FileListModel(strCircleId, static_cast<unsigned char>(msgtype), this);
    lists.append(list);
    return list;
}
