#pragma once

#include "eksdk_global.h"

#include <QMetaType>

EKSDK_BEGIN_NAMESPACE

// What a card request or answer is about; in exchange records it carries the card-message kind
// instead (0 card message, 1 exchange request, 2 exchange answer, 3 card).
enum EkCardType : int {
    NameCard = 0,
    CardImage = 1,
    SysPic = 2,
};

// 0 is success; any other value is carried unchanged from the service or the peer.
enum EkCardResult : int {
    Success = 0,
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkCardType)
Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkCardResult)
