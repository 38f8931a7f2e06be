/*
 * Builds the card's widgets once, in the constructor, for one of two orientations, and refills
 * them on each setUserCardInfo call. The record read from the "emp" model supplies the labels,
 * while its id and name are kept in m_ekid and m_userName. onSendMsg emits those two later, so the
 * button acts on the person shown last. Apart from that, the mouse handlers let the card act as a
 * handle for dragging the main window.
 */
#include "cardwidget.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "orgarchcontroller.h"
#include "userpiccontroller.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Paired by index with the values array in setUserCardInfo; reordering one without the other puts
// details under the wrong caption.
const char *const Captions[] = { "单位：", "部门：", "职位：", "手机：", "电话：", "邮箱：", "地址：" };
// Bounds the loops over Captions, m_values and the values array, so it must change together with
// both arrays.
const int DetailCount = 7;
} // namespace

CardWidget::CardWidget(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    // Has to exist before the two build functions run, because both append to it; the order of the
    // calls is the order from top to bottom.
    m_layout = new QVBoxLayout(this);
    buildUserBlock();
    const bool horizontal = orientation == Qt::Horizontal;
    m_layout->setSpacing(horizontal ? 28 : 30);
    if (horizontal)
        m_layout->setContentsMargins(12, 30, 0, 0);
    else
        m_layout->setContentsMargins(0, 100, 0, 0);
    buildDetails();

    m_send = new QPushButton(tr("发送消息"), this);
    m_send->setObjectName(QStringLiteral("CardWidgetButton"));
    m_send->setFixedWidth(160);
    m_send->setCursor(Qt::PointingHandCursor);
    connect(m_send, &QPushButton::clicked, this, &CardWidget::onSendMsg);
    // The horizontal card has the button too, only hidden, so sendButton() is non-null in both
    // orientations.
    m_send->setVisible(!horizontal);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_send);
    m_layout->addSpacing(20);
    m_layout->addLayout(buttonRow);
    // An alignment can be set only for an item the layout already holds, so this follows
    // addLayout.
    m_layout->setAlignment(buttonRow, Qt::AlignHCenter);
    // Takes up the spare height, which keeps the details and the button together at the top.
    m_layout->addStretch(1);
    setContentsMargins(0, 0, 0, 0);
}

CardWidget::~CardWidget() = default;

void CardWidget::buildUserBlock()
{
    const bool horizontal = m_orientation == Qt::Horizontal;
    m_picture = new QLabel(this);
    m_name = new QLabel(this);
    // Shows a name containing angle brackets as typed instead of reading it as rich text.
    m_name->setTextFormat(Qt::PlainText);
    QBoxLayout *block = nullptr;
    if (horizontal) {
        m_picture->setFixedSize(30, 30);
        m_name->setObjectName(QStringLiteral("14-color3-bold-label"));
        block = new QHBoxLayout;
        block->setSpacing(10);
        block->addWidget(m_picture);
        block->addWidget(m_name);
    } else {
        m_picture->setFixedSize(70, 70);
        m_name->setObjectName(QStringLiteral("24-color3-bold-label"));
        block = new QVBoxLayout;
        block->setSpacing(20);
        block->addWidget(m_picture, 0, Qt::AlignHCenter);
        block->addWidget(m_name, 0, Qt::AlignHCenter);
    }
    block->setContentsMargins(0, 0, 0, 0);
    m_layout->addLayout(block);
    m_layout->setAlignment(block, Qt::AlignHCenter);
}

void CardWidget::buildDetails()
{
    const bool horizontal = m_orientation == Qt::Horizontal;
    m_grid = new QGridLayout;
    m_grid->setVerticalSpacing(10);
    m_grid->setContentsMargins(0, 0, 0, 0);
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    for (int i = 0; i < DetailCount; ++i) {
        const QString text = tr(Captions[i]);
        auto *caption = new QLabel(text, this);
        // Sized from a 14 px default font rather than from the label's own; a style that draws
        // captions larger would cut them off.
        caption->setFixedSize(metrics.horizontalAdvance(text), metrics.height());
        caption->setObjectName(QStringLiteral("14-color6-label"));
        auto *value = new QLabel(this);
        value->setObjectName(QStringLiteral("14-color3-label"));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(horizontal);
        value->setMouseTracking(true);
        // A press on a value starts a text selection, so the window is dragged by the rest of the
        // card.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The horizontal card leaves grid row 3 empty to part the first three details from the
        // others: indexes 0 to 2 stay in rows 0 to 2, and 3 to 6 go to rows 4 to 7.
        const int gridRow = horizontal && i >= 3 ? i + 1 : i;
        m_grid->addWidget(caption, gridRow, 0, Qt::AlignTop);
        m_grid->addWidget(value, gridRow, 1, Qt::AlignTop);
        m_captions << caption;
        m_values << value;
    }
    if (horizontal)
        m_grid->setRowMinimumHeight(3, 20);
    m_layout->addLayout(m_grid);
    if (!horizontal)
        m_layout->setAlignment(m_grid, Qt::AlignHCenter);
}

void CardWidget::setUserCardInfo(int orgid, QString const &ekid)
{
    // Stays default-constructed when the model is not an EmpTableModel, and the labels are then
    // filled from that.
    EmpRecord record;
    if (auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp"))))
        record = emp->getEmpByEkid(orgid, ekid);
    // A negative id leaves m_ekid empty, which turns onSendMsg into a no-op.
    m_ekid = record.ekid >= 0 ? QString::number(record.ekid) : QString();
    m_userName = record.name;
    const QString path = UserPicController::getInstance()->getUserPic(
        ekid, record.orgid >= 0 ? QString::number(record.orgid) : QString(), QStringLiteral("widget"));
    // Half the side of the picture label, 30 px or 70 px, which gives a full circle.
    const int radius = m_orientation == Qt::Horizontal ? 15 : 35;
    m_picture->setPixmap(Utils::getInstance()->PixmapToRound(path, radius, true));
    m_name->setText(record.name);
    // A colleague added to the directory without one works for the organisation.
    QString company = record.company;
    // The organisation's name stands in only for a named record looked up in the user's own
    // organisation; otherwise an empty company stays empty.
    if (company.isEmpty() && !record.name.isEmpty() && QString::number(orgid) == DataManager::getInstance()->orgId())
        company = OrgArchController::getInstance()->organisationName();
    const QString values[] = { company, record.deptname, record.post, record.phone, record.tel, record.email,
        record.address };
    for (int i = 0; i < DetailCount; ++i)
        m_values.at(i)->setText(values[i]);
    // The user's own card offers no chat with himself.
    m_send->setVisible(m_orientation == Qt::Vertical && m_ekid != DataManager::getInstance()->myselfText());
}

// A card of someone the directory does not hold has no account to write to.
void CardWidget::onSendMsg(bool)
{
    if (!m_ekid.isEmpty())
        emit sigClicked(m_ekid, m_userName);
}

void CardWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates are needed because the card moves along with the window, so local
        // ones would hardly change during a drag.
        m_pressPoint = event->globalPos();
        m_dragging = true;
    }
    event->ignore();
}

void CardWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_movePoint = event->globalPos();
        if (QWidget *window = WindowController::getInstance()->getWidgetMainWindow())
            window->move(window->pos() + m_movePoint - m_pressPoint);
        // Each move counts from the last one: a press at (100, 100) and a move to (110, 105) shift
        // the window by (10, 5), and the next step is measured from (110, 105). Without this the
        // shifts would add up.
        m_pressPoint = m_movePoint;
    }
    event->ignore();
}

void CardWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}
