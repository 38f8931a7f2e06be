#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// One tab of the left column's selector: a marker strip, an icon and a caption; normal, hovered
// or selected look by the mouse.
class MainTabItem : public QWidget
{
    Q_OBJECT

public:
    enum State { Normal = 0, Hovered = 1, Selected = 2 };

    explicit MainTabItem(QWidget *parent = nullptr);
    ~MainTabItem() override;

    void initUI();
    void setText(const QString &text);
    void setIcon(const QString &name);
    void setCurrentTab(bool selected);
    void setDarkBackGroud(bool dark);
    // The selected look's colour (its caption, picture and marker); invalid for the default look.
    void setSkinColour(const QColor &colour);
    void setTextColor();
    void setItemIcon();
    void setItemBackground();
    QString getItemPath() const;

    int state() const { return m_state; }
    QString iconName() const { return m_iconName; }
    QString text() const;
    QLabel *markerLabel() const { return m_marker; }
    QLabel *iconLabel() const { return m_icon; }
    QLabel *textLabel() const { return m_text; }

signals:
    void sig_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLook();
    void setMarker();

    QLabel *m_marker = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QString m_iconName;
    int m_state = Normal;
    bool m_dark = false;
    QColor m_skin;
};
