/*
 * Runs the customer search over HTTP and reports each answer as a map. searchQuery() writes the
 * query text, getOrgCrmSearchUserHttp() turns it into a URL and starts the GET, and
 * replyFinished() receives the end of every request of the shared network manager. Searches may
 * overlap, so the type and query travel as properties on the reply object and not as members of
 * the class.
 */
#include "protocol_e_orgcrmsearchuser.h"

#include "enterprisehttp.h"
#include "ekreplylimit.h"
#include "enterprisepacket.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

EKSDK_BEGIN_NAMESPACE

namespace {

const int kFound = 100;
const char kSearchType[] = "ekSearchType";
const char kQuery[] = "ekSearchQuery";

// Every value percent-encoded, "+" and "%" included, so the service reads back the exact text.
void addEncoded(QUrlQuery &query, const QString &key, const QString &value)
{
    // Encoded beforehand because QUrlQuery leaves a "+" as it is, and a service may read that as a
    // space. "50%+" becomes "50%25%2B". Percent-encoded text is plain ASCII, so the Latin-1
    // conversion loses nothing.
    query.addQueryItem(
        QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

} // namespace

Protocol_E_OrgCrmSearchUser::Protocol_E_OrgCrmSearchUser(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager)
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &Protocol_E_OrgCrmSearchUser::replyFinished);
}

Protocol_E_OrgCrmSearchUser::~Protocol_E_OrgCrmSearchUser()
{
    // Created without a parent, so it has to be deleted here.
    delete m_manager;
}

QString Protocol_E_OrgCrmSearchUser::searchQuery(int type, int page, int pageLimit, const QString &param)
{
    QUrlQuery query;
    addEncoded(query, QStringLiteral("TYPE"), QString::number(type));
    addEncoded(query, QStringLiteral("EKID"), QString::number(EnterprisePacket::ownEkid()));
    addEncoded(query, QStringLiteral("ORGID"), QString::number(EnterprisePacket::orgId()));
    addEncoded(query, QStringLiteral("PAGE"), QString::number(page));
    addEncoded(query, QStringLiteral("PAGELIMIT"), QString::number(pageLimit));
    addEncoded(query, QStringLiteral("PARAM"), param);
    return query.toString(QUrl::FullyEncoded);
}

QUrl Protocol_E_OrgCrmSearchUser::searchUrl(const QString &query)
{
    EnterpriseHttp::Parameters parameters;
    // An invalid URL is the only sign of failure; getOrgCrmSearchUserHttp() checks for it and then
    // returns without sending or emitting anything.
    if (!EnterpriseHttp::splitQuery(
            query, &parameters, QStringLiteral("Protocol_E_OrgCrmSearchUser::getOrgCrmSearchUserHttp")))
        return QUrl();
    return EnterpriseHttp::url(QStringLiteral("searchcustomer"), parameters);
}

void Protocol_E_OrgCrmSearchUser::getOrgCrmSearchUserHttp(QString query)
{
    const QUrl url = searchUrl(query);
    if (!url.isValid())
        return;
    // The properties can be set after the request has started, because its end is delivered later
    // from the event loop.
    QNetworkReply *reply = m_manager->get(QNetworkRequest(url));
    // An answer aborted past its bound still says which search it ends.
    reply->setProperty(kSearchType, QUrlQuery(url).queryItemValue(QStringLiteral("TYPE")).toInt());
    // Searches run side by side and end in any order: each answer names the query it answers.
    reply->setProperty(kQuery, query);
    EkReplyLimit::watch(reply, EkReplyLimit::SearchBytes, QStringLiteral("Protocol_E_OrgCrmSearchUser: the customers found"));
}

QVariantMap Protocol_E_OrgCrmSearchUser::answerMap(const QByteArray &body)
{
    if (body.isEmpty())
        return QVariantMap();
    // A missing or non-numeric "status" or "type" reads as 0. Such an answer is still reported,
    // with result 0 and no "searchjson".
    const QJsonObject json = EnterprisePacket::jsonObject(body);
    const int status = json.value(QStringLiteral("status")).toInt();
    QVariantMap map { { QStringLiteral("result"), status },
        { QStringLiteral("type"), json.value(QStringLiteral("type")).toInt() } };
    if (status == kFound)
        map.insert(QStringLiteral("searchjson"), json.value(QStringLiteral("customer")).toArray());
    return map;
}

void Protocol_E_OrgCrmSearchUser::replyFinished(QNetworkReply *reply)
{
    // A reply over its bound is not parsed. It gets result -1, and its type comes from the
    // property because the body cannot supply it.
    QVariantMap map = EkReplyLimit::exceeded(reply)
        ? QVariantMap { { QStringLiteral("result"), -1 }, { QStringLiteral("type"), reply->property(kSearchType).toInt() } }
        : answerMap(reply->readAll());
    if (!map.isEmpty()) {
        // Added only after the check for an empty map; added earlier, it would make an empty body
        // count as an answer.
        map.insert(QStringLiteral("query"), reply->property(kQuery).toString());
        emit recvOrgCrmSearchUserInfo(map);
    }
    // Reached on every path, so each reply is freed. The deletion is deferred because the reply's
    // own finished signal is still being handled.
    reply->deleteLater();
}

EKSDK_END_NAMESPACE
