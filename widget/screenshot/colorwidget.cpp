/*
 * Lays the colour cells out in two rows and passes a picked colour on in two directions: to the
 * swatch that shows the current colour, and out through selectColor().
 */
#include "colorwidget.h"

#include "colorbutton.h"
#include "selectcolorlabel.h"

#include <QGridLayout>
#include <QHBoxLayout>

ColorWidget::ColorWidget(QWidget *parent)
    : QWidget(parent)
{
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(2);
    m_grid->setVerticalSpacing(2);
    m_grid->setContentsMargins(0, 0, 0, 0);
    static const char *const Palette[] = { "#000000", "#808080", "#800000", "#f7883a", "#308430", "#385ad3", "#800080",
        "#ffffff", "#c0c0c0", "#fb3838", "#ffff00", "#99cc00", "#3894e4", "#f31bf3" };
    for (int i = 0; i < 14; ++i) {
        auto *cell = new ColorButton(QColor(QLatin1String(Palette[i])), this);
        cell->setObjectName(QStringLiteral("colorCell%1").arg(i));
        connect(cell, &ColorButton::selectColor, this, &ColorWidget::slot_onSelectColor);
        // Seven cells to a row: cell 9 goes to row 1, column 2.
        m_grid->addWidget(cell, i < 7 ? 0 : 1, i % 7);
    }
    m_current = new SelectColorLabel(this);
    m_current->setObjectName(QStringLiteral("currentColour"));
    // The swatch starts on the colour of cell 9. No signal goes out for it, so a listener hears of
    // a colour at the first pick.
    m_current->setColor(QColor(QStringLiteral("#fb3838")));
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_current);
    row->addLayout(m_grid);
    row->setSpacing(10);
    row->setContentsMargins(2, 2, 2, 2);
}

ColorWidget::~ColorWidget() = default;

void ColorWidget::slot_onSelectColor(QColor color)
{
    m_current->setColor(color);
    emit selectColor(color);
}
