/*
 * Asks for an account's phone number over UDP and reports the decrypted answer through a signal;
 * nothing is remembered between the two, so parse depends on the packet alone.
 */
#include "protocol_getphonebyekid.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

Protocol_GetPhoneByEkid::Protocol_GetPhoneByEkid(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_GetPhoneByEkid::phoneByEkidRequest(quint32 ekid)
{
    // The own account number goes first and the one asked about second; the order is what tells
    // them apart.
    return EkWireWriter()
        .u8(GetPhoneByEkid)
        .u32(DataManager::getInstance()->user.get().getEkid())
        .u32(ekid)
        .packet();
}

void Protocol_GetPhoneByEkid::getPhoneByEkid(quint32 ekid)
{
    Core::getInstance()->sendUdp(phoneByEkidRequest(ekid));
}

// [13][result u8][ekid u32][len u8][phone]
bool Protocol_GetPhoneByEkid::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    uchar ret = 0;
    if (!reader.byte(ret, GetPhoneByEkid))
        return false;
    // A failure is announced before the number is read, so the signal carries 0 in its place.
    if (ret != 0) {
        emit result(ret, 0, QString());
        return true;
    }
    const quint32 ekid = reader.u32Padded();
    uchar length = 0;
    if (!reader.byte(length, GetPhoneByEkid))
        return false;
    // The one-byte length limits the encrypted text to 255 bytes.
    emit result(0, ekid, QString::fromUtf8(decrypt(reader.textUntilZero(length))));
    return true;
}

EKSDK_END_NAMESPACE
