#pragma once

#include <QComboBox>

// The log-in form's account box: editable, a click on its arrow (the rightmost icon-wide strip)
// toggles the drop-down of remembered accounts and asks the form to fill it first. Typing while the drop-down
// is shown (it opens by itself at a full phone number) closes it and goes on in the box.
class QKeyEvent;

class LoginComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit LoginComboBox(QWidget *parent = nullptr);
    ~LoginComboBox() override;

    void showPopup() override;
    void hidePopup() override;
    bool isPopupShown() const;

signals:
    void sigClickPopup();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void togglePopup();
    bool onArrow(const QPoint &global) const;
    bool popupMouseEvent(QWidget *container, QEvent *event);
    static bool isTyping(const QKeyEvent *key);

    bool m_popupShown = false;
    bool m_releaseOfOpeningPress = false;
};
