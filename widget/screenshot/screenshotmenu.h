#pragma once

#include <QToolBar>

class RectImageButton;

// The capture's tool bar: line, rectangle, ellipse, text and free pen (at most one checked), and
// save, quit and finish. It only reports; the capture decides.
class ScreenShotMenu : public QToolBar
{
    Q_OBJECT

public:
    explicit ScreenShotMenu(QWidget *parent = nullptr);
    ~ScreenShotMenu() override;

    // Unchecks every button (a capture ended).
    void reset();
    // A capture bar is at least that large, and as large as its contents need in the style in
    // force: a smaller bar would put what does not fit into its overflow menu, which a frameless
    // bar never opens.
    static void fitToContents(QToolBar *bar, const QSize &least);

signals:
    void sig_btnLineClicked(bool bCheck);
    void sig_btnRectClicked(bool bCheck);
    void sig_btnEllipseClicked(bool bCheck);
    void sig_btnTextClicked(bool bCheck);
    void sig_btnDrawClicked(bool bCheck);
    void sig_btnOkClicked();
    void sig_btnSaveClicked();
    void sig_btnCancelClicked();

public slots:
    void slot_onBtnLineClicked();
    void slot_onBtnRectClicked();
    void slot_onBtnEllipseClicked();
    void slot_onBtnTextClicked();
    void slot_onBtnDrawClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    RectImageButton *addButton(const char *name, const char *picture, const QString &toolTip);
    // Toggles a tool, leaving at most one checked; its new state.
    bool toggle(RectImageButton *tool);

    RectImageButton *m_line = nullptr;
    RectImageButton *m_rect = nullptr;
    RectImageButton *m_ellipse = nullptr;
    RectImageButton *m_text = nullptr;
    RectImageButton *m_pen = nullptr;
    RectImageButton *m_ok = nullptr;
    RectImageButton *m_save = nullptr;
    RectImageButton *m_cancel = nullptr;
};
