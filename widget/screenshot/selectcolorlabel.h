/*
 * Keeps one colour, black until setColor() replaces it and schedules the repaint that shows it;
 * color() reads it back.
 */
#pragma once

#include <QColor>
#include <QLabel>

// The capture's current-colour swatch.
class SelectColorLabel : public QLabel
{
    Q_OBJECT

public:
    explicit SelectColorLabel(QWidget *parent = nullptr);
    ~SelectColorLabel() override;

    void setColor(QColor colour);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour = QColor(QStringLiteral("black"));
};
