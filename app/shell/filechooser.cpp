/*
 * Lets QML ask for files or a folder through a widget dialog without blocking. open() builds a
 * dialog from the properties as they stand, remembers it in m_dialog and shows it; the dialog's
 * signals then carry the answer back, filling m_chosen before accepted() goes out. m_dialog is a
 * guarded pointer that becomes null by itself when its dialog is deleted.
 */
#include "filechooser.h"

#include <QDir>
#include <QFileDialog>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

FileChooser::FileChooser(QObject *parent)
    : QObject(parent)
{
}

FileChooser::~FileChooser()
{
    // The dialog has no parent widget, so nothing else would delete it.
    if (m_dialog)
        m_dialog->deleteLater();
}

bool FileChooser::isVisible() const
{
    return m_dialog && m_dialog->isVisible();
}

QString FileChooser::startFolder() const
{
    const QString local = m_folder.isLocalFile() ? m_folder.toLocalFile() : QString();
    return local.isEmpty() ? QDir::homePath() : QDir::cleanPath(local);
}

void FileChooser::setUpDialog(QFileDialog *dialog) const
{
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // selectFolder wins over selectExisting, and selectMultiple counts only for existing files:
    // with selectFolder and selectMultiple both set, the mode is still Directory.
    if (m_selectFolder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else if (m_selectExisting) {
        dialog->setFileMode(m_selectMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        dialog->setFileMode(QFileDialog::AnyFile);
    }
    dialog->setAcceptMode(m_selectExisting || m_selectFolder ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (!m_nameFilters.isEmpty())
        dialog->setNameFilters(m_nameFilters);
}

// Over the window of the view that holds the chooser, blocking that window while it shows.
void FileChooser::placeOverWindow(QFileDialog *dialog) const
{
    QQuickWindow *window = nullptr;
    // Climbs the parents until one yields a window; an item not yet in a window gives null, and
    // the climb goes on.
    for (QObject *holder = parent(); holder && !window; holder = holder->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(holder))
            window = item->window();
        else
            window = qobject_cast<QQuickWindow *>(holder);
    }
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // winId() creates the native window. Before that windowHandle() is null, and there would be
    // nothing to give a transient parent.
    dialog->winId();
    if (window && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(window);
}

void FileChooser::open()
{
    if (isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto *dialog = new QFileDialog(nullptr, m_title, startFolder());
    setUpDialog(dialog);
    connect(dialog, &QFileDialog::accepted, this, [this, dialog] {
        m_chosen = dialog->selectedUrls();
        emit chosenChanged();
        emit accepted();
    });
    connect(dialog, &QFileDialog::rejected, this, &FileChooser::rejected);
    // Answered: the dialog goes, and the next opening makes another in the folder given then.
    connect(dialog, &QFileDialog::finished, this, [this, dialog] {
        // m_dialog may already hold a later dialog, which must stay.
        if (m_dialog == dialog)
            m_dialog.clear();
        // Deleted later, not at once, because the dialog is still emitting this signal.
        dialog->deleteLater();
        emit visibleChanged();
    });
    m_dialog = dialog;
    placeOverWindow(dialog);
    dialog->show();
    emit visibleChanged();
}

void FileChooser::close()
{
    if (!m_dialog)
        return;
    // hide() emits neither finished() nor rejected(), so the handlers set in open() do not run and
    // their tidying is done here.
    m_dialog->hide();
    m_dialog->deleteLater();
    m_dialog.clear();
    emit visibleChanged();
}
