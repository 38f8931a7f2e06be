/*
 * Builds the demo sign-up and demo log-in requests and accepts the answer to a sign-up. The flag
 * m_signUpPending links the two directions: registeredExperience raises it, and parse reads an
 * answer only while it is up and the session is not logged in. An accepted answer changes the
 * shared user data in DataManager before the signal goes out, so a directly connected slot already
 * sees the new account.
 */
#include "protocol_experience.h"

#include "eklog.h"
#include "sdkdatamanager.h"
#include "servicejson.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QJsonObject>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_Experience");
const quint8 kSignUp = 0;
const quint8 kDemoLogIn = 1;
const int kLoggedIn = 1;

// These results come with account data that parse goes on to read; every other value is taken as a
// refusal.
bool isUsable(int result)
{
    return result == 0 || result == 2;
}

} // namespace

Protocol_Experience::Protocol_Experience(QObject *parent)
    : QObject(parent)
{
}

// [143][0][phone t8][username t8][Json json16]
QByteArray Protocol_Experience::signUpRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    // The writer is used directly rather than through ServiceRequest::start because this request
    // has no account number after the command byte.
    EkWireWriter writer(kClass, QStringLiteral("registeredExperience"));
    writer.u8(Experience)
        .u8(kSignUp)
        .text8(ServiceRequest::textOf(values.value(QStringLiteral("phone"))))
        .text8(ServiceRequest::textOf(values.value(QStringLiteral("username"))))
        .text16(ServiceJson::textOf(values.value(QStringLiteral("Json"))));
    return writer.packet();
}

// [143][1][own account u32][block32: orgid i32, Json json32]
QByteArray Protocol_Experience::demoLoginRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    const QString method = QStringLiteral("loginExperience");
    EkWireWriter fields(kClass, method);
    fields.i32(ServiceRequest::int32Of(values.value(QStringLiteral("orgid"))))
        .text32(ServiceJson::textOf(values.value(QStringLiteral("Json"))));
    EkWireWriter writer(kClass, method);
    writer.u8(Experience).u8(kDemoLogIn).u32(ServiceRequest::ownEkid()).block32(fields);
    return writer.packet();
}

void Protocol_Experience::registeredExperience(QVariant map)
{
    const QByteArray packet = signUpRequest(map);
    // The flag goes up before the send, so an answer handled on another thread cannot arrive ahead
    // of it. An empty packet leaves the flag as it was.
    if (!packet.isEmpty())
        m_signUpPending = true;
    ServiceRequest::send(packet);
}

void Protocol_Experience::loginExperience(QVariant map)
{
    ServiceRequest::send(demoLoginRequest(map));
}

// [143][1 not read][result][orgid i32][ekid i32][phone t8][orgname t8][pass t8][json json16]
bool Protocol_Experience::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    DataManager *data = DataManager::getInstance();
    if (!m_signUpPending || data->loginState == kLoggedIn) {
        EkLog_Warning(kClass, QStringLiteral("Protocol_Experience::parse: no sign-up outstanding, ignored"));
        return false;
    }
    ServiceReply reply(packet, Experience);
    reply.skip(1);
    int result = 0;
    if (!reply.byte(result))
        return false;
    // A refusal, for example result 1, uses up the sign-up and returns without a signal. A packet
    // that breaks off in a later field leaves the flag up instead, so a complete answer can still
    // be accepted.
    if (!isUsable(result)) {
        m_signUpPending = false; // answered: refused
        return false;
    }
    QVariantMap map;
    map.insert(QStringLiteral("orgid"), reply.int32());
    const qint32 ekid = reply.int32();
    map.insert(QStringLiteral("ekid"), ekid);
    QString phone;
    QString orgName;
    QString password;
    QByteArray json;
    if (!reply.text8(phone) || !reply.text8(orgName) || !reply.text8(password) || !reply.block16(json))
        return false;
    const QJsonObject object = ServiceJson::parse(json);
    map.insert(QStringLiteral("phone"), phone);
    map.insert(QStringLiteral("orgname"), orgName);
    map.insert(QStringLiteral("pass"), password);
    map.insert(QStringLiteral("json"), object);
    // Lowered only after every field has been read; a repeated answer then stops at the check
    // above and cannot change the account again.
    m_signUpPending = false;
    data->user.update([&](EkUser &user) {
        // The session's phone comes from the JSON document, while "phone" in the emitted map is
        // the packet's own text field.
        user.setEkid(quint32(ekid));
        user.setPhone(object.value(QStringLiteral("phone")).toString());
    });
    map.insert(QStringLiteral("result"), result);
    emit registeredExperienceResult(map);
    return true;
}

EKSDK_END_NAMESPACE
