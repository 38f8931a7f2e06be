// EkEnterprise: organisation accounts, the directory, presence and pictures.
#include "ekenterprise.h"

#include "protocol_enterprise.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Runs the request on the organisation command's handler; nothing when it is not registered.
template <typename Request> void forward(Request request)
{
    // The handler is looked up for each request and no pointer to it is kept. The request is
    // called right here, so the references captured by the lambdas below are still valid when it
    // runs.
    if (auto *handler = Core::getInstance()->protocol<Protocol_Enterprise>(Protocol::Enterprise))
        request(handler);
}

} // namespace

void EkEnterprise::getEnterprise(QVariant map)
{
    forward([&](Protocol_Enterprise *h) { h->getEnterprise(map); });
}

void EkEnterprise::regEnterprise(QVariantMap map)
{
    // The map is this method's own copy, so the caller's stays as it was. insert replaces an
    // existing value: a form that arrives with "port" 8080 leaves with 0.
    map.insert(QStringLiteral("servertype"), 0);
    map.insert(QStringLiteral("ip"), QString());
    map.insert(QStringLiteral("port"), 0);
    forward([&](Protocol_Enterprise *h) { h->regEnterprise(QVariant(map)); });
}

void EkEnterprise::loginEnterprise(QVariantMap map)
{
    forward([&](Protocol_Enterprise *h) { h->loginEnterprise(QVariant(map)); });
}

void EkEnterprise::changePassword(QVariantMap map)
{
    const QString editType = QStringLiteral("edittype");
    // A missing key and a key with an invalid value both read as null and get 2. A given 0 is not
    // null and stays 0, which a test for zero would lose.
    if (map.value(editType).isNull())
        map.insert(editType, 2);
    forward([&](Protocol_Enterprise *h) { h->changePassword(QVariant(map)); });
}

void EkEnterprise::getEnType()
{
    forward([](Protocol_Enterprise *h) { h->getEnType(); });
}

void EkEnterprise::getDeptEmp(QVariantMap map)
{
    // Replaces any "usernotype" the caller has set, unlike the default in changePassword, which
    // gives way to a given value.
    map.insert(QStringLiteral("usernotype"), 3);
    forward([&](Protocol_Enterprise *h) { h->getDeptEmp(QVariant(map)); });
}

void EkEnterprise::getDept(QVariantMap map)
{
    forward([&](Protocol_Enterprise *h) { h->getDept(QVariant(map)); });
}

void EkEnterprise::getEmp(QVariantMap map)
{
    forward([&](Protocol_Enterprise *h) { h->getEmp(QVariant(map)); });
}

void EkEnterprise::editDept(QVariantMap map)
{
    // The edit type travels inside the map, so adding, changing and deleting all take this one
    // path; the same holds for editEmp.
    forward([&](Protocol_Enterprise *h) { h->editDept(QVariant(map)); });
}

void EkEnterprise::editEmp(QVariantMap map)
{
    forward([&](Protocol_Enterprise *h) { h->editEmp(QVariant(map)); });
}

void EkEnterprise::getDeptEmpCount(QVariant map)
{
    forward([&](Protocol_Enterprise *h) { h->getDeptEmpCount(map); });
}

void EkEnterprise::getEmpInfo(QVariant map)
{
    forward([&](Protocol_Enterprise *h) { h->getEmpInfo(map); });
}

void EkEnterprise::searchEnterpriseInfo(QVariant map)
{
    forward([&](Protocol_Enterprise *h) { h->searchEnterpriseInfo(map); });
}

void EkEnterprise::getDeptHttp(QString query)
{
    // The argument's type picks the handler's overload: the joined text goes to one, the list of
    // pairs below to the other. Turning the list into text here would lose the separation of
    // values that contain "&".
    forward([&](Protocol_Enterprise *h) { h->getDeptHttp(query); });
}

void EkEnterprise::getEmpHttp(QString query)
{
    forward([&](Protocol_Enterprise *h) { h->getEmpHttp(query); });
}

void EkEnterprise::getDeptHttp(const QList<QPair<QString, QString>> &parameters)
{
    forward([&](Protocol_Enterprise *h) { h->getDeptHttp(parameters); });
}

void EkEnterprise::getEmpHttp(const QList<QPair<QString, QString>> &parameters)
{
    forward([&](Protocol_Enterprise *h) { h->getEmpHttp(parameters); });
}

void EkEnterprise::getEmpState(QVariant map)
{
    forward([&](Protocol_Enterprise *h) { h->getEmpState(map); });
}

void EkEnterprise::getUserStatus(QVariant list)
{
    // A null value is a request of its own, so it is passed on and must not be filtered out here.
    forward([&](Protocol_Enterprise *h) { h->getUserStatus(list); });
}

void EkEnterprise::editEmpPic(QVariantMap map)
{
    // The picture requests wrap their map in a QVariant, the form in which the handler is given
    // it.
    forward([&](Protocol_Enterprise *h) { h->editEmpPic(QVariant(map)); });
}

void EkEnterprise::getEmpPic(QVariantMap map)
{
    forward([&](Protocol_Enterprise *h) { h->getEmpPic(QVariant(map)); });
}

void EkEnterprise::getEmpPicList(QVariantMap map)
{
    forward([&](Protocol_Enterprise *h) { h->getEmpPicList(QVariant(map)); });
}

EKSDK_END_NAMESPACE
