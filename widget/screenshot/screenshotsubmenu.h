/*
 * Reports a chosen pen size or colour through signals and keeps the check mark on the size pressed
 * last; what a size means in pixels is left to the receiver.
 */
#pragma once

#include <QColor>
#include <QToolBar>

class ColorWidget;
class RectImageButton;

// The capture's size-and-colour bar: three pen sizes (one checked) and the colour picker.
class ScreenShotSubMenu : public QToolBar
{
    Q_OBJECT

public:
    explicit ScreenShotSubMenu(QWidget *parent = nullptr);
    ~ScreenShotSubMenu() override;

signals:
    void sig_smallDotBtnClicked();
    void sig_midDotBtnClicked();
    void sig_largeDotBtnClicked();
    void selectColor(QColor colour);

public slots:
    void slot_onSmallDotBtnClicked();
    void slot_onMidDotBtnClicked();
    void slot_onLargeDotBtnClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    RectImageButton *addSize(const char *name, const char *picture);
    // Checks the given size and unchecks the other two; the signal is left to the calling slot.
    void check(RectImageButton *size);

    ColorWidget *m_colours = nullptr;
    RectImageButton *m_small = nullptr;
    RectImageButton *m_middle = nullptr;
    RectImageButton *m_large = nullptr;
};
