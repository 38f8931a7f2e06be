#pragma once

#include "eksingleton.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QUrl>

class QQuickWindow;

// The screen picture behind the QML capture view: the image provider "screen" hands each grab
// here; the view's rectangle is cut out of the same picture and written to a file.
class ScreenShotController : public QObject, public EkSingleton<ScreenShotController>
{
    Q_OBJECT
    friend class EkSingleton<ScreenShotController>;

public:
    ~ScreenShotController() override;

    // Takes ownership; the picture held before is freed.
    void setFullScreen(QPixmap *picture);
    QPixmap *getFullScreen() const;

    // Puts the whole window on the screen again, where another window (a menu just closed) may
    // have left its pixels before the window system told the window; the window's frameSwapped
    // follows (at once where it draws in software). False when the window is not on the screen:
    // no frame follows.
    Q_INVOKABLE bool repaintWhole(QQuickWindow *window) const;

    Q_INVOKABLE QString chooseDir();
    // The written file's URL; an empty list when no grab is held or the file could not be written.
    Q_INVOKABLE QList<QUrl> saveScreenShot(int x, int y, int w, int h, QUrl fileUrl);
    Q_INVOKABLE QList<QUrl> saveScreenShot(int x, int y, int w, int h);

    // <folder>/<prefix><yyyyMMddhhmmss>.png, with "-2", "-3"... before the suffix when that name
    // is taken, so two captures within one second keep both pictures.
    static QString uniqueCapturePath(const QString &folder, const QString &prefix);
    // A part of a grab given in view coordinates, in the grab's own pixels; none for an empty part.
    static QPixmap copyInDevicePixels(const QPixmap &grab, const QRect &rect);

private:
    explicit ScreenShotController(QObject *parent = nullptr);

    QPixmap *m_fullScreen = nullptr;
};
