/*
 * Closes the connection at once; deletion waits for the event loop.
 */
#include "tcpsocket.h"

EKSDK_BEGIN_NAMESPACE

void TcpSocket::slot_onDeleted()
{
    close();
    deleteLater();
}

EKSDK_END_NAMESPACE
