#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QVariant>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The main window's organisation page: the logo, then the organisation's name, short name and
// number and its administrator's contact. Dragging it moves the main window.
class DefaultPageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DefaultPageWidget(QWidget *parent = nullptr);
    ~DefaultPageWidget() override;

    void InitPicLabel();
    void setOrgInfo(QMap<QString, QVariant> map);
    void InitWidgetItem();

    QList<QLabel *> valueLabels() const { return m_values; }
    QList<QLabel *> titleLabels() const { return m_titles; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_picture = nullptr;
    QList<QLabel *> m_titles;
    QList<QLabel *> m_values;
    QPoint m_lastPos;
    bool m_dragging = false;
};
