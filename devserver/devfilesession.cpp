/*
 * Serves one client connection of the file server. Bytes from the socket pass through the packager
 * into payloads; handle() separates upload chunks from other messages, and handlers that need a
 * log-in are reached only through admits(). A log-in sets the account, organisation and transfer
 * type the handlers work with, and resetLogin() undoes it together with a running upload, download
 * and online pairing. Uploads are appended under a name claimed from the server, downloads are
 * pushed as the socket's buffer drains, and online messages go to the server's relay. The fault
 * switches can force errors, silence, a hold or a cut along the way. When the client closes, its
 * remaining messages are handled before the log-in is reset and closed() is emitted.
 */
#include "devfilesession.h"

#include "devfileserver.h"
#include "devfilestore.h"
#include "devlog.h"
#include "devserver.h"
#include "devstate.h"
#include "ekfilechunkwriter.h"
#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "ekflatjsonreader.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace EKSDK_NAMESPACE;

namespace {

// Both the largest upload chunk accepted and the length of every download chunk but the last.
const int kChunkSize = EkFileMessage::ChunkSize;
// Download chunks are framed while the connection holds less than this.
const qint64 kMaxBuffered = 2 * 1024 * 1024;
// Taken from the socket per round of reading, and the size of the receive buffers while reading is
// stopped.
const qint64 kReadPiece = 64 * 1024;
// The error of a refusal when no fault switch forces another one.
const int kRefused = 1;

QString text(const QJsonObject &json, const char *key)
{
    // A missing member, or one that is not a JSON string, reads as empty: an ekid sent as a number
    // is therefore refused as an unknown account.
    return json.value(QLatin1String(key)).toString();
}

// A whole non-negative number, given as a JSON number or as decimal text.
qint64 integerOf(const QJsonValue &value, bool *ok)
{
    // The text "12" gives 12; "-1", "1.5" and text without digits give 0 with ok false.
    if (value.isString()) {
        const qint64 number = value.toString().toLongLong(ok);
        *ok = *ok && number >= 0;
        return *ok ? number : 0;
    }
    // The default of -1 makes a missing member fail the range test. The upper bound lies just
    // below 2^53, up to which a double holds each whole number exactly; 4096.0 passes, 1.5 does
    // not.
    const double number = value.toDouble(-1);
    *ok = value.isDouble() && number >= 0 && number < 9.0e15 && std::floor(number) == number;
    return *ok ? qint64(number) : 0;
}

QString serverTime(const DevFileFaults &faults)
{
    // Local time moved by the switched offset in seconds: with 3600 the client is told a time one
    // hour ahead.
    return QDateTime::currentDateTime().addSecs(faults.clockOffset()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The members worth a log line: everything but the password, as compact JSON.
QString summary(QJsonObject json)
{
    // The object is taken by value, so the message that is still to be handled keeps these
    // members.
    json.remove(QStringLiteral("password"));
    // The log lines that use the summary print the action themselves.
    json.remove(QStringLiteral("action"));
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

} // namespace

void DevFileSession::write(const QString &line)
{
    // Chunks counted so far happened before this line, so their line goes out first and the log
    // keeps the order of events.
    writeChunkLine();
    log(line);
}

// Upload chunks are logged as one line per transfer: the number of chunks, their sizes (equal
// ones counted together), their packet numbers (runs as first-last) and the last chunk's members.
void DevFileSession::noteChunk(int packId, const QByteArray &payload, int size)
{
    ChunkLine &pending = m_chunkLine;
    ++pending.chunks;
    pending.bytes += size;
    // Sizes 1000, 1000, 300 become "1000*2,300": the second 1000 extends the run, the 300 closes
    // it and starts another.
    if (size == pending.runSize) {
        ++pending.runCount;
    } else {
        // Has to come before runSize is overwritten, as the flush still writes the old size.
        pending.flushSizeRun();
        pending.runSize = size;
        pending.runCount = 1;
    }
    // Packet numbers 1, 2, 3, 7 become "1-3,7". The flag is needed because no number could stand
    // for "no run yet": -1 is recorded too, for a chunk without a usable packid.
    if (pending.packIdRunOpen && packId == pending.lastPackId + 1) {
        pending.lastPackId = packId;
    } else {
        pending.flushPackIdRun();
        pending.firstPackId = pending.lastPackId = packId;
        pending.packIdRunOpen = true;
    }
    // Only the newest payload is kept, still encoded; writeChunkLine() decodes it once per line
    // instead of once per chunk.
    pending.lastChunk = payload;
}

void DevFileSession::ChunkLine::flushSizeRun()
{
    // Nothing counted since the last flush, so there is no entry to add and no comma either.
    if (runCount == 0)
        return;
    if (!sizes.isEmpty())
        sizes += QLatin1Char(',');
    sizes += runCount > 1 ? QStringLiteral("%1*%2").arg(runSize).arg(runCount) : QString::number(runSize);
    runCount = 0;
}

void DevFileSession::ChunkLine::flushPackIdRun()
{
    if (!packIdRunOpen)
        return;
    // A closed run is written once; a second flush returns above.
    packIdRunOpen = false;
    if (!packIds.isEmpty())
        packIds += QLatin1Char(',');
    packIds += firstPackId == lastPackId ? QString::number(firstPackId)
                                         : QStringLiteral("%1-%2").arg(firstPackId).arg(lastPackId);
}

void DevFileSession::writeChunkLine()
{
    // Called before every log line and at the end of the connection, mostly with nothing pending.
    if (m_chunkLine.chunks == 0)
        return;
    // Leaves a fresh record behind, so the next chunk starts a new line with its own totals.
    ChunkLine pending = std::exchange(m_chunkLine, ChunkLine());
    // The last run of each kind is still open at this point and would be missing from the line.
    pending.flushSizeRun();
    pending.flushPackIdRun();
    log(QStringLiteral("file recv %1 action=%2 data=%3 chunks=%4 sizes=%5 packids=%6 %7")
            .arg(m_origin)
            .arg(ActionUploadData)
            .arg(pending.bytes)
            .arg(pending.chunks)
            .arg(pending.sizes, pending.packIds, summary(EkFileMessage::decode(pending.lastChunk).json())));
}

void DevFileSession::log(QString line)
{
    // Names and other members come from the client; a line break in one of them would otherwise
    // split the log entry.
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    DevLog::write(line);
}

DevFileSession::DevFileSession(DevFileServer &server, QTcpSocket *socket, int id)
    : m_server(server)
    , m_socket(socket)
    , m_id(id)
    , m_origin(QStringLiteral("tcp/file %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
{
    // The session owns the socket from here on; it is deleted with the session's other children,
    // after the destructor body has run.
    m_socket->setParent(this);
    // A second descriptor keeps the system's connection open once Qt has closed its own, so that
    // readWhatIsLeft() can still receive what had arrived. If the call fails the value is -1 and
    // that last reading is left out.
    m_spareDescriptor = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    connect(m_socket, &QTcpSocket::readyRead, this, &DevFileSession::readAvailable);
    // Drives the download: each time the socket has written something, the freed room is filled
    // with further chunks.
    connect(m_socket, &QTcpSocket::bytesWritten, this, &DevFileSession::sendDownloadChunks);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        // Must run while the log-in and the upload still stand, as late chunks belong to them.
        // Only then are the chunk line written and the log-in reset, and closed() comes last, when
        // nothing is held any more.
        readWhatIsLeft();
        writeChunkLine();
        resetLogin();
        emit closed(this);
    });
}

// The server forgets what the session held before it lets it go.
DevFileSession::~DevFileSession()
{
    // The socket outlives this body and may still report its disconnection while it is deleted;
    // without this the handlers would run on a session half destroyed.
    m_socket->disconnect(this);
    writeChunkLine();
    // Still open only if readWhatIsLeft() has not taken it; Qt knows nothing of this descriptor
    // and would not close it.
    if (m_spareDescriptor >= 0)
        ::close(m_spareDescriptor);
}

QString DevFileSession::origin() const
{
    return m_origin;
}

QString DevFileSession::intranetAddress() const
{
    // The address the client reported at log-in goes first; without one, the address its
    // connection comes from is used.
    return m_reportedAddress.isEmpty() ? peerAddress() : m_reportedAddress;
}

quint16 DevFileSession::intranetPort() const
{
    // Port 0 counts as not reported.
    return m_reportedPort == 0 ? peerPort() : m_reportedPort;
}

QString DevFileSession::peerAddress() const
{
    return m_socket->peerAddress().toString();
}

quint16 DevFileSession::peerPort() const
{
    return m_socket->peerPort();
}

void DevFileSession::send(const QJsonObject &json, const QByteArray &data)
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return; // an answer to what was read after the close
    const QByteArray message = EkFileMessage(json, data).encode();
    const QByteArray frame = message.isNull() ? QByteArray() : m_packager.pack(message);
    // A null array from either step means that the message does not fit its format; it is logged
    // and nothing is written.
    if (frame.isNull()) {
        write(QStringLiteral("file send %1 action=%2 refused: too large")
                .arg(m_origin)
                .arg(json.value(QStringLiteral("action")).toInt()));
        return;
    }
    m_socket->write(frame);
}

void DevFileSession::close()
{
    // Set before abort(), which emits disconnected at once; readWhatIsLeft() runs inside that call
    // and has to see the flag.
    m_closedHere = true;
    m_socket->abort();
}

// The packager drops each frame from the front of its buffer; fed a few frames at a time it never
// moves much.
void DevFileSession::readAvailable()
{
    const DevLog::Batch batch;
    // Each condition is tested again per piece, since a handled message may have cut or closed the
    // connection.
    while (!m_cutDone && !m_readStopped && m_socket->bytesAvailable() > 0
        && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_packager.appendFrom(m_socket, kReadPiece);
        for (const QByteArray &payload : DevServer::takePayloads(m_packager)) {
            handle(payload);
            // After a cut or a close the remaining payloads of this piece are dropped. A stop of
            // the reading, by contrast, takes effect only before the next piece.
            if (m_cutDone || m_socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }
    // The answers to what was read leave together, now rather than on the next turn of the loop.
    m_socket->flush();
}

void DevFileSession::setReading(bool reading)
{
    // The member holds the opposite of the argument, so this is the case where nothing changes.
    if (reading == !m_readStopped)
        return;
    m_readStopped = !reading;
    write(QStringLiteral("file %1 %2").arg(m_origin, reading ? QStringLiteral("read again") : QStringLiteral("not read")));
    // Stopped, the socket takes no more than a piece from the system, and the system's window
    // for this connection stays small, so that the client's writes back up into its own queue.
    m_socket->setReadBufferSize(reading ? 0 : kReadPiece);
    // Data already waiting need not raise readyRead again, so reading is restarted here. It is
    // queued, so that no message is handled inside the caller's own call.
    if (!reading)
        m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(kReadPiece));
    else
        QMetaObject::invokeMethod(this, &DevFileSession::readAvailable, Qt::QueuedConnection);
}

// Messages that came before the client's close are handled as if read in time; the connection ends
// only once the spare descriptor is closed too. A connection closed here reads nothing more.
void DevFileSession::readWhatIsLeft()
{
    // Taking the descriptor out makes a second call do nothing and leaves the destructor nothing
    // to close.
    const int descriptor = std::exchange(m_spareDescriptor, -1);
    if (descriptor < 0)
        return;
    if (!m_closedHere && !m_cutDone) {
        // What Qt had buffered was received earlier than anything recv() still finds, so it has to
        // enter the packager first.
        if (m_socket->isOpen())
            m_packager.appendData(m_socket->readAll());
        QByteArray piece(int(kReadPiece), Qt::Uninitialized);
        // The calls never wait, and the total is bounded: with full pieces of 64 KiB the loop ends
        // after 32 of them, at 2 MiB.
        for (qint64 total = 0; total < kMaxBuffered;) {
            const ssize_t got = ::recv(descriptor, piece.data(), size_t(piece.size()), MSG_DONTWAIT);
            if (got <= 0)
                break; // all read, the end, or the reset after the last byte
            m_packager.appendData(piece.left(int(got)));
            total += got;
        }
        // The handlers work as usual and chunks are still stored; only their answers are
        // suppressed, because the socket is unconnected by now.
        for (const QByteArray &payload : DevServer::takePayloads(m_packager)) {
            handle(payload);
            if (m_cutDone)
                break;
        }
    }
    ::close(descriptor);
}

// Upload chunks are read without building a JSON object. Whatever readUploadChunk() declines goes
// through the full decoder, and an upload chunk found there is turned into the same UploadChunk by
// uploadChunkOf(), so both ways have to agree on defaults.
void DevFileSession::handle(const QByteArray &payload)
{
    UploadChunk chunk;
    QByteArray chunkData;
    if (readUploadChunk(payload, &chunk, &chunkData)) {
        noteChunk(chunk.packId, payload, chunkData.size());
        // Silence is tested before admits(), which would otherwise answer a client that is not
        // logged in. The chunk has been logged by then in either case.
        if (!m_server.faults().silent() && admits(ActionUploadData))
            onUploadData(chunk, chunkData);
        return;
    }
    EkFileMessage::DecodeError error = EkFileMessage::NoError;
    const EkFileMessage message = EkFileMessage::decode(payload, &error);
    // A malformed message is dropped without an answer, and the connection stays open.
    if (error != EkFileMessage::NoError) {
        write(QStringLiteral("file recv %1 malformed message of %2 bytes (error %3), dropped")
                .arg(m_origin)
                .arg(payload.size())
                .arg(int(error)));
        return;
    }
    const QJsonObject &json = message.json();
    const QByteArray &data = message.data();
    const int action = json.value(QStringLiteral("action")).toInt(-1);
    if (action == ActionUploadData)
        noteChunk(json.value(QStringLiteral("packid")).toInt(-1), payload, data.size());
    else
        write(QStringLiteral("file recv %1 action=%2 data=%3 %4")
                  .arg(m_origin)
                  .arg(action)
                  .arg(data.size())
                  .arg(summary(json)));
    // With the silent switch on, messages are logged and go no further, log-ins included.
    if (m_server.faults().silent())
        return;
    dispatch(action, json, data);
}

void DevFileSession::dispatch(int action, const QJsonObject &json, const QByteArray &data)
{
    // Comes before admits(), which refuses everything until a log-in was accepted. A new log-in
    // also gets through a hold and ends it.
    if (action == ActionLogin) {
        onLogin(json);
        return;
    }
    if (action == ActionHeartbeat || action == ActionTimeoutReport)
        return; // logged, never answered
    if (!admits(action))
        return;
    switch (action) {
    case ActionLogout:
        onLogout();
        break;
    case ActionAsk:
        onAsk(json);
        break;
    case ActionUpload:
        onUpload(json);
        break;
    case ActionUploadData:
        onUploadData(uploadChunkOf(json), data);
        break;
    case ActionDownload:
        onDownload(json);
        break;
    case ActionDownloadData:
        onDownloadData(json);
        break;
    case ActionCancel:
        onCancel();
        break;
    // The four online actions share one handler, which passes the message on.
    case ActionOnlineConnect:
    case ActionOnlineTransfer:
    case ActionOnlineData:
    case ActionOnlineLogout:
        onOnline(action, json, data);
        break;
    default:
        write(QStringLiteral("file %1 action=%2 has no handler, dropped").arg(m_origin).arg(action));
        break;
    }
}

bool DevFileSession::admits(int action)
{
    if (!loggedIn()) {
        answerRefused(action, QStringLiteral("not logged in"));
        return false;
    }
    // The state endsHere() sets for a held transfer: the client may cancel or log out, while other
    // requests are logged and get no answer, not even an error.
    if (m_held && action != ActionCancel && action != ActionLogout) {
        write(QStringLiteral("file %1 held, action=%2 left unanswered").arg(m_origin).arg(action));
        return false;
    }
    return true;
}

DevFileSession::UploadChunk DevFileSession::uploadChunkOf(const QJsonObject &json)
{
    UploadChunk chunk;
    chunk.remoteName = text(json, "remoteName");
    chunk.startPos = integerOf(json.value(QStringLiteral("startPos")), &chunk.startPosValid);
    const QJsonValue packageSize = json.value(QStringLiteral("packageSize"));
    // Absent and unusable are told apart: without packageSize the length is not checked, whereas a
    // value that is no number becomes -1, which matches no chunk and gets it refused.
    chunk.hasPackageSize = !packageSize.isUndefined();
    chunk.packageSize = packageSize.toInt(-1);
    // 0 marks the last chunk, so a missing member means that more follow.
    chunk.finish = json.value(QStringLiteral("finish")).toInt(1);
    chunk.packId = json.value(QStringLiteral("packid")).toInt(-1);
    return chunk;
}

// Reads the members straight from the payload. False only means that the full decoder has to look
// at the message; chunk may be partly filled then and must not be used.
bool DevFileSession::readUploadChunk(const QByteArray &payload, UploadChunk *chunk, QByteArray *data)
{
    int textSize = 0, dataSize = 0;
    if (!EkFileMessage::partSizes(payload, &textSize, &dataSize))
        return false;
    const char *bytes = payload.constData();
    // One bit per known member, gathered in seen to notice repeated ones.
    enum Read { Action = 1, RemoteName = 2, StartPos = 4, PackageSize = 8, Finish = 16, PackId = 32 };
    const auto inInt = [](qint64 number) { return number >= INT_MIN && number <= INT_MAX; };
    // The payload is a two-byte length, the text, another two-byte length and the data. With a
    // text of 100 bytes the text starts at 2 and the data at 104.
    EkFlatJsonReader json(bytes + 2, bytes + 2 + textSize);
    EkFlatJsonReader::Member member;
    int seen = 0;
    while (json.next(&member)) {
        int which = 0;
        bool read = true;
        if (member.key == QLatin1String("action")) {
            which = Action;
            // A message with another action is given up at this member, without reading the rest.
            read = member.kind == EkFlatJsonReader::Number && member.number == ActionUploadData;
        } else if (member.key == QLatin1String("remoteName")) {
            which = RemoteName;
            read = member.isText();
            chunk->remoteName = member.string();
        } else if (member.key == QLatin1String("startPos")) {
            which = StartPos;
            // Text that is not a decimal number sends the message to the full decoder. A negative
            // JSON number is settled here instead: the position is marked invalid and the chunk
            // refused later.
            if (member.isText()) {
                read = EkFlatJsonReader::decimal(member.text, &chunk->startPos);
                chunk->startPosValid = read;
            } else if (member.kind == EkFlatJsonReader::Number) {
                chunk->startPosValid = member.number >= 0;
                chunk->startPos = chunk->startPosValid ? member.number : 0;
            } else {
                read = false;
            }
        } else if (member.key == QLatin1String("packageSize")) {
            which = PackageSize;
            read = member.kind == EkFlatJsonReader::Number;
            chunk->hasPackageSize = true;
            // A number outside the range of int becomes -1, the same default uploadChunkOf() uses.
            chunk->packageSize = inInt(member.number) ? int(member.number) : -1;
        } else if (member.key == QLatin1String("finish")) {
            which = Finish;
            read = member.kind == EkFlatJsonReader::Number;
            chunk->finish = inInt(member.number) ? int(member.number) : 1;
        } else if (member.key == QLatin1String("packid")) {
            which = PackId;
            // The packet number is only logged, so an unusable one becomes -1 and does not turn
            // the message away.
            chunk->packId = member.kind == EkFlatJsonReader::Number && inInt(member.number) ? int(member.number) : -1;
        }
        // A repeated member is left to the full decoder to settle. Unknown members keep which at
        // 0, so they are passed over and never count as repeated.
        if (!read || (seen & which))
            return false;
        seen |= which;
    }
    // Incomplete text, or text that never named the action, must not pass for an upload chunk.
    if (!json.finished() || !(seen & Action))
        return false;
    *data = payload.mid(4 + textSize, dataSize);
    return true;
}

QJsonObject DevFileSession::answer(int action) const
{
    // The error is the one switched on for this action, or 0; callers overwrite it where they have
    // a failure of their own.
    QJsonObject json { { QStringLiteral("action"), action },
        { QStringLiteral("error"), m_server.faults().errorFor(action) } };
    if (!m_server.faults().noCid())
        json.insert(QStringLiteral("cid"), m_sessionId);
    return json;
}

// Actions that have an answer get one with an error; the others are dropped.
void DevFileSession::answerRefused(int action, const QString &reason)
{
    write(QStringLiteral("file %1 action=%2 refused: %3").arg(m_origin).arg(action).arg(reason));
    static const QList<int> answered
        = { ActionLogout, ActionAsk, ActionUpload, ActionUploadData, ActionDownload, ActionCancel };
    if (!answered.contains(action))
        return;
    // An error forced by a switch is kept, and kRefused is filled in only where there is none.
    QJsonObject json = answer(action);
    if (json.value(QStringLiteral("error")).toInt() == 0)
        json.insert(QStringLiteral("error"), kRefused);
    // These two answers carry the server's time when they succeed as well.
    if (action == ActionLogout || action == ActionCancel)
        json.insert(QStringLiteral("servertime"), serverTime(m_server.faults()));
    send(json);
}

void DevFileSession::onLogin(const QJsonObject &json)
{
    // A second log-in on the same connection first gives up the upload, download and pairing of
    // the earlier one. This has to happen before m_sessionId changes, since the pairing goes by
    // the session id.
    resetLogin();
    QString refusal = refusalOf(json);
    const int forced = m_server.faults().errorFor(ActionLogin);
    // A forced error is the reason only when the log-in would have been accepted, so the log still
    // shows a real cause such as a wrong password.
    if (refusal.isEmpty() && forced != 0)
        refusal = QStringLiteral("error answer switched on");
    const quint32 ekid = text(json, "ekid").toUInt();
    const int loadType = json.value(QStringLiteral("loadType")).toInt();
    // Set for a refused log-in too, so that the cid of its answer is the one just sent.
    m_sessionId = text(json, "sessionid");
    // After a refusal these members stay as resetLogin() left them.
    if (refusal.isEmpty()) {
        m_ekid = ekid;
        m_orgId = text(json, "orgid").toUInt();
        m_transferType = json.value(QStringLiteral("filetrantype")).toInt(-1);
        m_loadType = loadType;
        // The client reports its address under different names for the two directions: loadType 1
        // reads sendp2pip and sendp2pport, 2 the recv ones.
        const bool sending = loadType == 1;
        m_reportedAddress = text(json, sending ? "sendp2pip" : "recvp2pip");
        m_reportedPort = quint16(json.value(QLatin1String(sending ? "sendp2pport" : "recvp2pport")).toInt());
    }
    write(QStringLiteral("file login ekid=%1 org=%2 type=%3 load=%4 %5 %6")
            .arg(ekid)
            .arg(text(json, "orgid").toUInt())
            .arg(json.value(QStringLiteral("filetrantype")).toInt(-1))
            .arg(loadType)
            .arg(refusal.isEmpty() ? QStringLiteral("accepted") : QStringLiteral("refused: ") + refusal, m_origin));

    QJsonObject reply = answer(ActionLogin);
    // The forced code wins over a real refusal: with 7 forced, a wrong password is answered with
    // 7, otherwise with 1.
    reply.insert(QStringLiteral("error"), refusal.isEmpty() ? 0 : (forced != 0 ? forced : kRefused));
    reply.insert(QStringLiteral("servertime"), serverTime(m_server.faults()));
    send(reply);
    // Joining may deliver messages kept for this side, so it follows the answer to the log-in.
    // Transfer type 2 goes through the file server's storage and is never paired.
    if (loggedIn() && m_transferType != 2)
        m_server.joinOnline(this);
}

// Why the log-in cannot be accepted; empty when it can. The account must exist, be active, belong
// to the named organisation and have that password.
QString DevFileSession::refusalOf(const QJsonObject &json) const
{
    bool ekidOk = false, orgOk = false;
    const quint32 ekid = text(json, "ekid").toUInt(&ekidOk);
    const quint32 orgId = text(json, "orgid").toUInt(&orgOk);
    // The order of the checks decides only which reason is logged; the client sees nothing but the
    // error number.
    const DevAccount *account = ekidOk ? m_server.state().findAccount(ekid) : nullptr;
    if (!account)
        return QStringLiteral("unknown account");
    if (!orgOk || account->orgId != orgId)
        return QStringLiteral("not in that organisation");
    if (!account->active)
        return QStringLiteral("account not active");
    if (account->password != text(json, "password"))
        return QStringLiteral("wrong password");
    if (text(json, "sessionid").isEmpty())
        return QStringLiteral("no session id");
    const int loadType = json.value(QStringLiteral("loadType")).toInt();
    if (loadType != 1 && loadType != 2)
        return QStringLiteral("bad loadType");
    return QString();
}

void DevFileSession::onLogout()
{
    write(QStringLiteral("file logout ekid=%1 %2").arg(m_ekid).arg(m_origin));
    QJsonObject reply = answer(ActionLogout);
    reply.insert(QStringLiteral("servertime"), serverTime(m_server.faults()));
    send(reply);
    // Comes last, as the lines above still use the log-in. The connection stays open and may log
    // in again.
    resetLogin();
}

void DevFileSession::onAsk(const QJsonObject &json)
{
    const QString name = text(json, "remoteName");
    if (!DevFileStore::isValidName(name)) {
        answerRefused(ActionAsk, QStringLiteral("bad name"));
        return;
    }
    const bool present = m_server.store().exists(m_orgId, name);
    write(QStringLiteral("file ask name=%1 present=%2 %3").arg(name).arg(present).arg(m_origin));
    QJsonObject reply = answer(ActionAsk);
    // The answer tells presence by its error alone: 0 for a stored file, 1 for a missing one,
    // unless a switch forces another value.
    if (reply.value(QStringLiteral("error")).toInt() == 0 && !present)
        reply.insert(QStringLiteral("error"), kRefused);
    send(reply);
}

void DevFileSession::onUpload(const QJsonObject &json)
{
    const QString name = text(json, "remoteName");
    bool sizeOk = false;
    const qint64 total = integerOf(json.value(QStringLiteral("totalSize")), &sizeOk);
    if (!DevFileStore::isValidName(name) || !sizeOk) {
        answerRefused(ActionUpload, QStringLiteral("bad name or size"));
        return;
    }
    if (m_server.faults().errorFor(ActionUpload) != 0) {
        answerRefused(ActionUpload, QStringLiteral("error answer switched on"));
        return;
    }
    // Asked after the checks above, so a malformed announcement gets its plain refusal; true means
    // the request has been dealt with.
    if (endsHere(ActionUpload, name))
        return;
    // A connection has one upload at a time, and the earlier one gives back its name before the
    // new one is claimed.
    dropUpload();
    if (!m_server.claimUpload(m_orgId, name, this)) {
        answerRefused(ActionUpload, QStringLiteral("%1 is being uploaded on another connection").arg(name));
        return;
    }
    // Created right after the claim, because dropUpload() releases the name by way of m_upload; a
    // failing open() can then give it back.
    m_upload = std::make_unique<DevFileUpload>(m_server.store(), m_orgId, name, total);
    QString error;
    if (!m_upload->open(&error)) {
        dropUpload();
        answerRefused(ActionUpload, error);
        return;
    }
    write(QStringLiteral("file upload name=%1 total=%2 start=%3 %4")
            .arg(name)
            .arg(total)
            .arg(m_upload->position())
            .arg(m_origin));
    // An upload that is complete as soon as it is opened needs no chunk, so it is dropped here and
    // the answer names position 0.
    if (m_upload->finished()) {
        write(QStringLiteral("file stored name=%1 size=0 org=%2").arg(name).arg(m_orgId));
        dropUpload();
    }
    QJsonObject reply = answer(ActionUpload);
    reply.insert(QStringLiteral("startPos"), QString::number(m_upload ? m_upload->position() : 0));
    send(reply);
}

void DevFileSession::onUploadData(const UploadChunk &chunk, const QByteArray &data)
{
    if (!m_upload) {
        answerRefused(ActionUploadData, QStringLiteral("no upload announced"));
        return;
    }
    // The first failing test gives the reason, and startPos is known to be valid before it is used
    // in the sum. With a total of 2500, a chunk marked last at 2000 with 400 bytes ends at 2400
    // and is refused.
    QString error;
    if (m_server.faults().errorFor(ActionUploadData) != 0)
        error = QStringLiteral("error answer switched on");
    else if (!chunk.remoteName.isEmpty() && chunk.remoteName != m_upload->name())
        error = QStringLiteral("chunk of %1 while %2 is being uploaded").arg(chunk.remoteName, m_upload->name());
    else if (!chunk.startPosValid)
        error = QStringLiteral("no startPos");
    else if (chunk.hasPackageSize && chunk.packageSize != data.size())
        error = QStringLiteral("packageSize %1 but %2 bytes").arg(chunk.packageSize).arg(data.size());
    else if (data.size() > kChunkSize)
        error = QStringLiteral("chunk of %1 bytes").arg(data.size());
    else if (chunk.finish == 0 && chunk.startPos + data.size() != m_upload->totalSize())
        error = QStringLiteral("last chunk ends at %1 of %2 bytes")
                    .arg(chunk.startPos + data.size())
                    .arg(m_upload->totalSize());

    // Starting as Refused lets a failed check and a refusal by append() share the branch below.
    DevFileUpload::Outcome outcome = DevFileUpload::Refused;
    if (error.isEmpty())
        outcome = m_upload->append(chunk.startPos, data, &error);
    // Read before dropUpload() destroys the upload. Refused chunks are answered with it too, so
    // the client learns where the upload stands.
    const qint64 position = m_upload->position();
    int answerError = m_server.faults().errorFor(ActionUploadData);
    if (outcome == DevFileUpload::Refused) {
        write(QStringLiteral("file %1 chunk refused: %2").arg(m_origin, error));
        if (answerError == 0)
            answerError = kRefused;
    } else if (outcome == DevFileUpload::Stored) {
        write(QStringLiteral("file stored name=%1 size=%2 org=%3")
                .arg(m_upload->name())
                .arg(m_upload->totalSize())
                .arg(m_orgId));
    }
    // Frees the name for other connections; a further chunk is then refused as not announced.
    if (m_upload->finished())
        dropUpload();
    // A chunk that triggers the cut stays unanswered.
    if (!countData(data.size()))
        sendUploadDataAnswer(position, answerError);
}

// The answer's JSON text is made once for its error and cid; each chunk writes its position into a
// copy of it.
void DevFileSession::sendUploadDataAnswer(qint64 position, int error)
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return; // an answer to what was read after the close
    const bool noCid = m_server.faults().noCid();
    AnswerText &cached = m_answerText;
    // The text depends on these three values only, so it is made anew when one of them differs.
    if (cached.head.isEmpty() || cached.error != error || cached.noCid != noCid || cached.cid != m_sessionId) {
        QJsonObject json = answer(ActionUploadData);
        json.insert(QStringLiteral("error"), error);
        // Left without digits, this marks the spot where the text is split: head ends after the
        // opening quote of the value and tail begins with the closing one, so 4096 in between
        // reads "startPos": "4096".
        json.insert(QStringLiteral("startPos"), QString());
        const QByteArray text = EkFileMessage::jsonText(json);
        const QByteArray value = "\"startPos\": \"";
        const int at = text.indexOf(value);
        // If the text is not spaced as expected, this answer is sent the ordinary way and nothing
        // is cached.
        if (at < 0) {
            json.insert(QStringLiteral("startPos"), QString::number(position));
            send(json);
            return;
        }
        cached = { error, noCid, m_sessionId, text.left(at + value.size()), text.mid(at + value.size()) };
    }
    const QByteArray digits = QByteArray::number(position);
    QByteArray payload;
    payload.reserve(4 + cached.head.size() + digits.size() + cached.tail.size());
    char length[2];
    // The length counts all three parts, low byte first: a text of 300 bytes gives the bytes 44
    // and 1. The two zero bytes at the end are the length of the data, of which there is none.
    qToLittleEndian<quint16>(quint16(cached.head.size() + digits.size() + cached.tail.size()), length);
    payload.append(length, 2).append(cached.head).append(digits).append(cached.tail).append(2, '\0');
    m_socket->write(m_packager.pack(payload));
}

void DevFileSession::onDownload(const QJsonObject &json)
{
    const QString name = text(json, "remoteName");
    if (m_server.faults().errorFor(ActionDownload) != 0) {
        answerRefused(ActionDownload, QStringLiteral("error answer switched on"));
        return;
    }
    if (endsHere(ActionDownload, name))
        return;
    // Only the size is answered here; the data starts flowing when the client asks for it with a
    // position.
    if (!openDownload(name)) {
        answerRefused(ActionDownload, QStringLiteral("%1 is not stored").arg(name));
        return;
    }
    write(QStringLiteral("file download name=%1 size=%2 %3").arg(name).arg(m_download->size()).arg(m_origin));
    QJsonObject reply = answer(ActionDownload);
    reply.insert(QStringLiteral("totalSize"), QString::number(m_download->size()));
    send(reply);
}

void DevFileSession::onDownloadData(const QJsonObject &json)
{
    const QString name = text(json, "remoteName");
    bool posOk = false;
    const qint64 startPos = integerOf(json.value(QStringLiteral("startPos")), &posOk);
    QString error;
    // The second test opens the file when none is open or another name is asked for, so m_download
    // is set by the time its size is compared. A position equal to the size is allowed and yields
    // one empty last chunk.
    if (m_server.faults().errorFor(ActionDownloadData) != 0)
        error = QStringLiteral("error answer switched on");
    else if ((!m_download || (!name.isEmpty() && name != m_downloadName)) && !openDownload(name))
        error = QStringLiteral("%1 is not stored").arg(name);
    else if (!posOk || startPos > m_download->size())
        error = QStringLiteral("bad startPos");
    if (!error.isEmpty()) {
        write(QStringLiteral("file %1 action=6 refused: %2").arg(m_origin, error));
        // The refusal has the form of a last chunk, with finish 0 and the next packet number.
        QJsonObject reply = answer(ActionDownloadData);
        if (reply.value(QStringLiteral("error")).toInt() == 0)
            reply.insert(QStringLiteral("error"), kRefused);
        reply.insert(QStringLiteral("finish"), 0);
        reply.insert(QStringLiteral("packid"), ++m_packId);
        send(reply);
        return;
    }
    write(QStringLiteral("file send name=%1 from=%2 size=%3 %4")
            .arg(m_downloadName)
            .arg(startPos)
            .arg(m_download->size())
            .arg(m_origin));
    // Two copies of the start: m_downloadPos moves on with each chunk, m_sentFrom stays for the
    // byte count logged at the end.
    m_downloadPos = startPos;
    m_sentFrom = startPos;
    m_download->seek(startPos);
    m_streaming = true;
    sendDownloadChunks();
}

bool DevFileSession::openDownload(const QString &name)
{
    // Whatever was open is closed first, so after a failure no download is left.
    stopDownload();
    const QString path = DevFileStore::isValidName(name) ? m_server.store().resolve(m_orgId, name) : QString();
    if (path.isEmpty())
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    m_download = std::move(file);
    m_downloadName = name;
    return true;
}

// Frames chunks while the connection's buffer has room; the rest follows as it drains.
void DevFileSession::sendDownloadChunks()
{
    EkFileChunkWriter *writer = nullptr;
    // The limit is tested before a chunk is framed, so the buffer may exceed it by one frame. When
    // the loop stops for lack of room, bytesWritten calls this method again.
    while (m_streaming && !m_cutDone && !m_server.faults().silent() && m_socket->bytesToWrite() < kMaxBuffered
        && m_socket->state() != QAbstractSocket::UnconnectedState) {
        if (!writer)
            writer = downloadWriter();
        // If the chunk size were 1000, a file of 2500 bytes would go out as 1000, 1000 and 500,
        // the last one ending exactly at the size.
        const qint64 length = qMin<qint64>(kChunkSize, m_download->size() - m_downloadPos);
        const bool last = m_downloadPos + length == m_download->size();
        EkFileChunkWriter::Chunk chunk { ++m_packId, m_downloadPos, int(length), last };
        const QByteArray frame = writer->frame(&chunk, m_download.get());
        // The writer gets the chunk by address, and a size that differs from the planned length
        // means that the file did not yield what its size promised.
        if (frame.isEmpty() || chunk.size != length) {
            write(QStringLiteral("file %1 read of %2 failed at %3").arg(m_origin, m_downloadName).arg(m_downloadPos));
            stopDownload();
            return;
        }
        m_socket->write(frame);
        m_downloadPos += length;
        if (last) {
            write(QStringLiteral("file sent name=%1 bytes=%2 %3")
                    .arg(m_downloadName)
                    .arg(m_downloadPos - m_sentFrom)
                    .arg(m_origin));
            // Also clears the position and the file, hence after the log line. The loop ends
            // through m_streaming once this chunk is counted.
            stopDownload();
        }
        if (countData(length))
            return;
    }
}

// The members every chunk of the download carries: the answer's, without an error.
EkFileChunkWriter *DevFileSession::downloadWriter()
{
    QJsonObject fields = answer(ActionDownloadData);
    fields.remove(QStringLiteral("error"));
    // The writer is kept across downloads and replaced only when the fields change, as after a
    // log-in with another session id.
    if (!m_downloadWriter || m_downloadWriter->fields() != fields)
        m_downloadWriter = std::make_unique<EkFileChunkWriter>(fields);
    return m_downloadWriter.get();
}

void DevFileSession::stopDownload()
{
    // The packet number is not reset, so it keeps rising over all downloads of the connection.
    m_streaming = false;
    m_download.reset();
    m_downloadName.clear();
    m_downloadPos = 0;
}

void DevFileSession::onCancel()
{
    // Answered even when nothing is running. A hold outlasts the cancel and ends with a log-out, a
    // new log-in or the end of the connection.
    write(QStringLiteral("file cancel ekid=%1 %2").arg(m_ekid).arg(m_origin));
    stopDownload();
    dropUpload();
    QJsonObject reply = answer(ActionCancel);
    reply.insert(QStringLiteral("servertime"), serverTime(m_server.faults()));
    send(reply);
}

bool DevFileSession::endsHere(int action, const QString &name)
{
    // Lets a switch end the transfer at its announcement: by a cancel the client did not ask for,
    // by an error answer, or by a hold after which admits() leaves most requests unanswered. On
    // true the caller must stop.
    const DevFileFaults::EndKind end = m_server.faults().takeEnd(action);
    switch (end) {
    case DevFileFaults::EndNone:
        return false;
    case DevFileFaults::EndCancel: {
        write(QStringLiteral("file end cancel name=%1 %2").arg(name, m_origin));
        QJsonObject cancel = answer(ActionCancel);
        cancel.insert(QStringLiteral("servertime"), serverTime(m_server.faults()));
        send(cancel);
        return true;
    }
    case DevFileFaults::EndFail:
        answerRefused(action, QStringLiteral("end fail switched on for %1").arg(name));
        return true;
    case DevFileFaults::EndHold:
        write(QStringLiteral("file end hold name=%1 %2").arg(name, m_origin));
        m_held = true;
        return true;
    }
    return false;
}

void DevFileSession::onOnline(int action, const QJsonObject &json, const QByteArray &data)
{
    // Online actions are not among those answered with an error, so this refusal shows up in the
    // log only.
    if (m_transferType == 2) {
        answerRefused(action, QStringLiteral("online message on a transfer through the file server"));
        return;
    }
    // Passed on before it is counted, so the message that reaches the cut's limit still gets to
    // the other side.
    m_server.relay(this, json, data);
    if (!data.isEmpty())
        countData(data.size());
}

void DevFileSession::dropUpload()
{
    if (!m_upload)
        return;
    // Needs the upload's name and the organisation, so it precedes the reset here, and
    // resetLogin() calls this method before it clears m_orgId.
    m_server.releaseUpload(m_orgId, m_upload->name(), this);
    m_upload.reset();
}

void DevFileSession::resetLogin()
{
    // The releases below come before the members are cleared, because they identify what is held
    // by them. m_sessionId is kept, so later answers still carry a cid.
    m_held = false;
    stopDownload();
    dropUpload();
    m_server.leaveOnline(this);
    m_ekid = 0;
    m_orgId = 0;
    m_transferType = -1;
    m_loadType = 0;
    m_reportedAddress.clear();
    m_reportedPort = 0;
}

bool DevFileSession::countData(qint64 bytes)
{
    // Upload, download and online data share these totals, which a new log-in does not restart. On
    // true the connection is already ending, and the caller must send nothing more.
    ++m_dataChunks;
    m_dataBytes += bytes;
    if (!m_server.faults().takeCut(m_dataChunks, m_dataBytes))
        return false;
    cut();
    return true;
}

// Whatever was framed still goes out, then the connection ends.
void DevFileSession::cut()
{
    write(QStringLiteral("file cut %1 after chunks=%2 bytes=%3").arg(m_origin).arg(m_dataChunks).arg(m_dataBytes));
    // Set before disconnectFromHost(), which can report the disconnection at once when nothing is
    // left to write; readWhatIsLeft() then handles no further messages.
    m_cutDone = true;
    m_streaming = false;
    m_socket->disconnectFromHost();
}
