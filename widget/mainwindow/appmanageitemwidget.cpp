/*
 * Draws one tile and turns a left press on it into a signal asking to open its application. The
 * tile ignores hover and press until InitAppData gives it a model index, from which it takes icon,
 * colour and caption at once. The index is kept, and a press reads the function type or the
 * address from the model at that moment. The hover and press flags choose the caption's colour and
 * the border that paintEvent draws.
 */
#include "appmanageitemwidget.h"

#include "funclisttablemodel.h"
#include "homepagefunclistmodel.h"
#include "utils.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
// Compared with the model's caption to pick out one special tile, so the two texts must match
// exactly.
const QString MoreApplications = QStringLiteral("更多应用");
} // namespace

AppManageItemWidget::AppManageItemWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(80, 110);
    InitMainLayout();
}

AppManageItemWidget::~AppManageItemWidget() = default;

void AppManageItemWidget::InitMainLayout()
{
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("appTileIcon"));
    m_icon->setFixedSize(60, 60);
    m_icon->setStyleSheet(QStringLiteral("border-radius:10px;"));
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMaximumWidth(140);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->setContentsMargins(0, 10, 0, 10);
}

void AppManageItemWidget::InitAppData(QModelIndex index)
{
    m_hasApplication = true;
    // Stored as a persistent index, it follows its row when the model inserts or removes others.
    // Once its own row is gone it is invalid, and its data read as 0 or empty text.
    m_index = index;
    m_iconUrl = QUrl(index.data(HomePageFuncListModel::JpgNameRole).toString());
    m_caption = index.data(FuncListTableModel::CaptionRole).toString();
    const QString colour = index.data(HomePageFuncListModel::FuncColorRole).toString();
    m_icon->setAutoFillBackground(true);
    // An address that is not a file one gives an empty path here, so the pixmap below is null and
    // no icon is set.
    const QString path = QDir::toNativeSeparators(m_iconUrl.toLocalFile());
    if (m_caption != MoreApplications) {
        // The colour is hexadecimal digits only; anything else leaves the tile without one.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{3,8}$"));
        // The value is pasted into a style sheet, where a stray semicolon would end the rule
        // early. "0099ff" becomes "#0099ff"; an empty value, or one that already has its "#",
        // fails the match and gives the grey #e8e9e9.
        const QString background = hex.match(colour).hasMatch() ? QLatin1Char('#') + colour : QStringLiteral("#e8e9e9");
        m_icon->setStyleSheet(QStringLiteral("border-radius:6px;padding:2px 4px;background-color:%1;").arg(background));
        // Until its icon has been downloaded, the tile shows its colour alone.
        const QPixmap icon(path);
        if (icon.isNull())
            m_icon->clear();
        else
            m_icon->setPixmap(icon.scaled(40, 40, Qt::KeepAspectRatio, Qt::FastTransformation));
    } else {
        // This tile uses no colour or icon from the model. Its built-in picture is scaled to the
        // label's full 60 by 60, while other icons stay within 40 by 40 and leave the colour
        // visible around them.
        m_icon->setPixmap(QPixmap(QStringLiteral(":/widget/components/images/more-normal.png"))
                              .scaled(60, 60, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    m_icon->setAlignment(Qt::AlignCenter);
    // Cut to the tile's fixed width of 80, not to the label's maximum of 140; the tooltip carries
    // the whole caption.
    m_name->setText(fontMetrics().elidedText(m_caption, Qt::ElideRight, width()));
    m_name->setToolTip(Utils::plainToolTip(m_caption));
}

void AppManageItemWidget::initLeftButtonPressEvent()
{
    // The caption test sends the special tile this way whatever its ITypeRole holds.
    if (m_index.data(FuncListTableModel::ITypeRole).toInt() == 3 || m_caption == MoreApplications) {
        emit signal_openFunction(m_index.data(FuncListTableModel::FuncTypeRole).toInt(), m_caption);
        return;
    }
    emit signal_openWebKit(m_caption, m_index.data(FuncListTableModel::UrlRole).toString(),
        m_index.data(FuncListTableModel::ModeRole).toInt(), m_index.data(FuncListTableModel::ITypeRole).toInt(),
        m_index.data(FuncListTableModel::EditUrlRole).toString());
}

void AppManageItemWidget::setNameColour(const QColor &colour)
{
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_name->setPalette(palette);
}

void AppManageItemWidget::enterEvent(QEvent *)
{
    if (!m_hasApplication)
        return;
    m_hovered = true;
    setCursor(Qt::PointingHandCursor);
    setNameColour(QColor(QStringLiteral("#0099ff")));
    update();
}

void AppManageItemWidget::leaveEvent(QEvent *)
{
    if (!m_hasApplication)
        return;
    m_hovered = false;
    // Leaving ends the pressed look too, so the darker border does not stay if no release reaches
    // the tile.
    m_pressed = false;
    setCursor(Qt::ArrowCursor);
    update();
    setNameColour(Qt::black);
}

void AppManageItemWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_hasApplication) {
        m_pressed = true;
        setNameColour(Qt::blue);
        update();
        initLeftButtonPressEvent();
    }
    QWidget::mousePressEvent(event);
}

void AppManageItemWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_hasApplication) {
        m_pressed = false;
        // A release over the tile returns to the hover colour, one after the pointer has left to
        // black.
        setNameColour(m_hovered ? QColor(QStringLiteral("#0099ff")) : QColor(Qt::black));
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void AppManageItemWidget::paintEvent(QPaintEvent *)
{
    if (!m_pressed && !m_hovered)
        return;
    QPainter painter(this);
    // Pressed outranks hovered, giving the darker grey. The 3-pixel line is centred on the tile's
    // edge, so its outer part is clipped.
    QPen pen(m_pressed ? Qt::gray : Qt::lightGray, 3, Qt::DotLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawRect(rect());
}
