/*
 * Routes messages between one FileTcpSocket and the listeners registered under action numbers. An
 * incoming message or socket error becomes a FileEvent that deliver passes to the listeners of its
 * action, while chunk answers and byte progress reach them through callbacks of their own.
 * Outgoing events pass through send and SendAction into the socket's queue, except those of
 * sendMessageInstant. The listener lists hold bare pointers owned elsewhere, so a listener has to
 * be removed here before it is destroyed.
 */
#include "protocol_fileparses.h"

#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "ekloggermanager.h"
#include "filetcpsocket.h"
#include "icallback.h"

EKSDK_BEGIN_NAMESPACE

Protocol_FileParses::Protocol_FileParses(QObject *parent)
    : QObject(parent)
    , m_socket(nullptr)
{
    EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("Protocol_FileParses") }, Trace);
    m_socket = new FileTcpSocket(this, this);
    connect(m_socket, &FileTcpSocket::signal_p2pConnected, this, &Protocol_FileParses::slot_p2pConnected);
    connect(m_socket, &FileTcpSocket::signal_writeBufferIsEmpty, this, &Protocol_FileParses::signal_writeBufferIsEmpty);
}

Protocol_FileParses::~Protocol_FileParses()
{
    // Emptied before the socket goes, so a callback raised while the socket is being deleted finds
    // no listener.
    m_listeners.clear();
    delete m_socket;
}

void Protocol_FileParses::addFileListener(int action, ICallBack *listener)
{
    // The first registration for an action creates its list. A listener added twice for one action
    // is called twice per message.
    m_listeners[action].append(listener);
}

void Protocol_FileParses::addFileListeners(QList<int> actions, ICallBack *listener)
{
    for (int action : actions)
        addFileListener(action, listener);
}

void Protocol_FileParses::removeFileListener(int action, ICallBack *listener)
{
    auto found = m_listeners.find(action);
    // Takes out one registration only: a listener added twice stays registered once. An unknown
    // action changes nothing.
    if (found != m_listeners.end())
        found->removeOne(listener);
}

void Protocol_FileParses::removeFileListeners(QList<int> actions, ICallBack *listener)
{
    for (int action : actions)
        removeFileListener(action, listener);
}

void Protocol_FileParses::deliver(int action, FileEvent &event)
{
    // Works on a copy, so a handler may add or remove listeners without disturbing the loop. A
    // listener removed midway is still called in this round and must stay alive until it ends.
    const Listeners listeners = m_listeners.value(action);
    for (ICallBack *listener : listeners)
        listener->onFileAction(action, event);
}

void Protocol_FileParses::onFileReceive(QJsonObject json, QByteArray data, FileTcpSocket *socket)
{
    const int action = EkFileMessage(json).action();
    FileEvent event { json, data, socket };
    deliver(action, event);
}

bool Protocol_FileParses::onChunkAnswer(const EkFileMessage::ChunkAnswer &answer, FileTcpSocket *socket)
{
    // The size test comes first and keeps first() off an empty list. With two listeners the result
    // is false and neither is asked.
    const Listeners listeners = m_listeners.value(ActionUploadData);
    return listeners.size() == 1 && listeners.first()->onChunkAnswer(answer, socket);
}

void Protocol_FileParses::onFileError(QAbstractSocket::SocketError error, FileTcpSocket *socket)
{
    // A local failure takes the same path as a received message, so listeners handle both in
    // onFileAction. A close by the remote host, for example, arrives with "error" 1, Qt's own
    // number.
    FileEvent event { QJsonObject {
                          { QStringLiteral("action"), ActionLocalError }, { QStringLiteral("error"), int(error) } },
        QByteArray(), socket };
    deliver(ActionLocalError, event);
}

void Protocol_FileParses::onBytesProgress(int action, long long bytes)
{
    const Listeners listeners = m_listeners.value(action);
    for (ICallBack *listener : listeners)
        listener->onBytesPorgress(action, bytes, 0);
}

void Protocol_FileParses::send(FileEvent &event, FileTcpSocket *socket, bool withData)
{
    // Without data the action gets an empty block even if the event carries one; the event itself
    // stays unchanged.
    FileAction action { event.json, withData ? event.data : QByteArray() };
    SendAction(action, socket);
}

void Protocol_FileParses::SendAction(FileAction &action, FileTcpSocket *socket)
{
    // A null connection drops the message silently, which matters for the senders that rely on
    // event.socket.
    if (socket)
        socket->sendData(action.toByteArray());
}

void Protocol_FileParses::SendLogin(FileEvent &event)
{
    // Ignores event.socket, so the event need not name a connection.
    send(event, m_socket, false);
}

void Protocol_FileParses::SendCancel(FileEvent &event)
{
    send(event, m_socket, false);
}

void Protocol_FileParses::SendLogout(FileEvent &event)
{
    send(event, event.socket, false);
}

void Protocol_FileParses::SendAsk(FileEvent &event)
{
    send(event, event.socket, false);
}

void Protocol_FileParses::SendUpLoad(FileEvent &event)
{
    send(event, event.socket, true);
}

void Protocol_FileParses::SendDownLoad(FileEvent &event)
{
    send(event, event.socket, true);
}

void Protocol_FileParses::SendUpData(FileEvent &event)
{
    send(event, event.socket, true);
}

void Protocol_FileParses::SendDownData(FileEvent &event)
{
    send(event, event.socket, true);
}

void Protocol_FileParses::SendConnect(FileEvent &event)
{
    send(event, event.socket, true);
}

void Protocol_FileParses::sendMessageInstant(FileEvent &event)
{
    // Neither the data block nor the socket of the event is used here.
    m_socket->sendMessageData(FileAction { event.json, QByteArray() }.toByteArray());
}

void Protocol_FileParses::setP2PAddressData(QMap<QString, QVariant> addresses)
{
    m_socket->setP2PAddressData(addresses);
}

void Protocol_FileParses::startP2PConnect(bool asynchronous)
{
    m_socket->startP2PConnect(asynchronous);
}

void Protocol_FileParses::openP2PTrans()
{
    m_socket->openP2PTransFlag();
}

void Protocol_FileParses::closeMainSocket()
{
    m_socket->closeMainSocket();
}

bool Protocol_FileParses::getP2PSocketConnected()
{
    return m_socket->getP2PSocketConnected();
}

void Protocol_FileParses::slot_p2pConnected()
{
    // The link is asked again when the slot runs, and the signal is passed on only if it reports
    // connected.
    if (m_socket->getP2PSocketConnected())
        emit signal_p2pConnected();
}

EKSDK_END_NAMESPACE
