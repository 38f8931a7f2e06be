/*
 * Fills three diary lists (feed, one colleague, own) by showing what is already stored and then
 * asking the service for more. Replies come back as signals from EkDiary; the list slots check the
 * result, point the matching list at the reply's organisation and hand the entries to a merge task
 * on the diary table. When that task finishes, a second slot re-reads the list, so the views
 * change only after the rows are stored. A finished feed merge also triggers the request for a
 * colleague's diaries. The remembered colleague phone and the details flag decide whether a
 * colleague reply may change what is on screen.
 */
#include "diarycontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "diarylistmodel.h"
#include "diarytablemodel.h"
#include "ekasynctaskmanager.h"
#include "ekdiary.h"
#include "ekfiletrans.h"
#include "filelistmodel.h"
#include "ektimings.h"

#include <QTimer>

using EKSDK_NAMESPACE::EkDiary;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// A list reply without "result" counts as a success.
bool succeeded(const QVariantMap &reply)
{
    // toInt gives 0 for a missing value and also for text that is not a number, so only a non-zero
    // number marks the reply as refused.
    return reply.value(key("result")).toInt() == 0;
}

} // namespace

DiaryController::DiaryController(QObject *parent)
    : QObject(parent)
    , m_resendTimer(new QTimer(this))
    , m_fileTrans(EKSDK_NAMESPACE::EkFileTrans::getInstance())
    , m_transferList(new FileListModel(DataManager::getInstance()->myselfText(), 3, this))
{
    connect(m_fileTrans, &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged, this,
        &DiaryController::slot_onTransStatusChanged);
    EkDiary *diary = EkDiary::getInstance();
    connect(diary, &EkDiary::recvDiaries, this, &DiaryController::slot_onRecvDiaries);
    connect(diary, &EkDiary::recvOtherDiaries, this, &DiaryController::slot_onRecvOtherDiaries);
    connect(diary, &EkDiary::recvOwnDiaries, this, &DiaryController::slot_onRecvOwnDiaries);
    connect(diary, &EkDiary::manageResult, this, &DiaryController::slot_onManageResult);
    connect(diary, &EkDiary::referResult, this, &DiaryController::slot_onReferResult);
    connect(diary, &EkDiary::recvDetails, this, &DiaryController::slot_onRecvDetails);
    // The three lists get no parent here, so the destructor has to delete them itself.
    m_mine = new DiaryListModel;
    m_other = new DiaryListModel;
    m_feed = new DiaryListModel;
    m_resendTimer->setInterval(EKSDK_NAMESPACE::EkTimings::ms(ResendIntervalMs));
    connect(m_resendTimer, &QTimer::timeout, this, &DiaryController::slot_onTimeout);
    m_resendTimer->start();
}

DiaryController::~DiaryController()
{
    // Running merges are waited for first, so that no task is still at work while the lists are
    // deleted.
    m_merges.waitAll();
    delete m_mine;
    delete m_other;
    delete m_feed;
}

DiaryTableModel *DiaryController::table()
{
    // The cast gives null when the database has no such model or one of another type, so callers
    // check the result before using it.
    return qobject_cast<DiaryTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("diary")));
}

QString DiaryController::ownPhone()
{
    return DataManager::getInstance()->getMyself()->phone;
}

// Without a diary table nothing is started and the slot is never called. The method is looked up
// by name, so renaming it in the table class breaks this at run time and not at compile time.
void DiaryController::startMerge(
    const char *method, int orgid, int datasrc, const QVariant &argument, void (DiaryController::*slot)())
{
    DiaryTableModel *diaries = table();
    if (!diaries)
        return;
    // The task owns copies of its arguments; finished is connected before the task can end.
    EKSDK_NAMESPACE::EkAsyncTask *task
        = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(diaries, QLatin1String(method), true,
            Q_ARG(int, *new int(orgid)), Q_ARG(int, *new int(datasrc)), Q_ARG(QVariant, *new QVariant(argument)));
    // The controller is the receiver, so the slot runs in the controller's thread, not in the
    // task's. A null slot merges the rows without re-reading a list.
    if (slot)
        connect(task, &QThread::finished, this, slot);
    // Registered before it starts, so waitAll in the destructor also covers a task that has only
    // just begun.
    m_merges.add(task);
    task->start();
}

void DiaryController::pointAtOwnList(const QString &orgid)
{
    m_mine->setDataSrc(DiaryTableModel::Own);
    m_mine->setOrgId(orgid);
    m_mine->setPhone(ownPhone());
}

// Stored rows are shown at once and the request follows. It carries no lastdate, unlike the other
// two lists, because the reply replaces the feed instead of adding to it.
void DiaryController::getDiaries(QString strOrgId)
{
    m_showDetails = false;
    m_feed->setDataSrc(DiaryTableModel::Feed);
    m_feed->setOrgId(strOrgId);
    m_feed->setPhone(ownPhone());
    m_feed->refresh();
    EkDiary::getInstance()->getDiaries(QVariantMap { { key("orgid"), strOrgId } });
}

void DiaryController::getOtherDiaries(QString strOrgId, QString strPhone)
{
    m_showDetails = false;
    // Remembered so that a late reply about another colleague is merged without switching the list
    // away from this one.
    m_colleaguePhone = strPhone;
    m_other->setDataSrc(DiaryTableModel::Colleague);
    m_other->setOrgId(strOrgId);
    m_other->setPhone(strPhone);
    m_other->refresh();
    if (m_other->rowCount() == 0)
        m_other->otherRefresh();
    DiaryTableModel *diaries = table();
    // The cursor comes from the stored rows of this colleague and organisation; without a table it
    // is 0.0.
    const double lastdate = diaries ? diaries->getLastDate(strOrgId, strPhone, DiaryTableModel::Colleague) : 0.0;
    EkDiary::getInstance()->getOtherDiaries(
        QVariantMap { { key("orgid"), strOrgId }, { key("phone"), strPhone }, { key("lastdate"), lastdate } });
}

void DiaryController::getOwnDiaries(QString strOrgId)
{
    pointAtOwnList(DataManager::getInstance()->orgId());
    m_mine->refresh();
    DiaryTableModel *diaries = table();
    const double lastdate = diaries ? diaries->getLastDate(strOrgId, ownPhone(), DiaryTableModel::Own) : 0.0;
    EkDiary::getInstance()->getOwnDiaries(QVariantMap { { key("orgid"), strOrgId }, { key("lastdate"), lastdate } });
}

// Shows a colleague's stored rows in the current organisation; no request is sent and the
// remembered colleague stays the same.
void DiaryController::getOneDiariesListFromLocal(QString strPhone)
{
    m_other->setDataSrc(DiaryTableModel::Colleague);
    m_other->setOrgId(DataManager::getInstance()->orgId());
    m_other->setPhone(strPhone);
    m_other->refresh();
}

void DiaryController::slot_onRecvDiaries(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    DiaryTableModel *diaries = table();
    if (!succeeded(reply) || !diaries)
        return;
    const int orgid = reply.value(key("orgid")).toInt();
    m_feed->setDataSrc(DiaryTableModel::Feed);
    m_feed->setOrgId(QString::number(orgid));
    m_feed->setPhone(ownPhone());
    // The feed is replaced whole by each reply.
    diaries->clearDiary(orgid, DiaryTableModel::Feed);
    startMerge("updateDiary", orgid, DiaryTableModel::Feed, reply.value(key("diarylist")),
        &DiaryController::slot_onRecvDiariesFinished);
}

// An empty feed ends the chain here. Otherwise the colleague list is loaded too: the first time
// for the author of the feed's first row, later for the colleague already remembered.
void DiaryController::slot_onRecvDiariesFinished()
{
    m_feed->refresh();
    if (m_feed->rowCount() == 0)
        return;
    if (m_colleaguePhone.isEmpty())
        m_colleaguePhone = m_feed->data(m_feed->index(0), DiaryListModel::PhoneRole).toString();
    getOtherDiaries(DataManager::getInstance()->orgId(), m_colleaguePhone);
}

void DiaryController::slot_onRecvOtherDiaries(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    if (!succeeded(reply))
        return;
    const int orgid = reply.value(key("orgid")).toInt();
    const QString phone = reply.value(key("phone")).toString();
    // Only a reply about the remembered colleague moves the list; the entries of any other
    // colleague are still merged under their own data source.
    if (phone == m_colleaguePhone) {
        m_other->setDataSrc(DiaryTableModel::Colleague);
        m_other->setOrgId(QString::number(orgid));
        m_other->setPhone(phone);
    }
    // With one diary open in detail the list is merged but not re-read under it.
    startMerge("updateDiary", orgid, DiaryTableModel::Colleague, reply.value(key("diarylist")),
        m_showDetails ? nullptr : &DiaryController::slot_onRecvOtherDiariesFinished);
}

void DiaryController::slot_onRecvOtherDiariesFinished()
{
    m_other->refresh();
}

void DiaryController::slot_onRecvOwnDiaries(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    if (!succeeded(reply))
        return;
    const int orgid = reply.value(key("orgid")).toInt();
    pointAtOwnList(QString::number(orgid));
    startMerge("updateDiary", orgid, DiaryTableModel::Own, reply.value(key("diarylist")),
        &DiaryController::slot_onRecvOwnDiariesFinished);
}

void DiaryController::slot_onRecvOwnDiariesFinished()
{
    // The list is re-read before the signal goes out, so that receivers find the merged rows in
    // it.
    m_mine->refresh();
    emit refreshOwnDiaries();
}

void DiaryController::slot_onReferResult(QVariant variant)
{
    emit referResult(variant);
}
