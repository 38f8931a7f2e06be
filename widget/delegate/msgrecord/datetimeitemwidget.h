#pragma once

#include <QWidget>

class Clipboard;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;

// A centred grey text row of the conversation views (time rows, the history marker) whose text
// can be selected and copied.
class DateTimeItemWidget : public QWidget
{
    Q_OBJECT

public:
    DateTimeItemWidget(QString text, QWidget *parent = nullptr);
    ~DateTimeItemWidget() override;

    void CreateContentItemLayout();
    void setContentItemData();
    void setText(const QString &text);
    void initRightButtonPopMenu();
    QLabel *label() const { return m_label; }
    QMenu *menu() const { return m_menu; }

protected slots:
    void slot_onActionCopy();
    void slot_onActionSelectAll();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QHBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
    Clipboard *m_clipboard;
    QMenu *m_menu = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_selectAllAction = nullptr;
    QString m_text;
};
