#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

// Closes every message box the code under test opens, with Cancel when it has one (so no browser
// is started) else OK, and remembers what each box showed.
class MessageBoxCloser : public QObject
{
public:
    struct Seen
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        bool plainText; // shown as written, never read as mark-up
    };

    MessageBoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxCloser::closeOpenBox);
        m_timer.start(10);
    }

    QList<Seen> seen;

private:
    void closeOpenBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const bool plain = box->textFormat() == Qt::PlainText
            || (box->textFormat() == Qt::AutoText && !Qt::mightBeRichText(box->text()));
        seen.append({ box->icon(), box->windowTitle(), box->text(), plain });
        QAbstractButton *button = box->button(QMessageBox::Cancel);
        if (!button)
            button = box->button(QMessageBox::Ok);
        button->click();
    }

    QTimer m_timer;
};
