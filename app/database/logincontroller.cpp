/*
 * Runs the log-in from the typed account to the signed-in state and answers the interface's
 * questions about stored accounts. checkLoginInput splits and checks the input; login stores the
 * credentials and asks for a login server, the answer triggers the real log-in, and its result
 * fills DataManager, the tray icon and the configuration. Account rows and stored passwords are
 * reached through the account model, which may be absent. Defaults for organisation and server
 * come from an XML file in the program's folder.
 */
#include "logincontroller.h"

#include "accounttablemodel.h"
#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "dialpadcontroller.h"
#include "ekglobal.h"
#include "keyring.h"
#include "settingscontroller.h"
#include "shellplatform.h"
#include "userpiccontroller.h"
#include "utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

using EKSDK_NAMESPACE::EkGlobal;

namespace {
// Last resort of defaultOrgIdIn, used when the file cannot be opened and no lastorgid setting
// exists.
const char DefaultOrgId[] = "81000001";
}

// Gives the trimmed text of the first direct child of RootNode with that name. A missing file,
// another root and an absent element all give an empty string, so callers cannot tell these cases
// apart.
QString LoginController::loginFileValue(const QString &folder, const QString &element)
{
    QFile file(folder + QStringLiteral("/ekvologin.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    // Everything from the first NUL byte on is dropped, since a NUL is not allowed in XML and
    // would stop the reader with an error.
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromUtf8(bytes);
    // Without the closing tag the file is incomplete, and no value is taken from it, even one that
    // could be read.
    if (!text.contains(QLatin1String("</RootNode>")))
        return QString();
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("RootNode"))
        return QString();
    while (reader.readNextStartElement()) {
        if (reader.name() == element)
            return reader.readElementText().trimmed();
        // Moves past the whole element. Without this the next call would stop at this element's
        // own end tag and finish the loop before its siblings were seen.
        reader.skipCurrentElement();
    }
    return QString();
}

LoginController::LoginController(QObject *parent)
    : QObject(parent)
    , m_global(EkGlobal::getInstance())
{
    connect(m_global, &EkGlobal::onGetLoginServer, this, &LoginController::slot_onGetLoginServer);
    connect(m_global, &EkGlobal::onLoginResult, this, &LoginController::slot_onLoginResult);
}

LoginController::~LoginController() = default;

// Null when there is no such model or it has another type; callers test the result before use.
AccountTableModel *LoginController::accountModel()
{
    return qobject_cast<AccountTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("account")));
}

void LoginController::login(QString account, QString password, int type, bool rememberPassword, bool autoLogin)
{
    // Stored before the server is asked for, because the answer does not bring the credentials
    // back: slot_onGetLoginServer reads them from the members.
    setLoginState(account, password, rememberPassword, autoLogin);
    m_loginType = type;
    const QVariantMap server = m_global->serverAddress();
    m_global->getLoginServerFrom(
        server.value(QStringLiteral("address")).toString(), quint16(server.value(QStringLiteral("port")).toUInt()));
}

void LoginController::setLoginState(QString account, QString password, bool rememberPassword, bool autoLogin)
{
    m_account = account;
    m_password = password;
    m_rememberPassword = rememberPassword;
    m_autoLogin = autoLogin;
}

void LoginController::slot_onGetLoginServer(EKSDK_NAMESPACE::EkGetLoginServerArgs)
{
    m_global->loginDefaultServer(m_account, m_password, EKSDK_NAMESPACE::LoginType(m_loginType), false);
}

void LoginController::slot_onLoginResult(EKSDK_NAMESPACE::EkLoginResultArgs args)
{
    DataManager *data = DataManager::getInstance();
    // Set before loginResult is emitted, so a directly connected receiver already finds the new
    // user in DataManager. This also happens for a failed log-in.
    data->setMyself(args.contact);
    const QString ekid = args.contact.ekid == 0 ? QString() : QString::number(args.contact.ekid);
    emit loginResult(args.result, ekid, args.contact.phone);
    if (args.result != 0)
        return;
    m_logined = true;
    const QJsonObject json = QJsonDocument::fromJson(args.json).object();
    // The counters arrive as JSON strings: "1200" starts at 1200, while a missing or non-numeric
    // value gives 0.
    data->initMsgId(json.value(QStringLiteral("msgid")).toString().toInt());
    data->initCircleMsgId(json.value(QStringLiteral("roommsgid")).toString().toInt());
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon()) {
        tray->setAction();
        tray->startGlitterIcon();
    }
    UserPicController::getInstance()->getEmpPic({ { QStringLiteral("orgid"), data->orgId() },
        { QStringLiteral("getekid"), ekid }, { QStringLiteral("packid"), 0 }, { QStringLiteral("type"), 0 } });
    Utils::getInstance()->writeConfig(QStringLiteral("lastekid"), QStringLiteral("login"), ekid);
}

QVariantMap LoginController::checkLoginInput(QString account, QString password)
{
    const auto refused = [](const QString &message) { return QVariantMap { { QStringLiteral("message"), message } }; };
    if (account.isEmpty())
        return refused(QStringLiteral("用户名不能为空"));
    // "1001" becomes "1001@81000001" when that is the default organisation. Input with two @ signs
    // gets a third, splits into four parts and is refused by the size check below.
    if (account.count(QLatin1Char('@')) != 1)
        account += QLatin1Char('@') + getDefaultOrgId();
    const QStringList parts = account.split(QLatin1Char('@'));
    if (parts.size() != 2)
        return refused(QStringLiteral("用户名格式不正确"));
    const QString userno = parts.at(0);
    const QString orgid = parts.at(1);
    if (DialpadController::getInstance()->getInputType(userno) < 0)
        return refused(QStringLiteral("请在@字符前输入正确的手机号或EK号"));
    // Checked before the conversion, because toLongLong ignores leading and trailing white space
    // and would accept such a number.
    if (orgid.contains(QLatin1Char(' ')))
        return refused(QStringLiteral("组织号中存在空格符"));
    bool number = false;
    orgid.toLongLong(&number);
    if (orgid.isEmpty() || !number)
        return refused(QStringLiteral("输入工号格式或配置文件不正确"));
    if (password.isEmpty())
        return refused(QStringLiteral("密码不能为空"));
    if (password.size() < 6 || password.size() > 16)
        return refused(QStringLiteral("密码为6~16位"));
    return { { QStringLiteral("account"), account }, { QStringLiteral("userno"), userno },
        { QStringLiteral("orgid"), orgid } };
}

QVariantList LoginController::getAccount()
{
    AccountTableModel *model = accountModel();
    return model ? model->getAccount() : QVariantList();
}

QVariantList LoginController::getAccountByInputContent(QString strInputContent)
{
    AccountTableModel *model = accountModel();
    return model ? model->getAccountByContent(strInputContent) : QVariantList();
}

void LoginController::readPassword(int accountId)
{
    AccountTableModel *model = accountModel();
    if (!model) {
        // Queued, so that the answer comes after this call has returned, and is dropped if the
        // controller is destroyed first.
        QMetaObject::invokeMethod(this, [this, accountId] { emit passwordRead(accountId, QString()); }, Qt::QueuedConnection);
        return;
    }
    model->readPassword(accountId, this, [this, accountId](const QString &password) { emit passwordRead(accountId, password); });
}

void LoginController::delAccount(int id)
{
    if (AccountTableModel *model = accountModel())
        model->delAccount(id);
}

const char *const LoginController::ResumeLoginOption = "--resume-login";

bool LoginController::takeResumeLogin()
{
    // Static, so the option counts once per process: a later call gives false even though the
    // argument is still on the command line.
    static bool taken = false;
    if (taken)
        return false;
    taken = true;
    return QCoreApplication::arguments().contains(QLatin1String(ResumeLoginOption));
}

QStringList LoginController::restartArguments(bool resumeLogin)
{
    // The first argument is the program's path, which is not passed on.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // Removed first, so repeated restarts do not pile up copies and a restart without resuming
    // does not inherit the option.
    arguments.removeAll(QLatin1String(ResumeLoginOption));
    if (resumeLogin)
        arguments << QLatin1String(ResumeLoginOption);
    return arguments;
}

QString LoginController::passwordNotKeptReason()
{
    return Keyring::unavailableReason();
}

bool LoginController::getRememberPassword()
{
    return m_rememberPassword;
}

bool LoginController::getAutoLogin()
{
    return m_autoLogin;
}

void LoginController::cancelRememberPassword()
{
    const QString ekid = DataManager::getInstance()->myselfText();
    if (AccountTableModel *model = accountModel()) {
        // Works on the rows of the signed-in user, so DataManager must already hold that user, as
        // it does after slot_onLoginResult.
        model->forgetPasswords(ekid);
        // The model addresses columns by role number, so the number is looked up from the column
        // name; the second map picks the row by ekid.
        model->updateOneRow({ { model->roleNames().key("autologin"), false } }, { { model->roleNames().key("ekid"), ekid } });
    }
    m_rememberPassword = false;
    m_autoLogin = false;
}

void LoginController::setAutoLogin(bool autoLogin)
{
    if (AccountTableModel *model = accountModel())
        model->updateOneRow({ { model->roleNames().key("autologin"), autoLogin } },
            { { model->roleNames().key("ekid"), DataManager::getInstance()->myselfText() } });
    m_autoLogin = autoLogin;
}

void LoginController::setServerAddress(QString address, ushort port)
{
    m_global->setServerAddress(address, port);
}

QVariantMap LoginController::serverAddress()
{
    return m_global->serverAddress();
}

QString LoginController::getUuid()
{
    return m_global->uuid();
}

QString LoginController::defaultOrgIdIn(const QString &folder)
{
    QFile file(folder + QStringLiteral("/ekvologin.xml"));
    // The stored setting is used only if the file cannot be opened. A file that opens but has no
    // DefaultOrgId gives an empty string, and checkLoginInput then refuses an account typed
    // without an organisation.
    if (!file.open(QIODevice::ReadOnly))
        return SettingsController::getInstance()
            ->getValue(QStringLiteral("lastorgid"), QStringLiteral("login"), QLatin1String(DefaultOrgId))
            .toString();
    return loginFileValue(folder, QStringLiteral("DefaultOrgId"));
}

QString LoginController::getDefaultOrgId()
{
    return defaultOrgIdIn(QCoreApplication::applicationDirPath());
}

QString LoginController::defaultServerAddressIn(const QString &folder)
{
    // Unlike the organisation, an empty or absent element falls back here too, to the platform's
    // default host.
    const QString address = loginFileValue(folder, QStringLiteral("DefaultServerAddress"));
    return address.isEmpty() ? ShellPlatform::defaultServerHost() : address;
}

QString LoginController::getDefaultServerAddress()
{
    // Only the program's own folder: a file in the working directory must not redirect log-ins.
    return defaultServerAddressIn(QCoreApplication::applicationDirPath());
}

bool LoginController::getLogined()
{
    return m_logined;
}

void LoginController::setLogined(const bool &logined)
{
    // A successful log-in sets this flag and a failed one leaves it as it was, so clearing it is
    // up to the caller.
    m_logined = logined;
}
