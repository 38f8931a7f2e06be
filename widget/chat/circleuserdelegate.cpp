/*
 * Draws a member row straight from the model's roles: the ekid picks the picture, the online state
 * and the shading, the card map gives the texts, and the user type decides the administrator's
 * look. Backgrounds go first, then the picture, the name line and the phone. The one piece of
 * state is the current ekid; setting it repaints nothing, so whoever sets it must have the view
 * repaint the old and the new row.
 */
#include "circleuserdelegate.h"

#include "circleuserlistmodel.h"
#include "datamanager.h"
#include "onlinestatcontroller.h"
#include "userpiccontroller.h"
#include "utils.h"

#include <QPainter>

namespace {
const int RowHeight = 40;
const int NameWidth = 130;
const QString PictureCategory = QStringLiteral("widget");
} // namespace

CircleUserDelegate::CircleUserDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

CircleUserDelegate::~CircleUserDelegate() = default;

bool CircleUserDelegate::isCurrIndex(QString const &ekid) const
{
    return ekid == m_currentEkid;
}

QString CircleUserDelegate::nameLine(const QVariantMap &card, bool administrator)
{
    const QString post = card.value(QStringLiteral("post")).toString();
    const QString postText = post.isEmpty() ? QStringLiteral("[成员]") : QStringLiteral("[%1]").arg(post);
    const QString name = card.value(QStringLiteral("name")).toString();
    // The two-argument arg fills both places in one pass, so a "%2" inside a name is left as it
    // is. The name "Li" with no post gives "Li[成员]", and "Li[成员][管理员]" for an administrator.
    return administrator ? QStringLiteral("%1%2[管理员]").arg(name, postText) : name + postText;
}

void CircleUserDelegate::paint(QPainter *painter, QStyleOptionViewItem const &option, QModelIndex const &index) const
{
    const QRect r = option.rect;
    const QString ekid = index.data(CircleUserListModel::UserEkidRole).toString();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, QColor(234, 240, 243));
    // Painted after the hover colour, so the current member keeps its own shade under the mouse.
    if (isCurrIndex(ekid))
        painter->fillRect(r, QColor(204, 224, 237));
    const QFontMetrics metrics = painter->fontMetrics();

    painter->save();
    // Either value being 1 is enough to clear the flag.
    const bool inColour = OnlineStatController::getInstance()->getOnlineStatEkid(ekid) != 1
        && OnlineStatController::getInstance()->getOnlineStat() != 1;
    const QString path
        = UserPicController::getInstance()->getUserPic(ekid, DataManager::getInstance()->orgId(), PictureCategory);
    const QPixmap picture = Utils::getInstance()->PixmapToRound(path, 15, inColour);
    // A picture 30 px high leaves 40 - 30 = 10, so it starts 5 px below the row's top; both text
    // lines hang from the same top.
    const int top = r.y() + (RowHeight - picture.height()) / 2;
    painter->drawPixmap(QRect(r.x() + 20, top, 30, 30), picture);
    painter->restore();

    const QVariantMap card = index.data(CircleUserListModel::UserNameRole).toMap();
    painter->save();
    const bool administrator = index.data(CircleUserListModel::UserTypeRole).toInt() == 1;
    if (administrator)
        painter->setPen(QColor(QStringLiteral("red")));
    const QString line = metrics.elidedText(nameLine(card, administrator), Qt::ElideRight, NameWidth);
    // The rest of the row, not the measured width: glyphs of a fallback font may be drawn wider
    // than the row's font measures them, and a rectangle of the measured width cut them off.
    const int textWidth = r.right() - (r.x() + 59);
    painter->drawText(QRect(r.x() + 59, top, textWidth, metrics.height()), line, QTextOption());
    painter->restore();

    painter->save();
    painter->setPen(QColor(QStringLiteral("#999999")));
    const QString phone = card.value(QStringLiteral("phone")).toString();
    // With a font 15 px high and top at 5, the name fills 5 to 19 and the phone starts at 21.
    painter->drawText(QRect(r.x() + 59, top + metrics.height() + 1, textWidth, metrics.height()), phone, QTextOption());
    painter->restore();
}

QSize CircleUserDelegate::sizeHint(QStyleOptionViewItem const &option, QModelIndex const &) const
{
    return { option.rect.width(), RowHeight };
}
