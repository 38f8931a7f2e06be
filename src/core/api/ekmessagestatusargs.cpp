/*
 * Defines the status value's special members; all are defaulted, so copying goes field by field,
 * the EkArgs part included.
 */
#include "ekmessagestatusargs.h"

EKSDK_BEGIN_NAMESPACE

EkMessageStatusArgs::EkMessageStatusArgs() = default;
EkMessageStatusArgs::EkMessageStatusArgs(const EkMessageStatusArgs &other) = default;
EkMessageStatusArgs &EkMessageStatusArgs::operator=(const EkMessageStatusArgs &other) = default;
EkMessageStatusArgs::~EkMessageStatusArgs() = default;

EKSDK_END_NAMESPACE
