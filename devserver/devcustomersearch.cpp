/*
 * Answers the "searchcustomer" HTTP query from a fixed directory held in memory. addTo() registers
 * search() with the service; search() checks the query's form, then the account's login, then
 * filters the companies by TYPE, orders them and cuts out one page. Each of these outcomes travels
 * as a status inside the JSON body, while the HTTP status stays 200. The directory is built at the
 * first call of companies() and only read afterwards, so requests share no changing state here.
 */
#include "devcustomersearch.h"

#include "devlog.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtMath>

#include <algorithm>

namespace {

// distanceKm() takes its unit from this radius; search() multiplies its result by 1000 to compare
// metres.
const double kEarthRadiusKm = 6371.0;

// "success" is true for refusals as well, so a client has to read "status" to learn the outcome.
// "message" is present only when a text is given.
DevHttpReply answer(
    int status, int type, const QJsonArray &customers = QJsonArray(), const QString &message = QString())
{
    QJsonObject body { { QStringLiteral("success"), true }, { QStringLiteral("status"), status },
        { QStringLiteral("type"), type }, { QStringLiteral("customer"), customers } };
    if (!message.isEmpty())
        body.insert(QStringLiteral("message"), message);
    return { 200, body };
}

// Needs both a usable account record and a live session. The session's organisation is compared
// too, so a connection of the same account in another organisation does not count.
bool loggedIn(DevServer &server, quint32 ekid, quint32 orgId)
{
    const DevAccount *account = server.state().findAccount(ekid);
    if (!account || account->orgId != orgId || !account->active || account->deleted)
        return false;
    for (const DevSession *session : server.sessionsOf(ekid)) {
        if (session->organisation() == orgId)
            return true;
    }
    return false;
}

// An empty part occurs in every string, so a criterion left out of the query matches every
// company.
bool has(const QString &field, const QString &part)
{
    return field.contains(part, Qt::CaseInsensitive);
}

QJsonObject companyJson(const DevCustomerSearch::Company &company, double distance)
{
    QJsonObject json { { QStringLiteral("orgname"), company.orgname }, { QStringLiteral("linkman"), company.linkman },
        { QStringLiteral("phone"), company.phone }, { QStringLiteral("orgaddress"), company.orgaddress },
        { QStringLiteral("orgregion"), company.orgregion }, { QStringLiteral("orgdept"), company.orgdept },
        { QStringLiteral("orgjob"), company.orgjob }, { QStringLiteral("orgtrade"), company.orgtrade },
        { QStringLiteral("lng"), company.lng }, { QStringLiteral("lat"), company.lat } };
    // A negative distance means none was measured and goes out as an empty string. Others are
    // rounded to one decimal: 1234.56 becomes 12346 and then 1234.6. qRound gives an int, which
    // suffices: half the Earth's circumference is about 20,015,000 m, ten times that still fits.
    json.insert(
        QStringLiteral("distance"), distance < 0 ? QJsonValue(QString()) : QJsonValue(qRound(distance * 10) / 10.0));
    return json;
}

} // namespace

const QList<DevCustomerSearch::Company> &DevCustomerSearch::companies()
{
    // The lambda runs once, at the first call, so references to the list stay valid for the rest
    // of the program.
    static const QList<Company> list = [] {
        QList<Company> seeded {
            { QStringLiteral("上海东方软件有限公司"), QStringLiteral("周明"), QStringLiteral("021-55501001"),
                QStringLiteral("上海市浦东新区张江路100号"), QStringLiteral("上海"), QStringLiteral("销售部"),
                QStringLiteral("经理"), QStringLiteral("软件"), 121.5900, 31.2040 },
            { QStringLiteral("上海申江物流有限公司"), QStringLiteral("吴刚"), QStringLiteral("021-55501002"),
                QStringLiteral("上海市闵行区虹梅路200号"), QStringLiteral("上海"), QStringLiteral("运营部"),
                QStringLiteral("主管"), QStringLiteral("物流"), 121.3940, 31.1690 },
            { QStringLiteral("杭州西湖茶业有限公司"), QStringLiteral("郑丽"), QStringLiteral("0571-55501003"),
                QStringLiteral("浙江省杭州市西湖区龙井路8号"), QStringLiteral("杭州"), QStringLiteral("市场部"),
                QStringLiteral("总监"), QStringLiteral("食品"), 120.1250, 30.2390 },
            { QStringLiteral("苏州园林建筑设计院"), QStringLiteral("孙磊"), QStringLiteral("0512-55501004"),
                QStringLiteral("江苏省苏州市姑苏区人民路66号"), QStringLiteral("苏州"), QStringLiteral("设计部"),
                QStringLiteral("设计师"), QStringLiteral("建筑"), 120.6200, 31.3000 },
            { QStringLiteral("北京华光电子科技有限公司"), QStringLiteral("钱伟"), QStringLiteral("010-55501005"),
                QStringLiteral("北京市海淀区中关村大街1号"), QStringLiteral("北京"), QStringLiteral("研发部"),
                QStringLiteral("工程师"), QStringLiteral("电子"), 116.3160, 39.9830 },
            { QStringLiteral("上海黄浦餐饮管理公司"), QStringLiteral("冯雪"), QStringLiteral("021-55501006"),
                QStringLiteral("上海市黄浦区南京东路300号"), QStringLiteral("上海"), QStringLiteral("行政部"),
                QStringLiteral("店长"), QStringLiteral("餐饮"), 121.4830, 31.2380 },
            { QStringLiteral("Acme Trading Co."), QStringLiteral("John Smith"), QStringLiteral("021-55501007"),
                QStringLiteral("上海市静安区南京西路1000号"), QStringLiteral("上海"), QStringLiteral("Sales"),
                QStringLiteral("Manager"), QStringLiteral("贸易"), 121.4590, 31.2280 },
            { QStringLiteral("深圳前海金融服务有限公司"), QStringLiteral("陈晨"), QStringLiteral("0755-55501008"),
                QStringLiteral("广东省深圳市南山区前海路9号"), QStringLiteral("深圳"), QStringLiteral("客户部"),
                QStringLiteral("经理"), QStringLiteral("金融"), 113.8930, 22.5260 },
        };
        // Compares UTF-16 code units, not a locale's order, so the Latin name comes before the
        // Chinese ones. Pages of types 0, 1 and 3 follow this order.
        std::sort(
            seeded.begin(), seeded.end(), [](const Company &a, const Company &b) { return a.orgname < b.orgname; });
        return seeded;
    }();
    return list;
}

void DevCustomerSearch::addTo(DevHttpService &service, DevServer &server)
{
    // The handler holds the server by reference, so the server must outlive every call of it.
    service.add(QStringLiteral("searchcustomer"), [&server](const DevHttpRequest &r) { return search(server, r); });
}

// Haversine formula; note that longitude comes before latitude in the arguments, which are in
// degrees.
double DevCustomerSearch::distanceKm(double lng1, double lat1, double lng2, double lat2)
{
    const double dLat = qDegreesToRadians(lat2 - lat1);
    const double dLng = qDegreesToRadians(lng2 - lng1);
    const double a = qSin(dLat / 2) * qSin(dLat / 2)
        + qCos(qDegreesToRadians(lat1)) * qCos(qDegreesToRadians(lat2)) * qSin(dLng / 2) * qSin(dLng / 2);
    // Twice the arc tangent is the central angle in radians. One degree of latitude gives 6371 *
    // pi / 180, about 111.19 km; the same point twice gives 0.
    return 2 * kEarthRadiusKm * qAtan2(qSqrt(a), qSqrt(1 - a));
}

DevHttpReply DevCustomerSearch::search(DevServer &server, const DevHttpRequest &request)
{
    bool typeOk = false;
    const int type = request.value(QStringLiteral("TYPE")).toInt(&typeOk);
    const quint32 ekid = request.value(QStringLiteral("EKID")).toUInt();
    const quint32 orgId = request.value(QStringLiteral("ORGID")).toUInt();
    const QString pageText = request.value(QStringLiteral("PAGE"));
    const QString limitText = request.value(QStringLiteral("PAGELIMIT"));
    bool pageOk = true;
    bool limitOk = true;
    // An empty PAGE or PAGELIMIT takes its default, but a text that is no number clears the flag
    // and fails the query.
    const int page = pageText.isEmpty() ? 0 : pageText.toInt(&pageOk);
    const int limit = limitText.isEmpty() ? kDefaultPageLimit : limitText.toInt(&limitOk);
    const QJsonDocument param = QJsonDocument::fromJson(request.value(QStringLiteral("PARAM")).toUtf8());
    // The bounds also keep the page arithmetic below within int: (1048576 + 1) * 100 is
    // 104,857,700. PARAM must be an object even for type 3, which reads nothing from it.
    if (!typeOk || type < 0 || type > 3 || !pageOk || page < 0 || page > (1 << 20) || !limitOk || limit < 1
        || limit > kMaxPageLimit || !param.isObject()) {
        DevLog::write(QStringLiteral("searchcustomer bad query ekid=%1").arg(ekid));
        // A numeric TYPE is echoed even when out of range; one that did not parse is answered as
        // 0.
        return answer(BadQuery, typeOk ? type : 0, {}, QStringLiteral("bad query"));
    }
    if (!loggedIn(server, ekid, orgId)) {
        DevLog::write(QStringLiteral("searchcustomer ekid=%1 org=%2 refused: not logged in").arg(ekid).arg(orgId));
        return answer(NotLoggedIn, type, {}, QStringLiteral("not logged in"));
    }

    const QJsonObject p = param.object();
    const QString text = p.value(QStringLiteral("param")).toString().trimmed();
    // Going through QVariant accepts a number as well as a numeric string such as "121.5"; a
    // missing value becomes 0.
    const double lng = p.value(QStringLiteral("lng")).toVariant().toDouble();
    const double lat = p.value(QStringLiteral("lat")).toVariant().toDouble();
    const double within = p.value(QStringLiteral("distance")).toVariant().toDouble();
    QList<QPair<double, Company>> found;
    for (const Company &company : companies()) {
        // Metres from the centre, as the service measures the search radius.
        const double distance = type == 2 ? distanceKm(lng, lat, company.lng, company.lat) * 1000 : -1;
        bool match = true;
        // One matching field is enough here, while type 1 needs all three of its criteria to
        // match. Type 3 has no branch and keeps every company.
        if (type == 0) {
            match = text.isEmpty() || has(company.orgname, text) || has(company.linkman, text)
                || has(company.orgaddress, text) || has(company.orgtrade, text) || has(company.phone, text);
        } else if (type == 1) {
            match = has(company.orgname, p.value(QStringLiteral("orgname")).toString())
                && has(company.orgaddress, p.value(QStringLiteral("orgaddress")).toString())
                && has(company.orgtrade, p.value(QStringLiteral("trade")).toString());
        } else if (type == 2) {
            match = distance <= within;
        }
        if (match)
            found.append({ distance, company });
    }
    // Nearest first; the stable sort keeps companies at equal distance in name order.
    if (type == 2)
        std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QJsonArray customers;
    // Page 1 with a limit of 20 takes indexes 20 to 39. A page past the end stays empty and is
    // answered with NoneFound.
    for (int i = page * limit; i < found.size() && i < (page + 1) * limit; ++i)
        customers.append(companyJson(found.at(i).second, found.at(i).first));
    DevLog::write(QStringLiteral("searchcustomer ekid=%1 type=%2 found=%3").arg(ekid).arg(type).arg(customers.size()));
    return answer(customers.isEmpty() ? NoneFound : Found, type, customers);
}
