/*
 * Connects the enterprise service's signals to the controller, answers look-ups from the local
 * tables and turns requests for windows into signals. Service answers arrive at the slots
 * connected in the constructor, except for one that is passed straight on as the controller's own
 * signal. A look-up fetches its table model from CDatabase at each call and gives an empty value
 * when there is none. The last organisation log-in answer is kept in m_loginResult, which
 * changeMainViewModel sends out again when the interface changes. On destruction the merge tasks
 * are disconnected before their thread is stopped.
 */
#include "orgarchcontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekenterprise.h"
#include "emptablemodel.h"
#include "enterprisetablemodel.h"
#include "mergetask.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QTimer>
#include <QWidget>

using EKSDK_NAMESPACE::EkEnterprise;

OrgArchController::OrgArchController(QObject *parent)
    : QObject(parent)
    , m_pEnterprise(EkSingleton<EkEnterprise>::getInstance())
    , m_pSignTimer(new QTimer)
{
    // These connections are matched by their text at run time: renaming a slot or changing its
    // parameter still compiles, but the connection then fails with only a warning, so both sides
    // have to be changed together.
    connect(m_pEnterprise, SIGNAL(regResult(QVariant)), this, SLOT(slot_onRegResult(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvEnList(QVariant)), this, SLOT(slot_onRecvEnList(QVariant)));
    connect(m_pEnterprise, SIGNAL(loginResult(QVariant)), this, SLOT(slot_onLoginResult(QVariant)));
    connect(m_pEnterprise, SIGNAL(loginOrgResult(QVariant)), this, SLOT(slot_onLoginOrgResult(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvDeptAll(QVariant)), this, SLOT(slot_onRecvDeptAll(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvEmpAll(QVariant)), this, SLOT(slot_onRecvEmpAll(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvDept(QVariant)), this, SLOT(slot_onRecvDept(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvEmp(QVariant)), this, SLOT(slot_onRecvEmp(QVariant)));
    // The organisation search answers as an employee list of type "search".
    connect(m_pEnterprise, SIGNAL(recvEnterpriseInfo(QVariant)), this, SLOT(slot_onRecvEmp(QVariant)));
    connect(m_pEnterprise, SIGNAL(editDeptResult(QVariant)), this, SLOT(slot_onEditDeptResult(QVariant)));
    connect(m_pEnterprise, SIGNAL(editEmpResult(QVariant)), this, SLOT(slot_onEditEmpResult(QVariant)));
    // Signal to signal: the answer is passed on unchanged, with no slot of this class in between.
    connect(m_pEnterprise, SIGNAL(recvEnType(QVariant)), this, SIGNAL(recvEnType(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvDeptSingle(QVariant)), this, SLOT(slot_onRecvDeptSingle(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvEmpSingle(QVariant)), this, SLOT(slot_onRecvEmpSingle(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvOnOffNotice(QVariant)), this, SLOT(slot_onRecvOnOffNotice(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvDeptEmpCount(QVariant)), this, SLOT(slot_onRecvDeptEmpCount(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvEmpInfo(QVariant)), this, SLOT(slot_onRecvEmpInfo(QVariant)));
    connect(m_pEnterprise, SIGNAL(recvEmpSignedResult(QVariant)), this, SLOT(slot_onRecvEmpSigned(QVariant)));
    connect(m_pSignTimer, &QTimer::timeout, this, &OrgArchController::slot_onSignTimeout);
    // Both lists pair answers with requests by the order sent, as the answers name no request; an
    // entry left behind without an answer would take the one meant for the next.
    m_requests.clearOnLinkLoss(this);
    m_lookUps.clearOnLinkLoss(this);
}

OrgArchController::~OrgArchController()
{
    // The timer was made without a parent, so nothing else deletes it.
    delete m_pSignTimer;
    // The merge running now ends first; those still queued are dropped.
    for (QObject *task : qAsConst(m_taskList))
        disconnect(task, nullptr, this, nullptr);
    // Has to follow the disconnects: ending the thread commits the open batch and emits finished()
    // for its tasks, which would otherwise still be addressed to this controller. The call blocks
    // until the thread has ended.
    MergeTask::stopThread();
}

quint32 OrgArchController::ownEkid()
{
    return DataManager::getInstance()->getMyself()->ekid;
}

QString OrgArchController::ownEkidText()
{
    return DataManager::getInstance()->myselfText();
}

EnterpriseTableModel *OrgArchController::enterpriseModel()
{
    // qobject_cast gives null for a missing model as well as for one of another class, so callers
    // of this and the two functions below test the pointer before using it.
    return qobject_cast<EnterpriseTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("enterprise")));
}

DeptTableModel *OrgArchController::deptModel()
{
    return qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("dept")));
}

EmpTableModel *OrgArchController::empModel()
{
    return qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

// ---- Look-ups -------------------------------------------------------------------------------

bool OrgArchController::findDeptByName(QString deptname)
{
    DeptTableModel *model = deptModel();
    // Without a table the answer is the same as for a name not found, so false alone does not
    // prove that the name is free.
    if (!model)
        return false;
    // Only the id is read, since all that counts is whether a row came back. The parent department
    // is not among the conditions, so the name is looked for at every level of the current
    // organisation.
    return !model
                ->selectOneRow({ DeptTableModel::IdRole },
                    { { DeptTableModel::LoginEkidRole, ownEkidText() },
                        { DeptTableModel::OrgIdRole, DataManager::getInstance()->orgId() },
                        { DeptTableModel::NameRole, deptname } })
                .isEmpty();
}

QVariantList OrgArchController::getEnterpriseFromLocal()
{
    EnterpriseTableModel *model = enterpriseModel();
    return model ? model->getEnterprise() : QVariantList();
}

QVariantList OrgArchController::getAllDeptFromLocal(QString strOrgId)
{
    DeptTableModel *model = deptModel();
    return model ? model->getAllDept(strOrgId) : QVariantList();
}

QVariantList OrgArchController::getDeptFromLocal(QString strOrgId, QString strParentNo)
{
    DeptTableModel *model = deptModel();
    // A null QString bound to a query becomes SQL NULL, which equals nothing, so the null default
    // of strParentNo is turned into an empty text, the value that stands for the top level.
    return model ? model->getDept(strOrgId, strParentNo.isNull() ? QStringLiteral("") : strParentNo) : QVariantList();
}

QVariantList OrgArchController::getEmpFromLocal(QString strOrgId, QString strDeptNo)
{
    EmpTableModel *model = empModel();
    // The employee table takes the organisation as a number where the department table takes text:
    // "1024" becomes 1024, and a text that is no number becomes 0 without an error.
    return model ? model->getEmp(strOrgId.toInt(), strDeptNo) : QVariantList();
}

QVariantMap OrgArchController::getEmpByPhone(QString strOrgId, QString strPhone)
{
    EmpTableModel *model = empModel();
    return model ? model->getEmpByPhone(strOrgId.toInt(), strPhone) : QVariantMap();
}

QVariantMap OrgArchController::getEmpByUserId(QString strOrgId, QString strUserId)
{
    EmpTableModel *model = empModel();
    return model ? model->getEmpByUserId(strOrgId.toInt(), strUserId) : QVariantMap();
}

QVariantMap OrgArchController::getEmpByEkid(int nOrgId, QString strEkid)
{
    EmpTableModel *model = empModel();
    // This variant returns a map and can be called from QML; getEmpByEkidAndOrg uses another
    // method of the model and returns a typed record for C++ callers.
    return model ? model->getEmpByEkidOld(nOrgId, strEkid) : QVariantMap();
}

EmpRecord OrgArchController::getEmpByEkidAndOrg(int orgId, const QString &ekid)
{
    EmpTableModel *model = empModel();
    return model ? model->getEmpByEkid(orgId, ekid) : EmpRecord();
}

QString OrgArchController::getDeptNameById(QString strDeptNo)
{
    DeptTableModel *model = deptModel();
    // No organisation is passed on here, nor in the three look-ups that follow, so any narrowing
    // to one is up to the model.
    return model ? model->getDeptNameById(strDeptNo) : QString();
}

QVariantMap OrgArchController::getDeptInfoById(QString strDeptNo)
{
    DeptTableModel *model = deptModel();
    return model ? model->getDeptInfoById(strDeptNo) : QVariantMap();
}

QString OrgArchController::getUseridByEkid(QString strEkid)
{
    EmpTableModel *model = empModel();
    return model ? model->getUserIdByEkid(strEkid) : QString();
}

QString OrgArchController::getSignByEkid(QString strEkid)
{
    EmpTableModel *model = empModel();
    return model ? model->getSignByEkid(strEkid) : QString();
}

bool OrgArchController::getIsWidgetType()
{
    return Utils::getInstance()->widgetInterface();
}

void OrgArchController::changeMainViewModel()
{
    // Works in one direction only, from the widget interface to the other; once the setting is
    // false, a further call does nothing.
    if (!getIsWidgetType())
        return;
    // Written before the signal below goes out, so that a receiver asking for the interface type
    // finds the new one.
    Utils::getInstance()->writeConfig(QStringLiteral("showwidget"), QStringLiteral("model"), false);
    for (QWidget *window : { WindowController::getInstance()->getWidgetTooltipWindow(),
             WindowController::getInstance()->getWidgetMainWindow() }) {
        // Either window may not exist yet. They are hidden and not deleted, so pointers to them
        // held elsewhere stay valid.
        if (window)
            window->hide();
    }
    // Receivers get the stored answer as if the log-in had just succeeded, without a new request
    // and without going through slot_onLoginOrgResult again. Before any log-in the map is empty.
    emit loginOrgResult(m_loginResult);
}

// ---- View requests --------------------------------------------------------------------------

void OrgArchController::openMyColoudDiskView(QString roomId, QString shareType)
{
    // Like the other methods of this section, this only emits: the window is the receiver's work,
    // nothing happens when no one is connected, and the arguments go on unchecked, empty ones
    // included.
    emit signal_openMyCloudDiskView(roomId, shareType);
}

void OrgArchController::openGroupTransView()
{
    emit signal_openGroupTransView();
}

void OrgArchController::openWebSettingView()
{
    emit signal_openWebSettingView();
}

void OrgArchController::openRegisterView()
{
    emit signal_openRegisterView();
}

void OrgArchController::openMyCardView(QString strEkid, QString strPhone)
{
    emit signal_openMyCardView(strEkid, strPhone);
}

void OrgArchController::openChangeSkinWindow()
{
    // This signal and sigCloseImageDisplayWindow lack the signal_ prefix of their neighbours,
    // which matters where a connection is made by name.
    emit openChangeSkinView();
}

void OrgArchController::openImageDisplayWindow(QVariant variant, QList<QVariant> preList, QList<QVariant> nextList)
{
    // QVariantList in the signal is another name for QList<QVariant>, so the lists pass without
    // conversion.
    emit signal_openImageDisplayWindow(variant, preList, nextList);
}

void OrgArchController::closeImageDisplayWindow()
{
    emit sigCloseImageDisplayWindow();
}

void OrgArchController::openCreateCircleView()
{
    emit signal_openCreateCircleView();
}

void OrgArchController::openAddCircleUserView(QString strCircleId)
{
    emit signal_openAddCircleUserView(strCircleId);
}

void OrgArchController::openMyPhoneView()
{
    emit signal_openMyPhoneView();
}
