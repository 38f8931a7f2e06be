#include "protocol_serverinfo.h"

#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekpacketcheck.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"
#include "servicereply.h"

#include <QJsonDocument>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {

const quint16 kLowestPort = 1001;
const int kBodyOffset = 5; // [126][4 not read][json32]

// "ftpport" as a JSON number or a text of decimal digits; 0 for anything else.
qint64 portNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return EkJsonNumber::toInteger<qint64>(value).value_or(0);
    const QString text = value.toString();
    bool isNumber = !text.isEmpty();
    for (const QChar c : text)
        isNumber = isNumber && c.isDigit() && c.unicode() < 128;
    return isNumber ? text.toLongLong() : 0;
}

} // namespace

Protocol_ServerInfo::Protocol_ServerInfo(QObject *parent)
    : QObject(parent)
{
}

// [126][4 not read][json32]. An empty or unreadable object names the log-in server's host and the
// default port; a port of 1000 or less (or one no port can be) gives the default port too. An
// object without a host text, or with a port that is neither number nor text, is refused.
bool Protocol_ServerInfo::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    if (!Core::getInstance()->receivedOnSubConnection()) {
        EkLog_Warning(QStringLiteral("Protocol_serverInfo"),
            QStringLiteral("Protocol_ServerInfo::parse: not from the session's sub-server connection, ignored"));
        return false;
    }
    ServiceReply reply(packet, ServerInfo);
    reply.skip(4);
    QByteArray text;
    if (!reply.block32(text))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        EkPacketCheck::noteOrLog(EkPacketCheck::Defaulted, packet, kBodyOffset);
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    DataManager *data = DataManager::getInstance();
    if (object.isEmpty()) {
        data->fileServerHost = data->loginHost.get();
        data->fileServerPort = kDefaultFilePort;
    } else {
        // A host that is no text (or none) would leave every upload without a server: the last
        // good address stays.
        const QJsonValue host = object.value(QStringLiteral("ftpip"));
        const QJsonValue portValue = object.value(QStringLiteral("ftpport"));
        if (!host.isString() || host.toString().trimmed().isEmpty()
            || !(portValue.isDouble() || portValue.isString() || portValue.isUndefined())) {
            EkPacketCheck::noteOrLog(EkPacketCheck::Refused, packet, kBodyOffset);
            return false;
        }
        const qint64 port = portNumber(portValue);
        data->fileServerHost = host.toString();
        data->fileServerPort = port >= kLowestPort && port <= 65535 ? quint16(port) : kDefaultFilePort;
    }
    emit recvServerInfo(QVariant::fromValue(document));
    return true;
}

EKSDK_END_NAMESPACE
