#pragma once

#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE

struct FileEvent;

// A transfer session as its protocol driver sees it.
class ICallBack
{
public:
    virtual ~ICallBack() = default;
    virtual void onFileAction(int action, FileEvent &event) = 0;
    virtual void onBytesPorgress(int action, long long done, long long base) = 0;
};

EKSDK_END_NAMESPACE
