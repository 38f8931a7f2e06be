/*
 * Fetches the message history of circles from the service and merges it into the local chats. A
 * request goes out through EkCircle; the answer arrives in a slot that takes a snapshot on the GUI
 * thread and hands both to a worker thread. The worker's signals lead back here, where models and
 * the tray are refreshed and the finished thread is deleted.
 */
#include "circlecontroller.h"

#include "circlemsgbaselistmodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekcircle.h"
#include "ekcircleroammsgthread.h"
#include "messagelistcontroller.h"
#include "utils.h"

using EKSDK_NAMESPACE::EkCircle;

void CircleController::getCircelRoamMsg(QVariantMap variant)
{
    EkCircle::getInstance()->getCircelRoamMessage(variant);
}

// Every answer gets a thread of its own; its signals come back queued on the GUI thread. Which
// circles store their entries read is decided here, from the chat windows open now.
void CircleController::slot_onRecvCircleRoamMsg(QVariantMap variant)
{
    EkCircleRoamMsgThread::Snapshot snapshot;
    const QString own = DataManager::getInstance()->myselfText();
    // An own id of "0" is passed on as an empty string, so the worker never sees zero as an
    // account.
    snapshot.ownEkid = own == QLatin1String("0") ? QString() : own;
    snapshot.orgId = DataManager::getInstance()->orgId();
    const bool widgets = Utils::getInstance()->widgetInterface();
    for (const QVariant &value : variant.value(QStringLiteral("msglist")).toList()) {
        const QString circleid = value.toMap().value(QStringLiteral("roomid")).toString();
        // A circle already marked read skips the window lookup. With the widget interface its
        // window must also be active; otherwise an open window is enough.
        QObject *window = snapshot.readCircles.contains(circleid) ? nullptr : _chatWindow(circleid);
        if (window && (!widgets || _chatWindowActive(window)))
            snapshot.readCircles.insert(circleid);
    }
    auto *thread = new EkCircleRoamMsgThread(snapshot);
    m_listRoamThread.append(thread);
    m_runningImports.add(thread);
    connect(thread, &QThread::finished, this, &CircleController::slot_onManageCircleRoamMsgFinished);
    connect(thread, &EkCircleRoamMsgThread::sig_updateRelatedModel, this,
        &CircleController::slot_onGetRoamMsgTreadFinished);
    connect(thread, &EkCircleRoamMsgThread::sig_getRoamFileMsg, this, &CircleController::slot_onGetRoamFileMsg);
    thread->startManageRoamMsgThread(variant);
}

void CircleController::slot_onManageCircleRoamMsgFinished()
{
    auto *thread = qobject_cast<EkCircleRoamMsgThread *>(sender());
    // The list decides who may delete: removeOne fails for a thread no longer held there, so it is
    // not deleted twice.
    if (thread && m_listRoamThread.removeOne(thread))
        delete thread;
}

void CircleController::slot_onGetRoamMsgTreadFinished(QString circleId)
{
    _updateBothModels(circleId);
    emit _chatModel(circleId)->sigUpdateList();
    MessageListController::getInstance()->updateOneIndexOfModel(circleId, 1, false);
    MessageListController::getInstance()->updateOneIndexOfModel(circleId, 1, true);
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}
