#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

// One outgoing message of a transfer session.
struct FileAction
{
    QJsonObject json;
    QByteArray data;

    // The action message (EkFileMessage layout); null when it cannot be encoded.
    QByteArray toByteArray() const;
};

EKSDK_END_NAMESPACE
