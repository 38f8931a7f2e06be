#pragma once

#include <QTreeView>

// The organisation tree view: a press on a page row turns the page (left half back, right half
// on). It shows the first column only, without a header, at any width.
class MyTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit MyTreeView(QWidget *parent = nullptr);
    ~MyTreeView() override;

    void hideHeader(bool hide);
    // The page a press turns to from currentPage of totalPage: back in the left half.
    static int turnedPage(bool leftHalf, int currentPage, int totalPage);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
