#pragma once

#include "mymessagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// The text of the shown message box of that object name (a notice shown without waiting), which
// is closed; empty when none shows.
inline QString closeShownNotice(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MyMessageBox *>(widget);
        if (!box || !box->isVisible() || box->objectName() != objectName)
            continue;
        auto *text = box->findChild<QLabel *>(QStringLiteral("messageBoxText"));
        box->close();
        return text ? text->text() : QString();
    }
    return QString();
}

// Closes every message box the code under test opens, with Cancel when it has one (so no browser
// is started) else OK, or with OK first when made to agree, and remembers what each box showed.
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

    explicit MessageBoxCloser(bool agree = false)
        : m_agree(agree)
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxCloser::closeOpenBox);
        m_timer.start(10);
    }

    QList<Seen> seen;

private:
    static QImage iconImage(const QPixmap &picture) { return picture.toImage().convertToFormat(QImage::Format_ARGB32); }

    void closeOpenBox()
    {
        auto *box = qobject_cast<MyMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        auto *text = box->findChild<QLabel *>(QStringLiteral("messageBoxText"));
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        QMessageBox::Icon icon = QMessageBox::Information;
        const QImage question = iconImage(QPixmap(QStringLiteral(":/qml/ekvo/components/images/dialogs/question.png")));
        for (QLabel *label : labels)
            if (iconImage(label->pixmap(Qt::ReturnByValue)) == question)
                icon = QMessageBox::Question;
        seen.append({ icon, box->windowTitle(), text->text(), text->textFormat() == Qt::PlainText });
        auto *buttons = box->findChild<QDialogButtonBox *>();
        QAbstractButton *button = buttons->button(m_agree ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        if (!button)
            button = buttons->button(m_agree ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
        button->click();
    }

    bool m_agree;
    QTimer m_timer;
};
