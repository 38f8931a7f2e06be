#pragma once

#include <QFontMetrics>
#include <QStyledItemDelegate>

// Paints one row of the conversation list: picture, caption, last message, time and unread
// badge; the conversation shown in the chat area is marked.
class MessageItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit MessageItemDelegate(QObject *parent = nullptr);
    ~MessageItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    bool isCurrIndex(const QModelIndex &index) const;
    QString _getShowCaption(int width, QString caption, QFontMetrics metrics) const;
    // The picture of an entry kind other than one-to-one (empty for unknown kinds).
    static QString kindPicture(int type);
    // The last message as shown: a circle's mention mark-up taken out.
    static QString shownContent(int type, const QString &content);

    QString m_currentId;
    int m_currentType = -1;
};
