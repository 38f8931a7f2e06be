#include "protocol_getsubserver.h"

#include "ctcpsocket.h"
#include "ekwirereader.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

Protocol_getSubServer::Protocol_getSubServer(QObject *parent)
    : QObject(parent)
{
}

void Protocol_getSubServer::getSubServer()
{
    Core::getInstance()->sendTcpAwaited(CTcpSocket::subServerRequest());
}

// [102][host length i32][host, up to its first zero byte][port u32, low 16 bits]; a short reply
// stores what is there.
bool Protocol_getSubServer::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    const qint32 hostLength = reader.i32Padded();
    const QString host = QString::fromUtf8(decrypt(reader.textUntilZero(hostLength)));
    const quint16 port = quint16(reader.u32Padded());
    if (reader.failed())
        return false; // a negative length
    DataManager *data = DataManager::getInstance();
    data->subServerHost = host;
    data->subServerPort = port;
    emit recvSubServer();
    emit result(host, port);
    return true;
}

EKSDK_END_NAMESPACE
