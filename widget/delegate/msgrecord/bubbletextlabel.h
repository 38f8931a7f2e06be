#pragma once

#include <QLabel>

// The word-wrapped rich text of a text bubble: at least 12 px a character its mark-up shows (312 px
// from 26 characters on) when they hold a Chinese one, at most 312 px, within that as wide as the
// text needs, and as high as its lines are at that width. The size is worked out once per text and
// font, and kept for the next bubble of the same text; a label's own size hints lay the whole text
// out again for each question a layout asks (three layouts and more per row of the chat). It draws
// in its own dark ink.
class BubbleTextLabel : public QLabel
{
    Q_OBJECT

public:
    explicit BubbleTextLabel(QWidget *parent = nullptr);

    // Shows the mark-up as its text and takes its size; the font is set first.
    void setBubbleText(const QString &markup);
    QSize fittedSize() const { return m_fitted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // At its width or wider the text takes the height it was fitted with.
    int heightForWidth(int width) const override;

    static constexpr int MaxTextWidth = 312;

private:
    struct Fitted
    {
        QSize size;
        int least = 0; // the least width
    };

    static Fitted fit(const QString &markup, const QFont &font);

    QSize m_fitted;
};
