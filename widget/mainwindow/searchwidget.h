#pragma once

#include <QPoint>
#include <QWidget>

class EkImageButton;
class QLineEdit;

// The search box of the middle column: every change searches the colleagues and customers
// (locally, or on the service for a chart loaded page by page); the bar also drags the window.
class SearchWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SearchWidget(QWidget *parent = nullptr);
    ~SearchWidget() override;

    QLineEdit *lineEdit() const { return m_edit; }
    EkImageButton *clearButton() const { return m_clear; }
    // The key searched for a typed text: trimmed, lower case.
    static QString searchKey(const QString &text);

signals:
    void sig_searchContact(bool bSearch);

public slots:
    void slot_onLineEditChanged(QString text);
    void slot_onDelBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
    EkImageButton *m_clear = nullptr;
    QPoint m_pressPos;
};
