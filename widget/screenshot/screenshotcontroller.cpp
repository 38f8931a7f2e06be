#include "screenshotcontroller.h"

#include "datamanager.h"
#include "eklog.h"
#include "uniquepath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQuickWindow>

ScreenShotController::ScreenShotController(QObject *parent)
    : QObject(parent)
{
}

ScreenShotController::~ScreenShotController()
{
    delete m_fullScreen;
}

void ScreenShotController::setFullScreen(QPixmap *picture)
{
    if (picture == m_fullScreen)
        return;
    delete m_fullScreen;
    m_fullScreen = picture;
}

QPixmap *ScreenShotController::getFullScreen() const
{
    return m_fullScreen;
}

bool ScreenShotController::repaintWhole(QQuickWindow *window) const
{
    if (!window || !window->isExposed())
        return false;
    // As the window system asks when it uncovers a window: Qt Quick then puts all of it on the
    // screen. An update alone would do for a GL-drawn window, which draws whole frames; the
    // software renderer puts only what changed in the scene.
    QExposeEvent uncovered(QRegion(QRect(QPoint(), window->size())));
    QGuiApplication::sendEvent(window, &uncovered);
    window->update();
    return true;
}

QString ScreenShotController::chooseDir()
{
    const QString name = QStringLiteral("截图%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    return QFileDialog::getSaveFileName(nullptr, tr("保存图片"), name, tr("Image Files(*.jpg *.jpeg *.bmp *.png)"));
}

QList<QUrl> ScreenShotController::saveScreenShot(int x, int y, int w, int h)
{
    return saveScreenShot(x, y, w, h, QUrl());
}

QList<QUrl> ScreenShotController::saveScreenShot(int x, int y, int w, int h, QUrl fileUrl)
{
    if (!m_fullScreen || m_fullScreen->isNull())
        return {};
    const QString path = fileUrl.isEmpty()
        ? uniqueCapturePath(DataManager::getInstance()->getTempDir(), QString())
        : QDir::toNativeSeparators(fileUrl.toLocalFile());
    if (!copyInDevicePixels(*m_fullScreen, QRect(x, y, w, h)).save(path)) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("screen capture not written: ") + path);
        return {};
    }
    return { QUrl::fromLocalFile(path) };
}

QString ScreenShotController::uniqueCapturePath(const QString &folder, const QString &prefix)
{
    return UniquePath::of(
        folder, prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")), QStringLiteral(".png"));
}

QPixmap ScreenShotController::copyInDevicePixels(const QPixmap &grab, const QRect &rect)
{
    // QPixmap::copy would take an empty rectangle for the whole grab.
    if (rect.isEmpty())
        return QPixmap();
    const qreal ratio = grab.devicePixelRatio();
    const QRect pixels(qRound(rect.x() * ratio), qRound(rect.y() * ratio), qRound(rect.width() * ratio),
        qRound(rect.height() * ratio));
    QPixmap part = grab.copy(pixels);
    part.setDevicePixelRatio(ratio);
    return part;
}
