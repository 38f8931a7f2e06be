#pragma once

#include <QRect>
#include <QString>

class QFont;
class QPainter;

// The red unread badge of the lists and alert buttons: the count in white on a 16 x 16 picture.
class UnreadBadge
{
public:
    static const char *const Picture;
    static const int Side = 16;

    // The count as shown: empty at 0 and below, "…" from 100 on.
    static QString text(int count);
    // Draws the picture into square and the text centred on it (10 px bold); nothing at 0.
    static void paint(QPainter *painter, const QRect &square, int count);
};
