/*
 * Puts the customer register, calendar, notice and signature handlers behind the one
 * Protocol_Enterprise object. _createCrmHandlers() builds the handlers, connects their signals to
 * members of the same name and routes the reply sub-commands to them. The other methods pass a
 * request unchanged to the handler in charge and return nothing, so an outcome arrives later
 * through one of the connected signals. They use the handler pointers without a check, which means
 * _createCrmHandlers() has to run before the first request.
 */
#include "protocol_enterprise.h"

#include "protocol_e_calendar.h"
#include "protocol_e_orgcrmlabel.h"
#include "protocol_e_orgcrmmsg.h"
#include "protocol_e_orgcrmsearchuser.h"
#include "protocol_e_orgcrmshareuser.h"
#include "protocol_e_orgcrmuser.h"
#include "protocol_e_otherloading.h"
#include "protocol_e_signed.h"
#include "protocol_e_systemnotification.h"

EKSDK_BEGIN_NAMESPACE

// Customer register (42 to 54), calendar (56, 57), notices (58, 61) and signature (59).
void Protocol_Enterprise::_createCrmHandlers()
{
    // The member owns its handler, and no parent is passed that could delete it a second time.
    // Calling reset() again would destroy the old handler together with its connections. The same
    // holds for the blocks below.
    m_calendar.reset(new Protocol_E_calendar);
    connect(m_calendar.get(), &Protocol_E_calendar::recvCalendars, this, &Protocol_Enterprise::recvCalendars);
    connect(
        m_calendar.get(), &Protocol_E_calendar::manageCalendarResult, this, &Protocol_Enterprise::manageCalendarResult);
    // Both calendar sub-commands go to one handler, which tells them apart itself. A sub-command
    // without a route would never reach its handler, even with the signals connected.
    route(Protocol_E_calendar::kManage, m_calendar.get());
    route(Protocol_E_calendar::kGet, m_calendar.get());

    // None of the request methods below uses this handler; it is here for the packets routed to
    // it.
    m_otherLoading.reset(new Protocol_E_otherLoading);
    connect(
        m_otherLoading.get(), &Protocol_E_otherLoading::recvOtherLoading, this, &Protocol_Enterprise::recvOtherLoading);
    route(Protocol_E_otherLoading::kSubCommand, m_otherLoading.get());

    m_orgCrmUser.reset(new Protocol_E_OrgCrmUser);
    connect(m_orgCrmUser.get(), &Protocol_E_OrgCrmUser::recvOrgCrmUserResult, this,
        &Protocol_Enterprise::recvOrgCrmUserResult);
    connect(
        m_orgCrmUser.get(), &Protocol_E_OrgCrmUser::recvOrgCrmUserInfo, this, &Protocol_Enterprise::recvOrgCrmUserInfo);
    route(Protocol_E_OrgCrmUser::kEdit, m_orgCrmUser.get());
    route(Protocol_E_OrgCrmUser::kFetch, m_orgCrmUser.get());

    m_orgCrmShareUser.reset(new Protocol_E_OrgCrmShareUser);
    connect(m_orgCrmShareUser.get(), &Protocol_E_OrgCrmShareUser::recvOrgShareCrmUserResult, this,
        &Protocol_Enterprise::recvOrgShareCrmUserResult);
    connect(m_orgCrmShareUser.get(), &Protocol_E_OrgCrmShareUser::recvOrgShareCrmUserInfo, this,
        &Protocol_Enterprise::recvOrgShareCrmUserInfo);
    route(Protocol_E_OrgCrmShareUser::kEdit, m_orgCrmShareUser.get());
    route(Protocol_E_OrgCrmShareUser::kFetch, m_orgCrmShareUser.get());

    m_orgCrmLabel.reset(new Protocol_E_OrgCrmLabel);
    connect(m_orgCrmLabel.get(), &Protocol_E_OrgCrmLabel::recvOrgCrmLabelResult, this,
        &Protocol_Enterprise::recvOrgCrmLabelResult);
    connect(m_orgCrmLabel.get(), &Protocol_E_OrgCrmLabel::recvOrgCrmLabelInfo, this,
        &Protocol_Enterprise::recvOrgCrmLabelInfo);
    connect(m_orgCrmLabel.get(), &Protocol_E_OrgCrmLabel::recvOrgCrmUserLabelResult, this,
        &Protocol_Enterprise::recvOrgCrmUserLabelResult);
    connect(m_orgCrmLabel.get(), &Protocol_E_OrgCrmLabel::recvOrgCrmUserLabelInfo, this,
        &Protocol_Enterprise::recvOrgCrmUserLabelInfo);
    // Relies on the label constants being consecutive: every number from kEditLabel to
    // kFetchUserLabels goes to this handler, so a new sub-command of another handler must not be
    // placed between them. The counter is a quint8, so an upper bound of 255 would make it wrap to
    // 0 and the loop would not end.
    for (quint8 sub = Protocol_E_OrgCrmLabel::kEditLabel; sub <= Protocol_E_OrgCrmLabel::kFetchUserLabels; ++sub)
        route(sub, m_orgCrmLabel.get());

    m_orgCrmMsg.reset(new Protocol_E_OrgCrmMsg);
    connect(
        m_orgCrmMsg.get(), &Protocol_E_OrgCrmMsg::recvOrgCrmMsgResult, this, &Protocol_Enterprise::recvOrgCrmMsgResult);
    connect(m_orgCrmMsg.get(), &Protocol_E_OrgCrmMsg::recvOrgCrmMsgEnClosureResult, this,
        &Protocol_Enterprise::recvOrgCrmMsgEnClosureResult);
    connect(m_orgCrmMsg.get(), &Protocol_E_OrgCrmMsg::recvOrgCrmMsgReViewResult, this,
        &Protocol_Enterprise::recvOrgCrmMsgReViewResult);
    connect(m_orgCrmMsg.get(), &Protocol_E_OrgCrmMsg::recvOrgCrmMsgWarnResult, this,
        &Protocol_Enterprise::recvOrgCrmMsgWarnResult);
    connect(m_orgCrmMsg.get(), &Protocol_E_OrgCrmMsg::recvOrgCrmMsg, this, &Protocol_Enterprise::recvOrgCrmMsg);
    // The same kind of range as for the labels: kEdit must stay the lowest message sub-command and
    // kFetch the highest, or the ones outside lose their route.
    for (quint8 sub = Protocol_E_OrgCrmMsg::kEdit; sub <= Protocol_E_OrgCrmMsg::kFetch; ++sub)
        route(sub, m_orgCrmMsg.get());

    // Gets a connection but no route, because its request goes out through
    // getOrgCrmSearchUserHttp() and the answer does not come back under a sub-command.
    m_orgCrmSearchUser.reset(new Protocol_E_OrgCrmSearchUser);
    connect(m_orgCrmSearchUser.get(), &Protocol_E_OrgCrmSearchUser::recvOrgCrmSearchUserInfo, this,
        &Protocol_Enterprise::recvOrgCrmSearchUserInfo);

    // Like m_otherLoading, only receives here: a packet comes in by its route and leaves as
    // recvPushSystemNotifications.
    m_systemNotification.reset(new Protocol_E_SystemNotification);
    connect(m_systemNotification.get(), &Protocol_E_SystemNotification::recvPushSystemNotifications, this,
        &Protocol_Enterprise::recvPushSystemNotifications);
    route(Protocol_E_SystemNotification::kSubCommand, m_systemNotification.get());

    m_signed.reset(new Protocol_E_Signed);
    connect(m_signed.get(), &Protocol_E_Signed::recvEmpSignedResult, this, &Protocol_Enterprise::recvEmpSignedResult);
    route(Protocol_E_Signed::kSubCommand, m_signed.get());
}

// The only request here with two arguments; the id travels beside the records and is not merged
// into them. The answer leaves through the signals of m_orgCrmUser.
void Protocol_Enterprise::editOrgCrmUserInfo(QVariant records, QString id)
{
    m_orgCrmUser->editOrgCrmUserInfo(records, id);
}

void Protocol_Enterprise::getOrgCrmUserInfo(QVariant map)
{
    m_orgCrmUser->getOrgCrmUserInfo(map);
}

void Protocol_Enterprise::editOrgShareCrmUserInfo(QVariant map)
{
    m_orgCrmShareUser->editOrgShareCrmUserInfo(map);
}

void Protocol_Enterprise::getOrgShareCrmUserInfo(QVariant map)
{
    m_orgCrmShareUser->getOrgShareCrmUserInfo(map);
}

void Protocol_Enterprise::editOrgCrmLabelInfo(QVariant map)
{
    m_orgCrmLabel->editOrgCrmLabelInfo(map);
}

void Protocol_Enterprise::getOrgCrmLabelInfo(QVariant map)
{
    m_orgCrmLabel->getOrgCrmLabelInfo(map);
}

// Shares m_orgCrmLabel with the two label methods above, but has its own pair of signals,
// recvOrgCrmUserLabelResult and recvOrgCrmUserLabelInfo, for labels on users.
void Protocol_Enterprise::editOrgCrmUserLabelInfo(QVariant map)
{
    m_orgCrmLabel->editOrgCrmUserLabelInfo(map);
}

void Protocol_Enterprise::getOrgCrmUserLabelInfo(QVariant map)
{
    m_orgCrmLabel->getOrgCrmUserLabelInfo(map);
}

void Protocol_Enterprise::editOrgCrmMsg(QVariant map)
{
    m_orgCrmMsg->editOrgCrmMsg(map);
}

void Protocol_Enterprise::editOrgCrmMsgEnClosure(QVariant map)
{
    m_orgCrmMsg->editOrgCrmMsgEnClosure(map);
}

void Protocol_Enterprise::editOrgCrmMsgReView(QVariant map)
{
    m_orgCrmMsg->editOrgCrmMsgReView(map);
}

void Protocol_Enterprise::editOrgCrmMsgWarn(QVariant map)
{
    m_orgCrmMsg->editOrgCrmMsgWarn(map);
}

void Protocol_Enterprise::getOrgCrmMsg(QVariant map)
{
    m_orgCrmMsg->getOrgCrmMsg(map);
}

// Takes a finished query text where the neighbouring requests take a map, and is answered by
// recvOrgCrmSearchUserInfo.
void Protocol_Enterprise::getOrgCrmSearchUserHttp(QString query)
{
    m_orgCrmSearchUser->getOrgCrmSearchUserHttp(query);
}

void Protocol_Enterprise::getCalendars(QVariant map)
{
    m_calendar->getCalendars(map);
}

void Protocol_Enterprise::manageCalendars(QVariant map)
{
    m_calendar->manageCalendars(map);
}

void Protocol_Enterprise::editEmpSigned(QVariant map)
{
    m_signed->editEmpSigned(map);
}

EKSDK_END_NAMESPACE
