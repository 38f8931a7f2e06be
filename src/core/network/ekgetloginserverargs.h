/*
 * Declares the record that carries a looked-up address and port along with its sender, and makes
 * it a meta-type so that it can travel in a QVariant or, once registered, a queued signal.
 */
#pragma once

#include "ekargs.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// The answer to a sub-server look-up.
class EKSDK_EXPORT EkGetLoginServerArgs : public EkArgs
{
public:
    EkGetLoginServerArgs();
    EkGetLoginServerArgs(EkObject *sender, const QString &address, quint16 port);
    EkGetLoginServerArgs(const EkGetLoginServerArgs &other);
    EkGetLoginServerArgs &operator=(const EkGetLoginServerArgs &other);
    ~EkGetLoginServerArgs() override;

    QString address;
    quint16 port = 0;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkGetLoginServerArgs)
