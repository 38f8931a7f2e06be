#pragma once

#include "msgabstractlistmodel.h"

#include <QDateTime>

class CircleMsgTableModel;

// One circle's messages for the chat and history views of both interfaces: sixteen roles per
// message (sender's name from the circle's members, display time, attachment, mentioned names).
// Owns a private circle-message table model whose rows it maps.
class CircleMsgBaseListModel : public MsgAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        MsgIdRole,
        SendRole,
        CircleIdRole,
        SendEkidRole,
        MsgNameRole,
        ContentRole,
        DatetimeRole,
        MsgStateRole,
        MsgTypeRole,
        DateRole,
        CategoryRole,
        RealDatetimeRole,
        ReadRole,
        SignRole,
        AtUserNameListRole,
    };

    CircleMsgBaseListModel(const QString &circleid, QObject *parent = nullptr);
    ~CircleMsgBaseListModel() override;

    QString circleid() const { return m_circleid; }
    QVariant data(const QModelIndex &index, int role) const override;
    // A table role of the loaded message (the window only).
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;
    QString getDisplayTime(QDateTime datetime) const;
    // Loaded messages still sending show as failed (in memory only).
    void changeSendingToFailed();

    virtual bool hasMoreRecords() { return false; }
    virtual int getMoreRecords(int count)
    {
        Q_UNUSED(count)
        return 0;
    }
    virtual void delMessageById(int id) { Q_UNUSED(id) }
    virtual void cleanMessages() { }

signals:
    void sigAddItemToList(QString strMsgId, int pos = -1);
    void sigUpdateItem(QString strMsgID);
    void sigUpdateList();
    void sigClearList();
    // A record deleted elsewhere (消息记录): the views drop its row.
    void sigRemoveItem(QString strMsgId);

protected:
    CircleMsgTableModel *table() const { return m_table; }
    int m_revealed = 0;

private:
    QString senderName(const QModelIndex &source) const;
    QVariant content(const QModelIndex &source) const;
    QString mentionedNames(const QModelIndex &source) const;

    QString m_circleid;
    CircleMsgTableModel *m_table;
};
