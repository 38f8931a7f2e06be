/*
 * Shows one tab whose look follows from a state, a dark flag and an optional skin colour. The
 * setters for these store the value and rerun the helpers that depend on it, so the look is
 * derived anew and not patched. The widget filters its own events: a left press selects it and
 * emits sig_clicked, while enter and leave switch only between normal and hovered. Unselecting is
 * left to the owner, through setCurrentTab(false).
 */
#include "maintabitem.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The picture's shape in that colour.
QPixmap tinted(const QPixmap &picture, const QColor &colour)
{
    // An alpha channel is needed because SourceIn keeps the picture's transparency and replaces
    // its colour: clear pixels stay clear, opaque ones take the new colour.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    // The painter must let go of the image before it is converted.
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

MainTabItem::MainTabItem(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    // Set before initUI, which takes the marker's height, 60, from the widget.
    setFixedSize(80, 60);
    setAutoFillBackground(true);
    initUI();
    installEventFilter(this);
    showLook();
}

MainTabItem::~MainTabItem() = default;

void MainTabItem::initUI()
{
    if (m_marker)
        return;
    m_marker = new QLabel(this);
    // The fixed size keeps the 2 pixel strip in the layout even when the marker is cleared, so the
    // icon does not shift on selection.
    m_marker->setFixedSize(2, height());
    m_icon = new QLabel(this);
    m_icon->setFixedSize(30, 30);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    auto *column = new QVBoxLayout;
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->setSpacing(3);
    column->setContentsMargins(6, 6, 6, 6);
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_marker);
    row->addLayout(column);
    row->addSpacing(3);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

void MainTabItem::setText(const QString &text)
{
    m_text->setText(text);
}

QString MainTabItem::text() const
{
    return m_text->text();
}

void MainTabItem::setIcon(const QString &name)
{
    m_iconName = name;
    setItemIcon();
}

void MainTabItem::setCurrentTab(bool selected)
{
    m_state = selected ? Selected : Normal;
    setMarker();
    showLook();
}

void MainTabItem::setSkinColour(const QColor &colour)
{
    m_skin = colour;
    setMarker();
    showLook();
}

void MainTabItem::setMarker()
{
    if (m_state != Selected) {
        m_marker->clear();
        return;
    }
    const QPixmap marker(QStringLiteral(":/qml/ekvo/delegate/images/appmanager/selectedlistindex.png"));
    m_marker->setPixmap(m_skin.isValid() ? tinted(marker, m_skin) : marker);
}

void MainTabItem::setDarkBackGroud(bool dark)
{
    m_dark = dark;
    setTextColor();
    setItemIcon();
}

void MainTabItem::showLook()
{
    setTextColor();
    setItemIcon();
    setItemBackground();
}

void MainTabItem::setTextColor()
{
    // Hovered stays black even on a dark column, since its own background is the light #e1ecf1.
    QColor colour = Qt::black;
    if (m_state == Selected)
        colour = m_skin.isValid() ? m_skin : QColor(QStringLiteral("#0065b2"));
    else if (m_state == Normal && m_dark)
        colour = Qt::white;
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_text->setPalette(palette);
}

QString MainTabItem::getItemPath() const
{
    // With messagebtn the file is messagebtn-selected.png when selected,
    // messagebtn-normal-white.png when normal on dark, and messagebtn-normal.png otherwise,
    // hovering included.
    QString suffix = QStringLiteral("normal");
    if (m_state == Selected)
        suffix = QStringLiteral("selected");
    else if (m_state == Normal && m_dark)
        suffix = QStringLiteral("normal-white");
    return QStringLiteral(":/widget/components/images/%1-%2.png").arg(m_iconName, suffix);
}

void MainTabItem::setItemIcon()
{
    // The constructor gets here before setIcon has given a name.
    if (m_iconName.isEmpty())
        return;
    const QPixmap picture(getItemPath());
    m_icon->setPixmap(m_state == Selected && m_skin.isValid() ? tinted(picture, m_skin) : picture);
}

void MainTabItem::setItemBackground()
{
    // Transparent lets the column's skin colour show through a normal tab.
    QColor colour = Qt::transparent;
    if (m_state == Hovered)
        colour = QColor(QStringLiteral("#e1ecf1"));
    else if (m_state == Selected)
        colour = Qt::white;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
}

bool MainTabItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Selected before the signal, as MainSelectTab::clicked only unselects the other
            // items.
            setCurrentTab(true);
            emit sig_clicked();
        }
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        // A selected tab ignores the pointer, so leaving it cannot turn it back to normal.
        if (m_state != Selected) {
            m_state = event->type() == QEvent::Enter ? Hovered : Normal;
            showLook();
        }
        break;
    default:
        break;
    }
    // The press is not consumed, so it can go on to the parents, where LeftMainControl notes the
    // start of a drag.
    return QWidget::eventFilter(watched, event);
}
