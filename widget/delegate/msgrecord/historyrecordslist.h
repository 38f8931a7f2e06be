#pragma once

#include "recordcontentdata.h"

#include <QDateTime>
#include <QListWidget>
#include <QModelIndex>

class MsgAbstractListModel;
class QMenu;

// The list of the history page: the current page of a conversation's history model as rows, a
// date row before the first record of each day, and what a row asks for (delete, resend, receive
// again, open a picture, clear, fetch server-side history) through the one-to-one or the circle
// chat controller of the widget interface.
class HistoryRecordsList : public QListWidget
{
    Q_OBJECT

public:
    enum ItemKind { RecordItem = 257, NoticeItem = 258, DateItem = 259 };

    HistoryRecordsList(QString id, int kind, QWidget *parent = nullptr);
    ~HistoryRecordsList() override;

    // The model whose page is shown: the history model of the conversation's controller unless set.
    void bindModel(MsgAbstractListModel *model);
    MsgAbstractListModel *model() const;
    void refreshListWidget();
    int itemKind(int row) const;
    static QString formatDispalyTime(const QDateTime &time);

protected slots:
    void slot_onCustomContextMenuRequested(QPoint pos);
    void slot_onUpdateList();
    void slot_onClearList();
    void slot_onGetRoamRecords();
    void slot_onDelItem(QString strMsgId);
    void slot_onOpenPictureWin(QString strMsgId);
    void slot_onResendMsg(QString strMsgId);
    void slot_onRerecvMsg(QString strMsgId);

private:
    QListWidgetItem *addRecordItem(const QModelIndex &index, int pos);
    bool isShowTime(const QDateTime &time) const;
    void insertDateTime(const QDateTime &time, int pos);
    QWidget *createRecordWidget(QListWidgetItem *item, const QModelIndex &index);
    void clearListWidget();
    void initContextMenu();
    int role(RecordField field) const;
    QModelIndex indexOf(const QString &msgId) const;
    bool oneToOne() const { return m_kind == WIDGET_ONE_TO_ONE; }

    QMenu *m_menu = nullptr;
    QString m_id;
    int m_kind;
    QDateTime m_lastDate;
    // The record just sent again, whose deletion then only takes its row off the page.
    QString m_resentMsgId;
    MsgAbstractListModel *m_model = nullptr;
};
