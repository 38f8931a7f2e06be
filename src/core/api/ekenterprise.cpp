/*
 * Runs the organisation log-in and passes the organisation handler's signals on to the facade. A
 * log-in first needs a sub-server address: when one is known the request goes out at once,
 * otherwise the credentials wait in m_credentials until the look-up answers. The answer is checked
 * against ended sessions before it starts the heartbeat and reaches the facade. Signals that need
 * no such handling are connected by matching signatures.
 */
#include "ekenterprise.h"

#include "ekenterprise_p.h"
#include "eklog.h"
#include "protocol_enterprise.h"
#include "protocol_getsubserver.h"
#include "protocol_heart.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QMetaMethod>

EKSDK_BEGIN_NAMESPACE

namespace {
Core *core()
{
    return Core::getInstance();
}

Protocol_Enterprise *enterprise()
{
    return core()->protocol<Protocol_Enterprise>(Protocol::Enterprise);
}

// These two are emitted by the private half itself; relaying them as well would deliver an answer
// twice or let one past the session check.
bool isOwnSignal(const QMetaMethod &signal)
{
    return signal.name() == "loginOrgResult" || signal.name() == "HeartStat";
}
} // namespace

EkEnterprisePrivate::EkEnterprisePrivate(EkEnterprise *q)
    : q(q)
{
    // Handlers are looked up here for the connections, so one that the core lacks at this moment
    // stays unconnected for this object's lifetime.
    if (Protocol_Enterprise *handler = enterprise()) {
        _connectRelays(handler);
        m_connections << connect(
            handler, &Protocol_Enterprise::loginOrgResult, this, &EkEnterprisePrivate::slot_onLoginOrg);
    }
    if (auto *heart = core()->protocol<Protocol_heart>(Protocol::Heart))
        m_connections << connect(heart, &Protocol_heart::heartTimeout, this, &EkEnterprisePrivate::slot_onHeartTimeout);
}

EkEnterprisePrivate::~EkEnterprisePrivate()
{
    // The relays have the facade as receiver, not this object, so destroying this object would not
    // end them by itself.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

void EkEnterprisePrivate::_connectRelays(QObject *handler)
{
    const QMetaObject *facade = &EkEnterprise::staticMetaObject;
    const QMetaObject *source = handler->metaObject();
    // Starting at methodOffset skips inherited signals such as QObject's destroyed.
    for (int i = facade->methodOffset(); i < facade->methodCount(); ++i) {
        const QMetaMethod signal = facade->method(i);
        if (signal.methodType() != QMetaMethod::Signal || isOwnSignal(signal))
            continue;
        // The match covers name and parameter types; a facade signal without a counterpart gives
        // -1 and is left unconnected.
        const int sourceIndex = source->indexOfSignal(signal.methodSignature().constData());
        if (sourceIndex >= 0)
            m_connections << connect(handler, source->method(sourceIndex), q, signal);
    }
}

void EkEnterprisePrivate::loginOrg(QVariantMap map)
{
    // Stored because the look-up answers later; another log-in made meanwhile replaces the waiting
    // values.
    m_credentials = { map.value(QStringLiteral("orgid")).toString(), map.value(QStringLiteral("userno")).toString(),
        map.value(QStringLiteral("password")).toString() };
    const QString subServer = DataManager::getInstance()->subServerHost.get();
    if (!subServer.isEmpty()) {
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("subserveraddress is:") + subServer);
        slot_onRecvSubServer();
        return;
    }
    EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("subserveraddress is empty"));
    if (auto *lookUp = core()->protocol<Protocol_getSubServer>(Protocol::GetSubServer)) {
        // A repeated log-in during the wait must not add a second connection, or one look-up
        // answer would send the request twice.
        connect(lookUp, &Protocol_getSubServer::recvSubServer, this, &EkEnterprisePrivate::slot_onRecvSubServer,
            Qt::UniqueConnection);
        lookUp->getSubServer();
    }
}

void EkEnterprisePrivate::slot_onRecvSubServer()
{
    // Makes the connection good for one answer, so a later look-up does not log in again. When the
    // address was already known, this also drops a wait left from an earlier call.
    if (auto *lookUp = core()->protocol<Protocol_getSubServer>(Protocol::GetSubServer))
        disconnect(lookUp, &Protocol_getSubServer::recvSubServer, this, &EkEnterprisePrivate::slot_onRecvSubServer);
    if (Protocol_Enterprise *handler = enterprise())
        handler->loginOrg(0, m_credentials);
}

void EkEnterprisePrivate::slot_onLoginOrg(QVariant variant)
{
    // take also removes the session number, so the facade's answer does not carry it.
    QVariantMap map = variant.toMap();
    // Read before the session ended and handled after: an answer of the session gone.
    const quint64 generation = map.take(QStringLiteral("session")).toULongLong();
    if (core()->endedSince(generation)) {
        EkLog_Info(QStringLiteral("eksdk"),
            QStringLiteral("organisation log-in answer %1 of an ended session: dropped")
                .arg(map.value(QStringLiteral("result")).toInt()));
        return;
    }
    if (map.value(QStringLiteral("result")).toInt() == 0) {
        // The state goes out before the heartbeat starts and before loginOrgResult, so a listener
        // to the result has already seen 0. A refused log-in skips this block and still emits its
        // result.
        emit q->HeartStat(0);
        if (auto *heart = core()->protocol<Protocol_heart>(Protocol::Heart)) {
            heart->setReloginFlag(Protocol_heart::ReloginOn);
            heart->startHeart();
        }
    }
    emit q->loginOrgResult(QVariant(map));
}

void EkEnterprisePrivate::slot_onHeartTimeout()
{
    EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("slot on heart time out"));
    emit q->HeartStat(1);
}

EkEnterprise::EkEnterprise()
    : d(new EkEnterprisePrivate(this))
{
}

EkEnterprise::~EkEnterprise()
{
    // The private half is created without a QObject parent, so it has to be deleted here.
    delete d;
}

void EkEnterprise::loginOrg(QVariantMap map)
{
    d->loginOrg(map);
}

EKSDK_END_NAMESPACE
