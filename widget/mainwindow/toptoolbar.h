#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class PushButton;
class QHBoxLayout;
class QLabel;

// The 50 px title strip of the chat panes (kind "chat": the peer's picture and the call, file,
// folder and remote buttons; kind "circle": the circle picture and its buttons), of the
// application page ("app") and the message boxes ("msgbox", the title centred). It drags the main
// window, a double click maximises or restores it, and every button is refused while off line.
class TopToolBar : public QWidget
{
    Q_OBJECT

public:
    TopToolBar(QString title, QString kind, bool isAdmin, QWidget *parent = nullptr);
    ~TopToolBar() override;

    void setTitleName(QString title);
    void setTopIcon(QString picture, bool inColour);
    QLabel *titleLabel() const { return m_title; }
    QLabel *pictureLabel() const { return m_picture; }
    // The picture button with that title (tool tip), null when the bar has none.
    PushButton *button(const QString &title) const;

signals:
    void signal_skinset();
    void signal_min();
    void signal_maxrestore();
    void signal_close();
    void signal_call(bool incoming);
    void signal_sendFiles(QStringList filelist);
    void signal_vnc(bool is_help);
    void signal_fileshare();
    void signal_quitcircle();
    void signal_dissolution();
    void sigShowPrompt(QString strPrompt);

public slots:
    void slot_onPushBtnClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static const int EdgeMargin = 5;

    void buildRow(const QStringList &names, const QStringList &titles);
    void openFileDialog();
    void openFolderDialog();
    static QUrl startFolder();

    QHBoxLayout *m_layout = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_title = nullptr;
    QHBoxLayout *m_buttonLayout = nullptr;
    QStringList m_titles;
    QList<PushButton *> m_buttons;
    bool m_pressed = false;
    QPoint m_lastPos;
};
