#include "orgarchcontroller.h"

#include "utils.h"

OrgArchController::OrgArchController(QObject *parent)
    : QObject(parent)
{
}

OrgArchController::~OrgArchController() = default;

bool OrgArchController::getIsWidgetType()
{
    return Utils::getInstance()->readConfig(QStringLiteral("showwidget"), QStringLiteral("model"), true).toBool();
}

void OrgArchController::setFirstLogin(bool firstLogin)
{
    m_firstLogin = firstLogin;
}

bool OrgArchController::firstLogin() const
{
    return m_firstLogin;
}

void OrgArchController::closeImageDisplayWindow()
{
    emit sigCloseImageDisplayWindow();
}

// Departments and employees are stored once the organisation chart has been loaded; until then
// none is known.
QVariantMap OrgArchController::getDeptInfoById(QString)
{
    return QVariantMap();
}

QString OrgArchController::getUseridByEkid(QString)
{
    return QString();
}
