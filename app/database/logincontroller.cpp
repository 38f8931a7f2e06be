#include "logincontroller.h"

#include "shellplatform.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

QString LoginController::loginFileValue(const QString &folder, const QString &element)
{
    QFile file(folder + QStringLiteral("/ekvologin.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromUtf8(bytes);
    if (!text.contains(QLatin1String("</RootNode>")))
        return QString();
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("RootNode"))
        return QString();
    while (reader.readNextStartElement()) {
        if (reader.name() == element)
            return reader.readElementText().trimmed();
        reader.skipCurrentElement();
    }
    return QString();
}

LoginController::LoginController(QObject *parent)
    : QObject(parent)
{
}

LoginController::~LoginController() = default;

QString LoginController::defaultServerAddressIn(const QString &folder)
{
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
    m_logined = logined;
}
