#include "peerrecords.h"

#include "ekcontact.h"
#include "ekgetloginserverargs.h"
#include "ekglobal.h"
#include "ekloginresultargs.h"
#include "ekmetatypes.h"
#include "logintype.h"
#include "peerconverters.h"
#include "peerdispatcher.h"
#include "protocol.h"
#include "sdkcore.h"

#include <QJsonObject>

using namespace EKSDK_NAMESPACE;

namespace {

QJsonValue contactToJson(const EkContact &contact)
{
    return QJsonObject { { QStringLiteral("ekid"), double(contact.ekid) }, { QStringLiteral("phone"), contact.phone },
        { QStringLiteral("status"), contact.status } };
}

EkContact contactFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    return EkContact(quint32(object.value(QStringLiteral("ekid")).toDouble()),
        object.value(QStringLiteral("phone")).toString(), object.value(QStringLiteral("status")).toInt(2));
}

QJsonValue loginServerToJson(const EkGetLoginServerArgs &args)
{
    return QJsonObject { { QStringLiteral("address"), args.address }, { QStringLiteral("port"), int(args.port) } };
}

EkGetLoginServerArgs loginServerFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    return EkGetLoginServerArgs(nullptr, object.value(QStringLiteral("address")).toString(),
        quint16(object.value(QStringLiteral("port")).toInt()));
}

QJsonValue loginResultToJson(const EkLoginResultArgs &args)
{
    return QJsonObject { { QStringLiteral("result"), int(args.result) },
        { QStringLiteral("contact"), contactToJson(args.contact) }, { QStringLiteral("relogin"), args.relogin },
        { QStringLiteral("json"), QString::fromLatin1(args.json.toBase64()) } };
}

EkLoginResultArgs loginResultFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    const EkContact contact = contactFromJson(object.value(QStringLiteral("contact")));
    return EkLoginResultArgs(nullptr, quint8(object.value(QStringLiteral("result")).toInt()), contact.ekid,
        contact.phone, object.value(QStringLiteral("relogin")).toBool(),
        QByteArray::fromBase64(object.value(QStringLiteral("json")).toString().toLatin1()));
}

// A record under the qualified name and under the name that signal signatures inside the
// library's namespace carry.
template <typename T>
void registerRecord(PeerConverters &converters, const char *name, std::function<QJsonValue(const T &)> toJson,
    std::function<T(const QJsonValue &)> fromJson)
{
    ekRegisterMetaType<T>(name);
    converters.registerRecord<T>(std::move(toJson), std::move(fromJson));
}

struct Handler
{
    Protocol::ProtocolDefine command;
    const char *name;
};

const Handler kHandlers[] = {
    { Protocol::GetSubServer, "Protocol_getSubServer" },
    { Protocol::PcLogin, "Protocol_pcLogin" },
    { Protocol::Heart, "Protocol_heart" },
    { Protocol::Message, "Protocol_message" },
    { Protocol::Reply, "Protocol_reply" },
    { Protocol::CcReply, "Protocol_ccReply" },
    { Protocol::Push, "Protocol_push" },
    { Protocol::Logout, "Protocol_logout" },
};

} // namespace

void PeerRecords::registerConverters(PeerConverters &converters)
{
    registerRecord<EkContact>(converters, "EkContact", contactToJson, contactFromJson);
    registerRecord<EkGetLoginServerArgs>(converters, "EkGetLoginServerArgs", loginServerToJson, loginServerFromJson);
    registerRecord<EkLoginResultArgs>(converters, "EkLoginResultArgs", loginResultToJson, loginResultFromJson);
    ekRegisterMetaType<LoginType>("LoginType");
    converters.registerConverter(
        qMetaTypeId<LoginType>(),
        [](const void *value) { return QJsonValue(int(*static_cast<const LoginType *>(value))); },
        [](const QJsonValue &json, void *value) {
            const int number = json.toInt(-1);
            if (!json.isDouble() || number < 0 || number > 255 || json.toDouble() != number)
                return false;
            *static_cast<LoginType *>(value) = LoginType(number);
            return true;
        });
}

void PeerRecords::registerObjects(PeerDispatcher &dispatcher)
{
    dispatcher.registerObject(QStringLiteral("EkGlobal"), EkGlobal::getInstance());
    for (const Handler &handler : kHandlers) {
        if (auto *object = dynamic_cast<QObject *>(Core::getInstance()->getProtocol(handler.command)))
            dispatcher.registerObject(QString::fromLatin1(handler.name), object);
    }
}
