/*
 * Uploads one part of the own card over TCP and reports the server's verdict. payloadOf turns the
 * value into bytes according to the type, saveCardRequest frames them behind the own account
 * number, and parse passes on the result with the kind.
 */
#include "protocol_savecard.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QStringList>

EKSDK_BEGIN_NAMESPACE

namespace {

QByteArray payloadOf(int type, const QVariant &value)
{
    switch (type) {
    case 0:
        // Position gives each text its meaning: "Ann", "" and "Dev" become "Ann::Dev", so an unset
        // field must stay in the list as an empty text.
        return value.toStringList().join(QLatin1Char(':')).toUtf8();
    case 1:
        return value.toByteArray();
    case 2:
        return value.toString().toUtf8();
    default:
        return QByteArray();
    }
}

} // namespace

Protocol_saveCard::Protocol_saveCard(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_saveCard::saveCardRequest(int type, const QVariant &value)
{
    return EkWireWriter()
        .u8(SaveCard)
        .u32(DataManager::getInstance()->user.get().getEkid())
        .u8(quint8(type))
        .text32(payloadOf(type, value))
        .packet();
}

void Protocol_saveCard::saveCard(int type, QVariant value)
{
    Core::getInstance()->sendTcp(saveCardRequest(type, value));
}

// [82][4 bytes not read][kind u8][result u8]
bool Protocol_saveCard::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 5);
    uchar kind = 0;
    uchar ret = 0;
    if (!reader.byte(kind, SaveCard) || !reader.byte(ret, SaveCard))
        return false;
    // Success and failure both arrive here; the kind tells the receiver which save was answered.
    emit result(ret, kind);
    return true;
}

EKSDK_END_NAMESPACE
