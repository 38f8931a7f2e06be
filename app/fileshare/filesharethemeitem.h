/*
 * Plain value holder for one row of FileShareThemeModel. The setters store the value and tell
 * nobody, so a change that views should notice has to go through the model's setData, which emits
 * dataChanged after calling the setter.
 */
#pragma once

#include <QString>

// One share space of the space list: its room id (peer id), label, share type, sizes and count.
class FileShareThemeItem
{
public:
    FileShareThemeItem(const QString &peerId, const QString &shareName, const int &shareType,
        const QString &allSize, const QString &usedSize, const int &shareCount);

    QString peerId() const { return m_peerId; }
    void setPeerId(const QString &peerId) { m_peerId = peerId; }
    QString shareName() const { return m_shareName; }
    void setShareName(const QString &shareName) { m_shareName = shareName; }
    int shareType() const { return m_shareType; }
    void setShareType(const int &shareType) { m_shareType = shareType; }
    QString allSize() const { return m_allSize; }
    void setAllSize(const QString &allSize) { m_allSize = allSize; }
    QString usedSize() const { return m_usedSize; }
    void setUsedSize(const QString &usedSize) { m_usedSize = usedSize; }
    int shareCount() const { return m_shareCount; }
    void setShareCount(const int &shareCount) { m_shareCount = shareCount; }

private:
    QString m_peerId;
    QString m_shareName;
    int m_shareType;
    // Both sizes stay text from constructor to getter; no code here parses or compares them.
    QString m_allSize;
    QString m_usedSize;
    int m_shareCount;
};
