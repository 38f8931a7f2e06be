/*
 * Hands the list delegates ready-made round pictures through two lookups that feed each other:
 * colleague to file path, then path, radius and colour to pixmap. A push for one colleague drops
 * his path and the pixmaps made from it, and a change of the stored pictures drops all paths, so
 * that the next paint asks the picture controller again.
 */
#include "userpicturecache.h"

#include "datamanager.h"
#include "onlinestatcontroller.h"
#include "userpiccontroller.h"
#include "utils.h"

#include <QCoreApplication>

UserPictureCache::UserPictureCache(QObject *parent)
    : QObject(parent)
{
    // unpaired: a push of the service: a colleague's picture.
    connect(UserPicController::getInstance(), &UserPicController::updateUserpic, this,
        [this](QString ekid, QString, int) { forget(ekid); });
    // A stored picture changed: each colleague's is looked up again (which asks for a changed one).
    // unpaired: a list refresh: the pictures changed.
    connect(UserPicController::getInstance(), &UserPicController::picturesChanged, this, [this] { m_paths.clear(); });
}

UserPictureCache *UserPictureCache::instance()
{
    static UserPictureCache *cache = new UserPictureCache(QCoreApplication::instance());
    return cache;
}

void UserPictureCache::forget(const QString &ekid)
{
    const QString path = m_paths.take(ekid);
    // Pictures made for an empty path belong to no single colleague, so they stay.
    if (path.isEmpty())
        return;
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        // The bar ends the path in the key, so that forgetting "a/1" leaves the pictures of "a/12"
        // alone.
        if (it.key().startsWith(path + QLatin1Char('|')))
            it = m_pictures.erase(it);
        else
            ++it;
    }
}

QPixmap UserPictureCache::userPicture(const QString &ekid, int radius, bool inColour)
{
    auto found = m_paths.find(ekid);
    if (found == m_paths.end()) {
        const QString path = UserPicController::getInstance()->getUserPic(
            ekid, DataManager::getInstance()->orgId(), QStringLiteral("widget"));
        // An empty answer is kept as well, so a repaint does not ask again.
        found = m_paths.insert(ekid, path);
    }
    return picture(found.value(), radius, inColour);
}

QPixmap UserPictureCache::picture(const QString &path, int radius, bool inColour)
{
    // For instance "a.png|20|1" is a.png at radius 20 in colour, and "a.png|20|0" the grey one.
    const QString key = QStringLiteral("%1|%2|%3").arg(path).arg(radius).arg(inColour);
    auto found = m_pictures.find(key);
    if (found == m_pictures.end())
        found = m_pictures.insert(key, Utils::getInstance()->PixmapToRound(path, radius, inColour));
    return found.value();
}

bool UserPictureCache::inColour(const QString &ekid)
{
    OnlineStatController *presence = OnlineStatController::getInstance();
    return presence->getOnlineStatEkid(ekid) != OnlineStatController::OffLine
        && presence->getOnlineStat() != OnlineStatController::OffLine;
}
