#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;

// The emoticon picker of the widget chat tool bar: one button per emoticon, ten to a line, its name
// as tool tip. A click reports the emoticon's sign; losing the focus asks the owner to close it.
class FaceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FaceWidget(QWidget *parent = nullptr);
    ~FaceWidget() override;

signals:
    void signal_selectedFace(QString strSign);
    void signal_destroyed();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onFaceClicked(QAbstractButton *button);
};
