/*
 * Keeps each organisation's files in a folder for complete ones and one for partial ones, and
 * takes uploads chunk by chunk. An upload is opened first, which picks up the bytes left by a
 * broken one, then appended to strictly in order, and the last chunk checks the content and moves
 * the file into place. Chunks are hashed on a single worker thread once they are in the file, so
 * the accepted position can run ahead of the hashed one.
 */
#include "devfilestore.h"

#include "ekheldfilewriter.h"
#include "ektransferpath.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <utility>

using EKSDK_NAMESPACE::EkTransferPath;

namespace {

const QString kThumbnailSuffix = QStringLiteral("_min");
// The longest side of a thumbnail the stand-in makes.
const int kThumbnailSide = 200;
// 1048576 bytes, used both to read a partial file back and as the block size given to the writer.
const qint64 kHashBlock = 1 << 20;

// An empty text passes, so isMd5Name() tests the length as well.
bool isHexDigits(const QString &text)
{
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex
            = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !hex)
            return false;
    }
    return true;
}

bool isInside(const QString &folder, const QString &path)
{
    // Compares the path as text. The added slash keeps a neighbour such as "complete2" from
    // counting as inside "complete".
    return QFileInfo(path).absoluteFilePath().startsWith(QDir(folder).absolutePath() + QLatin1Char('/'));
}

} // namespace

// Made absolute once, so a later change of the working directory does not move the store.
DevFileStore::DevFileStore(const QString &dataFolder)
    : m_root(QDir(dataFolder).absoluteFilePath(QStringLiteral("files")))
{
}

bool DevFileStore::isValidName(const QString &name)
{
    if (!EkTransferPath::isBareName(name) || name.size() > 255)
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool DevFileStore::isMd5Name(const QString &name)
{
    // Both cases are accepted; complete() lowers the name before it compares.
    return name.size() == 32 && isHexDigits(name);
}

bool DevFileStore::isThumbnailName(const QString &name)
{
    // The name is 36 characters long, 32 digits and the suffix. The suffix is tested first, so the
    // length passed to left() cannot be negative.
    return name.endsWith(kThumbnailSuffix) && isMd5Name(name.left(name.size() - kThumbnailSuffix.size()));
}

QString DevFileStore::organisationFolder(quint32 orgId) const
{
    return m_root + QLatin1Char('/') + QString::number(orgId);
}

QString DevFileStore::completePath(quint32 orgId, const QString &name) const
{
    const QString folder = organisationFolder(orgId) + QStringLiteral("/complete");
    const QString path = folder + QLatin1Char('/') + name;
    // An empty path stands for a name that cannot be used; callers test for it.
    return isValidName(name) && isInside(folder, path) ? path : QString();
}

QString DevFileStore::partialPath(quint32 orgId, const QString &name) const
{
    const QString folder = organisationFolder(orgId) + QStringLiteral("/partial");
    const QString path = folder + QLatin1Char('/') + name;
    // Unfinished uploads lie in their own folder, so resolve() does not find them.
    return isValidName(name) && isInside(folder, path) ? path : QString();
}

QString DevFileStore::resolve(quint32 orgId, const QString &name)
{
    const QString path = completePath(orgId, name);
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).isFile())
        return path;
    // A stored file of that name wins; otherwise the thumbnail is made at the first request.
    return isThumbnailName(name) ? makeThumbnail(orgId, name) : QString();
}

// A picture gets a scaled copy, kept beside it; anything else is served as it is.
QString DevFileStore::makeThumbnail(quint32 orgId, const QString &name)
{
    const QString original = completePath(orgId, name.left(name.size() - kThumbnailSuffix.size()));
    if (!QFileInfo(original).isFile())
        return QString();
    QImageReader reader(original);
    // Kept for save() below, which cannot tell the format from a name ending in ".tmp".
    const QByteArray format = reader.format();
    QImage image;
    if (format.isEmpty() || !reader.read(&image))
        return original;
    // A picture of 1000 by 500 becomes 200 by 100; one of 120 by 80 keeps its size.
    if (image.width() > kThumbnailSide || image.height() > kThumbnailSide)
        image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString thumbnail = completePath(orgId, name);
    // Written under another name and then renamed, so that resolve() never serves a half-written
    // thumbnail.
    const QString temporary = thumbnail + QStringLiteral(".tmp");
    if (!image.save(temporary, format.constData()) || !QFile::rename(temporary, thumbnail)) {
        QFile::remove(temporary);
        // Also reached for formats Qt reads but cannot write, such as GIF; the next request tries
        // again.
        return original;
    }
    return thumbnail;
}

QString DevFileStore::md5Of(quint32 orgId, const QString &name)
{
    QFile file(completePath(orgId, name));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

DevFileUpload::DevFileUpload(DevFileStore &store, quint32 orgId, const QString &name, qint64 totalSize)
    : m_store(store)
    , m_orgId(orgId)
    , m_name(name)
    , m_total(totalSize)
{
    // One thread runs the blocks in the order they were queued. The hash depends on that order and
    // has no lock.
    m_hasher.setMaxThreadCount(1);
}

DevFileUpload::~DevFileUpload()
{
    // A connection lost in mid-upload still gets its held chunks written, so the next open() of
    // this name can go on behind them.
    if (!m_finished && m_writer)
        storeHeld();
    // Queued work uses the members of this object, so it must end before they go.
    m_hasher.waitForDone();
}

bool DevFileUpload::open(QString *error)
{
    const QString path = m_store.partialPath(m_orgId, m_name);
    if (path.isEmpty() || m_total < 0) {
        *error = QStringLiteral("bad name or size");
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot open the partial file");
        return false;
    }
    // Bytes of a broken upload of this name go on; anything that cannot belong to it is dropped.
    if (m_file->size() >= m_total)
        m_file->resize(0);
    // The final hash has to cover the old bytes too. A partial file of 3000000 bytes is read as
    // 1048576, 1048576 and 902848, which also leaves the file at its end for writing.
    while (!m_file->atEnd()) {
        const QByteArray block = m_file->read(kHashBlock);
        if (block.isEmpty())
            break;
        m_hash.addData(block);
    }
    // From here on the first counts bytes accepted and the second bytes handed to the hash; the
    // difference is what the writer holds.
    m_position = m_hashed = m_file->size();
    m_writer = std::make_unique<EKSDK_NAMESPACE::EkHeldFileWriter>(m_file.get(), m_position, kHashBlock);
    // append() refuses empty data, so a file of size 0 has to be completed here.
    if (m_total == 0)
        return complete(error) == Stored;
    return true;
}

DevFileUpload::Outcome DevFileUpload::append(qint64 startPos, const QByteArray &data, QString *error)
{
    if (m_finished || !m_file) {
        *error = QStringLiteral("no upload open");
        return Refused;
    }
    // A repeated chunk or a gap is refused and leaves the position as it was.
    if (startPos != m_position) {
        *error = QStringLiteral("chunk at %1, expected %2").arg(startPos).arg(m_position);
        return Refused;
    }
    if (data.isEmpty() || m_position + data.size() > m_total) {
        *error = QStringLiteral("chunk of %1 bytes at %2 does not fit size %3")
                     .arg(data.size())
                     .arg(startPos)
                     .arg(m_total);
        return Refused;
    }
    m_position += data.size();
    QByteArrayList written;
    // The writer may hold a chunk back; the last one forces everything out, since complete() needs
    // the whole file.
    const bool stored = m_writer->append(data, &written) && (m_position < m_total || m_writer->store(&written));
    // Comes before the failure test, so that what did reach the file is counted before the
    // position falls back to it.
    hashLater(written);
    if (!stored) {
        // Back to what is hashed: the chunks held are lost, the client learns where to go on.
        *error = QStringLiteral("write failed: %1").arg(m_writer->errorString());
        m_position = m_hashed;
        // With 2400000 bytes accepted and 2097152 hashed, the file is cut to 2097152, so file,
        // hash and position agree again. The new writer starts without the lost chunks.
        m_file->resize(m_position);
        m_writer = std::make_unique<EKSDK_NAMESPACE::EkHeldFileWriter>(m_file.get(), m_position, kHashBlock);
        return Refused;
    }
    return m_position == m_total ? complete(error) : More;
}

void DevFileUpload::storeHeld()
{
    QByteArrayList written;
    m_writer->store(&written);
    hashLater(written);
}

// Hashes the chunks in the file in order, beside the connection's thread.
void DevFileUpload::hashLater(const QByteArrayList &chunks)
{
    if (chunks.isEmpty())
        return;
    // Counted when handed over, not when hashed, so append() can use the number without waiting
    // for the worker.
    for (const QByteArray &chunk : chunks)
        m_hashed += chunk.size();
    // The list is captured by value, which keeps the shared bytes alive until the worker is done.
    m_hasher.start([this, chunks] {
        for (const QByteArray &chunk : chunks)
            m_hash.addData(chunk);
    });
}

DevFileUpload::Outcome DevFileUpload::complete(QString *error)
{
    m_file->close();
    // The result may only be read after the last queued block.
    m_hasher.waitForDone();
    const QString partial = m_file->fileName();
    const QString md5 = QString::fromLatin1(m_hash.result().toHex());
    // Only a name that is itself an md5 fixes the content; any other name accepts what came.
    if (DevFileStore::isMd5Name(m_name) && md5 != m_name.toLower()) {
        // The wrong bytes are removed, so another upload of this name begins at 0.
        QFile::remove(partial);
        m_position = 0;
        *error = QStringLiteral("content does not hash to its name (md5 %1)").arg(md5);
        m_finished = true;
        return Refused;
    }
    const QString target = m_store.completePath(m_orgId, m_name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::rename() does not replace an existing file.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        *error = QStringLiteral("cannot move the file into place");
        m_finished = true;
        return Refused;
    }
    m_finished = true;
    return Stored;
}
