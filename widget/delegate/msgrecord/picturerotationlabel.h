#pragma once

#include <QLabel>
#include <QPixmap>

// A label that paints one picture turned about its centre by its "rotation" (degrees); a property
// animation on it makes a spinner.
class PictureRotationLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int rotation READ rotation WRITE setRotation)

public:
    PictureRotationLabel(const QPixmap &picture, QWidget *parent = nullptr);

    int rotation() const { return m_rotation; }
    void setRotation(int degrees);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rotation = 0;
    QPixmap m_picture;
};
