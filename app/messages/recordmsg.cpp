/*
 * Construction relies entirely on the default values in the header.
 */
#include "recordmsg.h"

RecordMsg::RecordMsg() = default;

RecordMsg::~RecordMsg() = default;
