#pragma once

#include <QQuickImageProvider>

// The QML image provider "screen": a grab of the primary screen for the capture view.
class ScreenImageProvider : public QQuickImageProvider
{
public:
    ScreenImageProvider();
    ~ScreenImageProvider() override;

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};
