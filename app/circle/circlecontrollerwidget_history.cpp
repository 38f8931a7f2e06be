// Circle server-side history: one thread per answer, files listed and media fetched on the GUI thread.
#include "circlecontrollerwidget.h"

#include "cdatabase.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekcircle.h"
#include "ekcircleroammsgthreadwidget.h"
#include "eklog.h"
#include "file.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "messagelistcontroller.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QUrl>

using EKSDK_NAMESPACE::EkCircle;

namespace {

// The same numbers stand in the transfer outcome code and in the message's msgtype, so a changed
// value has to change in both places.
enum { Voice = 1, Picture = 2, FileKind = 3 };
const int CircleCategory = 1;
const int ServerTransfer = 2;
const int NotTransferred = -1;

// Each entry of the list is a map whose key is its own one-based position: entry 0 is read under
// "1", entry 4 under "5". A missing entry or key gives an empty string, so callers need no range
// check.
QString extraAt(const QVariantList &extra, int i)
{
    return extra.value(i).toMap().value(QString::number(i + 1)).toString();
}

QString urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

void CircleControllerWidget::getCircelRoamMsg(QVariantMap variant)
{
    EkCircle::getInstance()->getCircelRoamMessage(variant);
}

void CircleControllerWidget::slot_onRecvCircleRoamMsg(QVariantMap variant)
{
    // Taken here, before the thread starts, because addRecvedCircleRoamMsg reads the remembered
    // set from that thread to decide whether a message counts as read.
    _rememberShowingWindows();
    auto *thread = new EkCircleRoamMsgThreadWidget;
    m_listRoamMsgThread.append(thread);
    m_runningImports.add(thread);
    // All three connections are made before the thread starts, so no early signal of a short
    // answer is lost.
    connect(thread, &QThread::finished, this, &CircleControllerWidget::slot_onManageCircleRoamMsgFinished);
    connect(thread, &EkCircleRoamMsgThreadWidget::sig_updateRelatedModel, this,
        &CircleControllerWidget::slot_onGetRoamMsgTreadFinished);
    connect(thread, &EkCircleRoamMsgThreadWidget::sig_getRoamFileMsg, this,
        &CircleControllerWidget::slot_onGetRoamFileMsg);
    thread->startManageRoamMsgThread(variant);
}

void CircleControllerWidget::slot_onManageCircleRoamMsgFinished()
{
    auto *thread = qobject_cast<EkCircleRoamMsgThreadWidget *>(sender());
    // Only a thread still in the list is released, so it is handed to deleteLater once. Deletion
    // waits for the event loop because the thread is the sender of the signal being handled.
    if (thread && m_listRoamMsgThread.removeOne(thread))
        thread->deleteLater();
}

// Any thread. Files stay out of the chat views (-1) until they are received.
int CircleControllerWidget::addRecvedCircleRoamMsg(QVariantMap map)
{
    auto *messages = static_cast<CircleMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circlemsg")));
    if (!messages)
        return -1;
    const QString circleid = map.value(QStringLiteral("roomid")).toString();
    // A message of a circle that is showing is stored as already read. The circle's id comes under
    // "roomid" here, not "circleid".
    map.insert(QStringLiteral("read"), isCircleWindowShowing(circleid));
    const int id = messages->addRecvedCircleRoamMsg(
        map, DataManager::getInstance()->myselfText(), DataManager::getInstance()->orgId());
    // Only a row that was really stored (id above 0) gets the state; voice and picture messages
    // keep the one the table gave them.
    if (id > 0 && map.value(QStringLiteral("msgtype")).toInt() == FileKind)
        messages->updateCircleMsgStateById(id, -1);
    return id;
}

// The registry's key of a circle is a pure function of its id.
bool CircleControllerWidget::isCircleWindowShowing(const QString &circleid) const
{
    // The key is worked out before the lock is taken, so the mutex covers nothing but the look-up
    // in the set.
    const QString key = WindowController::getInstance()->getCircleChatWindowManager()->getKey(
        QVariantMap { { QStringLiteral("ekid"), circleid } });
    QMutexLocker lock(&m_showingMutex);
    return m_showingCircles.contains(key);
}

// The history threads cannot ask the windows: the GUI thread tells them which circles show.
void CircleControllerWidget::_rememberShowingWindows()
{
    // The set is filled without the lock and handed over in one assignment under it, so a history
    // thread sees either the old set or the new one, never a half-filled one.
    QSet<QString> showing;
    WindowManager *windows = WindowController::getInstance()->getCircleChatWindowManager();
    const bool widgets = Utils::getInstance()->widgetInterface();
    for (const QString &key : windows->getKeys()) {
        QObject *window = windows->get(key);
        // With the widget interface a window must also pass _showing; without it, a window that
        // exists counts as showing.
        if (window && (!widgets || _showing(window)))
            showing.insert(key);
    }
    QMutexLocker lock(&m_showingMutex);
    m_showingCircles = showing;
}

// Turns one media message into a list entry and its stored attachment records. A file is only
// offered, so its transfer id stays -1; voice and pictures start their download here, and the
// entry carries the id under which the transfer's reports find it.
void CircleControllerWidget::slot_onGetRoamFileMsg(
    QString strCircleId, QString ekidstr, int msgtype, QVariantMap map, int id)
{
    Q_UNUSED(ekidstr)
    const QVariantList extra = map.value(QStringLiteral("ex")).toList();
    MediaMsgContent content;
    content.remoteName = map.value(QStringLiteral("msgtxt")).toString();
    content.fileName = extraAt(extra, 0);
    content.sizeText = extraAt(extra, 1);
    content.createDate = extraAt(extra, 2);
    content.suffix = extraAt(extra, 3);
    // The fifth entry is read as the length only when there are at least five; with four, the
    // length is 0.
    const uint seconds = extra.size() >= 5 ? extraAt(extra, 4).toUInt() : 0;
    const QString guid = QUuid(map.value(QStringLiteral("guid")).toString()).toString();
    FileListModel *list = fileListModel(strCircleId, msgtype);
    QString path;
    int transid = -1;
    int imagetype = 0;
    if (msgtype == FileKind) {
        path = MediaReceiveRule::offeredPath(content);
    } else {
        const bool picture = msgtype == Picture;
        // A picture fetches its thumbnail first, with the thumbnail's own remote name and held
        // size; a voice message fetches the whole media at once.
        path = picture ? MediaReceiveRule::thumbnailPath(guid, content) : MediaReceiveRule::mediaPath(guid, content);
        transid = int(_fetchMedia(path, guid, picture ? MediaReceiveRule::thumbnailRemote(content) : content.remoteName,
            picture ? MediaReceiveRule::thumbnailHeldSize(content) : MediaReceiveRule::heldSize(content)));
        // Id 0 means no transfer was started: the message is logged and neither a list entry nor
        // an attachment record is made.
        if (transid == 0) {
            EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("此文件正在传输，请稍后再试！"));
            return;
        }
        imagetype = picture ? 1 : 0;
    }
    // The transfer above was asked for with the name as received; the list entry and the records
    // below carry the listed name.
    content.fileName = MediaReceiveRule::listedName(content);
    list->addFile(_receivedEntry(transid, id, urlOf(path), content, guid, seconds, imagetype));
    if (msgtype == FileKind)
        emit openFileTransView(strCircleId);
    // A picture gets two records under the same message id, told apart by the last argument: 1 for
    // the thumbnail, then 0 for the full picture, whose path replaces the thumbnail's before the
    // shared call below. Voice and files get the 0 record alone.
    if (msgtype == Picture) {
        m_pFileMsgTable->addFileMsg(content.fileName, content.sizeText, content.createDate, content.suffix, urlOf(path),
            id, CircleCategory, int(seconds), ServerTransfer, NotTransferred, 1);
        path = MediaReceiveRule::mediaPath(guid, content);
    }
    m_pFileMsgTable->addFileMsg(content.fileName, content.sizeText, content.createDate, content.suffix, urlOf(path), id,
        CircleCategory, int(seconds), ServerTransfer, NotTransferred, 0);
}

void CircleControllerWidget::slot_onGetRoamMsgTreadFinished(QString circleId)
{
    // The models are refreshed before sigUpdateList goes out, so that its receivers already find
    // the new rows.
    _refreshBothModels(circleId);
    emit getMsgModel(circleId, 0)->sigUpdateList();
    _refreshRecent(circleId);
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}
