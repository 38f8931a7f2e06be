#pragma once

#include "ekargs.h"
#include "ekcontact.h"

EKSDK_BEGIN_NAMESPACE

// One call command that the call handler acted upon: the other party and the command byte
// (1 invitation, 2 agreed, 3 refused, 4 busy, 5 hung up, 7 ringing, 8 hang-up acknowledged).
class EKSDK_EXPORT EkCallArgs : public EkArgs
{
public:
    EkCallArgs();
    EkCallArgs(EkObject *sender, const EkContact &contact, int cmd);
    EkCallArgs(const EkCallArgs &other);
    EkCallArgs &operator=(const EkCallArgs &other);
    ~EkCallArgs() override;

    EkContact contact;
    int cmd = 0;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkCallArgs)
