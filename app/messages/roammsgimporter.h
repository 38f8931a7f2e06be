#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>

// Stores one answer of server-side history ("msglist" items) as one-to-one records: new items become
// records (with their location or card rows), stored ones are refreshed. Runs on any thread. Each
// item's duplicate test and insert happen under the database's writer lock, so an item imported
// twice, or arriving live while it is imported, is stored once.
class RoamMsgImporter
{
public:
    // Whether a new record counts as read (the peer's chat window is open); window shakes and
    // remote-control commands always do.
    using ReadTest = std::function<bool(const QString &peer)>;

    explicit RoamMsgImporter(ReadTest isRead = ReadTest());

    // The ids of the new voice, picture and file records received from the peer, to download.
    QList<int> manageRoamMsg(const QVariantList &msglist);

private:
    // The new record's id when it is to be downloaded, else -1.
    int importItem(QVariantMap item);
    bool storedAlready(const QVariantMap &item) const;
    int addItem(QVariantMap item);

    ReadTest m_isRead;
};
