/*
 * Fills a column with a colleague's picture, name and phone, all fetched once in the constructor
 * from the application's singletons. Presence is read first, because the rounded picture is drawn
 * according to it. A banner keeps what it was built with; to show another colleague or a new
 * status, build another one.
 */
#include "peerbanner.h"

#include "core.h"
#include "datamanager.h"
#include "onlinestatcontroller.h"
#include "userpiccontroller.h"
#include "utils.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// The one status that takes the colour away; any other value counts as present.
const int OffLine = 1;

QLabel *centredLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // Names and phones are data, so they are never read as mark-up.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    return label;
}
} // namespace

PeerBanner::PeerBanner(const QString &peerEkid, int pictureSide, QWidget *parent)
    : QWidget(parent)
{
    const QString orgId = DataManager::getInstance()->orgId();
    OnlineStatController *presence = OnlineStatController::getInstance();
    m_inColour = presence->getOnlineStatEkid(peerEkid) != OffLine && presence->getOnlineStat() != OffLine;
    const QString path = UserPicController::getInstance()->getUserPic(peerEkid, orgId, QStringLiteral("widget"));
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("peerPicture"));
    m_picture->setFixedSize(pictureSide, pictureSide);
    // Half the side as the radius makes a circle: 80 gives 40, and an odd 75 gives 37.
    m_picture->setPixmap(Utils::getInstance()->PixmapToRound(path, pictureSide / 2, m_inColour));
    m_name = Core::getInstance()->getNameByEkid(peerEkid, orgId);
    m_nameLabel = centredLabel(QStringLiteral("24-color3-bold-label"), m_name, this);
    m_phoneLabel = centredLabel(QStringLiteral("12-color3-label"), Core::getInstance()->getPhoneByEkid(peerEkid), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addSpacing(15);
    layout->addWidget(m_nameLabel);
    layout->addSpacing(2);
    layout->addWidget(m_phoneLabel);
}
