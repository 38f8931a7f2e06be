/*
 * Draws the rows of a file transfer list and handles their buttons without creating widgets.
 * paint() lays out each row and stores the button and name rectangles under the message id;
 * editorEvent() and helpEvent() later test the mouse against those stored rectangles, so a row
 * reacts only after it has been painted. A click goes through operationBtns() to the controller of
 * the colleague's chat or of the circle. The stored entries belong to the delegate until
 * removeBnts() or the destructor frees them.
 */
#include "filetransitemdelegate.h"

#include "chatcontrollerwidget.h"
#include "circlecontrollerwidget.h"
#include "core.h"
#include "filelistmodel.h"
#include "settingscontroller.h"
#include "utils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>
#include <QToolTip>
#include <QUrl>

namespace {

const int RowHeight = 100;
// These captions also serve as the buttons' identities: placed(), operationBtns() and buttonRect()
// compare them. Two buttons of one row must therefore not share a text.
const QString Cancel = QStringLiteral("取消");
const QString Offline = QStringLiteral("离线发送");
const QString SaveAs = QStringLiteral("另存为");
const QString Receive = QStringLiteral("接收");
const QColor Grey(QStringLiteral("#666666"));
const QColor Dark(QStringLiteral("#333333"));
const QColor LeftOut(QStringLiteral("#e05050"));

using L = FileListModel;

// Here y is the top of the text line and not its baseline, because the text is aligned to the top
// of a rectangle. The pen colour stays changed afterwards.
void drawText(QPainter *painter, int x, int y, const QString &text, const QColor &colour)
{
    const QFontMetrics metrics = painter->fontMetrics();
    painter->setPen(colour);
    painter->drawText(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
}

// The fraction is cut and not rounded: 0.996 gives 99, and 0.009 still gives 0, which titleOf()
// words as a request.
int percentOf(const QModelIndex &index)
{
    return int(index.data(L::ProgressRole).toDouble() * 100);
}

} // namespace

// The type is 0 for a colleague's chat and 1 for a circle. The id names that conversation in each
// controller call.
FileTransItemDelegate::FileTransItemDelegate(QString id, int type, QObject *parent)
    : QItemDelegate(parent)
    , m_id(std::move(id))
    , m_type(type)
{
}

// Style options are not QObjects and have no parent to delete them.
FileTransItemDelegate::~FileTransItemDelegate()
{
    for (const QList<QStyleOptionButton *> &buttons : qAsConst(m_buttons))
        qDeleteAll(buttons);
}

// The offsets in paint() are fixed for this height, so the two have to change together.
QSize FileTransItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), RowHeight);
}

// Zero percent marks a transfer that has not visibly begun. A received file of transfer type 2
// reads "离线文件接收请求" at 0 and "离线文件接收" at 40 percent. In a circle a received file shows its sender
// instead.
QString FileTransItemDelegate::titleOf(const QModelIndex &index) const
{
    const int percent = percentOf(index);
    if (index.data(L::SendRole).toBool())
        return percent != 0 ? QStringLiteral("发送文件") : QStringLiteral("发送文件请求");
    if (m_type == 1) {
        // A model of another class, such as a proxy, gives an empty title. The cast drops const
        // just to call the lookup.
        auto *list = qobject_cast<const FileListModel *>(index.model());
        return list ? const_cast<FileListModel *>(list)->getSenderNameByMsgId(index.data(L::MsgIdRole).toInt(), 1)
                    : QString();
    }
    const QString kind = index.data(L::FileTranTypeRole).toInt() == 2 ? QStringLiteral("离线文件") : QStringLiteral("在线文件");
    return kind + (percent != 0 ? QStringLiteral("接收") : QStringLiteral("接收请求"));
}

QString FileTransItemDelegate::iconOf(const QModelIndex &index)
{
    return index.data(L::ItemTypeIsDirRole).toBool()
        ? QStringLiteral(":/qml/ekvo/images/icon-folder.png")
        : Utils::getInstance()->getPixmapIconPath(index.data(L::SuffixRole).toString());
}

QString FileTransItemDelegate::nameOf(const QModelIndex &index) const
{
    return Utils::getInstance()->shownFileName(index.data(L::LocalNameRole).toString());
}

// As paint places them from the right edge: 17 px, then each button its text plus 10 px, 11 px
// apart; and the 5 px the progress bar keeps at the left.
int FileTransItemDelegate::buttonsWidth(const QFontMetrics &metrics)
{
    // With captions 24, 36 and 24 px wide the sum is 22 + 45 + 57 + 45 = 169. The three captions
    // are those of a received file.
    int width = 17 + 5;
    for (const QString &text : { Cancel, SaveAs, Receive })
        width += metrics.horizontalAdvance(text) + 10 + 11;
    return width;
}

// Builds a row's buttons at first use and keeps them, because the rectangle and the sunken state
// must survive from one paint or mouse event to the next. The set of captions is decided at that
// moment; later changes of the row act through placed(). The reference points into the map and
// must not be kept across removeBnts().
QList<QStyleOptionButton *> &FileTransItemDelegate::buttonsOf(const QModelIndex &index) const
{
    const int msgid = index.data(L::MsgIdRole).toInt();
    auto found = m_buttons.find(msgid);
    if (found != m_buttons.end())
        return *found;
    QStringList texts;
    if (index.data(L::SendRole).toBool()) {
        texts << Cancel;
        if (FileListModel::offersOfflineSwitch(index))
            texts << Offline;
    } else {
        texts << Cancel << SaveAs << Receive;
    }
    QList<QStyleOptionButton *> buttons;
    for (const QString &text : texts) {
        auto *button = new QStyleOptionButton;
        button->text = text;
        button->state = QStyle::State_Enabled;
        button->features = QStyleOptionButton::Flat;
        // The caption colour is set for each colour group, so it stays the same when the window
        // loses activation.
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            button->palette.setColor(group, QPalette::ButtonText, QColor(QStringLiteral("#2e99e6")));
        buttons << button;
    }
    return *m_buttons.insert(msgid, buttons);
}

// Once the row's ClickBtnRole is true, cancelling is the one choice left.
bool FileTransItemDelegate::placed(const QStyleOptionButton *button, const QModelIndex &index) const
{
    return button->text == Cancel || !index.data(L::ClickBtnRole).toBool();
}

// Besides drawing, this refreshes the geometry that hit tests and tool tips use, so it follows
// scrolling and resizing. Painter changes are undone at the end, since the view uses the same
// painter for other rows.
void FileTransItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect r = option.rect;
    const int x = r.x();
    const int y = r.y();
    const int right = r.right();
    const int h = painter->fontMetrics().height();
    const QString icon = iconOf(index);
    drawBackground(painter, option, index);
    painter->drawPixmap(QRect(x + 10, y + 15, 30, 30), QPixmap(icon));

    drawText(painter, x + 49, y + 10, titleOf(index), Grey);
    const int msgid = index.data(L::MsgIdRole).toInt();
    const QString date = m_type == 0 ? ChatControllerWidget::getInstance()->getDateTimeByMsgid(msgid)
                                     : CircleControllerWidget::getInstance()->getDateTimeByMsgid(msgid);
    drawText(painter, right - 10 - painter->fontMetrics().horizontalAdvance(date), y + 10, date, Grey);
    const QString full = nameOf(index);
    // As far as the date's right edge.
    const int nameWidth = right - 10 - (x + 49);
    const QString name = Utils::elidedName(full, painter->fontMetrics(), nameWidth);
    drawText(painter, x + 49, y + 11 + h, name, Dark);
    // The third field holds the full name just when it was shortened. An empty one tells
    // helpEvent() that no tip is needed.
    m_names.insert(msgid, { QRect(x + 49, y + 11 + h, nameWidth, h), name, name != full ? full : QString() });

    // The option is filled by hand because no progress bar widget exists to initialise it. The bar
    // is 5 px high, from y + 54 to y + 58 inclusive.
    QStyleOptionProgressBar bar;
    bar.state = QStyle::State_Enabled;
    bar.direction = QApplication::layoutDirection();
    bar.fontMetrics = QApplication::fontMetrics();
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percentOf(index);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.rect = QRect(QPoint(x + 5, y + 54), QPoint(right - 15, y + 58));
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);

    drawText(painter, x + 5, y + 60, index.data(L::SpeedRole).toString(), Dark);
    const QString done = index.data(L::DoneSizeRole).toString();
    const QString total = index.data(L::TotalSizeRole).toString();
    // Before the first byte only the total is shown, for example "12MB" in place of "0B/12MB".
    const QString sizes = done != QLatin1String("0B") ? done + QLatin1Char('/') + total : total;
    drawText(painter, right - 15 - painter->fontMetrics().horizontalAdvance(sizes), y + 60, sizes, Dark);

    // Buttons run from right to left, so the first in the list is the rightmost. With right at 399
    // and a 24 px caption the first spans 349 to 382, and the next one ends at 338.
    int edge = right - 17;
    bool first = true;
    for (QStyleOptionButton *button : buttonsOf(index)) {
        if (!placed(button, index)) {
            // Clearing the rectangle keeps a button that is no longer drawn out of placedButtons()
            // and out of reach of clicks.
            button->rect = QRect();
            continue;
        }
        const int w = painter->fontMetrics().horizontalAdvance(button->text);
        const int end = first ? right - 17 : edge - 11;
        button->rect = QRect(QPoint(end - w - 9, y + 61 + h), QPoint(end, y + 80 + h));
        edge = button->rect.left();
        first = false;
        QApplication::style()->drawControl(QStyle::CE_PushButton, button, painter);
    }
    // What a folder leaves out (links, special files), left of the buttons.
    const QString leftOut = index.data(L::ExtraRole).toMap().value(L::LeftOutKey).toString();
    // The text starts at x + 5 and its width ends it 10 px before the leftmost button, whose left
    // side is in edge after the loop.
    if (!leftOut.isEmpty())
        drawText(painter, x + 5, y + 61 + h, painter->fontMetrics().elidedText(leftOut, Qt::ElideRight, edge - x - 15), LeftOut);
    painter->restore();
}

// A row not painted yet, or already removed, gives an empty name, and nameRect() a null rectangle.
QString FileTransItemDelegate::shownName(int msgid) const
{
    return m_names.value(msgid).shown;
}

QRect FileTransItemDelegate::nameRect(int msgid) const
{
    return m_names.value(msgid).rect;
}

// The whole name of a row whose name was cut, over the name.
bool FileTransItemDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QItemDelegate::helpEvent(event, view, option, index);
    const ShownName name = m_names.value(index.data(L::MsgIdRole).toInt());
    // Returning true here stops the default tool tip from appearing; a tip left from another row
    // is hidden first.
    if (name.cutFrom.isEmpty() || !name.rect.contains(event->pos())) {
        QToolTip::hideText();
        return true;
    }
    // The rectangle makes Qt hide the tip as soon as the mouse leaves the name.
    QToolTip::showText(event->globalPos(), Utils::plainToolTip(name.cutFrom), view->viewport(), name.rect);
    return true;
}

// Reports the state of the last paint: a button counts as placed while its rectangle is not null.
QStringList FileTransItemDelegate::placedButtons(int msgid) const
{
    QStringList texts;
    for (const QStyleOptionButton *button : m_buttons.value(msgid)) {
        if (!button->rect.isNull())
            texts << button->text;
    }
    return texts;
}

QRect FileTransItemDelegate::buttonRect(int msgid, const QString &text) const
{
    for (const QStyleOptionButton *button : m_buttons.value(msgid)) {
        if (button->text == text)
            return button->rect;
    }
    return QRect();
}

bool FileTransItemDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &index)
{
    // Every other event is reported as handled too, so the base class starts no handling of its
    // own.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return true;
    const QPoint position = static_cast<QMouseEvent *>(event)->pos();
    for (QStyleOptionButton *button : buttonsOf(index)) {
        // The role is asked again because it may have changed since the rectangles were painted.
        if (!placed(button, index) || !button->rect.contains(position))
            continue;
        if (event->type() == QEvent::MouseButtonPress) {
            button->state |= QStyle::State_Sunken;
        } else {
            button->state &= ~QStyle::State_Sunken;
            // The sunken state is cleared first and the caption is passed by value. The action may
            // remove this row's buttons, so nothing here touches the button after the call.
            operationBtns(button->text, index);
        }
        break;
    }
    return true;
}

// The list's conversation decides the controller: a colleague's or a circle's.
void FileTransItemDelegate::operationBtns(QString text, const QModelIndex &index)
{
    ChatControllerWidget *chat = ChatControllerWidget::getInstance();
    CircleControllerWidget *circles = CircleControllerWidget::getInstance();
    const bool circle = m_type == 1;
    const int row = index.row();
    if (text == Cancel) {
        if (circle)
            circles->cancelFile(m_id, row);
        else
            chat->cancelFile(m_id, row);
    } else if (text == Offline && !circle) {
        // Switching to offline sending exists for colleagues alone; in a circle the caption
        // matches no branch and nothing happens.
        chat->switchOfflineSend(m_id, row);
    } else if (text == SaveAs) {
        saveAs(index);
    } else if (text == Receive) {
        if (circle)
            circles->downloadFile(m_id, row);
        else
            chat->downloadFile(m_id, row);
    }
}

void FileTransItemDelegate::saveAs(const QModelIndex &index)
{
    const QString folder = SettingsController::getInstance()
                               ->getValue(QStringLiteral("downloadpath"), QStringLiteral("filetranspath"))
                               .toString();
    const QString chosen = Core::getInstance()->chooseDir(
        index.data(L::LocalNameRole).toString(), index.data(L::SuffixRole).toString(), folder);
    // An empty path means no target was chosen, and the transfer stays as it was.
    if (chosen.isEmpty())
        return;
    // A file already there is replaced only once the download is whole (the transfer writes an
    // interim file and renames it at the end).
    if (m_type == 1)
        CircleControllerWidget::getInstance()->downloadFile(m_id, index.row(), QUrl::fromLocalFile(chosen));
    else
        ChatControllerWidget::getInstance()->downloadFile(m_id, index.row(), QUrl::fromLocalFile(chosen));
}

// Forgets what was stored for a message; an unknown id is harmless, as take() then returns an
// empty list. If the row is painted again, its buttons are built anew from the current data.
void FileTransItemDelegate::removeBnts(int msgid)
{
    m_names.remove(msgid);
    qDeleteAll(m_buttons.take(msgid));
}
