#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A colleague's card from the local directory: picture, name and seven details. Vertical as the
// main window's card page (with "发送消息"), horizontal as a chat pane's side tab.
class CardWidget : public QWidget
{
    Q_OBJECT

public:
    CardWidget(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~CardWidget() override;

    void setUserCardInfo(int orgid, QString const &ekid);

    QLabel *pictureLabel() const { return m_picture; }
    QLabel *nameLabel() const { return m_name; }
    QList<QLabel *> valueLabels() const { return m_values; }
    QPushButton *sendButton() const { return m_send; }

signals:
    void sigClicked(QString strEkid, QString strName);

public slots:
    void onSendMsg(bool);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildUserBlock();
    void buildDetails();

    QVBoxLayout *m_layout = nullptr;
    QGridLayout *m_grid = nullptr;
    Qt::Orientation m_orientation;
    QLabel *m_picture = nullptr;
    QLabel *m_name = nullptr;
    QList<QLabel *> m_captions;
    QList<QLabel *> m_values;
    QPushButton *m_send = nullptr;
    QString m_ekid;
    QString m_userName;
    QPoint m_pressPoint;
    QPoint m_movePoint;
    bool m_dragging = false;
};
