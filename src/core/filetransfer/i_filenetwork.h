#pragma once

#include "ekfilemessage.h"
#include "eksdk_global.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

class FileTcpSocket;

// Where a file-server connection reports what it receives and its own troubles.
class I_FileNetWork
{
public:
    virtual ~I_FileNetWork() = default;
    virtual void onFileReceive(QJsonObject json, QByteArray data, FileTcpSocket *socket) = 0;
    virtual void onFileError(QAbstractSocket::SocketError error, FileTcpSocket *socket) = 0;
    virtual void onBytesProgress(int action, long long bytes) = 0;
    // An upload chunk's answer read without a JSON object (EkFileMessage::readChunkAnswer): true
    // when taken; otherwise it comes to onFileReceive as any message does.
    virtual bool onChunkAnswer(const EkFileMessage::ChunkAnswer &answer, FileTcpSocket *socket)
    {
        Q_UNUSED(answer)
        Q_UNUSED(socket)
        return false;
    }
};

EKSDK_END_NAMESPACE
