#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QStringList>
#include <QTest>

// Answering the file dialog a QML view opened (the widget dialog behind QtQuick.Dialogs).
namespace EkTest {

inline QFileDialog *shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Waits for the dialog, picks `names` in `folder` (none: cancels) through its name field, then
// "open" or "save"; true once the dialog is gone.
inline bool answerFileDialog(const QString &folder, const QStringList &names, int timeoutMs)
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&dialog] { return (dialog = shownFileDialog()) != nullptr; }, timeoutMs))
        return false;
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    dialog->setDirectory(folder);
    QStringList quoted;
    for (const QString &file : names)
        quoted << (names.size() > 1 ? '"' + file + '"' : file);
    name->setText(quoted.join(' '));
    // A dialog used before keeps the files it listed as chosen; typing into a name box without
    // focus adds to them instead of replacing them, and the list's choice wins over the typed
    // names. Only the typed names count, as when a person types them.
    if (auto *list = dialog->findChild<QListView *>(QStringLiteral("listView")); list && list->selectionModel())
        list->selectionModel()->clearSelection();
    static_cast<QDialog *>(dialog)->accept(); // its "open" or "save" button
    return QTest::qWaitFor([] { return !shownFileDialog(); }, timeoutMs);
}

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
