#include "orgsteps.h"

#include "peerprocess.h"

QString OrgSteps::callFails(PeerProcess &peer, const QString &method, const QJsonArray &args)
{
    const PeerReply reply = peer.invoke(method, args);
    return reply.ok() ? QString() : QStringLiteral("%1: %2").arg(method, reply.describe());
}

QJsonObject OrgSteps::logIn(PeerProcess &peer, const QString &userNo, const QString &password, quint32 orgId)
{
    if (!callFails(peer, QStringLiteral("EkGlobal.initGlobalContext"), { QStringLiteral("123456") }).isEmpty())
        return QJsonObject();
    const QJsonObject map { { QStringLiteral("orgid"), QString::number(orgId) }, { QStringLiteral("userno"), userNo },
        { QStringLiteral("password"), password } };
    if (!callFails(peer, QStringLiteral("EkEnterprise.loginOrg"), { map }).isEmpty())
        return QJsonObject();
    return firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.loginOrgResult")));
}

QJsonObject OrgSteps::firstObject(const std::optional<QJsonArray> &args)
{
    return args ? args->at(0).toObject() : QJsonObject();
}
