/*
 * Reduces a picture to one small square pixmap and serves that same pixmap to QML requests and to
 * getPixmap(). Requests compute nothing: setPixmap() does the scaling, so until it is called both
 * give a null pixmap.
 */
#include "userpicimageprovider.h"

#include <QBuffer>
#include <QTransform>

UserPicImageProvider::UserPicImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Pixmap)
{
}

UserPicImageProvider::~UserPicImageProvider() = default;

QPixmap UserPicImageProvider::requestPixmap(const QString &, QSize *, const QSize &)
{
    return m_pixmap;
}

double UserPicImageProvider::scaleMultiplePixmap(const QPixmap &pixmap)
{
    const QPixmap scaled = pixmap.scaled(Side, Side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "PNG");
    const double kib = double(bytes.size()) / 1024;
    // A 60 KiB PNG gives 30 / 60 = 0.5, which setPixmap() applies to both sides, leaving about a
    // quarter of the pixels.
    return kib <= LimitKiB ? 1.0 : LimitKiB / kib;
}

void UserPicImageProvider::setPixmap(const QPixmap &pixmap)
{
    const double factor = scaleMultiplePixmap(pixmap);
    const QPixmap scaled = pixmap.scaled(Side, Side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_pixmap = scaled.transformed(QTransform(factor, 0, 0, factor, 0, 0), Qt::SmoothTransformation);
}

QPixmap UserPicImageProvider::getPixmap()
{
    return m_pixmap;
}
