/*
 * Closes the socket at once; deletion waits for the event loop.
 */
#include "udpsocket.h"

EKSDK_BEGIN_NAMESPACE

void UdpSocket::slot_onDeleted()
{
    close();
    deleteLater();
}

EKSDK_END_NAMESPACE
