/*
 * Stamps a default-built circle message with the current local time.
 */
#include "ekcirclemessageargs.h"

EKSDK_BEGIN_NAMESPACE

STR_CIRCLE_MESSAGE_ARGS::STR_CIRCLE_MESSAGE_ARGS()
    : time(QDateTime::currentDateTime())
{
}

EKSDK_END_NAMESPACE
