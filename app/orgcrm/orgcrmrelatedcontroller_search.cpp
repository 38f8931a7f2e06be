/*
 * Turns a search category and its parameters into a query text, sends it, and files the answer in
 * one of three lists. getOrgCrmSearchUserHttp registers the text in m_customerSearches, and the
 * answer slot finds the request again by the query text the answer carries. m_newestSearch holds
 * the number of the latest request per list, so a late answer to an older search cannot replace
 * newer results. The kept lists are then read through getOrgCrmSearchUserListByType.
 */
#include "orgcrmrelatedcontroller.h"

#include "ekenterprise.h"
#include "orgcrmtablemodel.h"
#include "utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Search of prospective customers through the organisation's HTTP service.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

const int FirstPage = 0;
const int PageLimit = 20;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The centre of a nearby search: the configured longitude and latitude.
double centre(const char *axis, double fallback)
{
    return Utils::getInstance()->readConfig(QLatin1String(axis), QStringLiteral("crm"), fallback).toDouble();
}

// Searches by text and by text and address fill one list.
int listKind(int category)
{
    // Category 1 becomes 0, while 2 and 3 stay as they are, so a text search sent after an address
    // search counts as the newer one for their common list.
    return category == 1 ? 0 : category;
}

} // namespace

QString OrgCrmRelatedController::searchQuery(int category, const QVariantMap &parameters)
{
    const QString text = parameters.value(key("searchtext")).toString();
    const QString address = parameters.value(key("orgaddress")).toString();
    // An address alone is a search by address.
    if (category == 0 && text.isEmpty() && !address.isEmpty())
        category = 1;
    QString param;
    switch (category) {
    case 0:
        param = compact({ { key("param"), text } });
        break;
    case 1:
        param = compact({ { key("orgname"), text }, { key("orgaddress"), address },
            { key("trade"), parameters.value(key("trade")).toString() } });
        break;
    case 2:
        // A missing distance is sent as 0, because toInt() of an invalid value gives 0.
        param = compact({ { key("lng"), centre("lng", 116.3975) }, { key("lat"), centre("lat", 39.9087) },
            { key("param"), QString() }, { key("distance"), parameters.value(key("distance")).toInt() } });
        break;
    case 3:
        param = QStringLiteral("{}");
        break;
    // An unknown category leaves param null, and the query is still built with it.
    default:
        break;
    }
    return EKSDK_NAMESPACE::EkEnterprise::getInstance()->orgCrmSearchQuery(category, FirstPage, PageLimit, param);
}

int OrgCrmRelatedController::getOrgCrmSearchUserHttp(int category, QVariant varaint)
{
    const QString query = searchQuery(category, varaint.toMap());
    // searchQuery may have changed category 0 to 1 in its own copy. Both give kind 0, so the value
    // held here still names the right list.
    const int kind = listKind(category);
    // The request is registered and marked newest before it is sent, so that an answer finds both
    // entries in place.
    const int request = m_customerSearches.ask(query, kind);
    m_newestSearch.insert(kind, request);
    m_pEnterprise->getOrgCrmSearchUserHttp(query);
    return request;
}

void OrgCrmRelatedController::slot_onRecvOrgCrmSearchUserInfo(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const QVariant found = answer.value(key("searchjson"));
    // The array may arrive as a QJsonArray or as a plain variant list; both end up as a
    // QJsonArray.
    const QJsonArray entries = found.userType() == qMetaTypeId<QJsonArray>()
        ? found.value<QJsonArray>()
        : QJsonArray::fromVariantList(found.toList());
    const int type = answer.value(key("type")).toInt();
    const PendingAnswers::Asked asked = m_customerSearches.take(answer.value(key("query")).toString());
    QVariantList *kept = type == 0 || type == 1 ? &m_searchUserList
        : type == 2                             ? &m_searchUserList2
        : type == 3                             ? &m_searchUserList3
                                                : nullptr;
    // If requests 5 and 6 both fill list 0, the entry is 6, and answer 5 leaves the list alone. An
    // answer that matches no pending request counts as newest.
    const bool newest = !asked || m_newestSearch.value(asked.kept.toInt()) == asked.number;
    if (kept && newest) {
        // Clearing first means that a newest answer without entries empties the list.
        kept->clear();
        for (const QJsonValue &entry : entries)
            kept->append(entry.toObject().toVariantMap());
    }
    // The signal goes out for outdated answers and unknown types too; the request number lets a
    // receiver tell them apart.
    emit recvOrgCrmSearchUserInfo(type, QVariant::fromValue(entries), asked.number);
}

QVariantList OrgCrmRelatedController::getOrgCrmSearchUserListByType(int type)
{
    switch (type) {
    case 0:
    case 1:
        return m_searchUserList;
    case 2:
        return m_searchUserList2;
    case 3:
        return m_searchUserList3;
    default:
        return QVariantList();
    }
}
