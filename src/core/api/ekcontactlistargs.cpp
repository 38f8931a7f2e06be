/*
 * Builds the record of one downloaded contact backup: the sender goes to the EkArgs base, and
 * result byte, backup number and cards are stored as given.
 */
#include "ekcontactlistargs.h"

EKSDK_BEGIN_NAMESPACE

EkContactListArgs::EkContactListArgs() = default;

EkContactListArgs::EkContactListArgs(EkObject *sender, uchar result, int backupid, const QList<EkCard> &cards)
    : EkArgs(sender)
    , result(result)
    , backupid(backupid)
    , cards(cards)
{
}

EkContactListArgs::EkContactListArgs(const EkContactListArgs &other) = default;
EkContactListArgs &EkContactListArgs::operator=(const EkContactListArgs &other) = default;
EkContactListArgs::~EkContactListArgs() = default;

EKSDK_END_NAMESPACE
