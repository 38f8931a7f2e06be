#pragma once

#include <QPersistentModelIndex>
#include <QUrl>
#include <QWidget>

class QLabel;

// One tile of the application page: the application's icon on its colour and its caption. A
// left press opens it; a tile without an application is a blank filler.
class AppManageItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AppManageItemWidget(QWidget *parent = nullptr);
    ~AppManageItemWidget() override;

    void InitAppData(QModelIndex index);
    void initLeftButtonPressEvent();
    bool hasApplication() const { return m_hasApplication; }
    QString caption() const { return m_caption; }
    QLabel *iconLabel() const { return m_icon; }
    QLabel *nameLabel() const { return m_name; }

signals:
    void signal_openFunction(int funcType, QString caption);
    void signal_openWebKit(QString caption, QString url, int mode, int itype, QString editurl);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void InitMainLayout();
    void setNameColour(const QColor &colour);

    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QPersistentModelIndex m_index;
    QUrl m_iconUrl;
    QString m_caption;
    bool m_hasApplication = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
