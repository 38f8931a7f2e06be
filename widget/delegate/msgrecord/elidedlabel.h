#pragma once

#include <QLabel>

// A label that keeps a full text (a file name) and shows it cut with an ellipsis in the middle when
// it does not fit, its suffix kept in sight (Utils::elidedName), the full text (at most 1024
// characters) then as its tool tip. Plain text.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ElidedLabel(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setText(const QString &text);
    void setFullText(const QString &text);
    void setTextLimitShrink(const QString &text, int width);
    void setTextLimitExpand(const QString &text);
    QString fullText() const;
    void elideText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fullText;
};
