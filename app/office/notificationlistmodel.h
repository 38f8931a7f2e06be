#pragma once

#include <QAbstractListModel>

class NotificationTableModel;

// One organisation's sent (sender 1) or received (sender 0) notifications, newest first, with
// the caption, content and sender parsed from the labelled text. The sender shown is the
// directory name of the sending account, not the name the sending client wrote.
class NotificationListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { CaptionRole = 268, ContentRole, SenderRole, LastTimeRole };

    explicit NotificationListModel(QObject *parent = nullptr);
    ~NotificationListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString orgid() const { return m_orgId; }
    void setOrgId(QString orgId) { m_orgId = orgId; }
    int sender() const { return m_sender; }
    void setSender(int sender) { m_sender = sender; }

    void refresh();

    // The labelled parts of a notification text (ASCII or full-width colons, "发布" for the sender).
    static QString captionOf(const QString &text);
    static QString contentOf(const QString &text);
    static QString senderOf(const QString &text);

private:
    QString senderName(int row) const;

    NotificationTableModel *m_table;
    QString m_orgId;
    int m_sender = 0;
};
