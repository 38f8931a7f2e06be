#include "protocol_relogin.h"

#include "eklog.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

Protocol_reLogin::Protocol_reLogin(QObject *parent)
    : QObject(parent)
{
}

// [45], anything after it unread: the organisation log-in again, "firstlogin" 1.
bool Protocol_reLogin::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    Core *core = Core::getInstance();
    if (!core->receivedOnSubConnection()) {
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("Protocol_reLogin::parse: not from the session's sub-server connection, ignored"));
        return false;
    }
    // Logged out: the request is of the session gone, which must not log in again.
    if (DataManager::getInstance()->loginState == 2) {
        Core::noteAnswerOfAnEndedSession();
        EkLog_Info(QStringLiteral("eksdk"), QStringLiteral("Protocol_reLogin::parse: logged out, ignored"));
        return true;
    }
    if (auto *enterprise = core->protocol<Protocol_Enterprise>(Enterprise))
        enterprise->loginOrg(1);
    return true;
}

EKSDK_END_NAMESPACE
