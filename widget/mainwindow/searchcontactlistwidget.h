#pragma once

#include <QListView>
#include <QPersistentModelIndex>

class QTimer;

// The search results: a click on a colleague asks for his chat at once and ends the search
// 300 ms later (a double click ends it at once); customers open nothing.
class SearchContactListWidget : public QListView
{
    Q_OBJECT

public:
    explicit SearchContactListWidget(QWidget *parent = nullptr);
    ~SearchContactListWidget() override;

    QTimer *endTimer() const { return m_timer; }

signals:
    void sig_openChatWidget(QString ekid, QString name, bool expand, bool incoming, QString uuid);
    void sig_itemClicked();

public slots:
    void slot_onCurrentIndexClicked(QModelIndex index);
    void slot_onDoubleClicked(QModelIndex index);
    void slot_onTimeout();

private:
    static bool isColleague(const QModelIndex &index);

    QTimer *m_timer = nullptr;
    QPersistentModelIndex m_clicked;
    bool m_doubleClicked = false;
};
