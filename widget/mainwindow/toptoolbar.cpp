#include "toptoolbar.h"

#include "windowcontroller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

TopToolBar::TopToolBar(QString title, QString kind, bool, QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("whiteWidget"));
    setFixedHeight(50);
    m_layout = new QHBoxLayout(this);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(30, 30);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMaximumWidth(200);
    m_title->setObjectName(QStringLiteral("14BlackLabel"));
    m_title->setFixedHeight(20);
    if (kind == QLatin1String("app") || kind == QLatin1String("msgbox")) {
        m_picture->hide();
        m_layout->addStretch();
        m_layout->addWidget(m_title, 0, Qt::AlignCenter);
        m_layout->addStretch();
    } else {
        m_layout->addWidget(m_picture);
        m_layout->addSpacing(5);
        m_layout->addWidget(m_title);
        m_layout->addStretch();
    }
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(10, 0, 0, 0);
}

TopToolBar::~TopToolBar() = default;

void TopToolBar::setTitleName(QString title)
{
    m_title->setText(title);
}

void TopToolBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->pos();
    if (event->button() == Qt::LeftButton && at.x() >= EdgeMargin && at.y() >= EdgeMargin
        && at.x() < width() - EdgeMargin + 1) {
        m_pressed = true;
        m_lastPos = event->globalPos();
    }
    event->ignore();
}

void TopToolBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed) {
        if (QWidget *window = WindowController::getInstance()->getWidgetMainWindow())
            window->move(window->pos() + event->globalPos() - m_lastPos);
        m_lastPos = event->globalPos();
    }
    event->ignore();
}

void TopToolBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->ignore();
}

void TopToolBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit signal_maxrestore();
    event->ignore();
}

void TopToolBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(QColor(230, 230, 230));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
