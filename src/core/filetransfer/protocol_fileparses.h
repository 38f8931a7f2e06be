#pragma once

#include "eksdk_global.h"
#include "fileaction.h"
#include "fileevent.h"
#include "i_filenetwork.h"
#include "ifilelistener.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class FileTcpSocket;
class ICallBack;

// Between one transfer session and its connection: sends the session's messages and hands every
// received message to the listeners registered for its "action" (a missing action reads as 0),
// in registration order.
class EKSDK_PRIVATE_EXPORT Protocol_FileParses : public QObject, public I_FileNetWork, public IFileListener
{
    Q_OBJECT
public:
    using Listeners = QList<ICallBack *>;

    explicit Protocol_FileParses(QObject *parent = nullptr);
    ~Protocol_FileParses() override;

    void addFileListener(int action, ICallBack *listener);
    void addFileListeners(QList<int> actions, ICallBack *listener);
    void removeFileListener(int action, ICallBack *listener);
    void removeFileListeners(QList<int> actions, ICallBack *listener);

    void onFileReceive(QJsonObject json, QByteArray data, FileTcpSocket *socket) override;
    void onFileError(QAbstractSocket::SocketError error, FileTcpSocket *socket) override;
    void onBytesProgress(int action, long long bytes) override;
    // Taken when the one listener of action 4 takes it.
    bool onChunkAnswer(const EkFileMessage::ChunkAnswer &answer, FileTcpSocket *socket) override;

    // On the driver's own connection, without the data part.
    void SendLogin(FileEvent &event) override;
    void SendCancel(FileEvent &event) override;
    // On the event's connection, without the data part.
    void SendLogout(FileEvent &event) override;
    void SendAsk(FileEvent &event) override;
    // On the event's connection, with the data part.
    void SendUpLoad(FileEvent &event) override;
    void SendDownLoad(FileEvent &event) override;
    void SendUpData(FileEvent &event) override;
    void SendDownData(FileEvent &event) override;
    void SendConnect(FileEvent &event) override;

    void SendAction(FileAction &action, FileTcpSocket *socket);
    // The event's JSON object written on the server link at once, past the queue.
    void sendMessageInstant(FileEvent &event);

    void setP2PAddressData(QMap<QString, QVariant> addresses);
    void startP2PConnect(bool asynchronous);
    void openP2PTrans();
    void closeMainSocket();
    bool getP2PSocketConnected();

    FileTcpSocket *connection() const { return m_socket; }

signals:
    void signal_p2pConnected();
    void signal_writeBufferIsEmpty(FileTcpSocket *fileTcp);

private slots:
    void slot_p2pConnected();

private:
    void deliver(int action, FileEvent &event);
    void send(FileEvent &event, FileTcpSocket *socket, bool withData);

    QMap<int, Listeners> m_listeners;
    FileTcpSocket *m_socket;
};

EKSDK_END_NAMESPACE
