// EkEnterprise: the customer register, its search, the calendar and the signature line.
#include "ekenterprise.h"

#include "protocol_e_orgcrmsearchuser.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Runs the request on the organisation command's handler; nothing when it is not registered.
template <typename Request> void withEnterprise(Request request)
{
    // The request runs before this function returns, which is what lets the callers' lambdas
    // capture their arguments by reference; storing it for later would leave those references
    // dangling. Without a handler no signal is emitted here either, so a caller waiting for an
    // answer gets no notice.
    if (auto *handler = Core::getInstance()->protocol<Protocol_Enterprise>(Protocol::Enterprise))
        request(handler);
}

} // namespace

void EkEnterprise::editOrgCrmUserInfo(QVariant records, QString id)
{
    // Records and id travel as separate arguments, and neither is opened here, so a list and a
    // single map take the same path.
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgCrmUserInfo(records, id); });
}

void EkEnterprise::getOrgCrmUserInfo(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->getOrgCrmUserInfo(map); });
}

void EkEnterprise::editOrgShareCrmUserInfo(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgShareCrmUserInfo(map); });
}

void EkEnterprise::getOrgShareCrmUserInfo(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->getOrgShareCrmUserInfo(map); });
}

void EkEnterprise::editOrgCrmLabelInfo(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgCrmLabelInfo(map); });
}

void EkEnterprise::getOrgCrmLabelInfo(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->getOrgCrmLabelInfo(map); });
}

void EkEnterprise::editOrgCrmUserLabelInfo(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgCrmUserLabelInfo(map); });
}

void EkEnterprise::getOrgCrmUserLabelInfo(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->getOrgCrmUserLabelInfo(map); });
}

void EkEnterprise::editOrgCrmMsg(QVariant map)
{
    // This edit and the three after it are separate requests. None waits for the result of
    // another, so a caller that needs one stored before the next has to wait for its result
    // signal.
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgCrmMsg(map); });
}

void EkEnterprise::editOrgCrmMsgEnClosure(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgCrmMsgEnClosure(map); });
}

void EkEnterprise::editOrgCrmMsgReView(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgCrmMsgReView(map); });
}

void EkEnterprise::editOrgCrmMsgWarn(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->editOrgCrmMsgWarn(map); });
}

void EkEnterprise::getOrgCrmMsg(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->getOrgCrmMsg(map); });
}

void EkEnterprise::getOrgCrmSearchUserHttp(QString query)
{
    // The query goes on as given. Percent-encoding belongs to orgCrmSearchQuery, so a query put
    // together by other means must arrive already encoded.
    withEnterprise([&](Protocol_Enterprise *h) { h->getOrgCrmSearchUserHttp(query); });
}

QString EkEnterprise::orgCrmSearchQuery(int type, int page, int pageLimit, QString param) const
{
    // A static call that needs no handler: the text can be built even when the organisation
    // command is not registered, and building it sends nothing.
    return Protocol_E_OrgCrmSearchUser::searchQuery(type, page, pageLimit, param);
}

void EkEnterprise::getCalendars(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->getCalendars(map); });
}

void EkEnterprise::manageCalendars(QVariant map)
{
    withEnterprise([&](Protocol_Enterprise *h) { h->manageCalendars(map); });
}

void EkEnterprise::editEmpSigned(QVariant map)
{
    // Passed on whole, with no default added for an absent "signed".
    withEnterprise([&](Protocol_Enterprise *h) { h->editEmpSigned(map); });
}

EKSDK_END_NAMESPACE
