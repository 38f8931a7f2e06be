// The widget circle controller's core: construction, circle and member lists, models, look-ups.
#include "circlecontrollerwidget.h"

#include "authmsglistmodel.h"
#include "cdatabase.h"
#include "circlelistmodel.h"
#include "circlemsghistorylistmodel.h"
#include "circlemsglistmodel.h"
#include "circlemsgtablemodel.h"
#include "circlesendtimeout.h"
#include "circlesync.h"
#include "circletablemodel.h"
#include "circleuserlistmodel.h"
#include "circleusertablemodel.h"
#include "ekasynctask.h"
#include "ekcircle.h"
#include "ekcircleroammsgthreadwidget.h"
#include "ekenterprise.h"
#include "ekfiletransfermanager.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"

#include <QGuiApplication>
#include <QWindow>

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkCircle;
using EKSDK_NAMESPACE::EkEnterprise;
using EKSDK_NAMESPACE::EKFileTransferManager;
using L = FileListModel;

namespace {

// The name picks the table and the template argument must be its real class: static_cast checks
// nothing at run time, so a mismatched pair would compile and then be undefined behaviour. A null
// pointer passes through as null, which is why callers test the result.
template <typename Model> Model *table(const char *name)
{
    return static_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(name)));
}

} // namespace

CircleControllerWidget::CircleControllerWidget(QObject *parent)
    : QObject(parent)
{
    EkCircle *circle = EkCircle::getInstance();
    // Both kinds of circle list arrive in one slot, which hands the merge a separate finish
    // callback for each kind.
    connect(circle, &EkCircle::recvCircle, this, &CircleControllerWidget::slot_onRecvCircle);
    connect(circle, &EkCircle::recvEnCircle, this, &CircleControllerWidget::slot_onRecvCircle);
    connect(circle, &EkCircle::recvCircleUser, this, &CircleControllerWidget::slot_onRecvCircleUser);
    connect(circle, &EkCircle::sigRecvCircleMsg, this, &CircleControllerWidget::slot_onRecvCircleMsg);
    connect(circle, &EkCircle::sigSendStatusChanged, this, &CircleControllerWidget::slot_onMessageStatusChanged);
    // saveCircleResult is itself a signal of this class, so the answer is passed on unchanged
    // without a slot. The same holds for manageResult, applySendResult, sendNoticeResult and
    // recvOtherNotice below.
    connect(circle, &EkCircle::saveResult, this, &CircleControllerWidget::saveCircleResult);
    connect(circle, &EkCircle::manageUserResult, this, &CircleControllerWidget::slot_onManageCircleUserResult);
    connect(circle, &EkCircle::manageResult, this, &CircleControllerWidget::manageResult);
    connect(circle, &EkCircle::quitResult, this, &CircleControllerWidget::slot_onQuitResult);
    connect(circle, &EkCircle::cancelResult, this, &CircleControllerWidget::slot_onCancelResult);
    connect(circle, &EkCircle::applySendResult, this, &CircleControllerWidget::applySendResult);
    connect(circle, &EkCircle::applyRequest, this, &CircleControllerWidget::slot_onRecvApplyRequest);
    connect(circle, &EkCircle::applyReplyResult, this, &CircleControllerWidget::slot_onApplyReplyResult);
    connect(circle, &EkCircle::sendNoticeResult, this, &CircleControllerWidget::sendNoticeResult);
    connect(circle, &EkCircle::recvNotice, this, &CircleControllerWidget::slot_onRecvNotice);
    connect(circle, &EkCircle::recvOtherNotice, this, &CircleControllerWidget::recvOtherNotice);
    connect(circle, &EkCircle::recvCircleRoamMsg, this, &CircleControllerWidget::slot_onRecvCircleRoamMsg);
    connect(circle, &EkCircle::searchCircleResult, this, &CircleControllerWidget::slot_onSearchCircleResult);
    // Without the circle table these two requests stay unwired, and the rest of the controller is
    // still set up.
    if (auto *circles = table<CircleTableModel>("circle")) {
        connect(circles, &CircleTableModel::getCircleUser, this, &CircleControllerWidget::slot_onGetCircleUser);
        connect(circles, &CircleTableModel::getCircleNotice, this, &CircleControllerWidget::slot_onGetCircleNotice);
    }
    // Shared singleton, not owned here: the destructor leaves it alone.
    m_pFileTransferManager = EkSingleton<EKFileTransferManager>::getInstance();
    connect(m_pFileTransferManager, &EKFileTransferManager::sigTranferDataChanged, this,
        &CircleControllerWidget::slot_onTransStatusChanged);
    connect(EkEnterprise::getInstance(), &EkEnterprise::HeartStat, this, &CircleControllerWidget::slot_onNetHeartState);
    m_sendTimeout = new CircleSendTimeout(this);
    // Passing this as the context object ends the connection when the controller is destroyed, so
    // the lambda cannot run on a dead object.
    connect(m_sendTimeout, &CircleSendTimeout::timedOut, this,
        [this](QString circleid, int id) { updateMsgState(circleid, id, CircleSendTimeout::TimedOutState); });
    // The two message tables are looked up once and kept, while the circle and member tables are
    // fetched at each use. Either pointer may be null.
    m_pCircleMsgTable = table<CircleMsgTableModel>("circlemsg");
    m_pFileMsgTable = table<FileMsgTableModel>("filemsg");
    m_pCircleModel = new CircleListModel(0, this);
    m_pEnCircleModel = new CircleListModel(1, this);
    // The history threads learn which chat windows show from what the GUI thread saw last.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &CircleControllerWidget::_rememberShowingWindows);
}

CircleControllerWidget::~CircleControllerWidget()
{
    // Explicit deletes run while the controller's own members still exist. A child left to the
    // QObject destructor would go after they are destroyed.
    delete m_pCircleModel;
    delete m_pEnCircleModel;
    // Null unless getAuthMsgModel built it; deleting null does nothing.
    delete m_pAuthMsgModel;
    qDeleteAll(m_hashMsgModel);
    // qDeleteAll frees the models but leaves their pointers in the hash, so it is cleared before
    // anything later in the destruction can find a dangling one.
    m_hashMsgModel.clear();
    qDeleteAll(m_hashUserModel);
    m_hashUserModel.clear();
    // Each waits for its import to end and drops its connections to this object; deleted as an
    // incomplete type, a thread would only be freed, its connections left dangling.
    static_assert(sizeof(EkCircleRoamMsgThreadWidget) > 0, "deleted as a complete type");
    qDeleteAll(m_listRoamMsgThread);
}

void CircleControllerWidget::clearData()
{
    // The list models themselves stay and lose just their rows, so pointers to them remain valid.
    // qAsConst keeps the loop from detaching the shared QList.
    for (FileListModel *list : qAsConst(m_listFileModel)) {
        // Last row first, because removing a row moves the later ones up. With three rows,
        // counting upwards would remove row 0, then the former row 2, and stop with the middle one
        // left.
        for (int row = list->rowCount() - 1; row >= 0; --row)
            list->removeFile(list->index(row, 0));
    }
}

void CircleControllerWidget::_refreshRecent(const QString &circleid)
{
    MessageListController::getInstance()->refreshSpecifiedMessage(circleid, 1);
}

// Goes through getMsgModel, which builds what is missing: a circle with no open view ends up with
// both a chat and a history model in the hashes.
void CircleControllerWidget::_refreshBothModels(const QString &circleid)
{
    updateMsgModel(circleid, 0);
    updateMsgModel(circleid, 1);
}

// ---- circle lists ----

// The own list holds the organisation's circles the user is in too (the diary composer's circle
// choice reads it): both lists follow the organisation.
void CircleControllerWidget::getEnCircle(QString strOrgId)
{
    // Set before the request goes out, so the refresh that follows the answer already works with
    // the new organisation.
    m_pCircleModel->setOrgId(strOrgId);
    m_pEnCircleModel->setOrgId(strOrgId);
    EkCircle::getInstance()->getEnCircle(QVariantMap { { QStringLiteral("orgid"), strOrgId } });
}

// A failed answer is not merged: it would sweep every circle of its kind.
void CircleControllerWidget::slot_onRecvCircle(QVariant variant)
{
    CircleSync::mergeCircleList(
        variant.toMap(), this, [this] { slot_onRecvCircleFinish(); }, [this] { slot_onRecvEnCircleFinish(); });
}

void CircleControllerWidget::slot_onRecvCircleFinish()
{
    m_pCircleModel->refresh();
}

void CircleControllerWidget::slot_onRecvEnCircleFinish()
{
    // Both conversation lists, also when nothing is listed yet: a message that came before its
    // circle is listed only now.
    MessageListController::getInstance()->refreshModel();
    m_pEnCircleModel->refresh();
    m_pCircleModel->refresh();
    // Told last, once the lists have been refreshed. m_joinRequests holds callbacks that ask for a
    // circle's members or an organisation's circles, so this call may start a new request.
    m_joinRequests.circlesMerged();
}

// ---- members ----

void CircleControllerWidget::slot_onGetCircleUser(QString strCircleId)
{
    // Only asks; the answer comes back later through recvCircleUser to slot_onRecvCircleUser. The
    // circle table and m_joinRequests both lead here.
    EkCircle::getInstance()->getCircleUser(QVariantMap { { QStringLiteral("circleid"), strCircleId } });
}

// A failed answer is not merged: it would remove every member.
void CircleControllerWidget::slot_onRecvCircleUser(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    auto *members = table<CircleUserTableModel>("circleuser");
    if (!members || !CircleSync::succeeded(answer))
        return;
    const QString circleid = answer.value(QStringLiteral("circleid")).toString();
    EkAsyncTask *task
        = CircleSync::mergeTask(members, "updateCircleUser", circleid, CircleSync::membersWithPresence(answer));
    // Several merges can run at once, so the circle is kept per task, not in a single field. Two
    // answers for the same circle make two entries.
    m_hashTaskCircleId.insert(task, circleid);
    // The task manager deletes the task once it has finished; here it is only a key.
    connect(task, &QThread::finished, this, [this, task] { _onRecvCircleUserFinish(task); });
    // Started last: a short merge could otherwise finish before the connection exists, and neither
    // the member model nor m_joinRequests would hear of it.
    task->start();
}

// QThread emits finished from the worker thread, but the connection's context object brings this
// call back to the controller's thread, where the hash and models may be touched.
void CircleControllerWidget::_onRecvCircleUserFinish(EkAsyncTask *task)
{
    // Taken out, not just read: a later task could be allocated at the same address and must not
    // find an old circle id.
    const QString circleid = m_hashTaskCircleId.take(task);
    // Does nothing when no member model is open; m_joinRequests is told either way.
    refreshModel(circleid);
    m_joinRequests.membersStored(circleid);
}

// ---- models ----

CircleMsgBaseListModel *CircleControllerWidget::getMsgModel(QString strCircleId, int type)
{
    // A reference, so that the insert below reaches the chosen hash. Type 0 means the chat view
    // and any other value the history; delMsgModel must choose the same way.
    QHash<QString, CircleMsgBaseListModel *> &models = type == 0 ? m_hashMsgModel : m_hashHistoryMsgModel;
    if (CircleMsgBaseListModel *found = models.value(strCircleId))
        return found;
    CircleMsgBaseListModel *model = nullptr;
    if (type == 0) {
        model = new CircleMsgListModel(strCircleId, this);
        // Only chat models feed signal_msgmodelchanged; a reset of a history model is not
        // announced through it.
        connect(model, &QAbstractItemModel::modelReset, this, &CircleControllerWidget::signal_msgmodelchanged);
    } else {
        model = new CircleMsgHistoryListModel(strCircleId, this);
    }
    models.insert(strCircleId, model);
    return model;
}

void CircleControllerWidget::updateMsgModel(QString strGroupId, int type)
{
    getMsgModel(strGroupId, type)->refresh();
}

void CircleControllerWidget::delMsgModel(QString strCircleId, int type)
{
    QHash<QString, CircleMsgBaseListModel *> &models = type == 0 ? m_hashMsgModel : m_hashHistoryMsgModel;
    // Taking the entry out first lets the next getMsgModel build a fresh model. An unknown circle
    // gives null, which delete ignores. Pointers handed out earlier are dead after this.
    delete models.take(strCircleId);
}

QModelIndex CircleControllerWidget::getModelIndexByMsgId(QString strCircleId, int type, QString msgId)
{
    CircleMsgBaseListModel *model = getMsgModel(strCircleId, type);
    // Refreshed first so that a message stored just now can be found. Only the rows the model
    // holds are searched; no match gives an invalid index, and a found one holds only until the
    // model next changes.
    model->refresh();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, CircleMsgBaseListModel::MsgIdRole).toString() == msgId)
            return index;
    }
    return QModelIndex();
}

QObject *CircleControllerWidget::getUserModel(QString strCircleId)
{
    CircleUserListModel *model = m_hashUserModel.value(strCircleId);
    if (!model) {
        model = new CircleUserListModel(strCircleId, this);
        m_hashUserModel.insert(strCircleId, model);
    }
    // An existing model is refreshed too, so each call returns current members through the same
    // pointer until delUserModel frees it.
    model->refresh();
    return model;
}

void CircleControllerWidget::delUserModel(QString strCircleId)
{
    delete m_hashUserModel.take(strCircleId);
}

void CircleControllerWidget::refreshModel(QString strCircleId)
{
    // Unlike updateMsgModel, this builds no model for a circle that has none.
    if (CircleUserListModel *model = m_hashUserModel.value(strCircleId))
        model->refresh();
}

QObject *CircleControllerWidget::getAuthMsgModel()
{
    if (!m_pAuthMsgModel)
        m_pAuthMsgModel = new AuthMsgListModel(this);
    m_pAuthMsgModel->refresh();
    return m_pAuthMsgModel;
}

void CircleControllerWidget::delAuthMsgModel()
{
    delete m_pAuthMsgModel;
    // Reset so that the next getAuthMsgModel builds a new model and the destructor does not delete
    // the old one twice.
    m_pAuthMsgModel = nullptr;
}

// ---- local look-ups ----

QVariantMap CircleControllerWidget::getCircleFromLocal(QString strCircleId)
{
    auto *circles = table<CircleTableModel>("circle");
    return circles ? circles->getCircleFromLocal(strCircleId) : QVariantMap();
}

QVariantList CircleControllerWidget::getCircleUserFromLocal(QString strCircleId)
{
    auto *members = table<CircleUserTableModel>("circleuser");
    return members ? members->getUserFromLocal(strCircleId) : QVariantList();
}

QVariantList CircleControllerWidget::getPreImageList(QString strCircleId, QString msgID)
{
    // With no message table, this and the three look-ups below answer with an empty value, which
    // callers cannot tell from a search without a match.
    return m_pCircleMsgTable ? m_pCircleMsgTable->getPreImageFileList(strCircleId, msgID) : QVariantList();
}

QVariantList CircleControllerWidget::getNextImageList(QString strCircleId, QString msgID)
{
    return m_pCircleMsgTable ? m_pCircleMsgTable->getNextImageFileList(strCircleId, msgID) : QVariantList();
}

QVariantMap CircleControllerWidget::getCircleMsgById(int id)
{
    return m_pCircleMsgTable ? m_pCircleMsgTable->getMsgInfoById(id) : QVariantMap();
}

QString CircleControllerWidget::getDateTimeByMsgid(int msgid)
{
    return m_pCircleMsgTable ? m_pCircleMsgTable->getDateTimeByMsgid(msgid) : QString();
}

// ---- chat-view paging ----

bool CircleControllerWidget::hasMoreRecord(QString strCircleId)
{
    // Reads the hash directly, so asking creates no model. A circle without a chat model answers
    // false.
    CircleMsgBaseListModel *model = m_hashMsgModel.value(strCircleId);
    return model && model->hasMoreRecords();
}

void CircleControllerWidget::getMoreRecord(QString strCircleId)
{
    CircleMsgBaseListModel *model = m_hashMsgModel.value(strCircleId);
    if (!model)
        return;
    // The order matters: the older records are requested, the refresh brings them into the rows,
    // and the signal then tells listeners about a list that is already longer.
    model->getMoreRecords(5);
    model->refresh();
    emit model->sigUpdateList();
}

bool CircleControllerWidget::hasRecvFile(QString strCircleId)
{
    FileListModel *list = fileListModel(strCircleId, 3);
    // One row not marked as sent is enough, whatever its transfer state: with SendRole true, true,
    // false the third row gives true. An empty list gives false.
    for (int row = 0; row < getFileCount(strCircleId); ++row) {
        if (!list->index(row, 0).data(L::SendRole).toBool())
            return true;
    }
    return false;
}
