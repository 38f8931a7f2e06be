#pragma once

#include "virtualdisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// Answering the widget file dialogs of both interfaces (a QML view's FileChooser makes one too).
namespace EkTest {

inline QFileDialog *shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The dialog's button of that role: "打开" (or "保存", "选择") and "取消".
inline QAbstractButton *dialogButton(QFileDialog *dialog, QDialogButtonBox::ButtonRole role)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == role)
            return button;
    }
    return nullptr;
}

// The button pressed once it takes a click; true once the dialog is gone.
inline bool pressToClose(QFileDialog *dialog, QAbstractButton *button, int timeoutMs)
{
    const QPointer<QFileDialog> shown(dialog);
    if (!button || !QTest::qWaitFor([button] { return button->isEnabled() && button->isVisible(); }, timeoutMs))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor([shown] { return !shown || !shown->isVisible(); }, timeoutMs);
}

// Gives the dialog's name field the focus as a click on it does. Without a window manager the
// X server may keep the focus on the window the dialog came from: asked again every half second,
// and past two seconds the focus is given on the server as a window manager gives it.
inline bool focusNameField(QFileDialog *dialog, QLineEdit *name, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer asked;
    const bool focused = QTest::qWaitFor(
        [&] {
            if (name->hasFocus())
                return true;
            if (!asked.isValid() || asked.hasExpired(500)) {
                dialog->activateWindow();
                name->setFocus(Qt::MouseFocusReason);
                if (waited.hasExpired(2000))
                    giveInputFocus(dialog->winId());
                asked.start();
            }
            return false;
        },
        timeoutMs);
    if (!focused)
        qWarning("the file dialog's name field never took the focus; the focus is with %s",
            QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName()) : "no window");
    return focused;
}

// Waits for the dialog, types into its name field, as a person does, the paths of `names` in
// `folder` (none: the folder itself, for a folder dialog), then presses its "打开", "保存" or
// "选择"; true once the dialog is gone. The dialog stays on the folder it opened in: moving the
// folder a dialog watches can hang Qt on an empty inotify queue.
inline bool answerFileDialog(const QString &folder, const QStringList &names, int timeoutMs)
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&dialog] { return (dialog = shownFileDialog()) != nullptr; }, timeoutMs))
        return false;
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    // Typed into the field with the focus: the names the list shows as chosen then follow what
    // is typed, and do not overwrite it.
    if (!focusNameField(dialog, name, timeoutMs))
        return false;
    const QDir where(folder);
    QStringList paths;
    for (const QString &file : names)
        paths << (names.size() > 1 ? '"' + where.absoluteFilePath(file) + '"' : where.absoluteFilePath(file));
    name->setText(names.isEmpty() ? where.absolutePath() : paths.join(' '));
    QAbstractButton *accept = dialogButton(dialog, QDialogButtonBox::AcceptRole);
    if (pressToClose(dialog, accept, timeoutMs))
        return true;
    if (shownFileDialog() == dialog)
        qWarning("the file dialog stays on %s, its name field reads %s, chosen: %s; %s %s",
            qPrintable(dialog->directory().absolutePath()), qPrintable(name->text()),
            qPrintable(dialog->selectedFiles().join(QLatin1Char(' '))),
            accept ? qPrintable(accept->text()) : "no accept button",
            accept && accept->isEnabled() ? "enabled" : "disabled");
    return false;
}

// Answers the next file dialog with `path` typed into its name field (answerFileDialog), for a step
// that blocks in the dialog it opens (a click that returns once the dialog is answered). `seen`
// runs first, with the dialog shown. QFileDialog::selectFile does not answer it: it leaves a name
// field that has the focus as it is, and whether the focus has come by then depends on how soon
// the dialog was activated, so the file went under the name the dialog proposed.
class FileDialogAnswer : public QObject
{
public:
    explicit FileDialogAnswer(
        const QString &path, std::function<void(QFileDialog *)> seen = {}, int timeoutMs = 30000)
    {
        QObject::connect(&m_poll, &QTimer::timeout, this, [this, path, seen, timeoutMs] {
            QFileDialog *dialog = shownFileDialog();
            if (!dialog)
                return;
            m_poll.stop();
            if (seen)
                seen(dialog);
            const QFileInfo file(path);
            m_answered = answerFileDialog(file.absolutePath(), { file.fileName() }, timeoutMs);
            m_done = true;
        });
        m_poll.start(20);
    }

    // The dialog came and was closed by its accept button.
    bool answered() const { return m_answered; }
    // The dialog came and the answer ended, closed or not.
    bool done() const { return m_done; }

private:
    QTimer m_poll;
    bool m_answered = false;
    bool m_done = false;
};

// The names a file dialog lists in the folder it shows, its filter applied, sorted.
inline QStringList listedNames(QFileDialog *dialog)
{
    QStringList names;
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!list || !list->model())
        return names;
    const QModelIndex folder = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(folder); ++row)
        names << list->model()->index(row, 0, folder).data().toString();
    names.sort();
    return names;
}

// Waits for a file dialog, keeps the folder it opened on, shows `folder` in it and keeps the names
// it lists there once they are `expected` (the folder is read on a thread: they come later; what
// it lists when the wait ran out else), then cancels it; true once the dialog is gone.
inline bool inspectFileDialog(
    const QString &folder, const QStringList &expected, int timeoutMs, QString *opened, QStringList *listed)
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&dialog] { return (dialog = shownFileDialog()) != nullptr; }, timeoutMs))
        return false;
    *opened = dialog->directory().absolutePath();
    dialog->setDirectory(folder);
    if (!QTest::qWaitFor([dialog, &expected] { return listedNames(dialog) == expected; }, timeoutMs))
        qInfo("the file dialog lists %s", qPrintable(listedNames(dialog).join(QLatin1Char(' '))));
    *listed = listedNames(dialog);
    dialog->reject();
    return QTest::qWaitFor([] { return !shownFileDialog(); }, timeoutMs);
}

} // namespace EkTest
