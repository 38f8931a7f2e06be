#include "unreadbadge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

const char *const UnreadBadge::Picture = ":/widget/components/images/bg-msg-tip.png";

QString UnreadBadge::text(int count)
{
    if (count <= 0)
        return QString();
    return count >= 100 ? QString(QChar(0x2026)) : QString::number(count);
}

void UnreadBadge::paint(QPainter *painter, const QRect &square, int count)
{
    const QString shown = text(count);
    if (shown.isEmpty())
        return;
    painter->save();
    painter->drawPixmap(square, QPixmap(QLatin1String(Picture)));
    // Two digits fit the 16 px badge only in a small face.
    QFont font = painter->font();
    font.setPixelSize(10);
    font.setBold(true);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(shown);
    const int height = metrics.height();
    painter->setPen(Qt::white);
    painter->drawText(QRect(square.left() + (square.width() - width) / 2, square.top() + (square.height() - height) / 2,
                          width, height),
        Qt::AlignCenter, shown);
    painter->restore();
}
