#pragma once

#include "eksdk_global.h"

#include <QByteArrayList>
#include <QString>

class QFileDevice;

EKSDK_BEGIN_NAMESPACE

// The pieces of a file that arrive one after another, held and written together about every
// megabyte: one write of many pieces costs the file system far less than a write each, and the
// pieces go out from where they lie, not copied together first. Writes through the open file's
// descriptor at its own positions, from the position given on; the file's own position is left
// alone. Nothing is written by the destructor: the owner stores what it holds.
class EKSDK_PRIVATE_EXPORT EkHeldFileWriter
{
public:
    static constexpr qint64 DefaultBlock = 1 << 20;

    EkHeldFileWriter(QFileDevice *file, qint64 position, qint64 block = DefaultBlock);

    // Holds the piece; writes what is held once it comes to the block size. False when that
    // write failed. The pieces written go to *written where given.
    bool append(const QByteArray &piece, QByteArrayList *written = nullptr);
    // Writes what is held, adding the pieces to *written where given. False when the write failed:
    // what it held is dropped, and position() is where the bytes written end.
    bool store(QByteArrayList *written = nullptr);

    // Where the bytes in the file end, and so where the held ones go.
    qint64 position() const { return m_position; }
    qint64 heldBytes() const { return m_heldBytes; }
    // Why the last write failed.
    QString errorString() const { return m_error; }

private:
    QFileDevice *m_file;
    qint64 m_position;
    qint64 m_block;
    QByteArrayList m_held;
    qint64 m_heldBytes = 0;
    QString m_error;
};

EKSDK_END_NAMESPACE
