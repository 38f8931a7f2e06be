#pragma once

#include <QItemDelegate>
#include <QHash>
#include <QList>
#include <QMap>

class QStyleOptionButton;

// Paints one 100-pixel row of a transfer list (type icon, title, date, name, progress, speed,
// sizes) with its buttons ("取消", "离线发送", "另存为", "接收"), hit-tests clicks on them and
// calls the conversation's controller with the row.
class FileTransItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    FileTransItemDelegate(QString id, int type, QObject *parent = nullptr);
    ~FileTransItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    void operationBtns(QString text, const QModelIndex &index);
    void removeBnts(int msgid);

    // The texts of a row's buttons as its last painting placed them, right to left; for tests.
    QStringList placedButtons(int msgid) const;
    QRect buttonRect(int msgid, const QString &text) const;
    // The title a row shows.
    QString titleOf(const QModelIndex &index) const;
    // The picture a row shows: a folder's, or that of the file's type.
    static QString iconOf(const QModelIndex &index);
    // The file name a row shows (before it is elided to the row).
    QString nameOf(const QModelIndex &index) const;
    // The name as a row's last painting showed it (cut in the middle when it did not fit, its
    // suffix kept) and where; for tests. Over a cut name the whole one shows as the tool tip.
    QString shownName(int msgid) const;
    QRect nameRect(int msgid) const;
    // The narrowest row in which every button of a received file ("取消", "另存为", "接收") is
    // placed whole, for that font.
    static int buttonsWidth(const QFontMetrics &metrics);

signals:
    void signal_cancelFileTrans(int index);

private:
    QList<QStyleOptionButton *> &buttonsOf(const QModelIndex &index) const;
    bool placed(const QStyleOptionButton *button, const QModelIndex &index) const;
    void saveAs(const QModelIndex &index);

    QString m_id;
    int m_type;
    mutable QMap<int, QList<QStyleOptionButton *>> m_buttons;
    struct ShownName
    {
        QRect rect;
        QString shown;
        QString cutFrom; // the whole name when it was cut, else empty
    };
    mutable QHash<int, ShownName> m_names;
};
