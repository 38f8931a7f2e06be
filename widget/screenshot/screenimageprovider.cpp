/*
 * Grabs the primary screen anew for each request, whatever id or size is asked for, and gives the
 * controller a heap copy that it owns from then on.
 */
#include "screenimageprovider.h"

#include "screenshotcontroller.h"

#include <QGuiApplication>
#include <QScreen>

ScreenImageProvider::ScreenImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Pixmap)
{
}

ScreenImageProvider::~ScreenImageProvider() = default;

QPixmap ScreenImageProvider::requestPixmap(const QString &, QSize *size, const QSize &)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap grab = screen ? screen->grabWindow(0) : QPixmap();
    if (size)
        *size = grab.size();
    ScreenShotController::getInstance()->setFullScreen(new QPixmap(grab));
    return grab;
}
