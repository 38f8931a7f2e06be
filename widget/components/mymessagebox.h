#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPoint>
#include <QString>

class QAbstractButton;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TitleBar;

// The widget interface's modal message box: frameless 300 x 150, a title bar with only its close
// button, an icon, a word-wrapped plain text and standard buttons with Chinese captions, centred
// on the primary screen and draggable. exec() returns the clicked button's standard value, 0 when
// the box was closed by its title bar or Escape.
class MyMessageBox : public QDialog
{
    Q_OBJECT

public:
    MyMessageBox(QWidget *parent, const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton);
    ~MyMessageBox() override;

    void setIcon(const QString &path);
    void setText(const QString &text);
    void setDefaultButton(QPushButton *button);
    void setDefaultButton(QMessageBox::StandardButton button);
    QAbstractButton *clickedButton() const;
    QMessageBox::StandardButton standardButton(QAbstractButton *button) const;

    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok | QMessageBox::Cancel,
        QMessageBox::StandardButton defaultButton = QMessageBox::Ok);
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::Ok);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::Ok);
    // The critical box with its OK button, shown without waiting; it deletes itself once answered
    // or closed.
    static MyMessageBox *showCritical(const QString &title, const QString &text);
    // The question box with OK and Cancel, shown without waiting: its finished() carries the
    // clicked button's standard value (0 when closed otherwise); it deletes itself once finished.
    static MyMessageBox *showQuestion(const QString &title, const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void onButtonClicked(QAbstractButton *button);
    void slot_close();

private:
    static QMessageBox::StandardButton run(const QString &icon, QWidget *parent, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    void translateUI();
    void centreOnPrimaryScreen();

    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QAbstractButton *m_clickedButton = nullptr;
    QPushButton *m_defaultButton = nullptr;
    TitleBar *m_titleBar = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    QWidget *m_midWidget = nullptr;
    QHBoxLayout *m_midRow = nullptr;
};
