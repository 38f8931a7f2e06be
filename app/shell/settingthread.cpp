/*
 * Stores the last upload folder and sends the log folder to the deployment's web server. For an
 * upload it builds the address from the login settings, gathers the form fields from the session,
 * the database and the system, makes one library call and emits the answer text. The static
 * helpers run in whichever thread calls them.
 */
#include "settingthread.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekutils.h"
#include "emptablemodel.h"
#include "logincontroller.h"
#include "settingscontroller.h"
#include "shellplatform.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>

namespace {
const QString UploadPath = QStringLiteral("/ekvomanage/index.php?s=/home/user/webinserbuginfo");
const QString DefaultUploadPort = QStringLiteral("80");
} // namespace

SettingThread::SettingThread(QObject *parent)
    : QObject(parent)
{
}

SettingThread::~SettingThread() = default;

QVariant SettingThread::_getValue(QString key, QString group, QVariant defaultValue)
{
    // The auto-start state lives in the desktop's entry, not in the configuration, so it is
    // answered as SettingsController answers it.
    if (key == QLatin1String(SettingsController::AutoStartKey))
        return ShellPlatform::autoStartRegistered();
    return Utils::getInstance()->readConfig(key, group, defaultValue);
}

void SettingThread::writeFileSavePath(QString strPath)
{
    // Held for the whole write, so that calls of this slot from several threads take turns.
    QMutexLocker locker(&m_mutex);
    Utils::getInstance()->writeConfig(QStringLiteral("uploadpath"), QStringLiteral("filetranspath"), strPath);
}

// The own name in the organisation's directory, through an employee model of this thread's own
// over the program's database.
QString SettingThread::_selfName()
{
    EmpTableModel employees(CDatabase::getInstance()->connection(), nullptr);
    return employees.getSelfName();
}

QVariantMap SettingThread::logUploadFields()
{
    DataManager *session = DataManager::getInstance();
    // Gives for example "cpu:x86_64 OS:linux-<kernel version> Mac:<product name>". The values go
    // in through one arg call, so a percent sign inside one is not taken for a place marker.
    const QString os = QStringLiteral("cpu:%1 OS:%2-%3 Mac:%4")
                           .arg(QSysInfo::currentCpuArchitecture(), QSysInfo::kernelType(),
                               QSysInfo::kernelVersion(), QSysInfo::prettyProductName());
    return {
        { QStringLiteral("phone"), session->getMyself()->phone },
        { QStringLiteral("name"), _selfName() },
        { QStringLiteral("ekid"), session->myselfText() },
        { QStringLiteral("orgid"), session->orgId() },
        { QStringLiteral("createtime"),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) },
        { QStringLiteral("os"), os },
    };
}

// The log-in server's host, or the deployment's (ekvologin.xml beside the program, else the
// service's own), on the upload port.
QString SettingThread::siteAddress()
{
    const QString fallback = LoginController::defaultServerAddressIn(QCoreApplication::applicationDirPath());
    const QString host = _getValue(QStringLiteral("address"), QStringLiteral("login"), fallback).toString();
    const QString port
        = _getValue(QStringLiteral("uploadport"), QStringLiteral("login"), DefaultUploadPort).toString();
    // The port is written even when it is the default, so the result then ends in ":80". No slash
    // follows it, because UploadPath begins with one.
    return QStringLiteral("http://") + host + QLatin1Char(':') + port;
}

QString SettingThread::logUploadUrl()
{
    return siteAddress() + UploadPath;
}

void SettingThread::uploadLogFile(bool bUploadAll)
{
    // Holds this thread until the library returns. The signal follows whatever the outcome, so a
    // listener has to read the text to tell success from failure.
    const QString result
        = EKSDK_NAMESPACE::EkUtils::uploadLogFile(logUploadUrl(), logUploadFields(), bUploadAll);
    emit logUploadFinished(result);
}
