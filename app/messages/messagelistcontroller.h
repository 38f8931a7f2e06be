#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>
#include <QVariantList>

class MessageListModel;

// Owner of the two recent-conversation lists: every one-to-one and circle conversation, and the
// unread entries of every kind. Features that store, read or delete messages tell it which entry
// to refresh. GUI thread only.
class MessageListController : public QObject, public EkSingleton<MessageListController>
{
    Q_OBJECT
    friend class EkSingleton<MessageListController>;

public:
    ~MessageListController() override;

    MessageListModel *model();
    MessageListModel *unReadModel();

    // Rebuilds both lists (the unread one reports its counts).
    Q_INVOKABLE void refreshModel();
    Q_INVOKABLE void refreshUnredModel();
    // Marks the peer's one-to-one records deleted / read (every peer's for the empty text), then rebuilds.
    Q_INVOKABLE void delMsgRecord(QString strEkid);
    Q_INVOKABLE void readMsgRecord(QString strEkid = QString());
    // Shows a received file (a file URL or a local path) in the file manager; false when it is
    // missing or that failed.
    Q_INVOKABLE bool openFileDir(QString strFielPath = QString());
    // Opens the folder a file lies or lay in through the desktop's opener; what to tell the user
    // when that folder is not there or the desktop could not open it, empty when it opened.
    Q_INVOKABLE QString openFolderOf(QString strFilePath);

    // After colleagues (type 0) or circles (type 1) were loaded: when the unread list has rows,
    // stores the names its entries lack and rebuilds it.
    void fillMissingUnreadNames(int type);

    void updateOneIndexOfModel(const QString &id, int type, bool unreadOnly);
    void refreshSpecifiedMessage(QString id, int type);
    void delMessageItem(QString id, int type, bool unreadOnly);

signals:
    // Four maps {"type", "count"} for the join requests, notifications, work and customer reminders.
    void sig_unreadMsgCountChanged(QVariantList counts);

private:
    explicit MessageListController(QObject *parent = nullptr);

    MessageListModel *m_model;
    MessageListModel *m_unReadModel;
};
