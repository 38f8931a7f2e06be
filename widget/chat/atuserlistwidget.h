#pragma once

#include <QListWidget>
#include <QVariant>

// The mention picker of a circle input box: a small frameless list of members (name and phone)
// that hands every typed key back to the input box by signals while it is shown.
class AtUserListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit AtUserListWidget(QWidget *parent = nullptr);
    ~AtUserListWidget() override;

    // Replaces the rows by member maps ("name", "phone", "userekid").
    void refreshListWidget(QList<QVariant> members);
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sig_itemClicked(QString strEkid, QString strName);
    void sigInputString(QString text);
    void sigBackSpace();
    void sigDeletePressed();
    void sigLeftPressed();
    void sigRightPressed();
    void sigUpPressed();
    void sigDownPressed();
    void sigHomePressed();
    void sigEndPressed();

private:
    void forwardKey(class QKeyEvent *event);
};
