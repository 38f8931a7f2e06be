/*
 * Paints a fixed-size square in the stored colour with a two-tone frame.
 */
#include "selectcolorlabel.h"

#include <QPainter>

SelectColorLabel::SelectColorLabel(QWidget *parent)
    : QLabel(parent)
{
    setFixedSize(30, 30);
}

SelectColorLabel::~SelectColorLabel() = default;

void SelectColorLabel::setColor(QColor colour)
{
    m_colour = colour;
    update();
}

QColor SelectColorLabel::color() const
{
    return m_colour;
}

void SelectColorLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Both strokes straddle the widget's edge, which clips their outer part; this narrower,
    // translucent grey goes last so white still shows inside it.
    painter.setPen(QPen(QColor(163, 163, 163, 163), 2));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
