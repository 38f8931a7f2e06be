#pragma once

#include "ekargs.h"
#include "ekcard.h"

#include <QList>

EKSDK_BEGIN_NAMESPACE

// One downloaded contact backup: the reply's result byte (0 success), the backup asked for and one
// card per backed-up contact (name, group and phones only).
class EKSDK_EXPORT EkContactListArgs : public EkArgs
{
public:
    EkContactListArgs();
    EkContactListArgs(EkObject *sender, uchar result, int backupid, const QList<EkCard> &cards);
    EkContactListArgs(const EkContactListArgs &other);
    EkContactListArgs &operator=(const EkContactListArgs &other);
    ~EkContactListArgs() override;

    uchar result = 0;
    int backupid = 0;
    QList<EkCard> cards;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkContactListArgs)
