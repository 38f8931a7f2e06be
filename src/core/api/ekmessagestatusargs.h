#pragma once

#include "ekargs.h"
#include "ekcontact.h"

#include <QUuid>

EKSDK_BEGIN_NAMESPACE

// The delivery state of one message. Status codes: 0 handed to the service, 1 the peer's client
// received it, 2 and 4 the service accepted it, 6 not sent (not logged in, or the request could
// not be built), 8 no state, 9 the peer acknowledged with type 1, 10 the peer read it.
class EKSDK_EXPORT EkMessageStatusArgs : public EkArgs
{
public:
    EkMessageStatusArgs();
    EkMessageStatusArgs(const EkMessageStatusArgs &other);
    EkMessageStatusArgs &operator=(const EkMessageStatusArgs &other);
    ~EkMessageStatusArgs() override;

    int status = 8;
    // The message's peer; only ekid is set when a receipt reports the state.
    EkContact contact;
    QUuid uuid;
    // Day number of the event.
    double time = 0;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkMessageStatusArgs)
