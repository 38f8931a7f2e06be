#pragma once

#include <QColor>
#include <QLabel>

// A piece of text that acts as a link: pointing-hand cursor, underlined while the mouse is over
// it, clicked() on a left-button release.
class HyperLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit HyperLinkLabel(QWidget *parent = nullptr);
    ~HyperLinkLabel() override;

    // Shown as plain text; the underline is our own mark-up around the escaped text.
    void setHyperLinkText(const QString &text);
    // Installs a fresh default palette whose Text role carries the colour.
    void setTextColor(QColor colour);
    void setHyperLinkEnabled(bool enabled);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Given a focus policy, the link is reached with Tab: underlined while it has the focus, and
    // Space or Return follows it.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showLinkText(bool underlined);

    QString m_linkText;
    QColor m_linkColour = QColor(QStringLiteral("#0099ff"));
    bool m_linkEnabled = true;
};
