/*
 * Builds the log-in request from the session data, sends it over TCP as an awaited request, and
 * writes the answer back into the same session data. login() leaves the relogin flag in m_relogin
 * for parse(), which passes it on with the result signal, since the answer itself does not carry
 * it.
 */
#include "protocol_pclogin.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "logintype.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kPlatform = 54;

void writeAccount(EkWireWriter &writer, quint8 type, const QString &account)
{
    switch (type) {
    case LoginTypeEkid:
    case LoginTypeNumber: {
        bool isNumber = false;
        // toUInt also fails above 4294967295, so "4294967296" and "abc" both go out as 0.
        const uint number = account.toUInt(&isNumber, 10);
        writer.u32(isNumber ? number : 0);
        break;
    }
    case LoginTypePhone:
        // The country prefix is part of the counted text: "123" goes out as "86123", five bytes.
        writer.text8((QStringLiteral("86") + account).toUtf8());
        break;
    case LoginTypeAccount:
        writer.text8(account.toUtf8());
        break;
    default:
        break;
    }
}
} // namespace

Protocol_pcLogin::Protocol_pcLogin(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_pcLogin::loginRequest()
{
    DataManager *data = DataManager::getInstance();
    // Read once, so that the type byte and the form of the account agree even if another thread
    // changes the field meanwhile.
    const quint8 loginType = data->loginType;
    EkWireWriter writer(QStringLiteral("Protocol_pcLogin"), QStringLiteral("login"));
    writer.u8(PcLogin).u8(kPlatform).text8(data->appVersion.get().toLatin1()).u8(loginType);
    writeAccount(writer, loginType, data->loginAccount);
    writer.text8(data->loginPassword.get().toUtf8()).text8(data->sessionUuid.toLatin1());
    return writer.packet();
}

void Protocol_pcLogin::login(bool relogin)
{
    const QByteArray packet = loginRequest();
    // Leaves m_relogin and loginState as they were when nothing can be sent.
    if (packet.isNull())
        return;
    m_relogin = relogin;
    DataManager *data = DataManager::getInstance();
    // A client already logged in keeps state 1 while it logs in again.
    if (data->loginState != 1)
        data->loginState = 0;
    Core::getInstance()->sendTcpAwaited(packet);
}

// [39][ekid u32][result u8] and, on success, [phone length u8][phone][json length u16][json].
bool Protocol_pcLogin::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    DataManager *data = DataManager::getInstance();
    EkWireReader reader(packet, 1);
    const quint32 ekid = reader.u32Padded();
    data->user.update([ekid](EkUser &user) { user.setEkid(ekid); });
    uchar result = 0;
    if (!reader.byte(result, PcLogin))
        return false;
    const bool relogin = m_relogin;
    if (result != 0) {
        // The local variable hides the signal of the same name, hence this->.
        emit this->result(result, ekid, QString(), relogin, QByteArray());
        return true;
    }
    uchar phoneLength = 0;
    if (!reader.byte(phoneLength, PcLogin))
        return false;
    const QString phone = QString::fromUtf8(decrypt(reader.textUntilZero(phoneLength)));
    data->user.update([&phone](EkUser &user) { user.setPhone(phone); });
    QByteArray json;
    // Seven bytes and the phone come before the JSON length, which takes two more: with an 11-byte
    // phone the packet needs at least 20 bytes, otherwise json stays empty.
    if (packet.size() > phoneLength + 8) {
        const quint16 jsonLength = reader.u16Padded();
        json = reader.bytesCut(jsonLength);
    }
    // Set before the signal, so that directly connected slots already see the logged-in state.
    data->loginState = 1;
    emit this->result(0, ekid, phone, relogin, json);
    return true;
}

EKSDK_END_NAMESPACE
