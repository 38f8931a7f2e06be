/*
 * Answers HTTP GET requests on the local host with JSON from registered routes, one request per
 * connection. readRequest() gathers the head and applies the silence, hold and cut switches in
 * that order; what passes goes to answer(), which applies the refusal and flood switches around
 * handle() and send(). The set functions change the switches from text arguments and report the
 * new state as JSON. Paths in the routes and switches have no leading slash.
 */
#include "devhttpservice.h"

#include "devlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

const char *const DevHttpService::kDefaultGuid = "9B2E5A10-E8C4-4F6D-B95A-C3E1D0F7A2B6";
const char *const DevHttpService::RefusedMessage = "服务维护中";

// A status without a case goes out with the phrase "Error", so a route that returns a new status
// needs a case here to get its own phrase.
QByteArray DevHttpService::reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

DevHttpService::DevHttpService(quint16 port, const QString &guid, QObject *parent)
    : QObject(parent)
    , m_requestedPort(port)
    , m_guid(guid)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &DevHttpService::acceptConnections);
}

bool DevHttpService::listen(QString *error)
{
    // Bound to the loopback address, so only this machine can connect. A requested port of 0 lets
    // the system choose one, which port() then reports.
    if (m_listener.listen(QHostAddress::LocalHost, m_requestedPort))
        return true;
    *error = QStringLiteral("HTTP port %1: %2").arg(m_requestedPort).arg(m_listener.errorString());
    return false;
}

quint16 DevHttpService::port() const
{
    return m_listener.isListening() ? m_listener.serverPort() : 0;
}

// Adding a path again replaces its route. Leave out the leading slash, as handle() strips it
// before the lookup.
void DevHttpService::add(const QString &path, Route route)
{
    m_routes.insert(path, std::move(route));
}

DevHttpReply DevHttpService::failure(int status, const QString &message)
{
    return { status, { { QStringLiteral("success"), false }, { QStringLiteral("message"), message } } };
}

// The checks run from the general to the particular: method, target, GUID, path. A caller without
// the right GUID therefore gets 403 whether or not the path exists. The target "/a/b?GUID=x" is
// looked up as "a/b".
DevHttpReply DevHttpService::handle(const QByteArray &method, const QByteArray &target, const QHostAddress &peer) const
{
    if (method != "GET")
        return failure(405, QStringLiteral("only GET is served"));
    const QUrl url(QString::fromLatin1(target), QUrl::TolerantMode);
    if (!url.isValid() || !target.startsWith('/'))
        return failure(400, QStringLiteral("bad request target"));
    DevHttpRequest request { url.path().mid(1), QUrlQuery(url), peer };
    if (request.value(QStringLiteral("GUID")) != m_guid)
        return failure(403, QStringLiteral("wrong access GUID"));
    const auto route = m_routes.constFind(request.path);
    if (route == m_routes.constEnd())
        return failure(404, QStringLiteral("no such service"));
    return (*route)(request);
}

void DevHttpService::acceptConnections()
{
    // Loops because more than one connection may be waiting when the signal arrives.
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // The socket deletes itself once disconnected, which can happen while its request is held;
        // answerHeld() checks for that.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// "GET /path?query HTTP/1.1" and headers up to the empty line; no body is read.
void DevHttpService::readRequest(QTcpSocket *socket)
{
    // One request per connection: bytes that come after the head are read and thrown away, also
    // while the request is held or left silent.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // A head may arrive in pieces; the part so far is kept in a property of the socket until the
    // empty line comes.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const int end = head.indexOf("\r\n\r\n");
    // Waits for more while the end is missing and the limit is not passed; beyond kMaxHeadBytes
    // the request gets 431.
    if (end < 0 && head.size() <= kMaxHeadBytes) {
        socket->setProperty("head", head);
        return;
    }
    // Set before the outcome is chosen, so later bytes can't start a second answer on this socket.
    socket->setProperty("answered", true);
    socket->setProperty("head", QVariant());
    if (end < 0) {
        DevLog::write(QStringLiteral("http request head too long, refused"));
        return send(socket, failure(431, QStringLiteral("request head too long")));
    }
    // Method, target and version: a target with a bare space makes four parts and gets 400.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        DevLog::write(QStringLiteral("http malformed request line, refused"));
        return send(socket, failure(400, QStringLiteral("malformed request line")));
    }
    // The query carries the access GUID: only the path goes into the log.
    const QByteArray path = requestLine.at(1).left(requestLine.at(1).indexOf('?'));
    // The connection stays open without a reply, so the client has to time out or hang up itself.
    if (m_silentPaths.contains(QString::fromLatin1(path.mid(1)))) {
        DevLog::write(QStringLiteral("http %1 unanswered (silence)").arg(QString::fromLatin1(path)));
        return;
    }
    if (m_heldPaths.contains(QString::fromLatin1(path.mid(1)))) {
        DevLog::write(QStringLiteral("http %1 held").arg(QString::fromLatin1(path)));
        // Method and target are kept so that answer() can run later as if the request had just
        // come in; refusal and flooding are judged at that time.
        m_held.append({ QString::fromLatin1(path.mid(1)), socket, requestLine.at(0), requestLine.at(1) });
        return;
    }
    // This call uses up one of the path's cuts, so it must run once per request. Silent and held
    // requests return earlier and use none.
    if (cutsLeft(QString::fromLatin1(path.mid(1)))) {
        DevLog::write(QStringLiteral("http %1 cut unanswered").arg(QString::fromLatin1(path)));
        return socket->disconnectFromHost();
    }
    answer(socket, requestLine.at(0), requestLine.at(1));
}

// Also the way out for held requests, which is why it does not look at the silence, hold or cut
// switches. A refused path skips handle(), so neither the method nor the GUID is checked: it gets
// HTTP 200 and "success" true, with RefusedStatus and the message in the body.
void DevHttpService::answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target)
{
    const QByteArray path = target.left(target.indexOf('?'));
    const DevHttpReply reply = m_refusedPaths.contains(QString::fromLatin1(path.mid(1)))
        ? DevHttpReply { 200,
              { { QStringLiteral("success"), true }, { QStringLiteral("status"), RefusedStatus },
                  { QStringLiteral("message"), QString::fromUtf8(RefusedMessage) } } }
        : handle(method, target, socket->peerAddress());
    DevLog::write(QStringLiteral("http %1 %2 status=%3 success=%4")
                      .arg(QString::fromLatin1(method), QString::fromLatin1(path))
                      .arg(reply.status)
                      .arg(reply.body.value(QStringLiteral("success")).toBool() ? 1 : 0));
    if (!m_floodedPaths.contains(QString::fromLatin1(path.mid(1))))
        return send(socket, reply);
    DevLog::write(QStringLiteral("http %1 answer flooded").arg(QString::fromLatin1(path)));
    // No Content-Length is sent, so the client can't tell where the body ends and goes on reading
    // the filler after the JSON. The status line is 200 whatever the reply's status.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n\r\n"
        + QJsonDocument(reply.body).toJson(QJsonDocument::Compact));
    // Each time the socket has written some bytes, flood() tops it up again; the call below only
    // starts this off.
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { flood(socket, &m_floodServed); });
    flood(socket, &m_floodServed);
}

// The answer to a valid command also carries the filler bytes queued so far, summed over the
// flooded connections.
QJsonObject DevHttpService::setFlooded(const QString &arguments)
{
    QJsonObject answer = switchPath(arguments, QStringLiteral("http-flood"), m_floodedPaths, QStringLiteral("flood"));
    if (!answer.contains(QStringLiteral("error")))
        answer.insert(QStringLiteral("served"), double(m_floodServed));
    return answer;
}

// Queues 64 KiB blocks until 256 KiB are waiting, so a slow reader does not make the buffer grow
// without end. The total stops at 1 GiB, which is 16384 blocks, counted across connections through
// the shared counter.
void DevHttpService::flood(QTcpSocket *socket, qint64 *served)
{
    static const QByteArray filler(64 * 1024, 'x');
    while (socket->bytesToWrite() < 4 * filler.size() && *served < (qint64(1) << 30)) {
        socket->write(filler);
        *served += filler.size();
    }
}

QJsonObject DevHttpService::setRefused(const QString &arguments)
{
    return switchPath(arguments, QStringLiteral("http-refuse"), m_refusedPaths, QStringLiteral("refused"));
}

// "on" holds new requests for the path, "next" answers the oldest held one and leaves the path's
// switch as it is, and "off" lifts the hold and answers the path's waiting requests.
QJsonObject DevHttpService::setHeld(const QString &arguments)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2
        || (words.at(1) != QLatin1String("next") && words.at(1) != QLatin1String("on")
            && words.at(1) != QLatin1String("off")))
        return { { QStringLiteral("error"), QStringLiteral("usage: http-hold <path> on|off|next") } };
    const QString &path = words.at(0);
    int answered = 0;
    if (words.at(1) == QLatin1String("on")) {
        m_heldPaths.insert(path);
    } else if (words.at(1) == QLatin1String("off")) {
        m_heldPaths.remove(path);
        answered = answerHeld(path, -1);
    } else {
        answered = answerHeld(path, 1);
    }
    return { { QStringLiteral("path"), path }, { QStringLiteral("held"), m_heldPaths.contains(path) },
        { QStringLiteral("answered"), answered } };
}

// A negative count means no limit, and an empty path matches any request. With a, b, a held,
// answerHeld("a", 1) answers the first a and leaves b, a. Returns the number answered.
int DevHttpService::answerHeld(const QString &path, int count)
{
    int answered = 0;
    for (int i = 0; i < m_held.size() && (count < 0 || answered < count);) {
        // The index moves on only here; takeAt() below shifts the next request into the same
        // place.
        if (!path.isEmpty() && m_held.at(i).path != path) {
            ++i;
            continue;
        }
        const HeldRequest held = m_held.takeAt(i);
        // A client that has gone is dropped from the list without being counted, so "next" moves
        // on to the next live one.
        if (!held.socket || held.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        answer(held.socket, held.method, held.target);
        ++answered;
    }
    return answered;
}

QJsonObject DevHttpService::setSilent(const QString &arguments)
{
    return switchPath(arguments, QStringLiteral("http-silence"), m_silentPaths, QStringLiteral("silent"));
}

QJsonObject DevHttpService::setCut(const QString &arguments)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool number = false;
    // value(1) gives an empty string when the word is missing, so this is fine before the size
    // check; "off" leaves number false.
    const int count = words.value(1).toInt(&number);
    if (words.size() != 2 || (words.at(1) != QLatin1String("off") && (!number || count < 0)))
        return { { QStringLiteral("error"), QStringLiteral("usage: http-cut <path> N|off") } };
    // A count of 0 has the same effect as "off", so a stored count starts at 1 or more, as
    // cutsLeft() needs.
    if (number && count > 0)
        m_cutPaths.insert(words.at(0), count);
    else
        m_cutPaths.remove(words.at(0));
    return { { QStringLiteral("path"), words.at(0) }, { QStringLiteral("cut"), m_cutPaths.value(words.at(0)) } };
}

// Uses up one cut. With N = 2 the first two calls return true, the second also removes the entry,
// and the third returns false.
bool DevHttpService::cutsLeft(const QString &path)
{
    const auto cut = m_cutPaths.find(path);
    if (cut == m_cutPaths.end())
        return false;
    if (--cut.value() == 0)
        m_cutPaths.erase(cut);
    return true;
}

// Shared by the on/off switches. The path is stored as typed and compared without a leading slash,
// and the key in the answer tells whether the path is now in the set.
QJsonObject DevHttpService::switchPath(
    const QString &arguments, const QString &command, QSet<QString> &paths, const QString &key)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2 || (words.at(1) != QLatin1String("on") && words.at(1) != QLatin1String("off")))
        return { { QStringLiteral("error"), QStringLiteral("usage: %1 <path> on|off").arg(command) } };
    if (words.at(1) == QLatin1String("on"))
        paths.insert(words.at(0));
    else
        paths.remove(words.at(0));
    return { { QStringLiteral("path"), words.at(0) }, { key, paths.contains(words.at(0)) } };
}

// Writes the reply and closes the connection. With a list name the list is spliced in as the last
// member of the body object, either from listJson or piece by piece through writeList, which takes
// precedence when set.
void DevHttpService::send(QTcpSocket *socket, const DevHttpReply &reply)
{
    QByteArray body = QJsonDocument(reply.body).toJson(QJsonDocument::Compact);
    const bool streamed = !reply.listName.isEmpty() && reply.writeList;
    if (!reply.listName.isEmpty()) {
        body.chop(1); // the closing brace
        // An empty object leaves just "{", which must not be followed by a comma.
        if (body.size() > 1)
            body += ',';
        // Putting the name in a one-element array lets the JSON writer quote and escape it:
        // ["rows"] without its brackets is "rows". The body {"success":true} thus becomes
        // {"success":true,"rows": before the list.
        body += QJsonDocument(QJsonArray { reply.listName }).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ':';
        if (!streamed)
            body += reply.listJson + '}';
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
    response += "Content-Type: application/json; charset=utf-8\r\n";
    // The length of a streamed list is not known yet; the closing connection marks its end
    // instead.
    if (!streamed)
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    socket->write(response + body);
    if (streamed) {
        socket->flush();
        reply.writeList([socket](const QByteArray &piece) {
            socket->write(piece);
            // Hands each piece to the system at once, as the event loop does not run while
            // writeList() is busy.
            socket->flush();
        });
        // Closes the object whose brace was chopped off above.
        socket->write("}");
    }
    // Qt sends the bytes still waiting before it closes the socket.
    socket->disconnectFromHost();
}
