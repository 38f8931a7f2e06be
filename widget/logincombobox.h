#pragma once

#include <QComboBox>

// The log-in form's account box: editable, its arrow (the rightmost icon-wide strip) toggles the
// drop-down of remembered accounts and asks the form to fill it first.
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
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void togglePopup();

    bool m_popupShown = false;
};
