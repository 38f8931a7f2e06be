/*
 * Recognises picture files by their leading bytes, draws avatars in colour or grey, and chooses
 * the icon shown for a file. defineImageFormat() renames the file on disk, so the path it was
 * given may no longer exist afterwards and callers must go on with the returned one. The avatar
 * code builds a mask and applies it last, after the picture has its final size. The icon functions
 * turn a stored path into a local one, test for a folder on disk and only then look at the suffix.
 */
#include "utils.h"

#include "mediareceiverule.h"

#include <QBitmap>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>

const char *const Utils::FailedPicturePath = "../../images/image-failed.png";

namespace {

struct ImageSignature
{
    QByteArray leading;
    const char *suffix;
};

// Grouped by first byte in the order tried.
const QList<ImageSignature> &imageSignatures()
{
    // Signatures with zero bytes give their length explicitly; without it QByteArray would stop at
    // the first zero and "\x00\x00\x01\x00" would become empty.
    static const QList<ImageSignature> signatures = {
        { QByteArray("\x00\x00\x01\x00", 4), ".ico" },
        { QByteArray("\x00\x00\x02\x00\x00", 5), ".tga" },
        { QByteArray("\x00\x00\x01\x00\x00", 5), ".tga" },
        { QByteArray("\x0A", 1), ".pcx" },
        { QByteArray("BM"), ".bmp" },
        { QByteArray("FORM"), ".iff" },
        { QByteArray("GIF89a"), ".gif" },
        { QByteArray("GIF87a"), ".gif" },
        { QByteArray("II"), ".tif" },
        { QByteArray("MM"), ".tif" },
        { QByteArray("RIFF"), ".ani" },
        { QByteArray("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A", 8), ".png" },
        { QByteArray("\xFF\xD8", 2), ".jpg" },
    };
    return signatures;
}

// The text before the last "." of the last path component.
QString withoutSuffix(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot counts only after the last slash: "/a.b/c" stays whole, while "/a/b.dat" gives "/a/b".
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.left(dot) : path;
}

bool sameFile(const QString &a, const QString &b)
{
    // canonicalFilePath() is empty for a file that does not exist, so two missing files are not
    // taken for the same one.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

struct IconRow
{
    QStringList suffixes;
    const char *icon;
};

} // namespace

QString Utils::defineImageFormat(QString filePath)
{
    const QString failed = QLatin1String(FailedPicturePath);
    const QStringList parts = filePath.split(QStringLiteral("///"), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return failed;
    const QString prefix = parts.at(0);
    const QString tail = parts.at(1);
    const auto fromRoot
        = [](const QString &path) { return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path; };
    const QString picture = fromRoot(tail);
    const QString base = withoutSuffix(tail);

    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        return failed;
    const QByteArray head = file.read(20);
    file.close();
    // Eight bytes is the longest signature, so a shorter file is given up before any comparison.
    if (head.size() < 8)
        return failed;

    for (const ImageSignature &signature : imageSignatures()) {
        if (signature.leading.at(0) != head.at(0) || !head.startsWith(signature.leading))
            continue;
        const QString target = fromRoot(base + QLatin1String(signature.suffix));
        // A target that is another file keeps its own picture: the rename is refused.
        if (QFile::rename(picture, target) || sameFile(picture, target))
            return prefix + QStringLiteral("///") + base + QLatin1String(signature.suffix);
    }
    return failed;
}

QPixmap Utils::PixmapToRound(QString path, int radius, bool inColour)
{
    if (path.isEmpty())
        path = QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-person.png");
    const int side = 2 * radius;
    QBitmap mask(side, side);
    {
        // In the mask black marks the pixels to keep and white those to clear, so the black
        // rounded square leaves just the corners transparent. The block ends the painter before
        // the mask is used.
        QPainter painter(&mask);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.fillRect(0, 0, side, side, Qt::white);
        painter.setBrush(QBrush(Qt::black));
        painter.setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawRoundedRect(0, 0, side, side, 4, 4, Qt::AbsoluteSize);
    }
    QPixmap picture(path);
    // A file that cannot be loaded gives a null pixmap, which the caller has to expect.
    if (picture.isNull())
        return QPixmap();
    if (inColour) {
        picture = picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // toGreyImage() returns an indexed image without transparency, so the source is kept to
        // copy its alpha from.
        const QImage source = picture.toImage();
        QImage grey = toGreyImage(source);
        if (source.hasAlphaChannel()) {
            // Clear pixels stay clear: grey would turn them black.
            grey = grey.convertToFormat(QImage::Format_ARGB32);
            // Both images are brought to 32 bits per pixel, so that the loops can treat each line
            // as an array of QRgb.
            const QImage alpha = source.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < grey.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
                const auto *from = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
                for (int x = 0; x < grey.width(); ++x)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(from[x]));
            }
        }
        // Scaled only now: the alpha copy above needs grey and source to have the same size, pixel
        // for pixel.
        picture = QPixmap::fromImage(grey.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    // The mask has the size of the scaled picture; setMask() needs both to match.
    picture.setMask(mask);
    return picture;
}

QImage Utils::toGreyImage(QImage image)
{
    const int width = image.width();
    const int height = image.height();
    QImage grey(width, height, QImage::Format_Indexed8);
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    // Index i stands for grey level i, so the bytes written below are brightness values directly.
    grey.setColorTable(table);
    const QImage::Format format = image.format();
    const bool wide = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    if (!wide && image.depth() < 8) // not passed by any caller: converted first
        image = image.convertToFormat(QImage::Format_RGB32);
    const bool converted = wide || image.format() == QImage::Format_RGB32;
    for (int y = 0; y < height; ++y) {
        uchar *target = grey.scanLine(y);
        if (converted) {
            const QRgb *source = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            // Integer brightness: the weights 11, 16 and 5 add up to 32, so white gives 255 * 32 /
            // 32 = 255 and the result fits a byte. Pure red gives 11 * 255 / 32 = 87.
            for (int x = 0; x < width; ++x)
                target[x] = uchar((11 * qRed(source[x]) + 16 * qGreen(source[x]) + 5 * qBlue(source[x])) / 32);
        } else {
            memcpy(target, image.constScanLine(y), size_t(width));
        }
    }
    return grey;
}

QString Utils::getPixmapIconPath(QString suffix)
{
    // Suffixes are compared with their case and without a dot, so each spelling needs its own
    // entry; one that is not listed gets the unknown icon.
    static const QList<IconRow> rows = {
        { { "PNG", "JPG", "JPEG", "BMP", "GIF", "png", "jpg", "jpeg", "bmp", "gif" },
            ":/qml/ekvo/images/icon-pic.png" },
        { { "mp3", "WAV", "AMR", "wav", "amr" }, ":/qml/ekvo/images/icon-music.png" },
        { { "MP4", "3GP", "AVI", "WMV", "rmvb", "mp4", "3gp", "avi", "wmv" }, ":/qml/ekvo/images/icon-video.png" },
        { { "doc", "docx", "DOC", "DOCX" }, ":/qml/ekvo/images/icon-doc.png" },
        { { "PPT", "ppt", "pptx" }, ":/qml/ekvo/images/icon-ppt.png" },
        { { "XLS", "xls", "xlsx" }, ":/qml/ekvo/images/icon-xls.png" },
        { { "zip", "rar" }, ":/qml/ekvo/images/icon-zip.png" },
        { { "TXT", "txt" }, ":/qml/ekvo/images/icon-txt.png" },
        { { "PDF", "pdf" }, ":/qml/ekvo/images/icon-pdf.png" },
    };
    for (const IconRow &row : rows) {
        if (row.suffixes.contains(suffix))
            return QLatin1String(row.icon);
    }
    return QStringLiteral(":/qml/ekvo/images/icon-unknown.png");
}

namespace {

QString localOf(const QString &storedPath)
{
    return storedPath.startsWith(QLatin1String("file:")) ? QUrl(storedPath).toLocalFile() : storedPath;
}

} // namespace

QString Utils::recordIconOf(QString suffix, QString storedPath)
{
    // The icon paths start with ":/", so putting "qrc" in front makes the "qrc:/" URL that QML
    // loads.
    return QStringLiteral("qrc") + iconPathOf(suffix, localOf(storedPath));
}

bool Utils::isFolderRecord(QString storedPath)
{
    const QString path = localOf(storedPath);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

int Utils::fileRetryKind(int filestate, int fileTranType, bool own) const
{
    return MediaReceiveRule::retryKind(filestate, fileTranType, own);
}

QString Utils::iconPathOf(const QString &suffix, const QString &localPath)
{
    // The folder test comes before the suffix, so a folder named "photos.zip" shows as a folder
    // and not as an archive.
    if (!localPath.isEmpty() && QFileInfo(localPath).isDir())
        return QStringLiteral(":/qml/ekvo/images/icon-folder.png");
    return getPixmapIconPath(suffix);
}
