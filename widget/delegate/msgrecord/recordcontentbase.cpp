/*
 * Holds what the message bubbles share: record data, context menu, status widgets and frame
 * painting. A subclass hands new data to adoptData and the state to showStatus, which shows or
 * hides widgets made on first need and leaves the receipt states to the virtual showReceiptMarks.
 * Clicks and menu actions leave as signals; nothing here carries them out. The frame depends on
 * the status widgets, since getSendDrawStartX measures the visible ones to find where an own
 * bubble's frame begins.
 */
#include "recordcontentbase.h"

#include "picturerotationlabel.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

const QString Images = QStringLiteral(":/widget/delegate/msgrecord/images/");
const int SpinTurnMs = 1000;

} // namespace

QFont RecordContentBase::pixelFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

RecordContentBase::RecordContentBase(const RECORDCONTENTDATA &data, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
{
    // With this policy Qt only emits a signal for a context menu request; the menu itself is
    // opened from mousePressEvent.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

RecordContentBase::~RecordContentBase()
{
    // The menu is created without a parent, so nothing else here frees it. Deleting it later keeps
    // it alive until control returns to the event loop, which matters when one of its own actions
    // led to this destructor.
    if (m_menu)
        m_menu->deleteLater();
}

void RecordContentBase::clickMsgContent()
{
}

void RecordContentBase::initContextMenu()
{
    // m_menu must be set before addActionsToMenu, because the subclasses reach it through menu().
    // Their actions come first, above the separator.
    m_menu = new QMenu;
    addActionsToMenu();
    m_menu->addSeparator();
    QAction *remove = m_menu->addAction(QStringLiteral("删除"));
    QAction *clear = m_menu->addAction(QStringLiteral("清屏"));
    m_menu->addSeparator();
    QAction *roam = m_menu->addAction(QStringLiteral("获取漫游消息"));
    for (QAction *action : { remove, clear, roam })
        action->setParent(this);
    connect(remove, &QAction::triggered, this, &RecordContentBase::sigDelete);
    connect(clear, &QAction::triggered, this, &RecordContentBase::sigClear);
    connect(roam, &QAction::triggered, this, &RecordContentBase::sigGetRoamMsg);
}

void RecordContentBase::slot_onCustomContextMenuRequested(const QPoint &pos)
{
    // Built at the first right click rather than in the constructor, where the pure virtual
    // addActionsToMenu could not yet reach the subclass.
    if (!m_menu)
        initContextMenu();
    // popup expects global coordinates, so callers must pass a global position, as mousePressEvent
    // does.
    m_menu->popup(pos);
}

void RecordContentBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        slot_onCustomContextMenuRequested(event->globalPos());
}

void RecordContentBase::mouseReleaseEvent(QMouseEvent *)
{
    // Tests the stored status, not the one last shown: a status passed to updateStatus with
    // invalid content does not reach m_data.
    if (!m_data.send && m_data.status == RCORD_RECEIPT_ASKED)
        emit sigReadReceiptMsg();
}

void RecordContentBase::adoptData(const RECORDCONTENTDATA &data)
{
    // The record is replaced whole or not at all; with invalid content the old status and send
    // flag stay too.
    if (data.content.isValid())
        m_data = data;
}

bool RecordContentBase::showStatus(RCORD_STATUS status, QBoxLayout *layout, const QSize &spinnerSize)
{
    switch (status) {
    case RCORD_SENDING:
        if (!own())
            return false;
        showSpinner(layout, spinnerSize);
        hideFailedPair();
        return true;
    case RCORD_SENT:
        hideSpinner();
        hideFailedPair();
        return true;
    case RCORD_FAILED:
        if (!own())
            return false;
        showFailedPair(layout);
        hideSpinner();
        return true;
    case RCORD_RECEIPT_ASKED:
    case RCORD_RECEIPT_READ:
        // The sending marks go first, whichever receipt state follows, so they never show beside a
        // receipt label.
        hideFailedPair();
        hideSpinner();
        return showReceiptMarks(status);
    default:
        return true;
    }
}

bool RecordContentBase::showReceiptMarks(RCORD_STATUS)
{
    return false;
}

void RecordContentBase::showSpinner(QBoxLayout *layout, const QSize &size)
{
    if (!m_spinner) {
        const QPixmap picture = QPixmap(Images + QStringLiteral("sending-rotation.png"))
                                    .scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
        m_spinner = new PictureRotationLabel(picture, this);
        m_spinner->setObjectName(QStringLiteral("sendingSpinner"));
        m_spinner->setFixedSize(size);
        m_spinnerAnimation = new QPropertyAnimation(m_spinner, "rotation", this);
        m_spinnerAnimation->setStartValue(0);
        m_spinnerAnimation->setEndValue(360);
        m_spinnerAnimation->setDuration(SpinTurnMs);
        m_spinnerAnimation->setLoopCount(-1);
        // Added to the layout only when the label is made; later calls just show it again, and
        // their layout and size have no effect.
        if (layout) {
            layout->setSpacing(StatusSpacing);
            layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
        }
    }
    m_spinner->show();
    // One turn from 0 to 360 degrees takes a second and repeats until hideSpinner stops it.
    // Starting an animation that already runs changes nothing.
    m_spinnerAnimation->start();
}

void RecordContentBase::hideSpinner()
{
    if (!m_spinner)
        return;
    m_spinner->hide();
    // A hidden spinner would otherwise go on receiving a new angle for every step of the endless
    // animation.
    m_spinnerAnimation->stop();
}

void RecordContentBase::showFailedPair(QBoxLayout *layout)
{
    // Link and mark are made together, so the link alone tells whether both exist.
    if (!m_resendLink) {
        // A link-styled label (the main window's link control is not part of this view yet).
        m_resendLink = new QLabel(this);
        m_resendLink->setObjectName(QStringLiteral("resendLink"));
        m_resendLink->setTextFormat(Qt::RichText);
        m_resendLink->setText(QStringLiteral("<a href=\"resend\" style=\"color:red\">重发</a>"));
        m_resendLink->setCursor(Qt::PointingHandCursor);
        // As wide as the rich text needs in the label's own font, so that the link shows whole.
        m_resendLink->setFont(pixelFont(12));
        m_resendLink->setFixedWidth(m_resendLink->sizeHint().width());
        connect(m_resendLink, &QLabel::linkActivated, this, &RecordContentBase::sigResendMsg);
        const QPixmap mark(Images + QStringLiteral("send-failed.png"));
        m_failedMark = new QLabel(this);
        m_failedMark->setObjectName(QStringLiteral("failedMark"));
        m_failedMark->setPixmap(mark);
        m_failedMark->setFixedWidth(mark.width());
        if (layout) {
            layout->setSpacing(StatusSpacing);
            // Centred across, a status mark's cell would take a share of the room the text was given
            // and push the mark under the frame, which is painted right of the marks' own widths.
            layout->addWidget(m_resendLink, 0, Qt::AlignVCenter);
            layout->addWidget(m_failedMark, 0, Qt::AlignVCenter);
        }
    }
    m_resendLink->show();
    m_failedMark->show();
}

void RecordContentBase::hideFailedPair()
{
    if (m_resendLink)
        m_resendLink->hide();
    if (m_failedMark)
        m_failedMark->hide();
}

// One label serves both as an own message's receipt mark and as a received message's cover. The
// two methods below return it unchanged once it exists, so the first use decides its look; a
// record must not change sides during the bubble's life.
QLabel *RecordContentBase::ensureReceiptLabel()
{
    if (!m_receiptLabel) {
        m_receiptLabel = new QLabel(this);
        m_receiptLabel->setObjectName(QStringLiteral("receiptLabel"));
        m_receiptLabel->setTextFormat(Qt::PlainText);
    }
    return m_receiptLabel;
}

QLabel *RecordContentBase::ensureOwnReceiptLabel(QBoxLayout *layout)
{
    if (receiptLabel())
        return receiptLabel();
    QLabel *label = ensureReceiptLabel();
    label->setFont(pixelFont(12));
    QPalette palette = label->palette();
    // Both colour roles are set because the role a label draws its text with depends on its
    // foreground role, which is WindowText by default.
    palette.setColor(QPalette::Text, Qt::blue);
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setText(QStringLiteral("未读"));
    layout->setSpacing(StatusSpacing);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    return label;
}

QLabel *RecordContentBase::ensureReceiptCover(QBoxLayout *layout)
{
    if (receiptLabel())
        return receiptLabel();
    QLabel *cover = ensureReceiptLabel();
    const QPixmap picture(Images + QStringLiteral("unread-msg.png"));
    // Takes the picture's own size, which the voice bubble then adopts as its height.
    cover->setFixedSize(picture.size());
    cover->setPixmap(picture);
    layout->addWidget(cover, 0, Qt::AlignCenter);
    return cover;
}

// Later checks replace the value instead of adding to it, so a visible receipt label wins over the
// spinner, and the spinner over the failed pair. A link of 24 with a mark of 16 gives 24 + 16 + 8
// = 48, and the closing gap makes 56; a spinner of 16 gives 24. With nothing visible the frame
// starts at 0.
int RecordContentBase::getSendDrawStartX() const
{
    int value = 0;
    if (m_resendLink && m_resendLink->isVisible()) {
        value = m_resendLink->sizeHint().width();
        if (m_failedMark && m_failedMark->isVisible())
            value += m_failedMark->width() + StatusSpacing;
    }
    if (m_spinner && m_spinner->isVisible())
        value = m_spinner->width();
    if (m_receiptLabel && m_receiptLabel->isVisible())
        value = m_receiptLabel->width();
    return value > 0 ? value + StatusSpacing : 0;
}

void RecordContentBase::paintFrame(QPainter &painter, bool own, int startX) const
{
    // Loaded once: a picture found by its file name is looked up in the resources at every paint.
    static QHash<QString, QPixmap> loaded;
    const QString set = Images + (own ? QStringLiteral("selfmsg") : QStringLiteral("othermsg"));
    auto piece = [&](const QString &name) {
        const QString file = set + name + QStringLiteral(".png");
        auto known = loaded.constFind(file);
        if (known == loaded.constEnd())
            known = loaded.insert(file, QPixmap(file));
        // Returned by value: a later insert may move the hash's entries, and copying a QPixmap
        // only shares its data.
        return *known;
    };
    const int w = width();
    const int h = height();
    const QPixmap fill = piece(QStringLiteral("-main"));
    // An own frame has 8 pixels at the left and 16 with the pointer at the right. For a width of
    // 100 and a start of 56, the middle begins at 64 and is 100 - 24 - 56 = 20 wide, ending at 84
    // where the right strip begins.
    if (own) {
        const QPixmap pointer = piece(QStringLiteral("-right"));
        painter.drawPixmap(QRect(startX, 0, 8, 8), piece(QStringLiteral("-left-top")));
        painter.drawPixmap(QRect(w - 16, 0, 16, 8), piece(QStringLiteral("-right-top")));
        painter.drawPixmap(QRect(startX, h - 8, 8, 8), piece(QStringLiteral("-left-bottom")));
        painter.drawPixmap(QRect(w - 16, h - 8, 16, 8), piece(QStringLiteral("-right-bottom")));
        painter.drawPixmap(QRect(startX, 8, 8, h - 16), fill);
        painter.drawPixmap(QRect(w - 16, 8, 16, h - 16), pointer);
        painter.drawPixmap(QRect(startX + 8, 0, w - 24 - startX, h), fill);
        return;
    }
    // The mirror image for a received message, where startX is not used: 16 pixels with the
    // pointer at the left, 8 at the right. At a width of 100 the middle runs from 16 to 92.
    const QPixmap pointer = piece(QStringLiteral("-left"));
    painter.drawPixmap(QRect(0, 0, 16, 8), piece(QStringLiteral("-left-top")));
    painter.drawPixmap(QRect(w - 8, 0, 8, 8), piece(QStringLiteral("-right-top")));
    painter.drawPixmap(QRect(0, h - 8, 16, 8), piece(QStringLiteral("-left-bottom")));
    painter.drawPixmap(QRect(w - 8, h - 8, 8, 8), piece(QStringLiteral("-right-bottom")));
    painter.drawPixmap(QRect(0, 8, 16, h - 16), pointer);
    painter.drawPixmap(QRect(w - 8, 8, 8, h - 16), fill);
    painter.drawPixmap(QRect(16, 0, w - 24, h), fill);
}
