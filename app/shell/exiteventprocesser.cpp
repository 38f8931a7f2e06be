/*
 * Handles no event itself: false tells Qt each one is still unhandled.
 */
#include "exiteventprocesser.h"

ExitEventProcesser::~ExitEventProcesser() = default;

bool ExitEventProcesser::nativeEventFilter(const QByteArray &, void *, long *)
{
    return false;
}
