/*
 * Connects the library's message, transfer, enterprise and remote-desktop signals to this object
 * and serves each peer's records to the interface. Two hashes hold the chat and history models by
 * peer, filled on first request. Operations on records change the table first and refresh the
 * models afterwards; deleting a single record is handed to the database thread, and the views
 * follow when it reports back. A heartbeat state of 1 fails file rows and times out messages still
 * being sent. The remote-desktop methods hand their arguments to EkVnc.
 */
#include "chatcontroller.h"

#include "cdatabase.h"
#include "chatmsgtype.h"
#include "ekaudiotools.h"
#include "ekenterprise.h"
#include "ekfiletrans.h"
#include "ekmessage.h"
#include "ekroammsgthread.h"
#include "ekvnc.h"
#include "filemsgtablemodel.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msghistorylistmodel.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "onlinestatcontroller.h"
#include "recordfile.h"
#include "threadsingleton.h"

#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QUrl>

using EKSDK_NAMESPACE::EkAudioTools;
using EKSDK_NAMESPACE::EkEnterprise;
using EKSDK_NAMESPACE::EkFileTrans;
using EKSDK_NAMESPACE::EkMessage;
using EKSDK_NAMESPACE::EkVnc;
using R = MsgRecordTableModel;

ChatController::ChatController(QObject *parent)
    : QObject(parent)
{
    // The remote-desktop object notes a peer's request before the receive dispatch answers it.
    EkVnc *vnc = EkSingleton<EkVnc>::getInstance();
    m_pMessage = EkSingleton<EkMessage>::getInstance();
    connect(m_pMessage, &EkMessage::onGetMessage, this, &ChatController::slot_onGetMessage);
    connect(m_pMessage, &EkMessage::onGetMessageStatus, this, &ChatController::slot_onGetMessageStatus);
    connect(m_pMessage, &EkMessage::recvRoamMsg, this, &ChatController::slot_onGetRoamMessage);
    m_pFileTrans = EkSingleton<EkFileTrans>::getInstance();
    connect(m_pFileTrans, &EkFileTrans::onTransStatusChanged, this, &ChatController::slot_onTransStatusChanged);
    m_pAudioTools = EkSingleton<EkAudioTools>::getInstance();
    m_pEnterprise = EkSingleton<EkEnterprise>::getInstance();
    connect(m_pEnterprise, &EkEnterprise::recvEmpState, this, &ChatController::slot_onRecvEmpState);
    connect(m_pEnterprise, &EkEnterprise::HeartStat, this, &ChatController::slot_HeartStat);
    connect(OnlineStatController::getInstance(), &OnlineStatController::userOnlineStatusChange, this,
        &ChatController::slot_onUserOnlineStatusChange);
    connect(vnc, &EkVnc::onFinished, this, &ChatController::slot_onProcessFinished);
    connect(this, &ChatController::sig_DelSpecifiedMsg, &ThreadSingleton::getInstance()->m_dataBaseThread,
        &DataBaseThread::slot_onDelSpecifiedMsg);
    // Passing this as the context object runs the lambda in this object's thread, where the models
    // live, and ends the connection when this object is destroyed.
    connect(&ThreadSingleton::getInstance()->m_dataBaseThread, &DataBaseThread::specifiedMsgDeleted, this,
        [this](const QString &peer) { _onRecordDeleted(peer); });
    // May be null, which is why the methods below test it and answer with false, an empty value or
    // no action.
    m_pRecords = MessageStore::recordModel();
    // The first callback brings an applied delivery state into the models, the second announces it
    // to the views.
    m_deliveryStates = new DeliveryStates([this](const DeliveryStates::Applied &applied) { _copyDeliveryState(applied); },
        [this](const DeliveryStates::Applied &applied) { _announceDeliveryState(applied); }, this);
    m_receivedTexts = new ReceivedTexts(
        [this](const EKSDK_NAMESPACE::EkMessageArgs &args, int id) { _onTextStored(args, id); },
        [this](const QString &peer, const QVector<int> &ids, const QStringList &msgIds) {
            // A chat not loaded yet loads them when it opens.
            if (MsgRecordListModel *model = m_chatModelHash.value(peer))
                model->addStoredRecords(ids, msgIds);
        },
        this);
    m_pFiles = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg")));
}

ChatController::~ChatController() = default;

void ChatController::setQuestion(Question question)
{
    m_question = std::move(question);
}

// Models are children of this object, so the QML engine does not take ownership of what this
// returns. The same pointer comes back for a peer until delModel() removes it.
QObject *ChatController::getModel(QString peerEkid, int type)
{
    if (type == 0)
        return _chatModel(peerEkid);
    MsgHistoryListModel *model = m_historyModelHash.value(peerEkid);
    if (!model) {
        model = new MsgHistoryListModel(peerEkid, this);
        m_historyModelHash.insert(peerEkid, model);
    }
    return model;
}

MsgRecordListModel *ChatController::_chatModel(const QString &peer)
{
    MsgRecordListModel *model = m_chatModelHash.value(peer);
    if (!model) {
        model = new MsgRecordListModel(peer, this);
        // The forwarded signal carries no peer: a receiver learns that some chat model was reset,
        // not which one.
        connect(model, &QAbstractItemModel::modelReset, this, &ChatController::signal_chatmsgmodelchanged);
        m_chatModelHash.insert(peer, model);
    }
    return model;
}

void ChatController::updateModel(QString peerEkid, int type)
{
    // Goes through getModel(), so a peer without a model gets one here. The cast is unchecked:
    // both kinds of model have to derive from MsgAbstractListModel.
    static_cast<MsgAbstractListModel *>(getModel(peerEkid, type))->refresh();
}

void ChatController::_reloadViews(const QString &peer)
{
    updateModel(peer, 0);
    updateModel(peer, 1);
}

// take() removes the entry before the delete, so the next getModel() builds a new model. A peer
// without one yields null, and deleting that does nothing. Pointers obtained earlier from
// getModel() are invalid afterwards.
void ChatController::delModel(QString peerEkid, int type)
{
    if (type == 0)
        delete m_chatModelHash.take(peerEkid);
    else
        delete m_historyModelHash.take(peerEkid);
}

// Searches only the rows the model has loaded, from the first on; an older record not yet fetched
// gives an invalid index, just like an unknown msgId.
QModelIndex ChatController::getModelIndexByMsgId(QString peerEkid, int type, QString msgId)
{
    auto *model = static_cast<QAbstractItemModel *>(getModel(peerEkid, type));
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, MsgBaseListModel::MsgIdRole).toString() == msgId)
            return index;
    }
    return QModelIndex();
}

bool ChatController::updateTimeById(int id, QDateTime datetime)
{
    return m_pRecords && m_pRecords->updateTimeById(id, datetime);
}

// The views read again once the worker has marked the record: read before, they showed it still.
void ChatController::delMsgRecord(QString strEkid, int id)
{
    if (strEkid.isEmpty())
        return;
    // Nothing is changed here yet: the database thread answers with specifiedMsgDeleted, which
    // leads to _onRecordDeleted().
    emit sig_DelSpecifiedMsg(strEkid, id, 0);
}

void ChatController::_onRecordDeleted(const QString &peer)
{
    updateModel(peer, 0);
    // Only a history model that already exists is refreshed, and by refreshKeepingPage() instead
    // of updateModel(), so that the user stays on the page where he deleted the record.
    if (MsgHistoryListModel *history = m_historyModelHash.value(peer))
        history->refreshKeepingPage();
    MessageListController::getInstance()->refreshModel();
}

// "删除全部" of the history: every record of the peer is marked deleted, gone from the history and
// the chat window alike.
void ChatController::delAllMsgRecord(QString peerEkid)
{
    if (peerEkid.isEmpty() || !m_pRecords)
        return;
    m_pRecords->delAllMsgRecord(peerEkid, 0);
    _reloadViews(peerEkid);
    // _reloadViews() has just created any model that was absent, so the chat model is found here
    // even for a chat that was never opened.
    if (MsgRecordListModel *model = m_chatModelHash.value(peerEkid))
        emit model->sigClearList();
    MessageListController::getInstance()->refreshModel();
}

void ChatController::cleanMsgRecord(QString strEkid)
{
    // An empty peer would clear every conversation.
    if (strEkid.isEmpty() || !m_pRecords)
        return;
    // Unlike delAllMsgRecord(), this refreshes the chat model alone and leaves the history model
    // and the conversation list as they are.
    m_pRecords->cleanMsgRecord(strEkid, 0);
    updateModel(strEkid, 0);
}

bool ChatController::copyRecord(int id)
{
    if (!m_pRecords)
        return false;
    const QVariantMap record = m_pRecords->getMsgRecordById(id);
    const int type = record.value(QStringLiteral("msgtype")).toInt();
    if (type == ChatMsgType::Text || type == ChatMsgType::Shake) {
        QGuiApplication::clipboard()->setText(record.value(QStringLiteral("content")).toString());
        return true;
    }
    // The full picture once fetched, else the thumbnail the bubble shows.
    const QImage picture(RecordFile::existing(getImageFileInfo(id).toMap().value(QStringLiteral("filepath")).toString()));
    // The image is null when the file is absent or cannot be decoded; the clipboard then keeps its
    // former content.
    if (type != ChatMsgType::Picture || picture.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(picture);
    return true;
}

QString ChatController::recordFilePath(int id)
{
    return m_pRecords ? RecordFile::existing(m_pRecords->getFileInfoById(id).value(QStringLiteral("filepath")).toString())
                      : QString();
}

int ChatController::openRecordFile(int id)
{
    const QString path = recordFilePath(id);
    return RecordFile::open(path);
}

// Despite its name, msgid is the record's integer row id, as in getImageFileInfo(); the text ids
// are the QString msgID parameters of the image list methods.
QString ChatController::getDateTimeByMsgid(int msgid)
{
    return m_pRecords ? m_pRecords->getDateTimeById(msgid) : QString();
}

QVariant ChatController::getImageFileInfo(int msgid)
{
    auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg")));
    // Both branches wrap a map, so callers can use toMap() without checking; with no table they
    // get an empty one.
    return files ? QVariant(files->getImageFileMsg(msgid, false)) : QVariant(QVariantMap());
}

QVariantList ChatController::getPreImageList(QString peerEkid, QString msgID)
{
    return m_pRecords ? m_pRecords->getPreImageFileList(peerEkid, msgID, 0) : QVariantList();
}

QVariantList ChatController::getNextImageList(QString peerEkid, QString msgID)
{
    return m_pRecords ? m_pRecords->getNextImageFileList(peerEkid, msgID, 0) : QVariantList();
}

bool ChatController::hasMoreRecord(QString peerEkid)
{
    // Looked up in the hash directly, so asking about a peer whose chat is not loaded answers
    // false without creating a model.
    MsgRecordListModel *model = m_chatModelHash.value(peerEkid);
    return model && model->hasMoreRecords(0);
}

void ChatController::getMoreRecord(QString peerEkid)
{
    MsgRecordListModel *model = m_chatModelHash.value(peerEkid);
    if (!model)
        return;
    model->getMoreRecords(0, 5);
}

void ChatController::slot_HeartStat(int stat)
{
    if (stat != 1)
        return;
    // An empty peer means the file rows of every peer; a named one would limit this to its direct
    // transfers.
    _failFileRows(QString(), 27);
    setMessageTimeoutStatus();
}

void ChatController::setMessageTimeoutStatus()
{
    if (!m_pRecords)
        return;
    // Delivery reports still held back are applied first, so that a message already reported on is
    // not marked as timed out below.
    m_deliveryStates->flush();
    // The loop runs over a copy because the refreshes and signals inside it may lead to code that
    // changes m_chatModelHash. The copy is cheap, as QHash shares its data until one side is
    // modified.
    const QHash<QString, MsgRecordListModel *> models = m_chatModelHash;
    for (auto it = models.cbegin(); it != models.cend(); ++it) {
        MsgRecordListModel *model = it.value();
        // rowCount() is asked again on each pass, since the refresh inside the loop can change the
        // number of rows.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (model->data(index, MsgBaseListModel::MsgStateRole).toInt() != 0)
                continue;
            const QString uuid = model->data(index, MsgBaseListModel::MsgIdRole).toString();
            const QString peer = model->data(index, MsgBaseListModel::MsgEkidRole).toString();
            // State 7, timed out, is written only if the table accepts the change for this uuid.
            // The row is matched by peer and uuid as a sent record, and the model gets the same
            // value. The refresh and the item signal follow in either case.
            if (m_pRecords->changeMsgStatusByMsgId(uuid)) {
                m_pRecords->updateOneRow({ { R::MsgStateRole, 7 } }, DeliveryStates::sentRecordMatch(peer, uuid));
                model->changeMsgStatus(R::MsgStateRole, 7, uuid);
            }
            updateModel(it.key(), 0);
            emit model->sigUpdateItem(uuid);
        }
    }
}

void ChatController::slot_onProcessFinished(QString key, QString cmd, QString result, QString exitCode)
{
    // Relayed unchanged, so the interface needs a connection to this class only and not to EkVnc.
    emit vncFinished(key, cmd, result, exitCode);
}

QVariantMap ChatController::startVncViewer(QString peerEkid)
{
    return EkVnc::getInstance()->startVncViewer(peerEkid);
}

void ChatController::startVnc(QString peerEkid, QString ip, QString port)
{
    EkVnc::getInstance()->startVnc(peerEkid, ip, port);
}

// A viewer is identified by its key together with the peer, whereas stopVnc() takes the peer with
// the address and port.
void ChatController::stopVncViewer(QString key, QString peerEkid)
{
    EkVnc::getInstance()->stopVncViewer(key, peerEkid);
}

void ChatController::stopVnc(QString peerEkid, QString ip, QString port)
{
    EkVnc::getInstance()->stopVnc(peerEkid, ip, port);
}

QVariantMap ChatController::startVncHelp(QString peerEkid)
{
    return EkVnc::getInstance()->startVncHelp(peerEkid);
}

void ChatController::agreeVncHelp(QString peerEkid, QString ip, QString port)
{
    EkVnc::getInstance()->agreeVncHelp(peerEkid, ip, port);
}
