#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
#include <utility>

class QTcpSocket;

// One GET the organisation HTTP service was asked: the path without its slash ("getorgdept") and
// the decoded query.
struct DevHttpRequest
{
    QString path;
    QUrlQuery query;
    QHostAddress peer;

    // The query value of that key, decoded; empty when missing.
    QString value(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
};

// The answer to one request: an HTTP status and a JSON body. A long list may come as JSON text,
// the body's member of that name, written without building an object per entry; or be written by
// writeList piece by piece as it is made (each piece goes to the connection at once, and the
// answer ends with the connection instead of a length).
struct DevHttpReply
{
    using ListWriter = std::function<void(const std::function<void(const QByteArray &piece)> &write)>;

    DevHttpReply() = default;
    DevHttpReply(int status, QJsonObject body, QString listName = QString(), QByteArray listJson = QByteArray())
        : status(status)
        , body(std::move(body))
        , listName(std::move(listName))
        , listJson(std::move(listJson))
    {
    }

    int status = 200;
    QJsonObject body;
    QString listName;
    QByteArray listJson;
    ListWriter writeList;
};

// The organisation HTTP service on 127.0.0.1: plain HTTP/1.1 GET, one request per connection,
// JSON answers. Every query must carry the service's access GUID ("GUID=..."); a path is one
// route in the table. Wrong GUID: 403, unknown path: 404, anything but GET: 405, all with
// {"success":false,"message":...}.
class DevHttpService : public QObject
{
    Q_OBJECT
public:
    using Route = std::function<DevHttpReply(const DevHttpRequest &request)>;

    // The GUID the library sends unless configured otherwise.
    static const char *const kDefaultGuid;
    // A request head longer than this is refused (431).
    static constexpr int kMaxHeadBytes = 16 * 1024;

    DevHttpService(quint16 port, const QString &guid, QObject *parent = nullptr);

    bool listen(QString *error);
    // The port listened on; 0 when not listening.
    quint16 port() const;
    QString guid() const { return m_guid; }

    // The handler of a path ("getorgdept"); replaces an earlier one.
    void add(const QString &path, Route route);
    bool contains(const QString &path) const { return m_routes.contains(path); }

    // The reply to one request line's method and target ("/getorgdept?GUID=...&TYPE=1").
    DevHttpReply handle(const QByteArray &method, const QByteArray &target, const QHostAddress &peer) const;
    // {"success":false,"message":...} with the status.
    static DevHttpReply failure(int status, const QString &message);
    // The reason phrase of a status line ("Not Found").
    static QByteArray reasonOf(int status);
    // "<path> on|off": requests of that path are read and left without an answer, their
    // connections held open, as by a service that stopped answering one query.
    QJsonObject setSilent(const QString &arguments);
    // "<path> N|off": the next N requests of that path are read and their connections closed
    // without a byte of an answer, as by a service that drops connections under a burst;
    // {"path", "cut": the requests still to be cut}.
    QJsonObject setCut(const QString &arguments);
    // "<path> on|off": requests of that path are answered as refused by the service:
    // {"success": true, "status": RefusedStatus, "message": RefusedMessage}.
    QJsonObject setRefused(const QString &arguments);
    // "<path> on|off|next": requests of that path are read and kept unanswered, their connections
    // held open; "off" answers the kept ones in order, "next" the oldest alone (holding on), as a
    // service whose answers to one query come late: {"path", "held", "answered"}.
    QJsonObject setHeld(const QString &arguments);
    static constexpr int RefusedStatus = 103;
    static const char *const RefusedMessage;
    void answerAllPaths()
    {
        m_silentPaths.clear();
        m_floodedPaths.clear();
        m_cutPaths.clear();
        m_refusedPaths.clear();
        m_heldPaths.clear();
        answerHeld(QString(), -1);
    }
    // "<path> on|off": the answers of that path have no length and go on without end after their
    // body, as from someone on the plain-HTTP path (at most 1 GiB); with the bytes of filler served.
    QJsonObject setFlooded(const QString &arguments);
    // Writes filler to the socket, a few pieces ahead of what it sent, from each write on, until
    // *served reaches 1 GiB.
    static void flood(QTcpSocket *socket, qint64 *served);

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    static void send(QTcpSocket *socket, const DevHttpReply &reply);
    // Answers at most `count` kept requests of the path (of every path when empty; all when -1),
    // oldest first, those whose connection is still open; how many were answered.
    int answerHeld(const QString &path, int count);
    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target);
    // Whether this request of the path is one to cut; counts it off.
    bool cutsLeft(const QString &path);
    // "<path> on|off" of that control command: the path put into paths or taken out;
    // {"path", key: whether it is in}.
    static QJsonObject switchPath(
        const QString &arguments, const QString &command, QSet<QString> &paths, const QString &key);

    quint16 m_requestedPort;
    QString m_guid;
    QTcpServer m_listener;
    QHash<QString, Route> m_routes;
    QSet<QString> m_silentPaths;
    QSet<QString> m_floodedPaths;
    QHash<QString, int> m_cutPaths;
    QSet<QString> m_refusedPaths;
    QSet<QString> m_heldPaths;
    struct HeldRequest
    {
        QString path;
        QPointer<QTcpSocket> socket;
        QByteArray method;
        QByteArray target;
    };
    QList<HeldRequest> m_held;
    qint64 m_floodServed = 0;
};
