/*
 * Keeps one pane model and one history model per peer and ties them to the message, delivery,
 * enterprise and transfer signals. getModel makes a model on first request, while the methods that
 * react to a change look one up without making it. Changes to records go to the msgrecord table
 * or, for a single deletion, to the database thread, which reports back by signal. Models are then
 * refreshed before their views are told, so that the views read the new state.
 */
#include "chatcontrollerwidget.h"

#include "cdatabase.h"
#include "eklog.h"
#include "chatrecordrules.h"
#include "ekenterprise.h"
#include "ekvnc.h"
#include "ekfiletransfermanager.h"
#include "ekmessage.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "messagelistcontroller.h"
#include "msghistorylistmodel.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "onlinestatcontroller.h"
#include "threadsingleton.h"

#include <QGuiApplication>
#include <QWindow>

using EKSDK_NAMESPACE::EkEnterprise;
using EKSDK_NAMESPACE::EkMessage;

ChatControllerWidget::ChatControllerWidget(QObject *parent)
    : QObject(parent)
{
    // The remote-desktop object notes a peer's request before the receive dispatch passes it on.
    EKSDK_NAMESPACE::EkVnc *vnc = EkSingleton<EKSDK_NAMESPACE::EkVnc>::getInstance();
    connect(vnc, &EKSDK_NAMESPACE::EkVnc::onFinished, this, &ChatControllerWidget::slot_onProcessFinished);
    messageFacade = EkSingleton<EkMessage>::getInstance();
    connect(messageFacade, &EkMessage::onGetMessage, this, &ChatControllerWidget::slot_onGetMessage);
    connect(messageFacade, &EkMessage::onGetMessageStatus, this, &ChatControllerWidget::slot_onGetMessageStatus);
    connect(messageFacade, &EkMessage::recvRoamMsg, this, &ChatControllerWidget::slot_onGetRoamMessage);
    enterpriseFacade = EkSingleton<EkEnterprise>::getInstance();
    connect(enterpriseFacade, &EkEnterprise::HeartStat, this, &ChatControllerWidget::slot_HeartStat);
    connect(enterpriseFacade, &EkEnterprise::sigOnlinePlatform, this, &ChatControllerWidget::onOnlinePlatform);
    onlineStat = OnlineStatController::getInstance();
    connect(onlineStat, &OnlineStatController::onlinestatchange, this, &ChatControllerWidget::onOnlineStateChanged);
    CDatabase *database = CDatabase::getInstance();
    // static_cast checks nothing at run time, so the two names must stay registered with exactly
    // these classes. A null table stays null, which the record methods below test for.
    fileMsgTable = static_cast<FileMsgTableModel *>(database->getModel(QStringLiteral("filemsg")));
    msgRecordTable = static_cast<MsgRecordTableModel *>(database->getModel(QStringLiteral("msgrecord")));
    // Both helpers call back through lambdas that capture this, so they must not call after this
    // object is gone.
    m_deliveryStates = new DeliveryStates([this](const DeliveryStates::Applied &applied) { _copyDeliveryState(applied); },
        [this](const DeliveryStates::Applied &applied) { _announceDeliveryState(applied); }, this);
    m_receivedTexts = new ReceivedTexts(
        [this](const EKSDK_NAMESPACE::EkMessageArgs &args, int id) { _onTextStored(args, id); },
        [this](const QString &peer, const QVector<int> &ids, const QStringList &msgIds) {
            _announceStoredTexts(peer, ids, msgIds);
        },
        this);
    // A deletion makes a round trip: sig_DelSpecifiedMsg carries the request to the database
    // thread, and specifiedMsgDeleted brings the result to _onRecordDeleted.
    connect(this, &ChatControllerWidget::sig_DelSpecifiedMsg, &ThreadSingleton::getInstance()->m_dataBaseThread,
        &DataBaseThread::slot_onDelSpecifiedMsg);
    connect(&ThreadSingleton::getInstance()->m_dataBaseThread, &DataBaseThread::specifiedMsgDeleted, this,
        &ChatControllerWidget::_onRecordDeleted);
    // The import threads learn which panes show from what the GUI thread saw last.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &ChatControllerWidget::_rememberShowingPanes);
    // focusWindowChanged reports later changes only, so the starting state is taken here. Without
    // a GUI application this is the one call the constructor arranges.
    _rememberShowingPanes();
}

ChatControllerWidget::~ChatControllerWidget() = default;

// Its worker threads start with the first transfer, not with the program.
EKSDK_NAMESPACE::EKFileTransferManager *ChatControllerWidget::_transferManager()
{
    // The pointer also guards the connection: connecting on each call would run
    // onFileTransferDataChanged several times for one change.
    if (!fileTransferManager) {
        fileTransferManager = EkSingleton<EKSDK_NAMESPACE::EKFileTransferManager>::getInstance();
        connect(fileTransferManager, &EKSDK_NAMESPACE::EKFileTransferManager::sigTranferDataChanged, this,
            &ChatControllerWidget::onFileTransferDataChanged);
    }
    return fileTransferManager;
}

// Type 0 means the pane and any other value the history. Later calls for the same peer and type
// return the same object until delModel removes it.
MsgBaseListModel *ChatControllerWidget::getModel(QString peerEkid, int type)
{
    // A reference, so that the insert below lands in the member and not in a copy.
    QHash<QString, MsgBaseListModel *> &models = type == 0 ? chatModels : historyModels;
    MsgBaseListModel *model = models.value(peerEkid);
    if (!model) {
        if (type == 0)
            model = new MsgRecordListModel(peerEkid, this);
        else
            model = new MsgHistoryListModel(peerEkid, this);
        models.insert(peerEkid, model);
    }
    return model;
}

// Searches row by row and returns the first match, or an invalid index if there is none. Since it
// goes through getModel, asking about an unknown peer creates that peer's model.
QModelIndex ChatControllerWidget::getModelIndexByMsgId(QString peerEkid, int type, QString msgId)
{
    MsgBaseListModel *model = getModel(peerEkid, type);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, MsgBaseListModel::MsgIdRole).toString() == msgId)
            return index;
    }
    return QModelIndex();
}

// Unlike getModel this never creates a model: the result is null for a peer that has none.
MsgBaseListModel *ChatControllerWidget::_madeModel(const QString &peer, int type) const
{
    return (type == 0 ? chatModels : historyModels).value(peer);
}

// A peer without a pane model counts as 0, the same as a pane with nothing loaded.
int ChatControllerWidget::loadedRecords(const QString &peerEkid) const
{
    const MsgBaseListModel *model = chatModels.value(peerEkid);
    return model ? model->loadedRecords() : 0;
}

void ChatControllerWidget::delModel(QString peerEkid, int type)
{
    QHash<QString, MsgBaseListModel *> &models = type == 0 ? chatModels : historyModels;
    // take() removes the entry and yields null for an unknown peer, which delete ignores. Pointers
    // obtained earlier from getModel dangle from here on.
    delete models.take(peerEkid);
}

void ChatControllerWidget::delMsgRecord(QString strEkid, int id)
{
    if (strEkid.isEmpty())
        return;
    // The worker may not have reached the record when the recent list is refreshed below, so
    // _onRecordDeleted refreshes it again.
    emit sig_DelSpecifiedMsg(strEkid, id, 0);
    MessageListController::getInstance()->refreshSpecifiedMessage(strEkid, 0);
}

// Once the worker has marked the record: the pane drops its row where it is (a deletion on 消息记录
// left it there), and the history and the recent list read without it.
void ChatControllerWidget::_onRecordDeleted(const QString &peer, int id)
{
    if (MsgBaseListModel *chat = chatModels.value(peer)) {
        // The message id is looked up before the refresh, after which the model may no longer know
        // the record. An empty id means there is no row to drop, and no signal is sent.
        const QString msgId = chat->msgIdOfRecord(id);
        chat->refresh();
        if (!msgId.isEmpty())
            emit chat->sigRemoveItem(msgId);
    }
    if (MsgBaseListModel *history = historyModels.value(peer))
        history->refreshKeepingPage();
    MessageListController::getInstance()->refreshSpecifiedMessage(peer, 0);
}

// Clears the pane's list and refreshes the recent list; the table itself is cleared through
// cleanMsgRecord. Without a pane model it returns before either step.
void ChatControllerWidget::delAllMsgRecord(QString peerEkid)
{
    MsgBaseListModel *model = chatModels.value(peerEkid);
    if (peerEkid.isEmpty() || !model)
        return;
    emit model->sigClearList();
    MessageListController::getInstance()->refreshSpecifiedMessage(peerEkid, 0);
}

void ChatControllerWidget::cleanMsgRecord(QString strEkid)
{
    // An empty peer would clear every conversation.
    if (strEkid.isEmpty() || !msgRecordTable)
        return;
    msgRecordTable->cleanMsgRecord(strEkid, 0);
}

QString ChatControllerWidget::getDateTimeByMsgid(int msgid)
{
    return msgRecordTable ? msgRecordTable->getDateTimeById(msgid) : QString();
}

bool ChatControllerWidget::updateTimeById(int id, QDateTime datetime)
{
    // A missing table gives false, just as a failed update does.
    return msgRecordTable && msgRecordTable->updateTimeById(id, datetime);
}

// Marks one record as read, tells its sender and updates the pane if there is one. The parameter
// is the table's integer id, whereas the record's own "msgid" field holds the text that is parsed
// as a QUuid and names the row to the view.
void ChatControllerWidget::readMsgByMsgid(int msgid)
{
    if (!msgRecordTable)
        return;
    const QVariantMap record = msgRecordTable->getMsgRecordById(msgid);
    // No such record: nothing to mark and nobody to answer.
    if (record.isEmpty())
        return;
    // The same value 2 is stored here and sent in the reply, so change both together.
    msgRecordTable->updateSignById(msgid, 2);
    const QString peer = record.value(QStringLiteral("ekid")).toString();
    const QString uuid = record.value(QStringLiteral("msgid")).toString();
    messageFacade->sendCCReply(peer.toUInt(), 2, QUuid(uuid), record.value(QStringLiteral("uuid")).toString());
    // _madeModel rather than getModel: reading a message should not create a model for a pane
    // nobody has opened.
    if (MsgBaseListModel *model = _madeModel(peer)) {
        model->refresh();
        emit model->sigUpdateItem(uuid);
    }
}

bool ChatControllerWidget::hasMoreRecord(QString peerEkid)
{
    // qobject_cast passes null through, so a peer without a pane model gives false.
    auto *model = qobject_cast<MsgRecordListModel *>(chatModels.value(peerEkid));
    return model && model->hasMoreRecords(0);
}

void ChatControllerWidget::getMoreRecord(QString peerEkid)
{
    MsgBaseListModel *model = chatModels.value(peerEkid);
    if (!model)
        return;
    // The records are loaded before sigUpdateList, so whoever listens finds them in the model.
    model->getMoreRecords(0, 5);
    emit model->sigUpdateList();
}

// Returns the list for one peer and one type, making it on first request; a peer can therefore
// have up to three. A type outside 1 to 3 is logged and gives null, which callers must expect.
FileListModel *ChatControllerWidget::fileListModel(const QString &peer, EkMessageType type)
{
    if (type != 1 && type != 2 && type != 3) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::fileListModel: default!"));
        return nullptr;
    }
    // Type 1 picks voiceLists, 2 pictureLists and 3 fileLists. The reference makes the append
    // below reach the member.
    QList<FileListModel *> &lists = type == 1 ? voiceLists : type == 2 ? pictureLists : fileLists;
    for (FileListModel *list : qAsConst(lists)) {
        if (list->id() == peer)
            return list;
    }
    // The narrowing cast loses nothing, since type is 1, 2 or 3 by now.
    auto *list = new FileListModel(peer, static_cast<unsigned char>(type), this);
    lists.append(list);
    return list;
}
