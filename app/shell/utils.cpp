/*
 * Reads and writes the configuration file and sets up what depends on it: the interface choice,
 * the start-up proxy and the font family. Each access opens its own QSettings, so the file holds
 * the state between calls; the interface choice is also cached in m_widgetInterface, which
 * writeConfig() resets. The proxy password goes through the keyring instead, and a stored one
 * joins the proxy later, in a callback.
 */
#include "utils.h"

#include "cs_tree.h"
#include "datamanager.h"
#include "eklog.h"
#include "ekpaths.h"
#include "keyring.h"

#include <QFontDatabase>
#include <QNetworkProxy>
#include <QSettings>
#include <QUuid>

namespace {
const QString ProxyPasswordConfigKey = QStringLiteral("proxy/password");

// Completion callback for both storing and removing the password. A failure is only logged, since
// the proxy of this run gets its password directly from loadProxy().
void warnNotRemembered(Keyring::Result result, const QString &)
{
    if (result != Keyring::Ok)
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("Utils::loadProxy: no keyring, the proxy password is not remembered"));
}
} // namespace

Utils::Utils(QObject *parent)
    : QObject(parent)
{
    convert_init();
}

Utils::~Utils() = default;

bool Utils::widgetInterface() const
{
    // A local copy, so that a reset to -1 by writeConfig() on another thread cannot change the
    // result between the test and the return.
    int known = m_widgetInterface;
    if (known < 0) {
        known = readConfig(QStringLiteral("showwidget"), QStringLiteral("model"), true).toBool() ? 1 : 0;
        m_widgetInterface = known;
    }
    return known == 1;
}

QVariant Utils::readConfig(const QString &key, const QString &group, const QVariant &defaultValue) const
{
    QSettings settings(DataManager::getInstance()->getConfigFile(), QSettings::IniFormat);
    return settings.value(group + QLatin1Char('/') + key, defaultValue);
}

void Utils::writeConfig(const QString &key, const QString &group, const QVariant &value)
{
    {
        // The inner block destroys the QSettings, which writes the change out, before the cached
        // choice is dropped. In the other order a reader could cache the old value again.
        QSettings settings(EKSDK_NAMESPACE::EkPaths::writableConfigFile(), QSettings::IniFormat);
        settings.beginGroup(group);
        settings.setValue(key, value);
        settings.endGroup();
    }
    if (key == QLatin1String("showwidget") && group == QLatin1String("model"))
        m_widgetInterface = -1;
}

QString Utils::proxyPasswordKey()
{
    // The configuration file's path is part of the key, so different data folders keep separate
    // passwords.
    return QStringLiteral("proxy/password:") + DataManager::getInstance()->getConfigFile();
}

void Utils::loadProxy()
{
    QSettings settings(DataManager::getInstance()->getConfigFile(), QSettings::IniFormat);
    QNetworkProxy proxy(QNetworkProxy::Socks5Proxy);
    proxy.setHostName(settings.value(QStringLiteral("proxy/hostname"), QStringLiteral("127.0.0.1")).toString());
    proxy.setPort(quint16(settings.value(QStringLiteral("proxy/port"), QStringLiteral("1080")).toInt()));
    proxy.setUser(settings.value(QStringLiteral("proxy/user"), QString()).toString());
    const bool enabled = settings.value(QStringLiteral("proxy/enabled")).toBool();
    const QString key = proxyPasswordKey();
    // A password found in config.ini goes to the keyring and leaves the file.
    if (settings.contains(ProxyPasswordConfigKey)) {
        // Read before the entry is removed, as the file then no longer holds it; sync() writes the
        // removal out before the keyring is asked.
        const QString password = settings.value(ProxyPasswordConfigKey).toString();
        settings.remove(ProxyPasswordConfigKey);
        settings.sync();
        if (password.isEmpty())
            Keyring::remove(key, this, warnNotRemembered);
        else
            Keyring::write(key, password, this, warnNotRemembered);
        proxy.setPassword(password);
    } else if (enabled) {
        // The keyring's password joins the proxy when it answers.
        Keyring::read(key, this, [proxy](Keyring::Result result, const QString &password) mutable {
            // The application proxy may have been replaced while the keyring was working. The
            // password is added only when it still equals the copy captured here, which has no
            // password yet.
            if (result != Keyring::Ok || QNetworkProxy::applicationProxy() != proxy)
                return;
            proxy.setPassword(password);
            QNetworkProxy::setApplicationProxy(proxy);
        });
    }
    // When the password is still to come from the keyring, the proxy is set without it first; the
    // callback above compares against that state.
    if (enabled)
        QNetworkProxy::setApplicationProxy(proxy);
}

QString Utils::getLocalUuid()
{
    QSettings settings(EKSDK_NAMESPACE::EkPaths::uuidFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Settings/uuid")).toUuid().toString();
}

QStringList Utils::getFontFamilies()
{
    return QFontDatabase().families();
}

QString Utils::getFontFamily()
{
    const QString stored = readConfig(QStringLiteral("fontfamily"), QStringLiteral("AppFont")).toString();
    if (!stored.isEmpty())
        return stored;
    const QString preferred = QStringLiteral("微软雅黑");
    const QString family = getFontFamilies().contains(preferred) ? preferred : QStringLiteral("宋体");
    // Stored even when neither family is installed, so later calls return at the first test and
    // getFontFamilyIndex() can give -1.
    writeConfig(QStringLiteral("fontfamily"), QStringLiteral("AppFont"), family);
    return family;
}

int Utils::getFontFamilyIndex()
{
    return getFontFamilies().indexOf(getFontFamily());
}
