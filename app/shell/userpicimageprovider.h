#pragma once

#include <QPixmap>
#include <QQuickImageProvider>

// The QML image provider "userpic": the user's freshly cropped picture, reduced for upload
// (173 x 173, smaller still when its PNG form exceeds 30 KiB). Every id gives the same picture.
class UserPicImageProvider : public QQuickImageProvider
{
public:
    UserPicImageProvider();
    ~UserPicImageProvider() override;

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

    void setPixmap(const QPixmap &pixmap);
    // 1 when the 173 x 173 PNG form is at most 30 KiB, else 30 / its size in KiB.
    double scaleMultiplePixmap(const QPixmap &pixmap);
    QPixmap getPixmap();

    static const int Side = 173;
    static const int LimitKiB = 30;

private:
    QPixmap m_pixmap;
};
