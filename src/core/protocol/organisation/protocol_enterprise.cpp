/*
 * Routes received organisation packets to their handlers and passes requests on to the same
 * handlers. The constructor creates the handlers, connects their answer signals to this object's
 * signals and fills m_routes, partly through two helper methods. From then on parse just looks the
 * sub-command up in that table. A request method calls its handler directly and does not wait: the
 * answer arrives later as a packet, goes through parse to the handler and comes out as a
 * re-emitted signal.
 */
#include "protocol_enterprise.h"

#include "ekpacketcheck.h"
#include "ekwirereader.h"
#include "protocol_e_calendar.h"
#include "protocol_e_ccreply.h"
#include "protocol_e_changepassword.h"
#include "protocol_e_circleroammsg.h"
#include "protocol_e_editdept.h"
#include "protocol_e_editemp.h"
#include "protocol_e_editemppic.h"
#include "protocol_e_getdept.h"
#include "protocol_e_getdept_http.h"
#include "protocol_e_getdeptemp.h"
#include "protocol_e_getdeptempcount.h"
#include "protocol_e_getemp.h"
#include "protocol_e_getemp_http.h"
#include "protocol_e_getempinfo.h"
#include "protocol_e_getemppic.h"
#include "protocol_e_getemppiclist.h"
#include "protocol_e_getempstate.h"
#include "protocol_e_getenterprise.h"
#include "protocol_e_getentype.h"
#include "protocol_e_login.h"
#include "protocol_e_message.h"
#include "protocol_e_orgcrmlabel.h"
#include "protocol_e_orgcrmmsg.h"
#include "protocol_e_orgcrmsearchuser.h"
#include "protocol_e_orgcrmshareuser.h"
#include "protocol_e_orgcrmuser.h"
#include "protocol_e_otherloading.h"
#include "protocol_e_register.h"
#include "protocol_e_reply.h"
#include "protocol_e_roammessage.h"
#include "protocol_e_searchenterpriseinfo.h"
#include "protocol_e_signed.h"
#include "protocol_e_statonline.h"
#include "protocol_e_systemnotification.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const int kSubCommandOffset = 5;
} // namespace

// Each handler: created, its answers relayed, its sub-commands routed.
Protocol_Enterprise::Protocol_Enterprise(QObject *parent)
    : QObject(parent)
{
    // The order of the three steps matters: route stores the raw pointer both as target and inside
    // its lambda, so the handler must exist first and must not be reset afterwards while its route
    // is in the table. The handlers get no QObject parent; the unique_ptr alone owns them.
    m_loginOrg.reset(new Protocol_E_loginOrg);
    connect(m_loginOrg.get(), &Protocol_E_loginOrg::loginResult, this, &Protocol_Enterprise::loginOrgResult);
    route(12, m_loginOrg.get());

    m_message.reset(new Protocol_E_message);
    connect(m_message.get(), &Protocol_E_message::recvMsg, this, &Protocol_Enterprise::recvMsg);
    route(20, m_message.get());

    m_reply.reset(new Protocol_E_reply);
    connect(m_reply.get(), &Protocol_E_reply::recvReply, this, &Protocol_Enterprise::recvReply);
    route(17, m_reply.get());

    m_ccReply.reset(new Protocol_E_ccReply);
    connect(m_ccReply.get(), &Protocol_E_ccReply::recvCCReply, this, &Protocol_Enterprise::recvCCReply);
    route(18, m_ccReply.get());

    m_roamMessage.reset(new Protocol_E_roamMessage);
    connect(m_roamMessage.get(), &Protocol_E_roamMessage::recvRoamMsg, this, &Protocol_Enterprise::recvRoamMsg);
    route(29, m_roamMessage.get());

    m_circleRoamMsg.reset(new Protocol_E_circleRoamMsg);
    connect(m_circleRoamMsg.get(), &Protocol_E_circleRoamMsg::recvCircleRoamMsg, this,
        &Protocol_Enterprise::recvCircleRoamMsg);
    route(30, m_circleRoamMsg.get());

    _createDirectoryHandlers();
    _createCrmHandlers();
}

// Defined here and not in the header, where the handlers are only forward declared: unique_ptr
// needs the complete types to delete them.
Protocol_Enterprise::~Protocol_Enterprise() = default;

bool Protocol_Enterprise::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // A packet of 3 bytes starts the reader at its end, so the byte read below fails and the
    // packet is refused.
    EkWireReader reader(packet, qMin(kSubCommandOffset, packet.size()));
    uchar subCommand = 0;
    if (!reader.byte(subCommand, Enterprise))
        return false;
    // constFind leaves the table untouched for an unknown sub-command, where operator[] would
    // insert an empty route and so write to m_routes outside the constructor.
    const auto found = m_routes.constFind(subCommand);
    if (found != m_routes.constEnd())
        found->parse(packet);
    else
        EkPacketCheck::noteOrLog(EkPacketCheck::Refused, packet, kSubCommandOffset);
    // The handler's own verdict is lost, as the stored function returns nothing: an answer that
    // Protocol_E_StatOnline drops for its organisation still counts as parsed here.
    return true;
}

QObject *Protocol_Enterprise::routeOf(quint8 subCommand) const
{
    // For a number without a route, value() returns a default Route, whose target is null.
    return m_routes.value(subCommand).target;
}

void Protocol_Enterprise::loginOrg(int firstlogin)
{
    m_loginOrg->login(firstlogin);
}

// These values go to the handler with the call and are not kept in this object.
void Protocol_Enterprise::loginOrg(int firstlogin, const Protocol_E_loginOrg::Credentials &credentials)
{
    m_loginOrg->login(firstlogin, credentials);
}

bool Protocol_Enterprise::sendMsg(
    quint32 toEkid, QUuid uuid, QString msg, quint8 type, QStringList extra, QStringList uuidList, int sign)
{
    return m_message->sendMsg(toEkid, uuid, msg, type, extra, uuidList, sign);
}

bool Protocol_Enterprise::sendCCReply(quint32 toEkid, quint8 type, QUuid uuid, QString text)
{
    return m_ccReply->sendCCReply(toEkid, type, uuid, text);
}

void Protocol_Enterprise::getRoamMessage(QVariantMap map)
{
    m_roamMessage->getRoamMsg(map);
}

void Protocol_Enterprise::getCircelRoamMessage(QVariantMap map)
{
    m_circleRoamMsg->getCircleRoamMsg(map);
}

EKSDK_END_NAMESPACE
