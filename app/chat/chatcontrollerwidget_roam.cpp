// Server-side history: asking, importing each answer on a thread of its own, fetching its media.
#include "chatcontrollerwidget.h"

#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "core.h"
#include "datamanager.h"
#include "ekfiletransfermanager.h"
#include "ekmessage.h"
#include "ekroammsgthreadwidget.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "messagelistcontroller.h"
#include "mediamsgcontent.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
#include "msgrecordtablemodel.h"
#include "roammsgimporter.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>
#include <QWidget>

void ChatControllerWidget::getRoamMessage(QVariantMap varent)
{
    messageFacade->getRoamMessage(varent);
}

int ChatControllerWidget::addRecvedRoamMsg(QVariantMap map)
{
    const QString from = map.value(QStringLiteral("fromekid")).toString();
    // The peer is the other side of the conversation. If the user is 1001, a message from 1001 to
    // 2002 and one from 2002 to 1001 both belong to 2002.
    const QString peer = from == MessageStore::ownEkid() ? map.value(QStringLiteral("toekid")).toString() : from;
    const int type = map.value(QStringLiteral("msgtype")).toInt();
    // Any read value in the map is overwritten: it depends on the message type and on whether the
    // conversation's pane was showing at the last snapshot.
    map.insert(QStringLiteral("read"),
        ChatRecordRules::readOnArrival(type, isPaneShowing(peer, map.value(QStringLiteral("uuid")).toString())));
    MsgRecordTableModel *records = MessageStore::recordModel();
    return records ? records->addRecvedRoamMsg(map) : -1;
}

int ChatControllerWidget::updateRecvedRoamMsg(QVariantMap map)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    return records ? records->updateRecvedRoamMsg(map) : -1;
}

bool ChatControllerWidget::isPaneShowing(const QString &peer, const QString &deviceUuid) const
{
    // Answers from the set kept by _rememberShowingPanes, not from the windows, so it can be
    // called on an import thread. A pane opened after the snapshot does not count until the next
    // one. The mutex guards only the set.
    const QString key = WindowController::getInstance()->chatWindowKey(peer, deviceUuid);
    QMutexLocker lock(&m_showingMutex);
    return m_showingPanes.contains(key);
}

// The import threads cannot ask the windows: the GUI thread tells them which panes show.
void ChatControllerWidget::_rememberShowingPanes()
{
    // The set is gathered without the lock and then put in place under it, so import threads wait
    // only for the assignment.
    QSet<QString> showing;
    WindowManager *panes = WindowController::getInstance()->getChatWindowManager();
    const bool widget = Utils::getInstance()->widgetInterface();
    for (const QString &key : panes->getKeys()) {
        auto *pane = qobject_cast<QWidget *>(panes->get(key));
        // With the widget interface the pane must really be showing; otherwise it is enough that
        // the manager holds an object for the key.
        if (widget ? _showing(pane) : panes->get(key) != nullptr)
            showing.insert(key);
    }
    QMutexLocker lock(&m_showingMutex);
    m_showingPanes = showing;
}

void ChatControllerWidget::slot_onGetRoamMessage(QVariantMap msg)
{
    if (msg.value(QStringLiteral("result")).toInt() != 0)
        return;
    // Its entries go after the texts that came before it.
    m_receivedTexts->afterWaiting([this, msg] { _startImport(msg); });
}

void ChatControllerWidget::_startImport(const QVariantMap &answer)
{
    // Must come before the thread starts, because the callback given to it answers from this
    // snapshot.
    _rememberShowingPanes();
    auto *thread = new EkRoamMsgThreadWidget(
        [this](const QString &peer, const QString &device) { return isPaneShowing(peer, device); });
    roamThreads.append(thread);
    m_runningImports.add(thread);
    // All connections are made before the start, so no signal of a short import is missed.
    connect(thread, &QThread::finished, this, &ChatControllerWidget::slot_onManageRoamMsgFinished);
    connect(thread, &EkRoamMsgThreadWidget::sig_updateRelatedModel, this,
        &ChatControllerWidget::slot_onGetRoamMsgTreadFinished);
    connect(thread, &EkRoamMsgThreadWidget::sig_getRoamFileMsg, this, &ChatControllerWidget::slot_onGetRoamFileMsg);
    thread->startManageRoamMsgThread(answer);
}

void ChatControllerWidget::slot_onManageRoamMsgFinished()
{
    // The finished thread is known only through sender(), so a direct call of this slot does
    // nothing. It leaves the list before it is deleted, so no dangling pointer stays there.
    auto *thread = qobject_cast<EkRoamMsgThreadWidget *>(sender());
    if (!thread)
        return;
    roamThreads.removeOne(thread);
    delete thread;
}

void ChatControllerWidget::slot_onGetRoamMsgTreadFinished(QString ekid)
{
    // The chat view is told only if the conversation has a model; the conversation list is
    // refreshed in any case.
    if (MsgBaseListModel *model = _madeModel(ekid))
        emit model->sigUpdateList();
    MessageListController::getInstance()->refreshSpecifiedMessage(ekid, 0);
    _startGlitter();
}

void ChatControllerWidget::slot_onGetRoamFileMsg(QString ekidstr, int msgtype, QVariantMap map, int id)
{
    // _storeRoamMedia reads the extra values 0 to 3 as name, size, date and suffix, so fewer than
    // four are refused. The fifth, the seconds, may be missing.
    if (RoamMsgImporter::exCount(map) < 4 || !msgRecordTable || !fileMsgTable)
        return;
    // Lower case, so that the comparison with the uuids of listed rows does not fail on letter
    // case alone.
    const QString guid = map.value(QStringLiteral("guid")).toString().toLower();
    if (msgRecordTable->containsMsgId(QUuid(guid), ekidstr, 1))
        return;
    // Each kind in its own list: a picture or clip listed among the files would, once fetched,
    // tell the sender that a file was received.
    FileListModel *list = fileListModel(ekidstr, msgtype == ChatMsgType::Picture || msgtype == 1 ? msgtype : ChatMsgType::File);
    // The record check above does not cover a row that is already listed, for example one whose
    // offer came live, so the list is asked too.
    if (list->isContainsMessage(guid))
        return;
    _storeRoamMedia(ekidstr, msgtype, map, id);
}

void ChatControllerWidget::_storeRoamMedia(const QString &peer, int msgtype, const QVariantMap &map, int id)
{
    MediaMsgContent content;
    content.remoteName = map.value(QStringLiteral("msgtxt")).toString();
    content.fileName = RoamMsgImporter::exValue(map, 0);
    content.sizeText = RoamMsgImporter::exValue(map, 1);
    content.createDate = RoamMsgImporter::exValue(map, 2);
    content.suffix = RoamMsgImporter::exValue(map, 3);
    // Text that is not a number gives 0 seconds.
    content.seconds = RoamMsgImporter::exValue(map, 4).toUInt();
    const QString guid = map.value(QStringLiteral("guid")).toString().toLower();
    // A file waits for the user to accept it, while other media are fetched at once. _offerFile
    // refreshes the conversation list itself, so the refresh here is needed only for the other
    // branch, and only if the download was started.
    if (msgtype == ChatMsgType::File)
        _offerFile(peer, content, guid, id);
    else if (_fetchAudioImage(peer, msgtype, content, guid, id))
        MessageListController::getInstance()->refreshSpecifiedMessage(peer, 0);
}
