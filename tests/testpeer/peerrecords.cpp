/*
 * Teaches the peer the library's value records and publishes its session objects by name. Each
 * record has a pair of plain functions, one to JSON and one back, which registerConverters binds
 * to the record's type; the login result reuses the contact pair for its nested contact.
 * registerObjects then hands the dispatcher the facades' singletons and, driven by a table of
 * commands and names, the protocol handlers that the core holds.
 */
#include "peerrecords.h"

#include "ekcardmsg.h"
#include "ekcircle.h"
#include "ekcontact.h"
#include "ekcontactlist.h"
#include "ekdiary.h"
#include "ekenterprise.h"
#include "ekexperience.h"
#include "ekfileshare.h"
#include "ekfunclist.h"
#include "ekgetloginserverargs.h"
#include "ekglobal.h"
#include "ekloginresultargs.h"
#include "ekmessage.h"
#include "ekmetatypes.h"
#include "eknote.h"
#include "eknotification.h"
#include "ekprojectplan.h"
#include "ekregister.h"
#include "ekschedule.h"
#include "logintype.h"
#include "peercardrecords.h"
#include "peermessagerecords.h"
#include "peerconverters.h"
#include "peerdispatcher.h"
#include "protocol.h"
#include "sdkcore.h"

#include <QJsonObject>

using namespace EKSDK_NAMESPACE;

namespace {

using PeerRecords::contactFromJson;
using PeerRecords::contactToJson;
using PeerRecords::registerRecord;

QJsonValue loginServerToJson(const EkGetLoginServerArgs &args)
{
    return QJsonObject { { QStringLiteral("address"), args.address }, { QStringLiteral("port"), int(args.port) } };
}

EkGetLoginServerArgs loginServerFromJson(const QJsonValue &json)
{
    // Missing keys are not refused: without them the address is empty and the port 0.
    const QJsonObject object = json.toObject();
    return EkGetLoginServerArgs(nullptr, object.value(QStringLiteral("address")).toString(),
        quint16(object.value(QStringLiteral("port")).toInt()));
}

QJsonValue loginResultToJson(const EkLoginResultArgs &args)
{
    // The json bytes travel as base64 because a JSON string holds text, not arbitrary bytes.
    // loginResultFromJson has to decode them the same way.
    return QJsonObject { { QStringLiteral("result"), int(args.result) },
        { QStringLiteral("contact"), contactToJson(args.contact) }, { QStringLiteral("relogin"), args.relogin },
        { QStringLiteral("json"), QString::fromLatin1(args.json.toBase64()) } };
}

EkLoginResultArgs loginResultFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    // Only the ekid and phone of the nested contact are passed on, since the constructor takes
    // those two values; a "status" in the JSON has no effect here.
    const EkContact contact = contactFromJson(object.value(QStringLiteral("contact")));
    return EkLoginResultArgs(nullptr, quint8(object.value(QStringLiteral("result")).toInt()), contact.ekid,
        contact.phone, object.value(QStringLiteral("relogin")).toBool(),
        QByteArray::fromBase64(object.value(QStringLiteral("json")).toString().toLatin1()));
}

// Ties a command, the key under which the core finds a handler, to the name under which the peer
// publishes it.
struct Handler
{
    Protocol::ProtocolDefine command;
    const char *name;
};

// The names are what callers of the peer use, and their capitals follow no single pattern
// (Protocol_getCard, but Protocol_GetPhoneByEkid), so copy them exactly. A handler whose command
// has no row here is not published by registerObjects.
const Handler kHandlers[] = {
    { Protocol::GetSubServer, "Protocol_getSubServer" },
    { Protocol::PcLogin, "Protocol_pcLogin" },
    { Protocol::Heart, "Protocol_heart" },
    { Protocol::Message, "Protocol_message" },
    { Protocol::Reply, "Protocol_reply" },
    { Protocol::CcReply, "Protocol_ccReply" },
    { Protocol::Push, "Protocol_push" },
    { Protocol::Logout, "Protocol_logout" },
    { Protocol::Enterprise, "Protocol_Enterprise" },
    { Protocol::GetContactBackup, "Protocol_getContactBackup" },
    { Protocol::GetPartUserStatus, "Protocol_getPartUserStatus" },
    { Protocol::GetPhoneByEkid, "Protocol_GetPhoneByEkid" },
    { Protocol::GetCard, "Protocol_getCard" },
    { Protocol::SaveCard, "Protocol_saveCard" },
    { Protocol::CardMsg, "Protocol_cardMsg" },
    { Protocol::ReLogin, "Protocol_reLogin" },
    { Protocol::SaveCircle, "Protocol_saveCircle" },
    { Protocol::ManageCircleUser, "Protocol_manageCircleUser" },
    { Protocol::GetCircle, "Protocol_getCircle" },
    { Protocol::GetCircleUser, "Protocol_getCircleUser" },
    { Protocol::SearchCircle, "Protocol_searchCircle" },
    { Protocol::QuitCircle, "Protocol_quitCircle" },
    { Protocol::CircleMsg, "Protocol_circleMsg" },
    { Protocol::ApplyCircle, "Protocol_applyCircle" },
    { Protocol::ManageCircle, "Protocol_manageCircle" },
    { Protocol::CancelCircle, "Protocol_cancelCircle" },
    { Protocol::ServerInfo, "Protocol_ServerInfo" },
    { Protocol::Note, "Protocol_Note" },
    { Protocol::Diary, "Protocol_Diary" },
    { Protocol::ProjectPlan, "Protocol_ProjectPlan" },
    { Protocol::Schedule, "Protocol_Schedule" },
};

} // namespace

QJsonValue PeerRecords::contactToJson(const EkContact &contact)
{
    // The ekid is an unsigned 32-bit number; as an int, 3000000000 would come out negative, so it
    // is written as a double.
    return QJsonObject { { QStringLiteral("ekid"), double(contact.ekid) }, { QStringLiteral("phone"), contact.phone },
        { QStringLiteral("status"), contact.status } };
}

EkContact PeerRecords::contactFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    // Read as a double for the same reason: toInt would fall back to 0 for 3000000000. A status
    // that is absent or no integer becomes 2, while a missing ekid becomes 0 and a missing phone
    // an empty string.
    return EkContact(quint32(object.value(QStringLiteral("ekid")).toDouble()),
        object.value(QStringLiteral("phone")).toString(), object.value(QStringLiteral("status")).toInt(2));
}

void PeerRecords::registerConverters(PeerConverters &converters)
{
    // The name given here is the one that signal signatures carry, so it has to match the type's
    // spelling inside the library's namespace.
    registerRecord<EkContact>(converters, "EkContact", contactToJson, contactFromJson);
    registerRecord<EkGetLoginServerArgs>(converters, "EkGetLoginServerArgs", loginServerToJson, loginServerFromJson);
    registerRecord<EkLoginResultArgs>(converters, "EkLoginResultArgs", loginResultToJson, loginResultFromJson);
    // The range is that of one byte. 255 is accepted; 256 is out of range, and 1.5 makes toInt
    // return the fallback -1, so both are refused.
    registerEnum<LoginType>(converters, "LoginType", 0, 255);
    // The message and card records register themselves, and can use contactToJson and
    // contactFromJson for the contacts inside them.
    PeerMessageRecords::registerConverters(converters);
    PeerCardRecords::registerConverters(converters);
}

void PeerRecords::registerObjects(PeerDispatcher &dispatcher)
{
    // The facades are singletons, so a caller that uses one of these names works on the same
    // object, with the same state, as the library itself.
    dispatcher.registerObject(QStringLiteral("EkGlobal"), EkGlobal::getInstance());
    dispatcher.registerObject(QStringLiteral("EkEnterprise"), EkEnterprise::getInstance());
    dispatcher.registerObject(QStringLiteral("EkMessage"), EkMessage::getInstance());
    dispatcher.registerObject(QStringLiteral("EkCircle"), EkCircle::getInstance());
    dispatcher.registerObject(QStringLiteral("EkContactList"), EkContactList::getInstance());
    dispatcher.registerObject(QStringLiteral("EkCardMsg"), EkCardMsg::getInstance());
    dispatcher.registerObject(QStringLiteral("EkSchedule"), EkSchedule::getInstance());
    dispatcher.registerObject(QStringLiteral("EkProjectPlan"), EkProjectPlan::getInstance());
    dispatcher.registerObject(QStringLiteral("EkNote"), EkNote::getInstance());
    dispatcher.registerObject(QStringLiteral("EkDiary"), EkDiary::getInstance());
    dispatcher.registerObject(QStringLiteral("EkFileShare"), EkFileShare::getInstance());
    dispatcher.registerObject(QStringLiteral("EkFuncList"), EkFuncList::getInstance());
    dispatcher.registerObject(QStringLiteral("EkRegister"), EkRegister::getInstance());
    dispatcher.registerObject(QStringLiteral("EkNotification"), EkNotification::getInstance());
    dispatcher.registerObject(QStringLiteral("EKExperience"), EKExperience::getInstance());
    // Walks the table once, so a handler has to be in the core by the time of this call to be
    // published.
    for (const Handler &handler : kHandlers) {
        // The cast gives null both for a command without a handler and for a handler that is no
        // QObject. Such a row is skipped without a message, and its name stays unknown to the
        // dispatcher.
        if (auto *object = dynamic_cast<QObject *>(Core::getInstance()->getProtocol(handler.command)))
            dispatcher.registerObject(QString::fromLatin1(handler.name), object);
    }
}
