#include "ekfilechunkwriter.h"

#include "ekfilemessage.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <charconv>

EKSDK_BEGIN_NAMESPACE

namespace {

enum Member { Finish, PackageSize, PackId, StartPos, MemberCount };

const char *const kMemberKeys[MemberCount] = { "finish", "packageSize", "packid", "startPos" };

qint64 valueOf(int member, const EkFileChunkWriter::Chunk &chunk)
{
    switch (member) {
    case Finish:
        return chunk.last ? 0 : 1;
    case PackageSize:
        return chunk.size;
    case PackId:
        return chunk.packId;
    default:
        return chunk.startPos;
    }
}

QJsonObject withChunkMembers(QJsonObject fields, const EkFileChunkWriter::Chunk &chunk)
{
    for (int member = 0; member < MemberCount; ++member)
        fields.insert(QLatin1String(kMemberKeys[member]), valueOf(member, chunk));
    return fields;
}

void appendNumber(QByteArray *out, qint64 value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out->append(digits, int(end.ptr - digits));
}

void appendLength(QByteArray *out, int length)
{
    char field[2];
    qToLittleEndian<quint16>(quint16(length), field);
    out->append(field, 2);
}

} // namespace

EkFileChunkWriter::EkFileChunkWriter(const QJsonObject &fields)
    : m_fields(fields)
{
    // Each member of the indented text stands on a line of its own, four spaces in; the chunk's
    // members are written with 0, and that digit is where each chunk's own value goes.
    const QByteArray text = EkFileMessage::jsonText(withChunkMembers(fields, Chunk { 0, 0, 0, true }));
    QList<QPair<int, int>> values; // position of the value, member
    for (int member = 0; member < MemberCount; ++member) {
        const QByteArray marker = QByteArray("\n    \"") + kMemberKeys[member] + "\": ";
        const int at = text.indexOf(marker) + marker.size();
        const QByteArray value = text.mid(at, 2);
        if (at < marker.size() || (value != "0," && value != "0\n"))
            return; // a layout this writer does not know: a JSON object per chunk
        values.append({ at, member });
    }
    std::sort(values.begin(), values.end());
    int from = 0;
    for (const QPair<int, int> &value : qAsConst(values)) {
        m_pieces.append({ text.mid(from, value.first - from), value.second });
        from = value.first + 1;
    }
    m_tail = text.mid(from);
    m_textBound = text.size() + MemberCount * 20;
}

void EkFileChunkWriter::appendJsonText(QByteArray *out, const Chunk &chunk) const
{
    if (m_pieces.isEmpty()) {
        out->append(EkFileMessage::jsonText(withChunkMembers(m_fields, chunk)));
        return;
    }
    for (const Piece &piece : m_pieces) {
        out->append(piece.text);
        appendNumber(out, valueOf(piece.member, chunk));
    }
    out->append(m_tail);
}

void EkFileChunkWriter::startMessage(const Chunk &chunk)
{
    // The last frame may still wait in a socket's queue: it keeps its bytes, this one gets new ones.
    if (!m_frame.isDetached())
        m_frame = QByteArray();
    const int textAt = EkPackager::payloadOffset + 2;
    m_frame.reserve(EkPackager::frameSize(2 + m_textBound + 2 + chunk.size));
    m_frame.resize(textAt);
    appendJsonText(&m_frame, chunk);
    qToLittleEndian<quint16>(quint16(m_frame.size() - textAt), m_frame.data() + EkPackager::payloadOffset);
    appendLength(&m_frame, chunk.size);
}

QByteArray EkFileChunkWriter::frame(Chunk *chunk, QIODevice *file)
{
    if (chunk->size < 0 || chunk->size > EkFileMessage::MaxPartSize)
        return QByteArray();
    startMessage(*chunk);
    if (m_frame.size() - EkPackager::payloadOffset - 4 > EkFileMessage::MaxPartSize)
        return QByteArray();
    const int dataAt = m_frame.size();
    m_frame.resize(dataAt + chunk->size);
    const qint64 read = chunk->size == 0 ? 0 : file->read(m_frame.data() + dataAt, chunk->size);
    if (read <= 0 && chunk->size > 0)
        return QByteArray();
    if (read < chunk->size) {
        // A file that shrank: the bytes it still gave make a chunk of their own size.
        const QByteArray data = m_frame.mid(dataAt, int(read));
        chunk->size = int(read);
        chunk->last = false;
        startMessage(*chunk);
        m_frame.append(data);
    }
    if (!m_packager.packInPlace(&m_frame))
        return QByteArray();
    return m_frame;
}

EKSDK_END_NAMESPACE
