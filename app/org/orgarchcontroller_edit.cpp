// Pushed directory changes, the administrator's edits and the user's own profile.
#include "orgarchcontroller.h"

#include "answerteller.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekenterprise.h"
#include "emptablemodel.h"
#include "ektimings.h"
#include "messagelistcontroller.h"
#include "contactlistcontroller.h"
#include "onlinestatcontroller.h"
#include "userpiccontroller.h"
#include "userpictablemodel.h"

#include <QMutexLocker>
#include <QTimer>

namespace {

const QString kResult = QStringLiteral("result");
const QString kOrgId = QStringLiteral("orgid");
const QString kEditType = QStringLiteral("edittype");
const QString kUserId = QStringLiteral("userid");
const QString kDeptNo = QStringLiteral("deptno");
// The kinds of request answered in the order sent.
const QString kDeptEdit = QStringLiteral("dept");
const QString kEmpEdit = QStringLiteral("emp");
const int kSignTimeoutMs = 5000;

// The library refuses a new employee without a password after the call, out of the order of the
// service's answers: such an edit is refused here instead.
bool isNewWithoutPassword(const QVariantMap &edit)
{
    return edit.value(kEditType).toInt() == 0 && edit.value(QStringLiteral("ekid")).toUInt() == 0
        && edit.value(QStringLiteral("password")).toString().isEmpty();
}

UserPicTableModel *pictureModel()
{
    return qobject_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("userpic")));
}

} // namespace

bool OrgArchController::mayAdminister() const
{
    return m_userType == 0;
}

int OrgArchController::refuseLater(void (OrgArchController::*answered)(QVariant), int number)
{
    return m_requests.answerLater(
        this, { { kResult, 1 } }, [this, answered](const QVariantMap &answer) { emit(this->*answered)(answer); },
        number);
}

void OrgArchController::giveUp(int request)
{
    m_requests.giveUp(request);
}

int OrgArchController::editDept(QVariant variant)
{
    if (!mayAdminister())
        return refuseLater(&OrgArchController::editDeptResult);
    const QVariantMap map = variant.toMap();
    m_curDeptNo = map.value(QStringLiteral("parentno")).toString();
    if (m_curDeptNo.isNull())
        m_curDeptNo = QStringLiteral("");
    const int request = m_requests.ask(kDeptEdit);
    m_pEnterprise->editDept(map);
    return request;
}

int OrgArchController::editEmp(QVariant variant)
{
    if (!mayAdminister())
        return refuseLater(&OrgArchController::editEmpResult);
    QVariantMap map = variant.toMap();
    m_curDeptNo = map.value(QStringLiteral("deptno")).toString();
    const int editType = map.value(kEditType).toInt();
    // A phone change comes as a delete and an add of the same user number in a row: it is sent as
    // one change, so that a refused add never leaves the employee deleted.
    if (editType == 2) {
        flushPendingDelete();
        m_pendingDelete = map;
        m_pendingDeleteNumber = m_requests.nextNumber();
        QTimer::singleShot(0, this, &OrgArchController::flushPendingDelete);
        return m_pendingDeleteNumber;
    }
    if (editType == 0 && !m_pendingDelete.isEmpty()
        && m_pendingDelete.value(kUserId).toString() == map.value(kUserId).toString()) {
        m_pendingDelete.clear();
        map.insert(kEditType, 1);
        return sendEmpEdit(map, m_pendingDeleteNumber);
    }
    flushPendingDelete();
    return sendEmpEdit(map);
}

void OrgArchController::flushPendingDelete()
{
    if (m_pendingDelete.isEmpty())
        return;
    const QVariantMap map = m_pendingDelete;
    m_pendingDelete.clear();
    sendEmpEdit(map, m_pendingDeleteNumber);
}

int OrgArchController::sendEmpEdit(const QVariantMap &map, int number)
{
    if (isNewWithoutPassword(map))
        return refuseLater(&OrgArchController::editEmpResult, number);
    number = m_requests.ask(kEmpEdit, movedEmployee(map), number);
    m_pEnterprise->editEmp(map);
    return number;
}

QVariantMap OrgArchController::movedEmployee(const QVariantMap &edit) const
{
    const QString deptNo = edit.value(kDeptNo).toString();
    EmpTableModel *emps = empModel();
    if (edit.value(kEditType).toInt() != 1 || deptNo.isEmpty() || !emps)
        return {};
    QVariantMap stored = emps->getEmpByUserId(edit.value(kOrgId).toInt(), edit.value(kUserId).toString());
    if (!stored.contains(kDeptNo) || stored.value(kDeptNo).toString() == deptNo)
        return {};
    stored.insert(kDeptNo, deptNo);
    stored.insert(kEditType, 1);
    return stored;
}

int OrgArchController::editEmpTel(QString strOrgId, QString strTel)
{
    EmpTableModel *model = empModel();
    const QVariantMap own = model ? model->getEmpByEkidOld(strOrgId.toInt(), ownEkidText()) : QVariantMap();
    // Without the stored row the edit would blank the employee on the service.
    if (!own.contains(QStringLiteral("userid")) || own.value(QStringLiteral("userid")).toString().isEmpty())
        return refuseLater(&OrgArchController::editEmpResult);
    QVariantMap map { { kEditType, 1 }, { kOrgId, strOrgId }, { QStringLiteral("tel"), strTel },
        { QStringLiteral("ekid"), ownEkid() }, { QStringLiteral("password"), QStringLiteral("") } };
    for (const char *key : { "deptno", "usertype", "userid", "name", "phone", "post", "address", "email", "company" })
        map.insert(QLatin1String(key), own.value(QLatin1String(key)));
    map.insert(QStringLiteral("deptno"), own.value(QStringLiteral("deptno")).toInt());
    map.insert(QStringLiteral("usertype"), own.value(QStringLiteral("usertype")).toInt());
    map.insert(QStringLiteral("extra"), own.value(QStringLiteral("extra")).toInt());
    m_curDeptNo = own.value(QStringLiteral("deptno")).toString();
    return sendEmpEdit(map);
}

void OrgArchController::getEnType()
{
    m_pEnterprise->getEnType();
}

void OrgArchController::getEmpInfo(QVariant variant)
{
    m_pEnterprise->getEmpInfo(variant);
}

int OrgArchController::editEmpSigned(QString empsigned)
{
    EmpTableModel *model = empModel();
    if (m_signsSent.isEmpty())
        m_signOnService = model ? model->getSignByEkid(ownEkidText()) : QString();
    const int number = m_requests.nextNumber();
    m_signsSent.append({ empsigned, number });
    if (model)
        model->updateEmpSign(empsigned);
    m_pEnterprise->editEmpSigned(QVariantMap { { QStringLiteral("signed"), empsigned } });
    emit changedEmpSigned(empsigned);
    m_pSignTimer->stop();
    m_pSignTimer->start(EKSDK_NAMESPACE::EkTimings::ms(kSignTimeoutMs));
    return number;
}

void OrgArchController::slot_onRecvEmpSigned(QVariant variant)
{
    m_pSignTimer->stop();
    const int result = variant.toMap().value(kResult, 1).toInt();
    EmpTableModel *model = empModel();
    if (result == 0 && model)
        model->updateCreateType(0);
    int number = 0;
    if (!m_signsSent.isEmpty()) {
        // Answers come in the order of the lines sent.
        const auto [answered, asked] = m_signsSent.takeFirst();
        number = asked;
        if (result == 0)
            m_signOnService = answered;
        else if (m_signsSent.isEmpty() && model && model->getSignByEkid(ownEkidText()) == answered)
            restoreSignOnService();
    }
    tellSignResult(result, number);
}

void OrgArchController::tellSignResult(int result, int number)
{
    emit recvEditEmpSignedResult(result, number);
    if (number != 0)
        AnswerTeller::getInstance()->answered(number, { { kResult, result } });
}

// A refused line is not the user's: the line the service holds comes back.
void OrgArchController::restoreSignOnService()
{
    if (EmpTableModel *model = empModel())
        model->updateEmpSign(m_signOnService);
    emit changedEmpSigned(m_signOnService);
}

void OrgArchController::slot_onSignTimeout()
{
    m_pSignTimer->stop();
    // What became of the lines sent is unknown: a late answer changes nothing stored.
    const QList<QPair<QString, int>> sent = std::exchange(m_signsSent, {});
    for (const auto &line : sent)
        tellSignResult(4, line.second);
}

void OrgArchController::slot_onEditDeptResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    // After a form gave up, whose answer this is is not known: the department read again shows it.
    m_requests.takeProved(answer, kDeptEdit);
    refreshBtnClicked(m_curDeptNo);
    emit editDeptResult(answer);
}

void OrgArchController::slot_onEditEmpResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    // Over HTTP only the new department is downloaded again: the colleague the service moved
    // leaves the old one's rows now.
    const QVariantMap moved = m_requests.takeProved(answer, kEmpEdit).kept.toMap();
    if (m_syncType != 0 && !moved.isEmpty() && answer.value(kResult, 1).toInt() == 0)
        mergeEmployeeChange(moved.value(kOrgId).toString(), QVariantList { moved });
    refreshBtnClicked(m_curDeptNo);
    emit editEmpResult(answer);
}

void OrgArchController::slot_onRecvDeptSingle(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    if (map.value(QStringLiteral("deptno")).toString().isEmpty())
        return;
    const int orgid = map.value(kOrgId).toInt();
    if (DeptTableModel *depts = deptModel())
        depts->updateDeptByServer_21(orgid, variant);
    if (map.value(kEditType).toInt() == 2) {
        if (EmpTableModel *emps = empModel())
            emps->deleteEmpByDeptno(orgid, variant);
    }
    // The colleagues' department names are in the search's list too.
    ContactListController::getInstance()->contactsChanged();
    ContactListController::getInstance()->prepareSearch();
    OnlineStatController::getInstance()->clearRecordIndex();
    refreshOrgArch();
}

void OrgArchController::slot_onRecvEmpSingle(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const int editType = map.value(kEditType).toInt();
    const QString orgId = map.value(kOrgId).toString();
    EmpTableModel *emps = empModel();
    if (!emps)
        return;
    const QMap<int, QVariant> key { { EmpTableModel::LoginEkidRole, ownEkidText() }, { EmpTableModel::OrgIdRole, orgId },
        { EmpTableModel::UserIdRole, map.value(kUserId).toString() } };
    if (editType == 1 || editType == 2) {
        const QMap<int, QVariant> stored = emps->selectOneRow({ EmpTableModel::EkidRole }, key);
        UserPicTableModel *pictures = pictureModel();
        if (!stored.isEmpty() && pictures) {
            const QString ekid = stored.value(EmpTableModel::EkidRole).toString();
            if (editType == 1)
                UserPicController::getInstance()->markChanged(orgId, ekid);
            else
                pictures->removeEmpPic(orgId, ekid);
        }
    }
    mergeEmployeeChange(orgId, map.value(QStringLiteral("emplist")));
}

void OrgArchController::mergeEmployeeChange(const QString &orgId, const QVariant &employees)
{
    EmpTableModel *emps = empModel();
    if (!emps)
        return;
    // The search list and the counts of the chart change by the rows the merge changed; the
    // departments' own counts, which the chart never shows below the rows stored, by the
    // colleagues who left or joined them.
    const EmpTableModel::Change change = emps->mergeChange(orgId.toInt(), employees);
    if (DeptTableModel *depts = deptModel())
        depts->addToUserCounts(orgId.toInt(), change.ownCounts);
    ContactListController::getInstance()->employeesChanged(change);
    refreshOrgArch();
}

void OrgArchController::slot_onRecvEmpInfo(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    if (!map.contains(kResult) || map.value(kResult).toInt() != 0)
        return;
    // The own details that a download from the beginning asked for after its request.
    if (m_fullDownload.isRunning() && map.value(QStringLiteral("getekid")).toUInt() == ownEkid()) {
        m_fullDownload.markerAnswered();
        finishFullDownload();
    }
    EmpTableModel *emps = empModel();
    if (!emps)
        return;
    const QString orgId = map.value(kOrgId).toString();
    const QString ekid = map.value(QStringLiteral("getekid")).toString();
    const QMap<int, QVariant> key { { EmpTableModel::LoginEkidRole, ownEkidText() }, { EmpTableModel::OrgIdRole, orgId },
        { EmpTableModel::EkidRole, ekid } };
    const QMap<int, QVariant> sameUser { { EmpTableModel::LoginEkidRole, ownEkidText() },
        { EmpTableModel::OrgIdRole, orgId }, { EmpTableModel::UserIdRole, map.value(kUserId) } };
    // Under the writer lock: a directory merge storing the same employee on its thread commits
    // before the look-up or after the insert, never between them.
    // By the user number first: that look-up has an index, the one by the account number reads
    // the whole table.
    QMutexLocker writer(&CDatabase::getInstance()->m_mutex);
    if ((!map.value(kUserId).toString().isEmpty() && !emps->selectOneRow({ EmpTableModel::IdRole }, sameUser).isEmpty())
        || !emps->selectOneRow({ EmpTableModel::IdRole }, key).isEmpty())
        return;
    // The details carry no user number: such a row is stored once, and replaced by the download.
    QMap<int, QVariant> row = key;
    row.insert(EmpTableModel::DeptNoRole, map.value(QStringLiteral("deptno")));
    row.insert(EmpTableModel::UserIdRole, map.value(kUserId));
    row.insert(EmpTableModel::UserTypeRole, map.value(QStringLiteral("usertype")));
    row.insert(EmpTableModel::NameRole, map.value(QStringLiteral("name")));
    row.insert(EmpTableModel::PhoneRole, map.value(QStringLiteral("phone")));
    row.insert(EmpTableModel::TelRole, map.value(QStringLiteral("tel")));
    row.insert(EmpTableModel::PostRole, map.value(QStringLiteral("job")));
    row.insert(EmpTableModel::ExtraRole, map.value(QStringLiteral("order")));
    row.insert(EmpTableModel::AddressRole, map.value(QStringLiteral("address")));
    row.insert(EmpTableModel::EmailRole, map.value(QStringLiteral("email")));
    row.insert(EmpTableModel::CompanyRole, map.value(QStringLiteral("company")));
    const bool stored = emps->insertOneRow(row);
    writer.unlock();
    if (stored)
        emps->announceDirectoryChanged();
    // The views take the own row as stored (its "signed", its department's name), not the answer.
    if (map.value(QStringLiteral("getekid")).toUInt() == ownEkid())
        emitOwnEmployee();
    MessageListController::getInstance()->fillMissingUnreadNames(0);
}

void OrgArchController::slot_onOnlineStatusChanged(QVariant variant)
{
    Q_UNUSED(variant)
    refreshOrgArch();
}

void OrgArchController::slot_onOnlineStatusChanged()
{
    refreshOrgArch();
}
