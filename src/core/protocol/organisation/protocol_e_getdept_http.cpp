/*
 * Fetches a page of departments over HTTP and reports it as a map. Both getDeptHttp forms end in
 * m_retries, which issues the GET through the send callback; the manager's finished signal brings
 * the reply to replyFinished, which leaves the query to another attempt or emits recvDeptHttp at
 * most once.
 */
#include "protocol_e_getdept_http.h"

#include "directoryrecords.h"
#include "directoryretries.h"
#include "enterprisepacket.h"
#include "ekreplylimit.h"
#include "flatjson.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

EKSDK_BEGIN_NAMESPACE

namespace {
// One template serves both JSON element types, so the two give the same keys. The order is wrapped
// as JSON text: an element with order 3 gets an "extra" holding an object whose "order" is 3.
template <typename Json> QVariantMap departmentEntry(const Json &element, double lastDate, QString *parentNo)
{
    using R = DirectoryRecords;
    QVariantMap entry;
    entry.insert(QStringLiteral("edittype"), R::jsonInt(element, QStringLiteral("edittype")));
    entry.insert(QStringLiteral("name"), R::jsonString(element, QStringLiteral("name")));
    entry.insert(QStringLiteral("parentno"), R::jsonString(element, QStringLiteral("parentno")));
    entry.insert(QStringLiteral("deptno"), R::jsonString(element, QStringLiteral("deptno")));
    QJsonObject order;
    order.insert(QStringLiteral("order"), R::jsonInt(element, QStringLiteral("order")));
    entry.insert(QStringLiteral("extra"), EnterprisePacket::jsonText(order));
    entry.insert(QStringLiteral("usercount"), R::jsonInt(element, QStringLiteral("usercount")));
    entry.insert(QStringLiteral("subdeptcount"), R::jsonInt(element, QStringLiteral("subdeptcount")));
    entry.insert(QStringLiteral("lastdate"), lastDate);
    *parentNo = entry.value(QStringLiteral("parentno")).toString();
    return entry;
}
} // namespace

Protocol_E_getDept_Http::Protocol_E_getDept_Http(QObject *parent)
    : QObject(parent)
    , m_retries(new DirectoryRetries(
          this, [this](const EnterpriseHttp::Parameters &parameters) { return send(parameters); },
          QStringLiteral("Protocol_E_getDept_Http: the departments")))
    , m_manager(new QNetworkAccessManager)
{
    // The manager signals for each of its replies, repeated attempts included, so send connects
    // nothing itself.
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &Protocol_E_getDept_Http::replyFinished);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
Protocol_E_getDept_Http::~Protocol_E_getDept_Http() = default;

bool Protocol_E_getDept_Http::getDeptHttp(QString query)
{
    EnterpriseHttp::Parameters parameters;
    if (!EnterpriseHttp::splitQuery(query, &parameters, QStringLiteral("Protocol_Enterprise::getDeptHttp")))
        return false;
    getDeptHttp(parameters);
    // True says only that the query was accepted; the outcome comes by signal.
    return true;
}

void Protocol_E_getDept_Http::getDeptHttp(const EnterpriseHttp::Parameters &parameters)
{
    m_retries->ask(parameters);
}

QNetworkReply *Protocol_E_getDept_Http::send(const EnterpriseHttp::Parameters &parameters)
{
    QNetworkReply *reply = m_manager->get(QNetworkRequest(EnterpriseHttp::url(QStringLiteral("getorgdept"), parameters)));
    // Attached before control returns to the event loop; replyFinished asks the same watch whether
    // the limit was passed.
    EkReplyLimit::watch(reply, EkReplyLimit::DepartmentListBytes, QStringLiteral("Protocol_E_getDept_Http: the departments"));
    return reply;
}

bool Protocol_E_getDept_Http::pageOf(const QByteArray &body, QVariantMap *page)
{
    return EnterpriseHttp::directoryPage(body, QStringLiteral("dept"), QStringLiteral("deptlist"),
        EnterpriseHttp::mapEntries({ departmentEntry<QJsonObject>, departmentEntry<FlatJsonObject> }), page);
}

void Protocol_E_getDept_Http::replyFinished(QNetworkReply *reply)
{
    // Deferred, since the reply is still read below and must not be deleted inside its own
    // finished signal.
    reply->deleteLater();
    bool unreached = false;
    // When the query was asked again, this reply is dropped silently and the new one reports. The
    // size limit is tested before the body is read, as a cut-off body is no page. An empty body
    // gives no signal.
    if (m_retries->askedAgain(reply, EkReplyLimit::exceeded(reply), &unreached))
        return;
    QVariantMap page;
    if (unreached)
        emit recvDeptHttp(QVariant(EnterpriseHttp::unreachedPage()));
    else if (EkReplyLimit::exceeded(reply))
        emit recvDeptHttp(QVariant(EnterpriseHttp::tooLargePage(false)));
    else if (pageOf(reply->readAll(), &page))
        emit recvDeptHttp(QVariant(page));
}

EKSDK_END_NAMESPACE
