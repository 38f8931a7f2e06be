#pragma once

#include <QTreeView>

// The organisation tree view: a press on a page row turns the page (left half back, right half
// on). Narrower than tableWidth() it shows the first column only, without a header; from there on
// the four columns (通讯录, 手机, 职位, 单位) fit side by side under a header that sorts them.
class MyTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit MyTreeView(QWidget *parent = nullptr);
    ~MyTreeView() override;

    void hideHeader(bool hide);
    // The page a press turns to from currentPage of totalPage: back in the left half.
    static int turnedPage(bool leftHalf, int currentPage, int totalPage);
    // The narrowest view that holds the table: the tree column (a member of a department two
    // levels down with its picture and a name) and the phone, post and organisation columns.
    int tableWidth() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The width of a column beside the tree's: as much as its usual text needs.
    int sideColumnWidth(int column) const;
};
