/*
 * Lays out a title and five tool buttons, turns their clicks into the bar's own signals and drags
 * the parent widget. An event filter on the buttons swaps their pictures on hover and press, with
 * the file name built from the button and its state. The bar's mouse handlers track a drag from
 * press to release, and ignore each event so that the parent receives it too.
 */
#include "titlebar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
{
    setMaximumHeight(30);
    m_title = new QLabel(tr("Ekvo"), this);
    m_title->setContentsMargins(5, 0, 0, 0);
    m_title->setObjectName(QStringLiteral("12-white-bold-label"));

    m_btnSet = addButton("titleSetButton");
    m_btnChangeModel = addButton("titleChangeModelButton");
    m_btnChangeModel->hide();
    m_btnMin = addButton("titleMinButton");
    m_btnMax = addButton("titleMaxButton");
    m_btnClose = addButton("titleCloseButton");

    // Must come after the buttons are made, as it reaches only children that exist by now. With
    // tracking on, moves without a held button are delivered as well, and the bar passes them on
    // to its parent.
    for (QWidget *child : findChildren<QWidget *>())
        child->setMouseTracking(true);

    m_row = new QHBoxLayout(this);
    m_row->addWidget(m_title);
    m_row->addStretch(1);
    for (QToolButton *button : { m_btnSet, m_btnChangeModel, m_btnMin, m_btnMax, m_btnClose })
        m_row->addWidget(button);
    m_row->setContentsMargins(0, 0, 5, 0);
    m_row->setSpacing(0);
    setMouseTracking(true);
}

TitleBar::~TitleBar() = default;

QToolButton *TitleBar::addButton(const char *objectName)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setContentsMargins(0, 5, 0, 0);
    connect(button, &QToolButton::clicked, this, &TitleBar::slot_onBtnClicked);
    // Lets eventFilter() see the button's enter, leave and press events without a subclass of
    // QToolButton.
    button->installEventFilter(this);
    setButtonPicture(button, Normal);
    return button;
}

QString TitleBar::pictureName(QToolButton *button) const
{
    if (button == m_btnSet)
        return QStringLiteral("setbtn");
    if (button == m_btnChangeModel)
        return QStringLiteral("changemodel");
    if (button == m_btnMin)
        return QStringLiteral("minbtn");
    // The same button serves both ways, so its picture follows the state last given to
    // setMaximumWindow().
    if (button == m_btnMax)
        return m_maximised ? QStringLiteral("restorebtn") : QStringLiteral("maxbtn");
    return QStringLiteral("closebtn");
}

void TitleBar::setButtonPicture(QToolButton *button, eBtnState state)
{
    // Indexed by eBtnState, so the order must match the enum. The empty first entry only keeps the
    // places aligned, as NoChange returns before it is used.
    static const char *const StateNames[] = { "", "normal", "hovered", "pressed" };
    if (state == NoChange)
        return;
    // For example, the maximise button hovered while m_maximised is true loads
    // "restorebtn-hovered.png".
    button->setIcon(QIcon(QStringLiteral(":/qml/ekvo/components/images/framelesswindow/%1-%2.png")
                              .arg(pictureName(button), QLatin1String(StateNames[state]))));
    button->setIconSize(QSize(m_iconSize, m_iconSize));
}

void TitleBar::setTitleName(QString title)
{
    m_title->setText(title);
}

void TitleBar::setBtnMaxVisible(bool visible) { m_btnMax->setVisible(visible); }
void TitleBar::setBtnMinVisible(bool visible) { m_btnMin->setVisible(visible); }
void TitleBar::setBtnCloseVisible(bool visible) { m_btnClose->setVisible(visible); }
void TitleBar::setBtnSettingVisible(bool visible) { m_btnSet->setVisible(visible); }
void TitleBar::setBtnChangeModelVisible(bool visible) { m_btnChangeModel->setVisible(visible); }
// Hidden by the caller, not by an ancestor: the bar may not be shown yet.
bool TitleBar::BtnMaxVisible() const { return !m_btnMax->isHidden(); }
bool TitleBar::BtnMinVisible() const { return !m_btnMin->isHidden(); }
bool TitleBar::BtnCloseVisible() const { return !m_btnClose->isHidden(); }
bool TitleBar::BtnSettingVisible() const { return !m_btnSet->isHidden(); }
bool TitleBar::BtnChangeModelVisible() const { return !m_btnChangeModel->isHidden(); }

void TitleBar::setMaximumWindow(bool maximised)
{
    m_maximised = maximised;
    // The picture is chosen from m_maximised, so the flag has to be set first. This also replaces
    // a hovered or pressed picture.
    setButtonPicture(m_btnMax, Normal);
}

bool TitleBar::MaximumWindow() const
{
    return m_maximised;
}

void TitleBar::slot_onBtnClicked()
{
    // The button is known only through sender(), so the slot works when a button's signal calls
    // it; a plain direct call emits nothing.
    QObject *button = sender();
    if (button == m_btnSet)
        emit signal_set();
    else if (button == m_btnChangeModel)
        emit signal_changeModel();
    else if (button == m_btnMin)
        emit signal_min();
    else if (button == m_btnMax)
        emit signal_maxrestore();
    else if (button == m_btnClose)
        emit signal_close();
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Enter)
        setButtonPicture(button, Hovered);
    else if (event->type() == QEvent::Leave)
        setButtonPicture(button, Normal);
    else if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        setButtonPicture(button, Pressed);
    // Never swallows the event: the tool button still needs the press to emit clicked().
    return false;
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->localPos().toPoint();
    // A drag starts only away from the left, top and right edges. In a bar 300 wide, x from 5 to
    // 295 counts, and y from 5 down.
    if (event->button() == Qt::LeftButton && at.y() >= m_margin && at.x() >= m_margin && width() - at.x() > 4) {
        m_pressed = true;
        m_lastMousePos = event->globalPos();
    }
    // The parent gets the press as well, including one at the edge that starts no drag here.
    event->ignore();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && parentWidget()) {
        m_currentMousePos = event->globalPos();
        QWidget *window = parentWidget();
        // Moves by the step since the last event. With the window at (100, 100), a cursor going
        // from (150, 110) to (160, 115) puts it at (110, 105). Global positions are needed because
        // local ones shift along with the bar.
        window->move(window->pos() + m_currentMousePos - m_lastMousePos);
        // Without this the next event would add the same step again.
        m_lastMousePos = m_currentMousePos;
    }
    event->ignore();
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->ignore();
}
