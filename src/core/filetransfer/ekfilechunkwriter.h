#pragma once

#include "ekpackager.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

class QIODevice;

EKSDK_BEGIN_NAMESPACE

// The framed data messages of one file sent in chunks (an upload, an online send, a download the
// file server serves), built without a JSON object per chunk and without copying the data: the
// JSON text is made once from the members every chunk carries, and each chunk only writes its own
// "finish", "packageSize", "packid" and "startPos" into a copy of it; the file's bytes are read
// straight behind it and the whole is enciphered where it lies, in a buffer used again for the
// next chunk once the last one has gone. A frame is byte for byte
// EkPackager::pack(EkFileMessage(fields + the chunk's members, data).encode()).
class EKSDK_PRIVATE_EXPORT EkFileChunkWriter
{
public:
    struct Chunk
    {
        qint64 packId = 0;
        qint64 startPos = 0;
        int size = 0;
        bool last = false; // "finish" 0 on the last chunk, 1 on the others
    };

    explicit EkFileChunkWriter(const QJsonObject &fields);

    // The framed message of one chunk, its data read from file at the file's position (a chunk of
    // 0 bytes reads nothing). A file that gives fewer bytes makes a shorter chunk that is not the
    // last: *chunk then says what was framed. Null when the file gives nothing where bytes were
    // wanted, or the message does not fit a frame.
    QByteArray frame(Chunk *chunk, QIODevice *file);

    // The members every chunk carries, as given.
    const QJsonObject &fields() const { return m_fields; }

private:
    struct Piece
    {
        QByteArray text; // up to the value of the member
        int member; // which of the chunk's members follows
    };
    void appendJsonText(QByteArray *out, const Chunk &chunk) const;
    // The frame's room for the header, the JSON text and the data length.
    void startMessage(const Chunk &chunk);

    QJsonObject m_fields;
    QList<Piece> m_pieces; // empty: the text is made from a JSON object per chunk
    QByteArray m_tail;
    int m_textBound = 512; // room for the text with the largest values
    QByteArray m_frame;
    EkPackager m_packager;
};

EKSDK_END_NAMESPACE
