#pragma once

#include <QModelIndex>
#include <QWidget>

class QListView;
class QPushButton;

// The circle page of the middle column: the circle list and the button that creates a circle.
// Its rows, menu and marks come with the widget circle controller; until then the list is empty.
class CircleListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CircleListWidget(QWidget *parent = nullptr);
    ~CircleListWidget() override;

    QListView *listView() const { return m_listView; }
    QPushButton *createButton() const { return m_create; }

signals:
    void currentIndexChanged(QModelIndex index);

public slots:
    void slot_onCreateCircleBtnClicked();

private:
    QListView *m_listView = nullptr;
    QPushButton *m_create = nullptr;
};
