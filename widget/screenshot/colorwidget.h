#pragma once

#include <QColor>
#include <QWidget>

class QGridLayout;
class SelectColorLabel;

// The capture's colour picker: fourteen colour cells beside the current-colour swatch.
class ColorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ColorWidget(QWidget *parent = nullptr);
    ~ColorWidget() override;

signals:
    void selectColor(QColor colour);

public slots:
    void slot_onSelectColor(QColor color);

private:
    QGridLayout *m_grid = nullptr;
    SelectColorLabel *m_current = nullptr;
};
