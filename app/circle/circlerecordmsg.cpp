/*
 * Holds the out-of-line definition of the record's virtual destructor.
 */
#include "circlerecordmsg.h"

CircleRecordMsg::~CircleRecordMsg() = default;
