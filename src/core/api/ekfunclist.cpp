/*
 * Forwards the four application-list requests, each to the protocol handler of its own command,
 * and passes the handlers' answers on as the facade's signals. Handlers are looked up twice over:
 * once at construction to connect their signals, and again at each request, so no handler pointer
 * is kept. A request whose handler is not found does nothing and reports nothing.
 */
#include "ekfunclist.h"

#include "ekfunclist_p.h"
#include "protocol_getenterprisefuncicon.h"
#include "protocol_getenterprisefunclist.h"
#include "protocol_gethomepagefunclist.h"
#include "protocol_sethomepagefunclist.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// The caller names both the handler class and its command, and the two have to belong together; a
// null result is taken as no handler.
template <typename Handler> Handler *handler(Protocol::ProtocolDefine command)
{
    return Core::getInstance()->protocol<Handler>(command);
}

} // namespace

EkFuncListPrivate::EkFuncListPrivate(EkFuncList *q)
    : q(q)
{
    // The facade is the receiver, so the connection is not tied to the life of this object; its
    // handle is kept for the destructor to cut.
    if (auto *list = handler<Protocol_getEnterpriseFuncList>(Protocol::GetEnterpriseFuncList))
        m_connections << connect(list, &Protocol_getEnterpriseFuncList::recvEnterpriseFuncList, q,
                                 &EkFuncList::recvEnterpriseFuncList);
    if (auto *icon = handler<Protocol_getEnterpriseFuncIcon>(Protocol::GetEnterpriseFuncIcon))
        m_connections << connect(icon, &Protocol_getEnterpriseFuncIcon::recvEnterpriseFuncIcon, q,
                                 &EkFuncList::recvEnterpriseFuncIcon);
    if (auto *set = handler<Protocol_setHomepageFuncList>(Protocol::SetHomepageFuncList))
        m_connections << connect(set, &Protocol_setHomepageFuncList::setHomepageFuncListResult, q,
                                 &EkFuncList::setHomepageFuncListResult);
    if (auto *get = handler<Protocol_getHomepageFuncList>(Protocol::GetHomepageFuncList))
        m_connections << connect(get, &Protocol_getHomepageFuncList::recvHomepageFuncList, q,
                                 &EkFuncList::recvHomepageFuncList);
}

EkFuncListPrivate::~EkFuncListPrivate()
{
    // Destroying this object would not end these connections, as it is neither sender nor
    // receiver. The facade deletes it first thing in its own destructor, so the relays stop before
    // the facade's QObject part goes.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

void EkFuncListPrivate::getEnterpriseFuncList(QVariant map)
{
    if (auto *list = handler<Protocol_getEnterpriseFuncList>(Protocol::GetEnterpriseFuncList))
        list->getEnterpriseFuncList(map);
}

void EkFuncListPrivate::getEnterpriseFuncIcon(QVariant map)
{
    if (auto *icon = handler<Protocol_getEnterpriseFuncIcon>(Protocol::GetEnterpriseFuncIcon))
        icon->getEnterpriseFuncIcon(map);
}

void EkFuncListPrivate::setHomepageFuncList(QVariant map)
{
    if (auto *set = handler<Protocol_setHomepageFuncList>(Protocol::SetHomepageFuncList))
        set->setHomepageFuncList(map);
}

void EkFuncListPrivate::getHomepageFuncList(QVariant map)
{
    if (auto *get = handler<Protocol_getHomepageFuncList>(Protocol::GetHomepageFuncList))
        get->getHomepageFuncList(map);
}

// The QObject base is already built when the private half is created, so the facade can be used as
// a receiver there.
EkFuncList::EkFuncList()
    : d(new EkFuncListPrivate(this))
{
}

EkFuncList::~EkFuncList()
{
    delete d;
}

void EkFuncList::getEnterpriseFuncList(QVariant map)
{
    d->getEnterpriseFuncList(map);
}

void EkFuncList::getEnterpriseFuncIcon(QVariant map)
{
    d->getEnterpriseFuncIcon(map);
}

void EkFuncList::setHomepageFuncList(QVariant map)
{
    d->setHomepageFuncList(map);
}

void EkFuncList::getHomepageFuncList(QVariant map)
{
    d->getHomepageFuncList(map);
}

EKSDK_END_NAMESPACE
