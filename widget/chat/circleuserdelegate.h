#pragma once

#include <QString>
#include <QStyledItemDelegate>

// Paints a circle member row (40 px): picture, name with post or "[成员]" (red with "[管理员]"
// for the administrator), phone below; the member last clicked is shaded.
class CircleUserDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CircleUserDelegate(QObject *parent = nullptr);
    ~CircleUserDelegate() override;

    void paint(QPainter *painter, QStyleOptionViewItem const &option, QModelIndex const &index) const override;
    QSize sizeHint(QStyleOptionViewItem const &option, QModelIndex const &index) const override;
    bool isCurrIndex(QString const &ekid) const;
    void setCurrentEkid(QString const &ekid) { m_currentEkid = ekid; }
    // The name line of a member's card map: name, "[post]" or "[成员]", "[管理员]" for an administrator.
    static QString nameLine(const QVariantMap &card, bool administrator);

private:
    QString m_currentEkid;
};
