/*
 * Drives a session: server address, sub-server look-up, log-in, reconnection and log-out, with
 * protocol handlers doing the network work. Session values are kept in DataManager and written
 * there before a handler is asked to act. Answers return as handler signals to EkGlobalPrivate,
 * which packs them into records that EkGlobal emits. Handlers are fetched from Core at each use,
 * and a null one turns that step into a silent no-op.
 */
#include "ekglobal.h"

#include "ekargs.h"
#include "ekcallargs.h"
#include "ekcard.h"
#include "ekcardmsgargs.h"
#include "ekcardmsgexchangeargs.h"
#include "ekcardmsgresultargs.h"
#include "ekcirclemessageargs.h"
#include "ekcontact.h"
#include "ekcontactlistargs.h"
#include "ek_file_thransfer_item.h"
#include "ekfiletransitem.h"
#include "ekglobal_p.h"
#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "ekmetatypes.h"
#include "protocol_getsubserver.h"
#include "protocol_heart.h"
#include "protocol_logout.h"
#include "protocol_pclogin.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

namespace {
Core *core()
{
    return Core::getInstance();
}

DataManager *data()
{
    return DataManager::getInstance();
}
} // namespace

EkGlobalPrivate::EkGlobalPrivate(EkGlobal *q)
    : q(q)
{
}

void EkGlobalPrivate::connectSubServerAnswer()
{
    // Unique, so repeated requests do not deliver one answer several times.
    if (auto *handler = core()->protocol<Protocol_getSubServer>(Protocol::GetSubServer))
        connect(handler, &Protocol_getSubServer::result, this, &EkGlobalPrivate::slot_onGetSubServer,
                Qt::UniqueConnection);
}

void EkGlobalPrivate::connectLoginAnswer()
{
    if (auto *handler = core()->protocol<Protocol_pcLogin>(Protocol::PcLogin))
        connect(handler, &Protocol_pcLogin::result, this, &EkGlobalPrivate::slot_onPcLogin, Qt::UniqueConnection);
}

void EkGlobalPrivate::slot_onGetSubServer(QString loginServer, quint16 loginServerPort)
{
    // Disconnected before the emit: a receiver that starts another look-up from its slot makes a
    // new connection, which a later disconnect would remove.
    if (auto *handler = core()->protocol<Protocol_getSubServer>(Protocol::GetSubServer))
        disconnect(handler, &Protocol_getSubServer::result, this, &EkGlobalPrivate::slot_onGetSubServer);
    emit q->onGetLoginServer(EkGetLoginServerArgs(q, loginServer, loginServerPort));
}

void EkGlobalPrivate::slot_onPcLogin(quint8 iRet, quint32 ekid, QString key, bool relogin, QByteArray json)
{
    // Only a successful first log-in sets up the heartbeat; a re-login or a failure goes straight
    // to the signal below. The heartbeat starts before that signal, so a receiver that calls
    // logout() in reply stops a heartbeat already running instead of having one started after it.
    if (iRet == 0 && !relogin) {
        if (auto *heart = core()->protocol<Protocol_heart>(Protocol::Heart)) {
            // Signal to signal: the timeout is passed on as EkGlobal's own. Unique, because each
            // new log-in comes through here again.
            connect(heart, &Protocol_heart::heartTimeout, q, &EkGlobal::onHeartbeatTimeout, Qt::UniqueConnection);
            heart->setReloginFlag(Protocol_heart::ReloginOn);
            heart->startHeart();
        }
    }
    emit q->onLoginResult(EkLoginResultArgs(q, iRet, ekid, key, relogin, json));
}

EkGlobal::EkGlobal()
    : d(new EkGlobalPrivate(this))
{
    // Lets the login operations be invoked by name.
    ekRegisterMetaType<LoginType>("LoginType");
}

EkGlobal::~EkGlobal()
{
    // The private object is the receiver of the handlers' answers, so deleting it also drops those
    // connections.
    delete d;
}

void EkGlobal::initGlobalContext(QString context)
{
    // The records of the library in their fixed order; each later record takes its place here.
    ekRegisterMetaType<EkGetLoginServerArgs>("EkGetLoginServerArgs");
    ekRegisterMetaType<EkLoginResultArgs>("EkLoginResultArgs");
    ekRegisterMetaType<EkArgs>("EkArgs");
    ekRegisterMetaType<EkObject>("EkObject");
    ekRegisterMetaType<EkMessageArgs>("EkMessageArgs");
    // The type is called differently in the code, so it is registered under the public name, bare
    // and with its namespace. Look-ups by name, such as the one EkAsyncTask makes to free
    // arguments, compare the exact string.
    ekRegisterMetaType<STR_CIRCLE_MESSAGE_ARGS>("EkCircleMessageArgs");
    qRegisterMetaType<STR_CIRCLE_MESSAGE_ARGS>("eksdk::EkCircleMessageArgs");
    ekRegisterMetaType<EkMessageStatusArgs>("EkMessageStatusArgs");
    ekRegisterMetaType<EkContact>("EkContact");
    ekRegisterMetaType<EkCard>("EkCard");
    ekRegisterMetaType<EkCallArgs>("EkCallArgs");
    ekRegisterMetaType<EkContactListArgs>("EkContactListArgs");
    ekRegisterMetaType<EkCardMsgResultArgs>("EkCardMsgResultArgs");
    ekRegisterMetaType<EkCardMsgArgs>("EkCardMsgArgs");
    ekRegisterMetaType<EkCardMsgExchangeArgs>("EkCardMsgExchangeArgs");
    ekRegisterMetaType<EkFileTransItem>("EkFileTransItem");
    qRegisterMetaType<EK_FILE_THRANSFER_ITEM>("EKFileTransferItem");
    ekRegisterMetaType<EK_FILE_THRANSFER_ITEM>("EK_FILE_THRANSFER_ITEM");
    data()->contextText = context;
}

void EkGlobal::setServerAddress(const QString &host, quint16 port)
{
    DataManager *session = data();
    // An unchanged address keeps the present sockets and the known sub-server; only a real change
    // pays for a reconnection.
    if (host == session->loginHost.get() && port == session->loginPort)
        return;
    session->loginHost = host;
    session->loginPort = port;
    // The stored sub-server belongs to the old address, so it is cleared before the sockets are
    // replaced. Listeners are told last, when the replacement has been made.
    session->clearSubServer();
    core()->recreateSocket(-1);
    emit socketsReplaced();
}

void EkGlobal::setApplicationVersion(QString version)
{
    data()->appVersion = version;
}

QVariantMap EkGlobal::serverAddress()
{
    return {{QStringLiteral("address"), data()->loginHost.get()}, {QStringLiteral("port"), int(data()->loginPort)}};
}

QString EkGlobal::uuid()
{
    return data()->createUuid();
}

void EkGlobal::getLoginServerFrom(QString host, quint16 port)
{
    data()->loginHost = host;
    data()->loginPort = port;
    // Connected before the request is sent, so the answer cannot arrive unheard.
    d->connectSubServerAnswer();
    if (auto *handler = core()->protocol<Protocol_getSubServer>(Protocol::GetSubServer))
        handler->getSubServer();
}

void EkGlobal::loginDefaultServer(QString account, QString password, LoginType type, bool relogin)
{
    // Uses the sub-server address already stored in the session; nothing is looked up here.
    login(data()->subServerHost, data()->subServerPort, account, password, type, relogin);
}

void EkGlobal::login(QString host, quint16 port, QString account, QString password, LoginType type, bool relogin)
{
    // With relogin true, the host, port, account, password and type passed in are ignored and the
    // stored ones stay. The handler receives only the flag, so a first log-in must store its
    // values before the call below.
    if (!relogin) {
        DataManager *session = data();
        session->subServerHost = host;
        session->subServerPort = port;
        session->loginAccount = account;
        session->loginPassword = password;
        session->loginType = quint8(type);
    }
    d->connectLoginAnswer();
    if (auto *handler = core()->protocol<Protocol_pcLogin>(Protocol::PcLogin))
        handler->login(relogin);
}

void EkGlobal::reLogin()
{
    d->connectLoginAnswer();
    if (auto *handler = core()->protocol<Protocol_pcLogin>(Protocol::PcLogin))
        handler->login(true);
}

void EkGlobal::reLogin_online()
{
    // The organisation handler offers loginOrg(int) as an invokable method.
    auto *handler = dynamic_cast<QObject *>(core()->getProtocol(Protocol::Enterprise));
    // Called by name because only the QObject side of the handler is known here; the method name
    // and int argument must match its declaration exactly.
    if (handler)
        QMetaObject::invokeMethod(handler, "loginOrg", Qt::DirectConnection, Q_ARG(int, 1));
}

void EkGlobal::reconnect()
{
    if (data()->loginState != 1)
        return;
    // Goes through invokeMethod so that the reconnection runs in the heartbeat object's own
    // thread, queued if the caller is in another.
    if (auto *heart = core()->protocol<Protocol_heart>(Protocol::Heart))
        QMetaObject::invokeMethod(heart, &Protocol_heart::reconnectNow);
}

void EkGlobal::logout()
{
    if (auto *handler = core()->protocol<Protocol_logout>(Protocol::Logout))
        handler->logout();
    // A log-in answer the connection still brings (of a re-login under way) is not taken for a
    // log-in of the next session.
    core()->endSession(false);
    // The heartbeat is stopped and its re-login flag switched off, undoing what a successful
    // log-in set in slot_onPcLogin.
    if (auto *heart = core()->protocol<Protocol_heart>(Protocol::Heart)) {
        heart->stopHeart();
        heart->setReloginFlag(Protocol_heart::ReloginOff);
    }
}

void EkGlobal::clearAll()
{
    // Log-out comes first, while the old sockets and session data are still in place; the steps
    // below remove both.
    if (data()->loginState == 1)
        logout();
    // A request queued while the next log-in is on its way must not log the last account in again.
    data()->clearOrgAccount();
    data()->clearSubServer();
    // The replaced sockets hand on nothing of the last session while they go.
    core()->endSession(true);
    // Must follow endSession(true), and socketsReplaced() comes last so that its listeners find
    // the new sockets.
    core()->recreateSocket(-1);
    emit socketsReplaced();
}

int EkGlobal::getLoginStatus()
{
    return data()->loginState;
}

EKSDK_END_NAMESPACE
