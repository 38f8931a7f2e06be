#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>

class MessageListModel;

// Owner of the two recent-conversation lists: every conversation, and the unread entries only.
class MessageListController : public QObject, public EkSingleton<MessageListController>
{
    Q_OBJECT
    friend class EkSingleton<MessageListController>;

public:
    ~MessageListController() override;

    MessageListModel *model();
    MessageListModel *unReadModel();
    // Marks the one-to-one conversation of strEkid read (every one with the empty text).
    Q_INVOKABLE void readMsgRecord(QString strEkid = QString());

private:
    explicit MessageListController(QObject *parent = nullptr);

    MessageListModel *m_model;
    MessageListModel *m_unReadModel;
};
