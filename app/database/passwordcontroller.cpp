/*
 * Takes password changes from the views, sends them to the service and reports each outcome
 * through one signal. A change needs the account's user number: it comes from the request, else
 * from the stored directory, and only the own account's change may wait for that directory to
 * load. The waiting change, its number, its owner and the timer form one slot, where an empty map
 * means nothing waits. The rest checks typed passwords, drops remembered ones and keeps the
 * prompt's settings.
 */
#include "passwordcontroller.h"

#include "accounttablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ekenterprise.h"
#include "ektimings.h"
#include "logincontroller.h"
#include "orgarchcontroller.h"
#include "utils.h"

#include <utility>

using EKSDK_NAMESPACE::EkEnterprise;

namespace {
const QString Group = QStringLiteral("password");
// The service's initial password of new accounts, unless configured otherwise.
const char InitialPassword[] = "907381";
// The user type with which mayChange passes a change for any account.
const int Administrator = 0;
// How long the own change waits for the directory after a log-in.
const int DirectoryWaitMs = 30000;
} // namespace

PassWordController::PassWordController(QObject *parent)
    : QObject(parent)
    , m_enterprise(EkEnterprise::getInstance())
{
    connect(m_enterprise, &EkEnterprise::changePasswordResult, this, &PassWordController::_onChangeResult);
    m_requests.clearOnLinkLoss(this);
    // One start gives at most one timeout; starting again for a newer change begins the full wait
    // anew.
    m_directoryWait.setSingleShot(true);
    connect(&m_directoryWait, &QTimer::timeout, this, &PassWordController::_giveUpWaitingChange);
    connect(OrgArchController::getInstance(), &OrgArchController::loadCompleteResult, this,
        &PassWordController::_sendWaitingChange);
}

PassWordController::~PassWordController() = default;

bool PassWordController::mayChange(const QVariantMap &request) const
{
    const QString ekid = request.value(QStringLiteral("ekid")).toString();
    // Two empty texts would compare equal, so an empty ekid does not count as the own account.
    if (!ekid.isEmpty() && ekid == DataManager::getInstance()->myselfText())
        return true;
    return OrgArchController::getInstance()->getUserType() == Administrator;
}

int PassWordController::changePassWord(QVariant variant)
{
    const QVariantMap request = variant.toMap();
    if (!mayChange(request))
        return refuseLater();
    if (!request.value(QStringLiteral("userid")).toString().isEmpty())
        return send(request);
    // Zero means that no user number is stored, so a real request number must not be zero.
    if (const int number = sendWithStoredUserId(request))
        return number;
    // Another member's change does not wait for the directory: without a stored user number it is
    // refused.
    if (request.value(QStringLiteral("ekid")).toString() == DataManager::getInstance()->myselfText())
        return waitForDirectory(request);
    return refuseLater();
}

void PassWordController::giveUp(int request)
{
    m_requests.giveUp(request);
}

int PassWordController::send(const QVariantMap &request, int number)
{
    // Recorded before the request goes out, so that an answer finds its entry however early it
    // comes.
    number = m_requests.ask(QString(), true, number);
    m_enterprise->changePassword(request);
    return number;
}

int PassWordController::refuseLater(int number)
{
    return m_requests.answerLater(
        this, {}, [this](const QVariantMap &answer) { emit changePassWordResult(answer); }, number);
}

void PassWordController::_onChangeResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    // After a window gave up, whose answer this is is not known (it carries "unknownid").
    m_requests.takeProved(answer, QString());
    emit changePassWordResult(answer);
}

// The request is taken by value: adding the user number leaves the caller's map as it was.
int PassWordController::sendWithStoredUserId(QVariantMap request, int number)
{
    const QString userId = storedUserId(request);
    if (userId.isEmpty())
        return 0;
    request.insert(QStringLiteral("userid"), userId);
    return send(request, number);
}

QString PassWordController::storedUserId(const QVariantMap &request)
{
    CSqlTableModel *employees = CDatabase::getInstance()->getModel(QStringLiteral("emp"));
    if (!employees)
        return QString();
    // Roles are found by column name, so this does not depend on the employee model's role
    // numbers.
    const QHash<int, QByteArray> names = employees->roleNames();
    const QMap<int, QVariant> row = employees->selectOneRow({},
        { { names.key("loginekid"), DataManager::getInstance()->myselfText() },
            { names.key("orgid"), request.value(QStringLiteral("orgid")).toString() },
            { names.key("ekid"), request.value(QStringLiteral("ekid")).toString() } });
    // When no row matches, the map is empty and this gives the empty text, which
    // sendWithStoredUserId turns into 0.
    return row.value(names.key("userid")).toString();
}

// Puts the change in the single waiting slot. If change 7 waits when change 8 comes, 7 is refused
// under its own number, 8 takes the slot and the timer starts over.
int PassWordController::waitForDirectory(const QVariantMap &request)
{
    // One change waits at a time: one asked before goes unanswered no more.
    if (!m_waitingChange.isEmpty())
        refuseLater(m_waitingNumber);
    m_waitingChange = request;
    m_waitingNumber = m_requests.nextNumber();
    // Kept to tell later whether the same user is still logged in when the directory arrives or
    // the wait ends.
    m_waitingOwner = DataManager::getInstance()->myselfText();
    m_directoryWait.start(EKSDK_NAMESPACE::EkTimings::ms(DirectoryWaitMs));
    return m_waitingNumber;
}

// Runs at every completed directory load, so it mostly finds nothing waiting.
void PassWordController::_sendWaitingChange()
{
    if (m_waitingChange.isEmpty())
        return;
    m_directoryWait.stop();
    // The slot is emptied before sending, so a later load cannot send the same change twice.
    const QVariantMap request = std::exchange(m_waitingChange, {});
    // Asked in another session, it is no longer this user's to send.
    if (m_waitingOwner != DataManager::getInstance()->myselfText())
        return;
    // Reuses the number the caller already holds; a new one would leave its window unable to match
    // the answer.
    if (!sendWithStoredUserId(request, m_waitingNumber))
        refuseLater(m_waitingNumber);
}

void PassWordController::_giveUpWaitingChange()
{
    if (m_waitingChange.isEmpty())
        return;
    m_waitingChange.clear();
    // A change from another session is dropped without an answer, as in _sendWaitingChange.
    if (m_waitingOwner == DataManager::getInstance()->myselfText())
        refuseLater(m_waitingNumber);
}

void PassWordController::changeAccountPassWord()
{
    auto *accounts = qobject_cast<AccountTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("account")));
    const QString ekid = DataManager::getInstance()->myselfText();
    // Without an account model or a logged-in account no password is forgotten, yet auto-login is
    // still switched off below.
    if (accounts && !ekid.isEmpty())
        accounts->forgetPasswords(ekid, DataManager::getInstance()->orgId());
    // Logging in by itself needs the remembered password: it is given up with it.
    LoginController::getInstance()->setAutoLogin(false);
}

bool PassWordController::getNoShowAgain()
{
    return Utils::getInstance()->readConfig(QStringLiteral("noshow"), Group, false).toBool();
}

void PassWordController::setNoShowAgain()
{
    Utils::getInstance()->writeConfig(QStringLiteral("noshow"), Group, true);
}

QString PassWordController::checkPassWordInput(
    QString oldPassword, QString newPassword, QString confirmPassword, bool initialPrompt)
{
    if (oldPassword.isEmpty())
        return QStringLiteral("请输入原密码");
    if (newPassword.isEmpty())
        return QStringLiteral("请输入新密码");
    if (confirmPassword.isEmpty())
        return QStringLiteral("请输入确认密码");
    // Both ends are allowed: 6 and 16 characters pass, 5 and 17 are refused.
    if (newPassword.size() < 6 || newPassword.size() > 16)
        return QStringLiteral("新密码长度为6-16位");
    if (initialPrompt && newPassword == oldPassword)
        return QStringLiteral("新密码不能与原密码相同");
    if (confirmPassword != newPassword)
        return QStringLiteral("两次输入密码不相同");
    if (initialPrompt && isInitialPassword(newPassword))
        return QStringLiteral("新密码不能为初始密码");
    // Comes last, so a wrong old password is reported only once the new one has passed everything
    // else.
    if (!checkOldPassword(oldPassword))
        return QStringLiteral("旧密码输入错误");
    return QString();
}

bool PassWordController::checkOldPassword(QString oldPassword)
{
    return OrgArchController::getInstance()->isLoginPassword(oldPassword);
}

bool PassWordController::isInitialPassword(QString password)
{
    // The built-in value counts only while the setting is absent; the comparison is exact,
    // including case.
    return password
        == Utils::getInstance()->readConfig(QStringLiteral("initial"), Group, QLatin1String(InitialPassword)).toString();
}
