#pragma once

#include "ekfilemessage.h"
#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE

struct FileEvent;
class FileTcpSocket;

// A transfer session as its protocol driver sees it.
class ICallBack
{
public:
    virtual ~ICallBack() = default;
    virtual void onFileAction(int action, FileEvent &event) = 0;
    virtual void onBytesPorgress(int action, long long done, long long base) = 0;
    // The answer to an upload chunk (action 4) read without a JSON object; false: not taken, it is
    // to come as a JSON object through onFileAction.
    virtual bool onChunkAnswer(const EkFileMessage::ChunkAnswer &answer, FileTcpSocket *socket)
    {
        Q_UNUSED(answer)
        Q_UNUSED(socket)
        return false;
    }
};

EKSDK_END_NAMESPACE
