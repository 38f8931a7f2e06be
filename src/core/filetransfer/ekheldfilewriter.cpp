/*
 * Gathers byte arrays until they reach a block size, then hands them to the kernel with pwritev.
 * append() holds a piece and calls store() at the threshold; store() empties the hold and moves
 * the position on after each write. The file is not owned and must be open whenever store() has
 * something to write.
 */
#include "ekheldfilewriter.h"

#include <QFileDevice>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/uio.h>

EKSDK_BEGIN_NAMESPACE

EkHeldFileWriter::EkHeldFileWriter(QFileDevice *file, qint64 position, qint64 block)
    : m_file(file)
    , m_position(position)
    , m_block(block)
{
}

bool EkHeldFileWriter::append(const QByteArray &piece, QByteArrayList *written)
{
    // An empty piece left last would make pwritev return 0, which store() takes as a failure.
    if (piece.isEmpty())
        return true;
    m_held.append(piece);
    m_heldBytes += piece.size();
    return m_heldBytes < m_block || store(written);
}

bool EkHeldFileWriter::store(QByteArrayList *written)
{
    if (m_held.isEmpty())
        return true;
    // The local list keeps the bytes alive while the iovecs point into them.
    const QByteArrayList pieces = std::exchange(m_held, {});
    m_heldBytes = 0;
    std::vector<iovec> left;
    left.reserve(size_t(pieces.size()));
    for (const QByteArray &piece : pieces)
        left.push_back({ const_cast<char *>(piece.constData()), size_t(piece.size()) });
    const int descriptor = m_file ? m_file->handle() : -1;
    size_t first = 0;
    while (first < left.size()) {
        // One call takes at most IOV_MAX pieces; the rest go in later rounds.
        const int count = int(std::min<size_t>(left.size() - first, IOV_MAX));
        const ssize_t wrote = descriptor < 0 ? -1 : ::pwritev(descriptor, left.data() + first, count, m_position);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            m_error = descriptor < 0 ? QStringLiteral("the file is not open")
                                     : QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_position += wrote;
        // A write may end inside a piece: 7 bytes written of pieces of 4 and 6 use up the first
        // and leave the second 3 bytes on, with 3 to go.
        for (size_t done = size_t(wrote); done > 0;) {
            iovec &piece = left[first];
            const size_t taken = std::min(done, piece.iov_len);
            piece.iov_base = static_cast<char *>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            done -= taken;
            if (piece.iov_len == 0)
                ++first;
        }
    }
    if (written)
        *written += pieces;
    return true;
}

EKSDK_END_NAMESPACE
