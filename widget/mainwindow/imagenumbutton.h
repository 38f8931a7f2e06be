#pragma once

#include <QPushButton>
#include <QString>

// A flat picture button with an unread badge at its top right; it acts on the left press.
class ImageNumButton : public QPushButton
{
    Q_OBJECT

public:
    ImageNumButton(QString picture, QString text, QWidget *parent = nullptr);
    ~ImageNumButton() override;

    void setHoverIconPath(QString path);
    void setClickIconPath(QString path);
    void setShowCount(int count);
    int count() const { return m_count; }
    // The picture painted now, by the mouse state.
    QString currentPicture() const;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hovered = false;
    bool m_pressed = false;
    QString m_normal;
    QString m_hover;
    QString m_click;
    int m_count = 0;
};
