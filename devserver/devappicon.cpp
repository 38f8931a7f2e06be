/*
 * Paints a square icon in memory and can return it encoded as PNG. draw() fills the rounded tile,
 * then swaps the brush for a translucent pen, lets glyph() choose a drawing function by icon name,
 * and writes the caption's first character last so that it lies on top. The glyph functions set no
 * pen or brush themselves and rely on what draw() set before the call.
 */
#include "devappicon.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// Glyphs on a 72 px tile, drawn with the painter's pen (white, faint).
void list(QPainter &p)
{
    for (int row = 0; row < 3; ++row)
        p.drawLine(QPointF(18, 20 + row * 16), QPointF(54, 20 + row * 16));
}

void clock(QPainter &p)
{
    p.drawEllipse(QPointF(36, 36), 22, 22);
    p.drawLine(QPointF(36, 36), QPointF(36, 22));
    // y grows downwards, so from the centre (36, 36) the end (47, 42) lies right and a little
    // down, near four o'clock.
    p.drawLine(QPointF(36, 36), QPointF(47, 42));
}

void book(QPainter &p)
{
    p.drawRoundedRect(QRectF(18, 14, 36, 44), 4, 4);
    p.drawLine(QPointF(26, 14), QPointF(26, 58));
}

void note(QPainter &p)
{
    QPainterPath sheet;
    sheet.moveTo(18, 14);
    sheet.lineTo(44, 14);
    sheet.lineTo(54, 24);
    sheet.lineTo(54, 58);
    sheet.lineTo(18, 58);
    sheet.closeSubpath();
    // The second subpath is the folded corner: its two strokes join the ends of the slanted edge
    // from (44, 14) to (54, 24).
    sheet.moveTo(44, 14);
    sheet.lineTo(44, 24);
    sheet.lineTo(54, 24);
    p.drawPath(sheet);
}

void cloud(QPainter &p)
{
    QPainterPath shape;
    shape.addEllipse(QPointF(28, 40), 12, 12);
    shape.addEllipse(QPointF(40, 32), 14, 14);
    shape.addEllipse(QPointF(50, 42), 10, 10);
    // simplified() merges the overlapping circles into one outline; without it the arcs inside the
    // cloud would be stroked as well.
    p.drawPath(shape.simplified());
}

void bell(QPainter &p)
{
    QPainterPath shape;
    shape.moveTo(22, 48);
    shape.cubicTo(26, 44, 24, 18, 36, 18);
    shape.cubicTo(48, 18, 46, 44, 50, 48);
    shape.closeSubpath();
    p.drawPath(shape);
    p.drawEllipse(QPointF(36, 54), 4, 4);
}

void calendar(QPainter &p)
{
    p.drawRoundedRect(QRectF(16, 18, 40, 38), 4, 4);
    p.drawLine(QPointF(16, 28), QPointF(56, 28));
    p.drawLine(QPointF(26, 13), QPointF(26, 22));
    p.drawLine(QPointF(46, 13), QPointF(46, 22));
}

void globe(QPainter &p)
{
    p.drawEllipse(QPointF(36, 36), 22, 22);
    p.drawEllipse(QPointF(36, 36), 10, 22);
    p.drawLine(QPointF(14, 36), QPointF(58, 36));
}

void ring(QPainter &p)
{
    p.drawEllipse(QPointF(36, 36), 20, 20);
}

// Names are compared exactly, case included, and a name not in the table gets the plain ring.
void glyph(QPainter &p, const QByteArray &iconName)
{
    static const QList<QPair<QByteArray, void (*)(QPainter &)>> kinds { { "plan", list }, { "schedule", clock },
        { "diary", book }, { "note", note }, { "disk", cloud }, { "notice", bell }, { "calendar", calendar },
        { "portal", globe } };
    for (const auto &kind : kinds) {
        if (kind.first == iconName) {
            kind.second(p);
            return;
        }
    }
    ring(p);
}

} // namespace

QImage DevAppIcon::draw(const QByteArray &caption, const QByteArray &iconName, const QByteArray &color)
{
    QImage image(Side, Side, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is cleared before painting; this also keeps the
    // corners outside the rounded tile transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor tile(QString::fromLatin1(color));
    painter.setBrush(tile.isValid() ? tile : QColor(0x88, 0x88, 0x88));
    painter.drawRoundedRect(QRectF(0, 0, Side, Side), 14, 14);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    glyph(painter, iconName);

    // Decoding before cutting keeps a multi-byte UTF-8 character from being split after its first
    // byte.
    const QString first = QString::fromUtf8(caption).left(1);
    // The cast gives null for a plain QCoreApplication and for no application object at all, and
    // the text is then skipped.
    if (!first.isEmpty() && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont font;
        font.setPixelSize(34);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, Side, Side), Qt::AlignCenter, first);
    }
    return image;
}

QByteArray DevAppIcon::png(const QByteArray &caption, const QByteArray &iconName, const QByteArray &color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    draw(caption, iconName, color).save(&buffer, "PNG");
    return bytes;
}
