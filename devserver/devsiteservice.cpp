/*
 * Serves a few HTTP pages and takes log uploads on the loopback address. acceptConnections gives a
 * socket a Pending entry, readRequest gathers bytes there until head and body are complete, answer
 * splits the request line, handle chooses a Reply, and send writes it, then closes the connection
 * or floods it. handle touches no socket, so it also works without a connection. The counters, map
 * queries and uploads it records are what the commands of registerControl report. Those commands
 * hold a reference to the service, which must therefore outlive them.
 */
#include "devsiteservice.h"

#include "devcontrol.h"
#include "devfunccatalogue.h"
#include "devhttpservice.h"
#include "devlog.h"

#include <QDir>
#include <QJsonArray>
#include <QSaveFile>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamWriter>

const char *const DevSiteService::kUploadSuccess = "上传成功";

namespace {

// Matched as the end of a path, so the file is found under whatever folder the client puts before
// it.
const QByteArray VersionFileName = "/upgrade_enterprise.xml";
const QString UploadPath = QStringLiteral("/ekvomanage/index.php");
// Compared with the decoded "s" parameter, so a client may send its slashes as they are or
// percent-encoded.
const QString UploadRoute = QStringLiteral("/home/user/webinserbuginfo");
// acceptUpload asks for all of these as text parts; an empty value is enough, a missing part is
// not.
const char *const UploadFields[] = { "phone", "name", "ekid", "orgid", "createtime", "os" };
const QByteArray TextType = "text/plain; charset=utf-8";
const QString StaticMapPath = QStringLiteral("/v3/staticmap");
// The pages the client's menu opens in the browser: web management and the mobile download.
const QString ManagePath = QStringLiteral("/ekvomanage/");
const QString MobilePath = QStringLiteral("/download/mobile");
// The catalogue's web application: a page with a title of its own, so a client can tell it loaded.
const char *const SitePage = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>企业主页</title></head>"
                             "<body><h1>企业主页</h1><p>欢迎使用企业应用。</p></body></html>\n";

// A 2x2 opaque blue PNG: what a map picture is to a client, without a map.
const unsigned char StaticMapPng[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a,
    0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x30, 0x28, 0x38, 0x00, 0x44, 0x0c, 0x10,
    0x0a, 0x00, 0x24, 0x4e, 0x05, 0x81, 0x32, 0x0d, 0xa7, 0x1a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae,
    0x42, 0x60, 0x82 };

DevSiteService::Reply textReply(int status, const QString &text)
{
    return { status, TextType, text.toUtf8() };
}

DevSiteService::Reply pageReply(const QString &title, const QString &text)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the title stays plain
    // text. Escaping keeps markup characters in either text from being read as tags.
    const QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1><p>%2</p></body></html>")
                             .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    return { 200, "text/html; charset=utf-8", page.toUtf8() };
}

// The value of one header of a request head (names compared without case); empty when missing.
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    const QList<QByteArray> lines = head.split('\n');
    // Starts at 1 to skip the request line. A caller whose text has no such line must put one in
    // front, and name must be given in lower case, since the header's name is lowered before
    // comparing.
    for (int i = 1; i < lines.size(); ++i) {
        // Splitting at '\n' leaves a '\r' at the end of the line, which trimmed() removes.
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// The parameters of a header value ("form-data; name=\"a\";filename=\"b\""), quoted values
// unquoted; a ';' inside quotes belongs to the value. The first item is the value itself, under "".
QHash<QByteArray, QByteArray> headerParameters(const QByteArray &value)
{
    QHash<QByteArray, QByteArray> parameters;
    QList<QByteArray> items;
    QByteArray current;
    bool quoted = false;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // The quote is still appended below, so that the second loop can see it and strip the
        // pair. For example, form-data; name="a;b" splits into two items, not three.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            items.append(current.trimmed());
            current.clear();
            continue;
        }
        current.append(c);
    }
    items.append(current.trimmed());
    parameters.insert(QByteArray(), items.value(0).toLower());
    for (int i = 1; i < items.size(); ++i) {
        // Items without a name before '=' are skipped. Names are lowered but values keep their
        // case, which matters for a boundary.
        const int equals = items.at(i).indexOf('=');
        if (equals <= 0)
            continue;
        QByteArray parameter = items.at(i).mid(equals + 1).trimmed();
        if (parameter.size() >= 2 && parameter.startsWith('"') && parameter.endsWith('"'))
            parameter = parameter.mid(1, parameter.size() - 2);
        // insert replaces, so the last of several parameters with one name wins.
        parameters.insert(items.at(i).left(equals).trimmed().toLower(), parameter);
    }
    return parameters;
}

// One part: headers, an empty line, the content. False without a form-data disposition naming it.
bool parsePart(const QByteArray &raw, DevSiteService::FormPart *part)
{
    const int split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        return false;
    // The added "\n" stands for the request line that headerValue skips; without it the part's
    // first header would be missed.
    const QByteArray disposition = headerValue("\n" + raw.left(split), "content-disposition");
    const QHash<QByteArray, QByteArray> parameters = headerParameters(disposition);
    if (parameters.value(QByteArray()) != "form-data" || !parameters.contains("name"))
        return false;
    part->name = QString::fromUtf8(parameters.value("name"));
    // The presence of the parameter decides, not its value, so a part with an empty filename still
    // counts as a file.
    part->isFile = parameters.contains("filename");
    part->fileName = QString::fromUtf8(parameters.value("filename"));
    // The content starts after the four bytes of the empty line and may itself contain further
    // empty lines, as the first one was the split.
    part->body = raw.mid(split + 4);
    return true;
}

} // namespace

DevSiteService::DevSiteService(quint16 port, const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_requestedPort(port)
    , m_dataFolder(dataFolder)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &DevSiteService::acceptConnections);
}

bool DevSiteService::listen(QString *error)
{
    // Port 0 lets the system choose a free port, which port() then reports. error is written on
    // failure alone and must not be null then.
    if (m_listener.listen(QHostAddress::LocalHost, m_requestedPort))
        return true;
    *error = QStringLiteral("site port %1: %2").arg(m_requestedPort).arg(m_listener.errorString());
    return false;
}

quint16 DevSiteService::port() const
{
    return m_listener.isListening() ? m_listener.serverPort() : 0;
}

void DevSiteService::setVersion(const QString &version, const QString &description)
{
    m_version = version;
    m_description = description;
}

QByteArray DevSiteService::versionFile() const
{
    // The stream writer escapes the version and notes, so characters such as '<' and '&' in them
    // keep the XML well formed.
    QByteArray file;
    QXmlStreamWriter writer(&file);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("RootNode"));
    writer.writeTextElement(QStringLiteral("MainVersion"), m_version);
    writer.writeTextElement(QStringLiteral("description"), m_description);
    writer.writeEndElement();
    writer.writeEndDocument();
    return file;
}

void DevSiteService::setUploadAnswer(const QString &answer)
{
    m_uploadAnswer = answer;
}

bool DevSiteService::parseForm(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts)
{
    // The list behind parts is replaced only when the whole body has been read, so a false result
    // leaves the caller's list as it was.
    const QHash<QByteArray, QByteArray> type = headerParameters(contentType);
    const QByteArray boundary = type.value("boundary");
    if (type.value(QByteArray()) != "multipart/form-data" || boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter))
        return false;
    // at stands just after a delimiter at the top of each round: "--" there ends the form, a line
    // break opens another part. With boundary X and a body that starts "--X", it begins at 3.
    int at = delimiter.size();
    QList<FormPart> found;
    for (;;) {
        if (body.mid(at, 2) == "--")
            break;
        if (body.mid(at, 2) != "\r\n")
            return false;
        at += 2;
        // The line break before a delimiter belongs to the delimiter, not to the content, so a
        // file keeps its exact bytes. If it is found at 15 with boundary X, the part ends there
        // and at moves to 15 + 2 + 3 = 20.
        const int next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0)
            return false;
        FormPart part;
        if (!parsePart(body.mid(at, next - at), &part))
            return false;
        found.append(part);
        at = next + 2 + delimiter.size();
    }
    *parts = found;
    return true;
}

DevSiteService::Reply DevSiteService::handle(
    const QByteArray &method, const QByteArray &target, const QByteArray &contentType, const QByteArray &body)
{
    // fromLatin1 maps one byte to one character, so no byte of the target is lost before QUrl
    // reads it.
    const QUrl url(QString::fromLatin1(target), QUrl::TolerantMode);
    if (!url.isValid() || !target.startsWith('/'))
        return textReply(400, QStringLiteral("bad request target"));
    const QString path = url.path();
    // The path is matched before the method, so a known page asked for with the wrong method gives
    // 405 and an unknown one gives 404.
    if (path.endsWith(QString::fromLatin1(VersionFileName))) {
        if (method != "GET")
            return textReply(405, QStringLiteral("only GET is served here"));
        return { 200, "text/xml; charset=utf-8", versionFile() };
    }
    // Both the path and the route must match; the same path with another "s" falls through to the
    // 404 at the end.
    if (path == UploadPath && QUrlQuery(url).queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded) == UploadRoute) {
        if (method != "POST")
            return textReply(405, QStringLiteral("only POST is served here"));
        return acceptUpload(contentType, body);
    }
    // An exact comparison, so the upload path, which begins with ManagePath, is not caught here.
    if (path == ManagePath || path == MobilePath) {
        if (method != "GET")
            return textReply(405, QStringLiteral("only GET is served here"));
        return path == ManagePath
            ? pageReply(QStringLiteral("Ekvo 管理后台"), QStringLiteral("这是测试服务的管理后台，组织和帐号由它的种子数据给出。"))
            : pageReply(QStringLiteral("Ekvo 移动端下载"), QStringLiteral("测试服务不提供移动端安装包。"));
    }
    if (path == QLatin1String(DevFuncCatalogue::kSitePagePath)) {
        if (method != "GET")
            return textReply(405, QStringLiteral("only GET is served here"));
        // Counted for the "site-pages" command, which lets a test see that a client really fetched
        // the page.
        ++m_sitePages;
        DevLog::write(QStringLiteral("application page served"));
        return { 200, "text/html; charset=utf-8", QByteArray(SitePage) };
    }
    if (path == StaticMapPath) {
        if (method != "GET")
            return textReply(405, QStringLiteral("only GET is served here"));
        ++m_staticMaps;
        logStaticMap(QUrlQuery(url));
        // The length is given because the array contains zero bytes, at which a plain C string
        // would end.
        return { 200, "image/png",
            QByteArray(reinterpret_cast<const char *>(StaticMapPng), int(sizeof(StaticMapPng))) };
    }
    return textReply(404, QStringLiteral("no such page"));
}

// Each query as the map service would read it; the key is logged by its length only, and kept for
// the control channel.
void DevSiteService::logStaticMap(const QUrlQuery &query)
{
    QJsonObject entry;
    QStringList fields;
    for (const char *name : { "location", "zoom", "size", "markers", "key" }) {
        const QString key = QString::fromLatin1(name);
        // A parameter that is absent gives an empty text, so an entry has all five names whatever
        // the client sent.
        const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
        entry.insert(key, value);
        fields << key + QLatin1Char('=')
                + (key == QLatin1String("key") ? QStringLiteral("<%1 characters>").arg(value.size()) : value);
    }
    m_staticMapQueries.append(entry);
    DevLog::write(QStringLiteral("static map ") + fields.join(QLatin1Char(' ')));
}

// The form must carry every field and a file that is not empty.
DevSiteService::Reply DevSiteService::acceptUpload(const QByteArray &contentType, const QByteArray &body)
{
    QList<FormPart> parts;
    if (!parseForm(contentType, body, &parts))
        return textReply(400, QStringLiteral("上传失败：not a multipart form"));
    Upload upload;
    // Points into parts, which is not changed after the loop, so the pointer stays valid until the
    // upload is stored.
    const FormPart *file = nullptr;
    for (const FormPart &part : parts) {
        // The last file part named "file" is taken, and file parts with other names are ignored.
        // Text parts are all kept, including those that UploadFields does not list.
        if (part.isFile && part.name == QLatin1String("file"))
            file = &part;
        else if (!part.isFile)
            upload.fields.insert(part.name, QString::fromUtf8(part.body));
    }
    for (const char *field : UploadFields) {
        if (!upload.fields.contains(QLatin1String(field)))
            return textReply(400, QStringLiteral("上传失败：missing field %1").arg(QLatin1String(field)));
    }
    if (!file || file->body.isEmpty())
        return textReply(400, QStringLiteral("上传失败：no file"));
    upload.fileName = file->fileName;
    upload.size = file->body.size();
    // Stored before it is appended: store numbers the file from the size of m_uploads, so a failed
    // attempt leaves its number to the next upload.
    upload.path = store(file->body);
    if (upload.path.isEmpty())
        return textReply(500, QStringLiteral("上传失败：cannot store"));
    m_uploads.append(upload);
    DevLog::write(
        QStringLiteral("log upload ekid=%1 size=%2").arg(upload.fields.value("ekid").toString()).arg(upload.size));
    return textReply(200, m_uploadAnswer.isEmpty() ? QString::fromUtf8(kUploadSuccess) : m_uploadAnswer);
}

// Under a name of our own: nothing the client sends reaches the path.
QString DevSiteService::store(const QByteArray &content)
{
    const QString folder = m_dataFolder + QStringLiteral("/logupload");
    if (!QDir().mkpath(folder))
        return QString();
    // The first upload becomes 1.7z, the second 2.7z. QSaveFile writes to a temporary file and
    // renames it in commit(), so a failed write leaves no partial archive under the final name.
    QSaveFile file(folder + QStringLiteral("/%1.7z").arg(m_uploads.size() + 1));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QString();
    return file.fileName();
}

void DevSiteService::acceptConnections()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        // The entry must exist before readyRead can fire, as readRequest ignores a socket without
        // one.
        m_pending.insert(socket, Pending());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            // Deleted later because this runs inside a signal of the same socket.
            socket->deleteLater();
        });
    }
}

// The head up to the empty line, then Content-Length bytes of body.
void DevSiteService::readRequest(QTcpSocket *socket)
{
    const auto found = m_pending.find(socket);
    if (found == m_pending.end())
        return;
    Pending &pending = found.value();
    // One request per connection: whatever arrives after the answer is read and thrown away.
    if (pending.answered) {
        socket->readAll();
        return;
    }
    pending.data += socket->readAll();
    // Data may come in any number of pieces, so headEnd and bodyLength are kept between calls and
    // the head is examined once.
    if (pending.headEnd < 0) {
        pending.headEnd = pending.data.indexOf("\r\n\r\n");
        if (pending.headEnd < 0) {
            // The limit applies while the empty line has not been seen; up to it, the method
            // simply waits for more data.
            if (pending.data.size() > kMaxHeadBytes) {
                pending.answered = true;
                send(socket, textReply(431, QStringLiteral("request head too long")));
            }
            return;
        }
        const QByteArray length = headerValue(pending.data.left(pending.headEnd), "content-length");
        bool ok = true;
        // Without the header the body is taken as empty. A length that is not a number clears ok
        // and gives 411, while a negative one or one above 64 MiB gives 413.
        pending.bodyLength = length.isEmpty() ? 0 : length.toLongLong(&ok);
        if (!ok || pending.bodyLength < 0 || pending.bodyLength > kMaxBodyBytes) {
            pending.answered = true;
            send(socket, textReply(ok ? 413 : 411, QStringLiteral("bad or too large body length")));
            return;
        }
    }
    const int bodyStart = pending.headEnd + 4;
    // Waits for the rest of the body; bytes beyond bodyLength are later left out by mid().
    if (pending.data.size() - bodyStart < pending.bodyLength)
        return;
    // Set before answering, and pending is not used after answer(): closing the socket can emit
    // disconnected, which removes the entry this reference points to.
    pending.answered = true;
    const QByteArray head = pending.data.left(pending.headEnd);
    const QByteArray body = pending.data.mid(bodyStart, int(pending.bodyLength));
    pending.data.clear();
    answer(socket, head, body);
}

void DevSiteService::answer(QTcpSocket *socket, const QByteArray &head, const QByteArray &body)
{
    const int lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> requestLine = (lineEnd < 0 ? head : head.left(lineEnd)).split(' ');
    // Exactly three words are needed, as in "GET /download/mobile HTTP/1.1"; a doubled space makes
    // a fourth, empty word and is refused.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        DevLog::write(QStringLiteral("site malformed request line, refused"));
        return send(socket, textReply(400, QStringLiteral("malformed request line")));
    }
    const Reply reply = handle(requestLine.at(0), requestLine.at(1), headerValue(head, "content-type"), body);
    // The query is cut off before logging, since it can hold the map key that logStaticMap logs by
    // length alone.
    const QByteArray path = requestLine.at(1).split('?').first();
    DevLog::write(QStringLiteral("site %1 %2 status=%3")
                      .arg(QString::fromLatin1(requestLine.at(0)), QString::fromLatin1(path))
                      .arg(reply.status));
    send(socket, reply);
}

void DevSiteService::send(QTcpSocket *socket, const Reply &reply)
{
    QByteArray response
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + DevHttpService::reasonOf(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    // A flooded answer has no length to announce, so the client can only read on until the
    // connection closes.
    if (!m_flood)
        response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    socket->write(response + reply.body);
    if (!m_flood) {
        // disconnectFromHost first sends what is still buffered, so the answer is not cut off by
        // closing.
        socket->disconnectFromHost();
        return;
    }
    DevLog::write(QStringLiteral("site answer flooded"));
    // Written bytes trigger the next call, so sending keeps pace with the client. The call below
    // starts the cycle, and the connection ends with the socket, its context object.
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { DevHttpService::flood(socket, &m_floodServed); });
    DevHttpService::flood(socket, &m_floodServed);
}

QJsonObject DevSiteService::uploadsJson() const
{
    QJsonArray list;
    for (const Upload &upload : m_uploads) {
        list.append(
            QJsonObject { { QStringLiteral("fields"), upload.fields }, { QStringLiteral("fileName"), upload.fileName },
                { QStringLiteral("size"), double(upload.size) }, { QStringLiteral("path"), upload.path } });
    }
    return { { QStringLiteral("uploads"), list } };
}

void DevSiteService::registerControl(DevControl &control, DevSiteService &site)
{
    control.add(QStringLiteral("update-version"), [&site](const QString &arguments) {
        // "2.1 new notes" sets version 2.1 and the notes "new notes"; "2.1" alone keeps the
        // earlier notes.
        const int space = arguments.indexOf(QLatin1Char(' '));
        const QString version = space < 0 ? arguments : arguments.left(space);
        const QString notes = space < 0 ? site.m_description : arguments.mid(space + 1);
        site.setVersion(version, notes);
        return QJsonObject { { QStringLiteral("version"), version }, { QStringLiteral("description"), notes } };
    });
    control.add(QStringLiteral("static-maps"),
        [&site](const QString &) {
            return QJsonObject { { QStringLiteral("served"), site.m_staticMaps },
                { QStringLiteral("queries"), site.m_staticMapQueries } };
        });
    control.add(QStringLiteral("site-pages"),
        [&site](const QString &) { return QJsonObject { { QStringLiteral("served"), site.m_sitePages } }; });
    control.add(QStringLiteral("site-flood"), [&site](const QString &arguments) {
        // Without an argument the command just reports. "on" starts flooding, and any other text
        // stops it.
        if (!arguments.isEmpty())
            site.m_flood = arguments == QLatin1String("on");
        // The count restarts at each "on", and stays readable after flooding is switched off.
        if (site.m_flood && arguments == QLatin1String("on"))
            site.m_floodServed = 0;
        return QJsonObject { { QStringLiteral("flood"), site.m_flood }, { QStringLiteral("served"), double(site.m_floodServed) } };
    });
    control.add(QStringLiteral("log-uploads"), [&site](const QString &) { return site.uploadsJson(); });
    control.add(QStringLiteral("log-upload-answer"), [&site](const QString &arguments) {
        site.setUploadAnswer(arguments);
        // Reports the text that uploads will get, so an empty argument shows the default answer.
        return QJsonObject { { QStringLiteral("answer"),
            arguments.isEmpty() ? QString::fromUtf8(kUploadSuccess) : arguments } };
    });
}
