/*
 * Logs the user in with organisation number, user number and password, and sets up the session
 * data from the answer. login builds the request, with the session's stored credentials or with
 * ones the caller gives; the latter wait in m_offer until an answer settles them. send begins a
 * session and sends the packet as an awaited one, and parse drops answers when no log-in is
 * awaited. On acceptance parse updates the user, the credentials and the login state in
 * DataManager before it emits loginResult.
 */
#include "protocol_e_loginorg.h"

#include "eklog.h"
#include "ekpacketcheck.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisepacket.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QHostInfo>
#include <QJsonObject>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 12;
const quint8 kFixedByte = 5;
const int kPlatform = 54;

// Describes this machine and client for the request. firstlogin is passed through as the caller
// gave it.
QJsonObject deviceJson(int firstlogin)
{
    DataManager *data = DataManager::getInstance();
    QJsonObject json;
    json.insert(QStringLiteral("firstlogin"), firstlogin);
    json.insert(QStringLiteral("mac"), EkUtils::currentMacAddress());
    json.insert(QStringLiteral("name"), QHostInfo::localHostName());
    json.insert(QStringLiteral("osversion"), data->osText);
    json.insert(QStringLiteral("platform"), kPlatform);
    json.insert(QStringLiteral("uuid"), data->createUuid());
    json.insert(QStringLiteral("version"), data->appVersion.get());
    return json;
}

// The credentials of the last accepted log-in, as DataManager holds them, for a log-in that brings
// none of its own.
Protocol_E_loginOrg::Credentials sessionCredentials()
{
    DataManager *data = DataManager::getInstance();
    return { data->orgIdText.get(), data->orgUserNo.get(), data->orgPassword.get() };
}

// The success layout after the result byte, in the order of the answer.
bool readAcceptedAnswer(const QByteArray &packet, EkWireReader &reader, QVariantMap &map)
{
    uchar userType = 0;
    // Reused for each short text, so every length must be read directly before its text.
    uchar length = 0;
    if (!EnterprisePacket::byte(reader, packet, userType))
        return false;
    map.insert(QStringLiteral("usertype"), int(userType));
    map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
    map.insert(QStringLiteral("version"), int(reader.i32Padded()));
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    map.insert(QStringLiteral("name"), EnterprisePacket::text(reader, length));
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    map.insert(QStringLiteral("shortname"), EnterprisePacket::text(reader, length));
    uchar serverType = 0;
    if (!EnterprisePacket::byte(reader, packet, serverType))
        return false;
    map.insert(QStringLiteral("servertype"), int(serverType));
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    map.insert(QStringLiteral("ip"), EnterprisePacket::text(reader, length));
    map.insert(QStringLiteral("port"), int(reader.i32Padded()));
    map.insert(QStringLiteral("keyurl"), EnterprisePacket::text(reader, reader.u16Padded()));
    map.insert(QStringLiteral("extra"), EnterprisePacket::text(reader, reader.i32Padded()));
    // The JSON text is optional: its length needs two bytes.
    const QByteArray json = reader.remaining() >= 2 ? reader.textUntilZero(reader.u16Padded()) : QByteArray();
    // Stored as a parsed object, not as bytes, because parse takes the phone from it.
    map.insert(QStringLiteral("json"), EnterprisePacket::jsonObject(json));
    // A negative length fails the lenient reads; a field past the packet's end is noted by them.
    if (reader.failed() || EkPacketCheck::refuseNoted()) {
        EnterprisePacket::logMalformed(packet, reader.pos());
        return false;
    }
    return true;
}

} // namespace

Protocol_E_loginOrg::Protocol_E_loginOrg(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_loginOrg::loginRequest(int firstlogin, const Credentials &credentials)
{
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("loginOrg"));
    // The organisation number is taken from the credentials passed in, not from the session, which
    // may still hold another one until the answer accepts these.
    body.i32(EnterprisePacket::orgIdOf(credentials.orgId))
        .u8(kFixedByte)
        .text8(credentials.userNo.toUtf8())
        .text8(credentials.password.toUtf8())
        .text32(EnterprisePacket::jsonText(deviceJson(firstlogin)));
    return EnterprisePacket::request(kSubCommand, body);
}

// Places no offer: the values sent are already the session's, so acceptance has nothing to copy.
void Protocol_E_loginOrg::login(int firstlogin)
{
    send(firstlogin, sessionCredentials());
}

void Protocol_E_loginOrg::login(int firstlogin, const Credentials &credentials)
{
    // The offer is in place before the answer can arrive.
    const Offer previous = m_offer.get();
    m_offer = Offer { true, credentials };
    // A refused request puts the earlier offer back, since that one may still be waiting for its
    // answer.
    if (!send(firstlogin, credentials))
        m_offer = previous;
}

bool Protocol_E_loginOrg::send(int firstlogin, const Credentials &credentials)
{
    const QByteArray packet = loginRequest(firstlogin, credentials);
    // An empty packet means the request could not be built. Leaving here keeps the login state and
    // the running session untouched.
    if (packet.isEmpty())
        return false;
    DataManager *data = DataManager::getInstance();
    // A state of 1, set by an accepted answer, survives a repeated log-in; any other value starts
    // again from 0.
    if (data->loginState != 1)
        data->loginState = 0;
    // The session begins before the packet goes out, so its answer cannot be handled ahead of the
    // new session.
    Core::getInstance()->beginSession();
    Core::getInstance()->sendTcpAwaited(packet);
    return true;
}

// Ends the waiting offer: its three values become the session's on acceptance and are forgotten on
// refusal. With no offer pending, as after a log-in with the stored credentials, the session's
// values stay as they are.
void Protocol_E_loginOrg::settleOffer(bool accepted)
{
    const Offer offer = m_offer.get();
    m_offer = Offer();
    if (!accepted || !offer.pending)
        return;
    DataManager *data = DataManager::getInstance();
    data->orgIdText = offer.credentials.orgId;
    data->orgUserNo = offer.credentials.userNo;
    data->orgPassword = offer.credentials.password;
}

bool Protocol_E_loginOrg::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // After a log-out no log-in is awaited: an answer that still comes is of the session gone (a
    // re-login that was under way) and changes nothing.
    if (!Core::getInstance()->loginAwaited()) {
        Core::noteAnswerOfAnEndedSession();
        EkLog_Info(QStringLiteral("eksdk"), QStringLiteral("Protocol_E_loginOrg: a log-in answer with no log-in awaited, dropped"));
        // True, because the packet was dealt with by dropping it; no signal is emitted.
        return true;
    }
    EkWireReader reader(packet, 1);
    QVariantMap map;
    // Which session read it: one that ended meanwhile does not take it (EkEnterprise).
    map.insert(QStringLiteral("session"), Core::getInstance()->sessionGeneration());
    const quint32 ekid = reader.u32Padded();
    // Unsigned: account numbers above 2^31 stay whole.
    map.insert(QStringLiteral("ekid"), uint(ekid));
    // Skips the sub-command byte: 87 (1), account number (4) and sub-command (1) put the result at
    // 6. qMin keeps a shorter packet's position at its end.
    reader.seek(qMin(6, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    // A refusal is the result byte alone.
    if (result != 0 && !reader.atEnd()) {
        EnterprisePacket::logMalformed(packet, reader.pos());
        return false;
    }
    if (result == 0) {
        // Decoded completely before anything is stored, so a malformed acceptance leaves user,
        // credentials and login state unchanged.
        if (!readAcceptedAnswer(packet, reader, map))
            return false;
        DataManager *data = DataManager::getInstance();
        const QString phone
            = map.value(QStringLiteral("json")).toJsonObject().value(QStringLiteral("phone")).toString();
        // Number and phone are set inside one update, so they change as a pair.
        data->user.update([ekid, &phone](EkUser &user) {
            user.setEkid(ekid);
            user.setPhone(phone);
        });
        settleOffer(true);
        // Set after the user and the credentials, so that state 1 is not announced before they are
        // in place.
        data->loginState = 1;
    } else {
        // Only the offer is dropped; user, stored credentials and login state are not touched by a
        // refusal.
        settleOffer(false);
    }
    map.insert(QStringLiteral("result"), int(result));
    emit loginResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE
