#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EkFileShare;
class Protocol_FileShare;

// The private half of EkFileShare: keeps the handler found when the facade was built and relays
// its answers to the facade's signals.
class EkFileSharePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkFileSharePrivate(EkFileShare *q);

    Protocol_FileShare *handler() const { return m_handler; }

private:
    EkFileShare *q;
    Protocol_FileShare *m_handler;
};

EKSDK_END_NAMESPACE
