/*
 * Stores a changed diary in the local table first and sends it from there, so a change that gets
 * no answer stays marked and goes out again on a timer. saveDiary writes the row and its
 * enclosures, uploadDiaryDataFromLocal reads unsent rows back and sends them, and
 * slot_onManageResult merges the answer or gives the change up. The dailylogid ties row,
 * enclosures, answer and the entry in m_unanswered together, so it has to exist before the first
 * of these steps.
 */
#include "diarycontroller.h"

#include "answerteller.h"
#include "cdatabase.h"
#include "circletablemodel.h"
#include "datamanager.h"
#include "diarylistmodel.h"
#include "diaryrefertablemodel.h"
#include "diarytablemodel.h"
#include "ekdiary.h"
#include "ektimings.h"
#include "ekutils.h"
#include "emptablemodel.h"
#include "functionenclosuretablemodel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

// Saving the user's own diaries offline first, the manage answers, and comments.

using EKSDK_NAMESPACE::EkDiary;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

QString newDailyLogId()
{
    return DataManager::getInstance()->createNewMsgId().toString();
}

QJsonArray enclosureRecords(const QVariant &enclosure)
{
    QJsonArray records;
    for (const QVariant &value : enclosure.toList()) {
        const QVariantMap entry = value.toMap();
        QJsonObject record;
        for (const char *name : { "enclosuremd5", "enclosurename", "enclosuresize", "enclosuretype" })
            record.insert(key(name), QJsonValue::fromVariant(entry.value(key(name))));
        records.append(record);
    }
    return records;
}

// Turns the colon-separated circle ids into id and name records, so "12:15" gives two of them.
// Without the circle table the ids still go out, with empty names.
QJsonArray groupRecords(const QString &circlelist)
{
    auto *circles = qobject_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle")));
    QJsonArray groups;
    for (const QString &id : circlelist.split(QLatin1Char(':'))) {
        groups.append(QJsonObject {
            { key("groupid"), id }, { key("groupname"), circles ? circles->getCircleNameById(id) : QString() } });
    }
    return groups;
}

FunctionEnClosureTableModel *enclosureTable()
{
    return qobject_cast<FunctionEnClosureTableModel *>(
        CDatabase::getInstance()->getModel(QStringLiteral("functionenclosure")));
}

DiaryReferTableModel *commentTable()
{
    return qobject_cast<DiaryReferTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("diaryrefer")));
}

// The account number of a colleague of an organisation known by phone; empty when unknown.
QString ekidOfPhone(const QString &phone, const QString &orgid)
{
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    if (!employees || orgid.isEmpty())
        return QString();
    return employees->getEmpByPhone(orgid.toInt(), phone).value(key("ekid")).toString();
}

} // namespace

// Packs position, type, enclosures and circles into one JSON object under "extra" and leaves the
// other diary fields as they came. A missing number becomes 0. An id is made here for calls that
// bring none; a record stored by saveDiary already has its own.
QVariant DiaryController::getExtraString(QVariant diaryInfo, QVariant extraInfo, QVariant enclosure)
{
    QVariantMap diary = diaryInfo.toMap();
    const QVariantMap extra = extraInfo.toMap();
    QString dailylogid = extra.value(key("dailylogid")).toString();
    if (dailylogid.isEmpty())
        dailylogid = newDailyLogId();
    const QJsonObject record { { key("dailylogid"), dailylogid },
        { key("dailylogtype"), extra.value(key("dailylogtype")).toInt() },
        { key("longitude"), extra.value(key("longitude")).toDouble() },
        { key("latitude"), extra.value(key("latitude")).toDouble() },
        { key("hight"), extra.value(key("hight")).toDouble() }, { key("addr"), extra.value(key("addr")).toString() },
        { key("enclosure"), enclosureRecords(enclosure) },
        { key("grouplist"), groupRecords(diary.value(key("circlelist")).toString()) } };
    diary.insert(key("extra"), record);
    return diary;
}

void DiaryController::manageDiaries(QVariant variant, QVariant extraInfo, QVariant enclosure)
{
    EkDiary::getInstance()->manageDiaries(getExtraString(variant, extraInfo, enclosure));
}

// Order matters here: the row and the enclosures are written first because the upload reads both
// back from the tables. Without the diary table nothing is stored, sent or announced.
void DiaryController::saveDiary(QVariant variant, QVariant extraInfo, QVariant enclosure)
{
    DiaryTableModel *diaries = table();
    if (!diaries)
        return;
    QVariantMap extra = extraInfo.toMap();
    QString dailylogid = extra.value(key("dailylogid")).toString();
    if (dailylogid.isEmpty()) {
        dailylogid = newDailyLogId();
        // The new id goes back into extra so that the stored row and the enclosures are filed
        // under the same one.
        extra.insert(key("dailylogid"), dailylogid);
    }
    diaries->saveMyDiaryInfo(variant, extra);
    if (FunctionEnClosureTableModel *enclosures = enclosureTable())
        enclosures->updateFunctionEnClosureInfo(0, dailylogid, enclosure);
    // A stored change goes out with its new content even while an older send is unanswered.
    m_unanswered.remove(dailylogid);
    uploadDiaryDataFromLocal();
    wakeResend();
    pointAtOwnList(DataManager::getInstance()->orgId());
    m_mine->refresh();
    emit refreshOwnDiaries();
}

// What makes this an edit is the dailylogid in extraInfo: with it the save replaces the stored
// row, without it a new diary would be stored.
void DiaryController::editDiary(QVariant variant, QVariant extraInfo, QVariant enclosure)
{
    saveDiary(variant, extraInfo, enclosure);
}

// A send counts as waiting for AnswerWaitPeriods timer intervals, after which the diary may go out
// again. If that were 3 periods of 10000 ms, a send 20000 ms ago would still block and one 30001
// ms ago would not.
bool DiaryController::awaitsAnswer(const QString &dailylogid) const
{
    const auto sent = m_unanswered.constFind(dailylogid);
    return sent != m_unanswered.constEnd() && !sent->hasExpired(qint64(AnswerWaitPeriods) * m_resendTimer->interval());
}

// Sends the unsent rows except those still waiting for an answer, yet returns the count of both
// kinds. slot_onTimeout relies on that: with two rows unsent and both waiting, the result is 2 and
// the timer keeps running.
int DiaryController::uploadDiaryDataFromLocal()
{
    DiaryTableModel *diaries = table();
    if (!diaries)
        return 0;
    FunctionEnClosureTableModel *enclosures = enclosureTable();
    const QVariantList unsent = diaries->uploadDiaryFormLocal();
    for (const QVariant &value : unsent) {
        const QVariantMap row = value.toMap();
        const QVariantMap extra = row.value(key("extra")).toMap();
        const QString dailylogid = extra.value(key("dailylogid")).toString();
        if (awaitsAnswer(dailylogid))
            continue;
        m_unanswered[dailylogid].start();
        manageDiaries(row, extra, enclosures ? enclosures->getEnClosureByFuncid(dailylogid) : QVariantList());
    }
    return unsent.size();
}

// Calling start() on a running QTimer begins its interval anew, so without this check frequent
// saves could keep putting off the next pass.
void DiaryController::wakeResend()
{
    if (!m_resendTimer->isActive())
        m_resendTimer->start();
}

bool DiaryController::isResendTimerActive() const
{
    return m_resendTimer->isActive();
}

void DiaryController::slot_onTimeout()
{
    // Nothing unsent: no pass until a diary is stored or a session starts.
    if (uploadDiaryDataFromLocal() == 0)
        m_resendTimer->stop();
}

// Handles the service's answer to one change. The dailylogid is read out of "extra", and its
// waiting mark is dropped whether the change was accepted or refused. A result of 0 means accepted
// and leads to updateOneDiary, which clears the row's unsent flag.
void DiaryController::slot_onManageResult(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    emit manageResult(reply);
    const QString dailylogid = DiaryTableModel::extraRecord(reply.value(key("extra"))).value(key("dailylogid")).toString();
    // A change whose window closed before this answer is told where the user is.
    AnswerTeller::getInstance()->answered(
        QStringLiteral("diary/%1/%2").arg(dailylogid).arg(reply.value(key("edittype")).toInt()), reply);
    m_unanswered.remove(dailylogid);
    const int result = reply.value(key("result")).toInt();
    const int orgid = reply.value(key("orgid")).toInt();
    // A refusal ends the change: the service's diary comes back and nothing is sent again.
    if (result != 0) {
        giveUpChange(orgid, dailylogid);
        return;
    }
    pointAtOwnList(QString::number(orgid));
    startMerge("updateOneDiary", orgid, DiaryTableModel::Own, reply, &DiaryController::slot_onRecvOwnDiariesFinished);
}

// The unsent flag has to be cleared before the request: updateDiary skips own rows that still
// carry it, so the service's version could not replace the refused one. It also takes the row out
// of later upload passes.
void DiaryController::giveUpChange(int orgid, const QString &dailylogid)
{
    DiaryTableModel *diaries = table();
    if (!diaries)
        return;
    diaries->endUpload(orgid, dailylogid);
    pointAtOwnList(QString::number(orgid));
    slot_onRecvOwnDiariesFinished();
    // From the start: the server's version of the diary is not newer than the stored cursor.
    EkDiary::getInstance()->getOwnDiaries(
        QVariantMap { { key("orgid"), QString::number(orgid) }, { key("lastdate"), 0.0 } });
}

// Keeps one stored comment per own phone, diary and author: a second one on the same diary
// overwrites content and date instead of adding a row. The request goes out even when the comment
// table is missing.
void DiaryController::referDiary(QVariant variant)
{
    const QVariantMap comment = variant.toMap();
    const QString orgid = comment.value(key("orgid")).toString();
    if (DiaryReferTableModel *comments = commentTable()) {
        const QMap<int, QVariant> where { { DiaryReferTableModel::LoginEkidRole,
                                              DataManager::getInstance()->myselfText() },
            { DiaryReferTableModel::OrgIdRole, orgid }, { DiaryReferTableModel::ReferPhoneRole, ownPhone() },
            { DiaryReferTableModel::DiaryIdRole, comment.value(key("diaryid")).toInt() },
            { DiaryReferTableModel::DiaryEkidRole, ekidOfPhone(comment.value(key("phone")).toString(), orgid) } };
        const QMap<int, QVariant> values { { DiaryReferTableModel::ReferContentRole,
                                               comment.value(key("refer")).toString() },
            { DiaryReferTableModel::ReferDateRole,
                EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::currentDateTime()) },
            { DiaryReferTableModel::CreateTypeRole, 0 } };
        if (comments->selectOneRow(comments->roleNames().keys(), where).isEmpty()) {
            QMap<int, QVariant> row = where;
            for (auto it = values.begin(); it != values.end(); ++it)
                row.insert(it.key(), it.value());
            comments->insertOneRow(row);
        } else {
            comments->updateOneRow(values, where);
        }
    }
    EkDiary::getInstance()->referDiary(variant);
}

// An empty phone asks for the comments on the user's own diary. Another phone is turned into an
// ekid through the current organisation's employees, and the ekid is empty when the phone is
// unknown there.
void DiaryController::referDetails(QVariant variant)
{
    QVariantMap request = variant.toMap();
    const QString phone = request.value(key("phone")).toString();
    request.insert(key("ekid"),
        phone.isEmpty() ? DataManager::getInstance()->myselfText()
                        : ekidOfPhone(phone, DataManager::getInstance()->orgId()));
    EkDiary::getInstance()->referDetails(request);
}

// Stores the reply first and then answers the view from the table, so the emitted list has the
// names, date texts and order that getDiaryRefersByEkid gives.
void DiaryController::slot_onRecvDetails(QVariant variant)
{
    DiaryReferTableModel *comments = commentTable();
    if (!comments)
        return;
    comments->updateDiaryRefers(variant);
    const QVariantMap reply = variant.toMap();
    const int diaryid = reply.value(key("diaryid")).toInt();
    const QVariantList list
        = comments->getDiaryRefersByEkid(QString::number(reply.value(key("ekid")).toLongLong()), diaryid);
    emit recvDetails(QVariantMap { { key("diaryid"), diaryid }, { key("referlist"), list } });
}
