#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

class FileTcpSocket;

// One message between a transfer session and its protocol driver: the JSON object, the data part
// and the connection it came from or goes to (not owned).
struct FileEvent
{
    QJsonObject json;
    QByteArray data;
    FileTcpSocket *socket = nullptr;
};

EKSDK_END_NAMESPACE
