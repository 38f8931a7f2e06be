/*
 * Wraps the application's clipboard for text, local files and pictures, using its Clipboard mode
 * throughout. Files take two steps: hasFiles() reads the clipboard into m_files, and files()
 * returns that list without looking again, so hasFiles() has to run first. Pictures pass through
 * files in both directions, named by URL.
 */
#include "clipboard.h"

#include "datamanager.h"
#include "uniquepath.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>

namespace {
QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}
} // namespace

Clipboard::Clipboard(QObject *parent)
    : QObject(parent)
{
}

QString Clipboard::text()
{
    return clipboard()->text(QClipboard::Clipboard);
}

void Clipboard::setText(QString text)
{
    clipboard()->setText(text, QClipboard::Clipboard);
}

bool Clipboard::hasText()
{
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasText();
}

bool Clipboard::hasImage()
{
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasImage();
}

bool Clipboard::hasFiles()
{
    // Emptied first, so that a clipboard without local files leaves no earlier list behind.
    m_files.clear();
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    if (data && data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                m_files.append(url);
        }
    }
    return !m_files.isEmpty();
}

QList<QUrl> Clipboard::files()
{
    return m_files;
}

QUrl Clipboard::imageUrl()
{
    // A second paste within the same second must not overwrite the first picture.
    const QString path = UniquePath::of(DataManager::getInstance()->getTempDir(),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")), QStringLiteral(".png"));
    // Reserve the name even when the clipboard holds no picture to write.
    QFile(path).open(QIODevice::WriteOnly);
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    // Without a picture on the clipboard the QImage is null and save() fails; the URL then names
    // the empty file reserved above.
    if (data)
        qvariant_cast<QImage>(data->imageData()).save(path);
    return QUrl::fromLocalFile(path);
}

bool Clipboard::setImage(QString filePath)
{
    // A text that is no file URL gives an empty path and so a null picture; the clipboard then
    // keeps its content.
    const QPixmap picture(QUrl(filePath).toLocalFile());
    if (picture.isNull())
        return false;
    clipboard()->setPixmap(picture, QClipboard::Clipboard);
    return true;
}
