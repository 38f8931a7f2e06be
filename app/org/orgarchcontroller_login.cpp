// Organisation log-in and its completion; organisation look-up, registration and credential log-in.
#include "orgarchcontroller.h"

#include "circlecontroller.h"
#include "circlecontrollerwidget.h"

#include "accounttablemodel.h"
#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "diarycontroller.h"
#include "ekcircle.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "eklog.h"
#include "ekmessage.h"
#include "ektimings.h"
#include "emptablemodel.h"
#include "enterprisetablemodel.h"
#include "experiencecontroller.h"
#include "filesharecontroller.h"
#include "functioncontroller.h"
#include "keyring.h"
#include "logincontroller.h"
#include "mainwindow.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "onlinestatcontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "settingscontroller.h"
#include "tooltipwindow.h"
#include "treemodel.h"
#include "userpiccontroller.h"
#include "userpictablemodel.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QTimer>
#include <QWidget>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kResult = QStringLiteral("result");
const QString kOrgId = QStringLiteral("orgid");

// Where a remembered credential log-in password of an organisation is kept.
QString enterpriseKeyringKey(const QString &ekid, const QString &orgId)
{
    return QStringLiteral("enterprise/%1/%2").arg(ekid, orgId);
}

} // namespace

void OrgArchController::loginOrg(QVariant variant)
{
    m_loginInfo = variant.toMap();
    m_loginWithdrawn = false;
    if (m_loginInfo.value(QStringLiteral("clearAll")).toBool())
        EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->clearAll();
    m_pEnterprise->loginOrg(m_loginInfo);
}

void OrgArchController::cancelLoginOrg()
{
    m_loginWithdrawn = true;
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->clearAll();
}

void OrgArchController::experienceAccount(bool flag)
{
    m_bExperience = flag;
}

bool OrgArchController::getIsExperience() const
{
    return m_bExperience;
}

int OrgArchController::getUserType()
{
    return m_userType;
}

void OrgArchController::setFirstLogin(bool firstLogin)
{
    m_bFirstLogin = firstLogin;
    // A log-in starting over drops what the last one still had to ask for; a directory download
    // cut off here leaves the stored rows and starts from the beginning again at that log-in.
    if (firstLogin) {
        m_bRequestsAfterDirectory = false;
        m_fullDownload.cutOff();
    }
}

bool OrgArchController::firstLogin() const
{
    return m_bFirstLogin;
}

QVariantMap OrgArchController::lastLoginResult() const
{
    return m_loginResult;
}

void OrgArchController::slot_onLoginOrgResult(QVariant variant)
{
    QVariantMap map = variant.toMap();
    // An answer that carries no result is not a log-in.
    const int result = map.contains(kResult) ? map.value(kResult).toInt() : -1;
    if (m_loginWithdrawn) {
        EkLog_Info(QStringLiteral("eksdk"),
            QStringLiteral("organisation log-in answer %1 after the log-in was withdrawn: ignored").arg(result));
        if (result == 0)
            EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->clearAll();
        return;
    }
    const QJsonObject json = map.value(QStringLiteral("json")).toJsonObject();
    // A log-in again (the service asked for one, or the connection came back) may bring new names.
    const bool loggedInBefore = !m_bFirstLogin;
    if (result == 0) {
        LoginController::getInstance()->setLogined(true);
        // Answers to signature lines sent over an earlier connection never come.
        m_signsSent.clear();
        map.insert(QStringLiteral("phone"), json.value(QStringLiteral("phone")).toVariant().toString());
        // The typed password stays in m_loginInfo; it never goes out to the views.
        map.insert(QStringLiteral("editpass"), json.value(QStringLiteral("editpass")).toInt() == 1);
        EmpTableModel *emp = empModel();
        map.insert(QStringLiteral("loginname"), emp ? emp->getSelfName() : QString());
        auto *pictures = qobject_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("userpic")));
        map.insert(QStringLiteral("loginuserpic"), pictures ? pictures->getLoginUserPic() : QString());
        m_userType = map.value(QStringLiteral("usertype")).toInt();
        const QStringList creator = map.value(QStringLiteral("extra")).toString().split(QLatin1Char(':'));
        if (creator.size() >= 3) {
            map.insert(QStringLiteral("createname"), creator.at(0));
            map.insert(QStringLiteral("createtel"), creator.at(1));
            map.insert(QStringLiteral("createphone"), creator.at(2));
        }
        if (m_bFirstLogin)
            completeFirstLogin(map, json);
        else if (m_fullDownload.isRunning() && m_syncType == 0)
            repeatFullDownload();
        else if (httpDownloadFailed())
            askHttpChangesAgain();
        // Once the organisation and the account are known: what an earlier run left listed.
        FileShareController::getInstance()->failTransfersCutShort();
        if (getIsWidgetType())
            CircleControllerWidget::getInstance()->getEnCircle(DataManager::getInstance()->orgId());
        else
            CircleController::getInstance()->getEnCircle(DataManager::getInstance()->orgId());
        if (!m_bRequestsAfterDirectory)
            requestHistory();
    }
    emit loginOrgResult(map);
    const QVariantMap before = m_loginResult;
    m_loginResult = map;
    const QString shortName = map.value(QStringLiteral("shortname")).toString();
    const QString name = map.value(QStringLiteral("name")).toString();
    if (result == 0 && loggedInBefore && !shortName.isEmpty()
        && (shortName != before.value(QStringLiteral("shortname")).toString()
            || name != before.value(QStringLiteral("name")).toString()))
        changeOrgShortName(shortName, name);
    if (result == 0)
        SettingsController::getInstance()->uploadLogFiles(false);
}

void OrgArchController::completeFirstLogin(const QVariantMap &answer, const QJsonObject &json)
{
    const bool widgetInterface = getIsWidgetType();
    m_bFirstLogin = false;
    // The directory's count request, which the download waits for, leaves before anything else.
    m_pEnterprise->getDeptEmpCount(QVariantMap { { kOrgId, m_loginInfo.value(kOrgId).toString() } });
    const QString orgId = answer.value(kOrgId).toString();
    const QString phone = json.value(QStringLiteral("phone")).toVariant().toString();
    Utils::getInstance()->writeConfig(QStringLiteral("lastorgid"), QStringLiteral("login"), orgId);
    DataManager *session = DataManager::getInstance();
    session->setOrgId(orgId);
    session->setAdministrator(answer.value(QStringLiteral("usertype")).toInt() == 0);
    EKSDK_NAMESPACE::EkContact myself;
    myself.ekid = answer.value(QStringLiteral("ekid")).toUInt();
    myself.phone = phone;
    myself.status = 2;
    session->setMyself(myself);
    session->initOrgMsgId(json.value(QStringLiteral("orgmsgid")).toVariant().toString().toInt());
    m_loginInfo.insert(QStringLiteral("phone"), phone);

    m_curDeptNo = QStringLiteral("");
    // The customer register's re-upload runs while signed in, in either interface.
    OrgCrmRelatedController *customers = OrgCrmRelatedController::getInstance();
    customers->getOrgCrmUserInfo();
    customers->openUpLoadTimer();
    DiaryController::getInstance()->wakeResend();
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->setAction();
    rememberAccount(answer);
    FunctionController::getInstance()->setLoginUserNo(m_loginInfo.value(QStringLiteral("userno")).toString());

    // Pictures and history leave after the directory request (see sendRequestsAfterDirectory).
    m_bRequestsAfterDirectory = true;
    QTimer::singleShot(EKSDK_NAMESPACE::EkTimings::ms(RequestsAfterDirectoryLatestMs), this,
        &OrgArchController::sendRequestsAfterDirectory);

    m_uuidList = json.value(QStringLiteral("uuidlist")).toArray().toVariantList();
    if (TreeModel *selected = selectedTree()) {
        QMutexLocker lock(selected->mutex);
        const int rows = selected->rowCount(QModelIndex());
        if (rows > 0)
            selected->removeRows(0, rows, QModelIndex());
    }
    initDeviceModel();
    initOrgArchModel(answer);
    initOrgCrmModel();
    if (widgetInterface)
        showWidgetMainWindow(answer);
    MessageListController *messages = MessageListController::getInstance();
    messages->unReadModel()->getUnRecvOfflineFileMsg();
    OnlineStatController::getInstance()->setonlineStat(0);
    messages->refreshModel();
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
    refreshOrgArch();
}

// A log-in again after a lost connection: the pages of a download from the beginning that were
// still to come went with the connection.
void OrgArchController::repeatFullDownload()
{
    EkLog_Info(QStringLiteral("eksdk"), QStringLiteral("directory download cut off by a lost connection: asked again"));
    m_fullDownload.cutOff();
    getDeptEmp(QVariantMap { { kOrgId, m_loginInfo.value(kOrgId).toString() },
        { QStringLiteral("userid"), m_loginInfo.value(QStringLiteral("phone")).toString() } });
}

// A log-in again after a lost connection, while the last HTTP answer of a list was refused or
// never came: the lists are asked for again.
void OrgArchController::askHttpChangesAgain()
{
    EkLog_Info(QStringLiteral("eksdk"), QStringLiteral("directory lists not served before the connection was lost: asked again"));
    askHttpChanges();
}

void OrgArchController::rememberAccount(const QVariantMap &answer)
{
    if (m_bExperience) {
        ExperienceController::getInstance()->recordExperienceAccount(QString(), QString(), QStringLiteral("1"));
        return;
    }
    auto *accounts = qobject_cast<AccountTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("account")));
    if (!accounts)
        return;
    const QString orgId = m_loginInfo.value(kOrgId).toString();
    accounts->addAccount(orgId, m_loginInfo.value(QStringLiteral("userno")).toString() + QLatin1Char('@') + orgId,
        answer.value(QStringLiteral("ekid")).toString(), m_loginInfo.value(QStringLiteral("password")).toString(),
        m_loginInfo.value(QStringLiteral("rememberpassword")).toBool(),
        m_loginInfo.value(QStringLiteral("autologin")).toBool(), answer.value(QStringLiteral("name")).toString());
}

void OrgArchController::showWidgetMainWindow(const QVariantMap &answer)
{
    WindowController *windows = WindowController::getInstance();
    if (QWidget *login = windows->getWidgetLoginWindow()) {
        login->hide();
        windows->destroyLoginWindow();
    }
    QWidget *main = windows->getWidgetMainWindow();
    if (!main) {
        // The user's own name by the account just logged in (the answer's was looked up before).
        QVariantMap info = answer;
        if (EmpTableModel *emp = empModel())
            info.insert(QStringLiteral("loginname"), emp->getSelfName());
        auto *window = new MainWindow(nullptr);
        window->setLoginInfo(info);
        main = window;
    }
    main->show();
    // One pop-up of unread entries per process, hidden until the tray shows it.
    auto *popup = qobject_cast<ToolTipWindow *>(windows->getWidgetTooltipWindow());
    if (!popup)
        popup = new ToolTipWindow(nullptr);
    // The pop-up outlives a log-out; the main window of this log-in reports to it.
    if (auto *window = qobject_cast<MainWindow *>(main))
        connect(window, &MainWindow::sigUnreadMessage, popup, &ToolTipWindow::slot_onUnReadMsgModelChanged,
            Qt::UniqueConnection);
    popup->hide();
}

// The first log-in's requests that would otherwise queue in front of the directory request, sent
// once that request is queued (at the count answer), or at the latest a while after the log-in.
void OrgArchController::sendRequestsAfterDirectory()
{
    if (!m_bRequestsAfterDirectory)
        return;
    m_bRequestsAfterDirectory = false;
    UserPicController *pictures = UserPicController::getInstance();
    pictures->getEmpPic({ { kOrgId, DataManager::getInstance()->orgId() }, { QStringLiteral("getekid"), ownEkidText() },
        { QStringLiteral("packid"), 0 }, { QStringLiteral("type"), 0 } });
    pictures->getEmpPicList(1);
    FunctionController *functions = FunctionController::getInstance();
    functions->getNewEnterpriseFuncList(DataManager::getInstance()->orgId(), ownEkidText());
    functions->getHomepageFuncList();
    requestHistory();
}

void OrgArchController::requestHistory()
{
    // What the chat and circle controllers of either interface forward to the library.
    const QVariantMap map { { QStringLiteral("toekid"), 0 }, { QStringLiteral("count"), 20 },
        { QStringLiteral("roomid"), 0 } };
    EkSingleton<EKSDK_NAMESPACE::EkMessage>::getInstance()->getRoamMessage(map);
    EkSingleton<EKSDK_NAMESPACE::EkCircle>::getInstance()->getCircelRoamMessage(map);
}

// ---- Organisation look-up, registration, credential log-in ---------------------------------

void OrgArchController::getEnterprise(QVariant variant)
{
    m_lookUps.ask(variant.toMap().value(QStringLiteral("content")).toString());
    m_pEnterprise->getEnterprise(variant);
}

QString OrgArchController::organisationLookUpText(const QString &typed) const
{
    const QString phone = phoneLookUpText(typed);
    if (!phone.isEmpty())
        return phone;
    const int at = typed.lastIndexOf(QLatin1Char('@'));
    if (typed.length() == 8 && at != 0)
        return typed.left(at);
    return QString();
}

QString OrgArchController::phoneLookUpText(const QString &typed) const
{
    return typed.length() == 11 && !typed.contains(QLatin1Char('@')) ? typed : QString();
}

void OrgArchController::slot_onRecvEnList(QVariant variant)
{
    // Taken also for an answer that lists nothing: the next answer is the next look-up's.
    QVariantMap map = variant.toMap();
    const QString asked = m_lookUps.takeFor(map).kept.toString();
    if (map.value(kResult).toInt() != 0)
        return;
    QVariantList list;
    const QVariantList entries = map.value(QStringLiteral("orginfo")).toList();
    for (const QVariant &entry : entries) {
        const QVariantMap org = entry.toMap();
        list << QVariantMap { { kOrgId, org.value(kOrgId).toString() },
            { QStringLiteral("orgname"), org.value(QStringLiteral("shortname")).toString() } };
    }
    emit recvEnList(list, asked);
}

int OrgArchController::regEnterprise(QVariant variant)
{
    const int request = m_requests.ask(QStringLiteral("registration"));
    m_pEnterprise->regEnterprise(variant.toMap());
    return request;
}

void OrgArchController::slot_onRegResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    m_requests.takeFor(answer, QStringLiteral("registration"));
    emit regResult(answer);
}

void OrgArchController::onRegisterSuccess(QString orgid, QString orgname, QString phone)
{
    emit signal_onRegisterSuccess(orgid, orgname, phone);
}

void OrgArchController::changeOrgShortName(QString shortName, QString name)
{
    DataManager::getInstance()->setOrgName(shortName);
    m_loginResult.insert(QStringLiteral("shortname"), shortName);
    if (!name.isEmpty())
        m_loginResult.insert(QStringLiteral("name"), name);
    if (TreeModel *tree = orgTree()) {
        QMutexLocker lock(tree->mutex);
        const QModelIndex group = tree->index(1, 0, QModelIndex());
        if (group.isValid())
            tree->setData(group, shortName, TreeModel::OrgNameRole);
    }
    emit organisationRenamed(m_loginResult);
}

void OrgArchController::loginEnterprise(QVariant variant)
{
    m_loginInfo = variant.toMap();
    m_pEnterprise->loginEnterprise(m_loginInfo);
}

void OrgArchController::slot_onLoginResult(QVariant variant)
{
    emit loginResult(variant);
    const QVariantMap map = variant.toMap();
    if (!map.contains(kResult) || map.value(kResult).toInt() != 0)
        return;
    const QString orgId = map.value(kOrgId).toString();
    if (EnterpriseTableModel *model = enterpriseModel()) {
        // The password column stays empty: a remembered password goes to the keyring.
        model->updateOneRow({ { EnterpriseTableModel::NameRole, map.value(QStringLiteral("name")) },
                                { EnterpriseTableModel::PasswordRole, QStringLiteral("") } },
            { { EnterpriseTableModel::LoginEkidRole, ownEkidText() }, { EnterpriseTableModel::OrgIdRole, orgId } });
    }
    const QString key = enterpriseKeyringKey(ownEkidText(), orgId);
    const QString password = m_loginInfo.value(QStringLiteral("password")).toString();
    if (m_loginInfo.value(QStringLiteral("rememberpassword")).toBool() && !password.isEmpty())
        Keyring::write(key, password);
    else
        Keyring::remove(key);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(map.value(QStringLiteral("json")).toByteArray(), &error).object();
    DataManager::getInstance()->initOrgMsgId(json.value(QStringLiteral("orgmsgid")).toVariant().toString().toInt());
    Utils::getInstance()->writeConfig(QStringLiteral("lastorgid"), QStringLiteral("login"), orgId);
}

bool OrgArchController::isLoginPassword(const QString &password) const
{
    const QString typed = m_loginInfo.value(QStringLiteral("password")).toString();
    return !typed.isEmpty() && password == typed;
}

QString OrgArchController::getPassword(QString strOrgId)
{
    Q_UNUSED(strOrgId)
    return QString();
}
