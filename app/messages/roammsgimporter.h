#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>

// Stores one answer of server-side history ("msglist" items) as one-to-one records: new items become
// records (with their location or card rows), stored ones are refreshed. Runs on any thread. Each
// item's duplicate test and insert happen under the database's writer lock, so an item imported
// twice, or arriving live while it is imported, is stored once. The chat controllers of both
// interfaces import through it.
class RoamMsgImporter
{
public:
    // Whether a new record counts as read: the chat window of the peer (with the sending device's
    // uuid for a message between two of the user's own devices) is open; window shakes and
    // remote-control commands always do.
    using ReadTest = std::function<bool(const QString &peer, const QString &deviceUuid)>;

    // What an import reports while it runs, each on the importing thread.
    struct Hooks
    {
        ReadTest isRead;
        // A received item whose delivery the service has not recorded: the item, to acknowledge.
        std::function<void(const QVariantMap &item)> acknowledge;
        // A received voice clip, picture or file stored as record id, to fetch.
        std::function<void(const QString &peer, int msgtype, const QVariantMap &item, int id)> mediaStored;
        // The items of one peer were handled (once per run of that peer's items, and at the end).
        std::function<void(const QString &peer)> peerHandled;
    };

    explicit RoamMsgImporter(ReadTest isRead = ReadTest());
    explicit RoamMsgImporter(Hooks hooks);

    // The ids of the new voice, picture and file records received from the peer, to download.
    QList<int> manageRoamMsg(const QVariantList &msglist);

    // Element index of an item's "ex" list: the value of its one key ("1" for index 0, ...), or
    // the element itself when it is a plain text; empty when missing.
    static QString exValue(const QVariantMap &item, int index);
    static int exCount(const QVariantMap &item);

private:
    enum class Outcome { Skipped, Handled };
    // The new record's id when it is to be downloaded, else -1.
    Outcome importItem(const QVariantMap &item, int *downloadId);
    bool storedAlready(const QVariantMap &item) const;
    int addItem(QVariantMap item);

    Hooks m_hooks;
};
