/*
 * Copies the six constructor arguments into the item as they come, without checking or converting
 * any of them.
 */
#include "filesharethemeitem.h"

FileShareThemeItem::FileShareThemeItem(const QString &peerId, const QString &shareName, const int &shareType,
    const QString &allSize, const QString &usedSize, const int &shareCount)
    : m_peerId(peerId)
    , m_shareName(shareName)
    , m_shareType(shareType)
    , m_allSize(allSize)
    , m_usedSize(usedSize)
    , m_shareCount(shareCount)
{
}
