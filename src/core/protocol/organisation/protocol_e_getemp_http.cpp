#include "protocol_e_getemp_http.h"

#include "directoryrecords.h"
#include "flatjson.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

EKSDK_BEGIN_NAMESPACE

namespace {
template <typename Json> QVariantMap employeeEntry(const Json &element, double lastDate, QString *parentNo)
{
    QVariantMap entry = DirectoryRecords::employeeFromJson(element, true);
    entry.insert(QStringLiteral("lastdate"), lastDate);
    *parentNo = entry.value(QStringLiteral("deptno")).toString();
    return entry;
}
} // namespace

Protocol_E_getEmp_Http::Protocol_E_getEmp_Http(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager)
{
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &Protocol_E_getEmp_Http::replyFinished);
}

Protocol_E_getEmp_Http::~Protocol_E_getEmp_Http() = default;

bool Protocol_E_getEmp_Http::getEmpHttp(QString query)
{
    EnterpriseHttp::Parameters parameters;
    if (!EnterpriseHttp::splitQuery(query, &parameters, QStringLiteral("Protocol_Enterprise::getEmpHttp")))
        return false;
    getEmpHttp(parameters);
    return true;
}

void Protocol_E_getEmp_Http::getEmpHttp(const EnterpriseHttp::Parameters &parameters)
{
    m_manager->get(QNetworkRequest(EnterpriseHttp::url(QStringLiteral("getorguser"), parameters)));
}

bool Protocol_E_getEmp_Http::pageOf(const QByteArray &body, QVariantMap *page)
{
    return EnterpriseHttp::directoryPage(body, QStringLiteral("user"), QStringLiteral("emplist"),
        { employeeEntry<QJsonObject>, employeeEntry<FlatJsonObject> }, page);
}

void Protocol_E_getEmp_Http::replyFinished(QNetworkReply *reply)
{
    QVariantMap page;
    if (pageOf(reply->readAll(), &page))
        emit recvEmpHttp(QVariant(page));
    reply->deleteLater();
}

EKSDK_END_NAMESPACE
