/*
 * Packs an employee change into one request and reports the answer through editEmpResult. A new
 * employee without a password is stopped before sending, and that case is reported through the
 * same signal, so a receiver sees it like a refusal. The answer has the form of a department
 * change and is decoded by Protocol_E_editDept::editAnswer.
 */
#include "protocol_e_editemp.h"

#include "eklog.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"
#include "protocol_e_editdept.h"

#include <QJsonObject>
#include <QMetaObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 5;
const quint8 kAddEmployee = 0;
const int kFailed = 1;

// An add that keeps an account number (a changed mobile number is a delete and an add) is not a
// new employee.
bool isNewWithoutPassword(const QVariantMap &map)
{
    // All three must hold: "edittype" 0 with "ekid" 0 and no password is stopped, while the same
    // map with "ekid" 12345, or with another "edittype", goes on.
    return EnterpriseFields::byte(map, QStringLiteral("edittype")) == kAddEmployee
        && EnterpriseFields::number(map, QStringLiteral("ekid")) == 0
        && map.value(QStringLiteral("password")).toString().isEmpty();
}
} // namespace

Protocol_E_editEmp::Protocol_E_editEmp(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_editEmp::editEmpRequest(const QVariantMap &map)
{
    using F = EnterpriseFields;
    if (isNewWithoutPassword(map)) {
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("Protocol_Enterprise::editEmp: a new employee needs a password; not sent"));
        return QByteArray();
    }
    QJsonObject json;
    json.insert(QStringLiteral("address"), map.value(QStringLiteral("address")).toString());
    json.insert(QStringLiteral("company"), map.value(QStringLiteral("company")).toString());
    json.insert(QStringLiteral("email"), map.value(QStringLiteral("email")).toString());
    // "extra" is a number here and is sent as "order"; in a department change it is a text.
    json.insert(QStringLiteral("order"), F::number(map, QStringLiteral("extra")));

    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("editEmp"));
    body.u8(F::byte(map, QStringLiteral("edittype"))).i32(F::number(map, QStringLiteral("orgid")));
    // The list's order is the wire order: the texts carry no keys, so moving one would put its
    // value into another field.
    const QStringList texts = { QStringLiteral("deptno"), QStringLiteral("userid"), QStringLiteral("name"),
        QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("password"), QStringLiteral("post") };
    for (const QString &key : texts)
        body.text8(F::text(map, key));
    body.u8(F::byte(map, QStringLiteral("usertype"))).text32(EnterprisePacket::jsonText(json));
    // The employee's account number is not part of the body; it goes to the framing as a separate
    // argument.
    return EnterprisePacket::request(kSubCommand, body, quint32(F::number(map, QStringLiteral("ekid"))));
}

bool Protocol_E_editEmp::editEmp(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    if (EnterpriseFields::send(editEmpRequest(map)))
        return true;
    // A false from send does not say why, so the test is repeated: other failures, such as a text
    // too long for its length byte, return false without a signal.
    if (isNewWithoutPassword(map)) {
        // Reported later, as the service's refusal would be.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs from the event loop after editEmp has returned; with this as the context,
                // Qt drops the call if the object is destroyed first.
                emit editEmpResult(QVariantMap { { QStringLiteral("result"), kFailed } });
            },
            Qt::QueuedConnection);
    }
    return false;
}

bool Protocol_E_editEmp::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    QVariantMap map;
    if (!Protocol_E_editDept::editAnswer(packet, map))
        return false;
    emit editEmpResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE
