// Server-side history, location pictures and the map page (LocationMap).
#include "chatcontroller.h"

#include "chatrecordrules.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "ekmessage.h"
#include "ekroammsgthread.h"
#include "locationmap.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QMutexLocker>
#include <QWindow>


void ChatController::getRoamMessage(QVariantMap varent)
{
    m_pMessage->getRoamMessage(varent);
}

// Stores one message from history and returns what the record model gives, or -1 without a model.
// The peer is the side that is not the logged-in account: for own id 100, both 100 to 200 and 200
// to 100 belong to peer 200.
int ChatController::addRecvedRoamMsg(QVariantMap map)
{
    const QString from = map.value(QStringLiteral("fromekid")).toString();
    const QString peer = from == MessageStore::ownEkid() ? map.value(QStringLiteral("toekid")).toString() : from;
    // The read flag is set before the message is stored and replaces one already in the map; it
    // depends on the message type and on whether the peer's window is open.
    map.insert(QStringLiteral("read"), ChatRecordRules::readOnArrival(map.value(QStringLiteral("msgtype")).toInt(),
                                           _windowOpen(peer, map.value(QStringLiteral("uuid")).toString())));
    MsgRecordTableModel *records = MessageStore::recordModel();
    return records ? records->addRecvedRoamMsg(map) : -1;
}

int ChatController::updateRecvedRoamMsg(QVariantMap map)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    return records ? records->updateRecvedRoamMsg(map) : -1;
}

// Answers from the set that _rememberOpenWindows stored, not from the windows themselves, so an
// import thread may call it. A window opened after that set was taken counts as closed until it is
// taken again.
bool ChatController::_windowOpen(const QString &peer, const QString &deviceUuid) const
{
    const QString key = WindowController::getInstance()->chatWindowKey(peer, deviceUuid);
    QMutexLocker lock(&m_openWindowsMutex);
    return m_openWindows.contains(key);
}

// The history threads cannot ask the windows: the GUI thread tells them which are open.
void ChatController::_rememberOpenWindows()
{
    // The set is built before the lock is taken, so that a thread asking _windowOpen waits no
    // longer than the assignment.
    QSet<QString> showing;
    for (const QString &key : WindowController::getInstance()->getChatWindowManager()->getKeys()) {
        if (_showing(key))
            showing.insert(key);
    }
    QMutexLocker lock(&m_openWindowsMutex);
    m_openWindows = showing;
}

void ChatController::slot_onGetRoamMessage(QVariantMap msg)
{
    // A result other than 0 is dropped without starting an import.
    if (msg.value(QStringLiteral("result")).toInt() != 0)
        return;
    // Its entries go after the texts that came before it.
    m_receivedTexts->afterWaiting([this, msg] { _startImport(msg); });
}

void ChatController::_startImport(const QVariantMap &answer)
{
    // Must come before the thread starts, since its callback reads this set.
    _rememberOpenWindows();
    // The callback captures this controller, which therefore has to outlive the thread. The thread
    // gets no parent here and is deleted in slot_onManageRoamMsgFinished.
    auto *thread = new EkRoamMsgThread(
        [this](const QString &peer, const QString &device) { return _windowOpen(peer, device); });
    m_roamThreads.append(thread);
    m_runningImports.add(thread);
    // Connected before the start so that no signal is missed. Signals emitted by the running
    // thread are queued to the controller's own thread, where the lists may be touched.
    connect(thread, &QThread::finished, this, &ChatController::slot_onManageRoamMsgFinished);
    connect(thread, &EkRoamMsgThread::sig_getRoamFileMsg, this, &ChatController::slot_onGetRoamFileMsg);
    connect(thread, &EkRoamMsgThread::sig_updateRelatedModel, this, &ChatController::slot_onGetRoamMsgTreadFinished);
    thread->startManageRoamMsgThread(answer);
}

void ChatController::slot_onManageRoamMsgFinished()
{
    auto *thread = qobject_cast<EkRoamMsgThread *>(sender());
    if (!thread)
        return;
    // Taken off the list before the delete, so that m_roamThreads does not keep a dangling
    // pointer.
    m_roamThreads.removeOne(thread);
    delete thread;
}

// Brings one peer's chat and its entries in the message lists up to date after an import; the
// views are reloaded before the model announces the change.
void ChatController::slot_onGetRoamMsgTreadFinished(QString ekid)
{
    _reloadViews(ekid);
    emit _chatModel(ekid)->sigUpdateList();
    MessageListController::getInstance()->updateOneIndexOfModel(ekid, 0, false);
    MessageListController::getInstance()->updateOneIndexOfModel(ekid, 0, true);
    _startGlitter();
}

// From here on the methods pass their arguments unchanged to LocationMap and keep no state in the
// controller.
QString ChatController::getMapImageDir()
{
    return LocationMap::imageDir();
}

QString ChatController::mapImageFile(QString latitude, QString longitude)
{
    return LocationMap::imageFile(latitude, longitude);
}

bool ChatController::findMapImage(QString latitude, QString longitude)
{
    return LocationMap::findImage(latitude, longitude);
}

QString ChatController::getMapImage(QString latitude, QString longitude)
{
    return LocationMap::imageSource(latitude, longitude);
}

QString ChatController::writeMapPage(const QString &strAddress, const QString &strLatitude, const QString &strLongitude)
{
    return LocationMap::writePage(strAddress, strLatitude, strLongitude);
}

void ChatController::openMap(QString strAddress, QString strLatitude, QString strLongitude)
{
    LocationMap::openPage(strAddress, strLatitude, strLongitude);
}

bool ChatController::openPlacePage(QString latitude, QString longitude)
{
    return LocationMap::openPlacePage(latitude, longitude);
}
