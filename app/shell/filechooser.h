#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QFileDialog;

// The QML type "FileChooser" (module CustomControls 1.0): a file dialog of the widget toolkit,
// made anew at each open() in `folder` (the home folder when it is empty) and shown without
// blocking, window-modal over the window of the item that holds it; accepted() or rejected()
// once the user has answered. A Quick Dialogs FileDialog loses a folder set before its first
// opening, and moving the folder of a dialog it has made can hang the program on its folder
// watch.
class FileChooser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER m_title NOTIFY optionsChanged)
    Q_PROPERTY(bool selectMultiple MEMBER m_selectMultiple NOTIFY optionsChanged)
    Q_PROPERTY(bool selectFolder MEMBER m_selectFolder NOTIFY optionsChanged)
    Q_PROPERTY(bool selectExisting MEMBER m_selectExisting NOTIFY optionsChanged)
    Q_PROPERTY(QStringList nameFilters MEMBER m_nameFilters NOTIFY optionsChanged)
    Q_PROPERTY(QUrl folder MEMBER m_folder NOTIFY optionsChanged)
    Q_PROPERTY(QList<QUrl> fileUrls READ fileUrls NOTIFY chosenChanged)
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY chosenChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit FileChooser(QObject *parent = nullptr);
    ~FileChooser() override;

    // Shows the dialog (raises it when it shows already).
    Q_INVOKABLE void open();
    // Takes the dialog away unanswered.
    Q_INVOKABLE void close();

    QList<QUrl> fileUrls() const { return m_chosen; }
    QUrl fileUrl() const { return m_chosen.value(0); }
    bool isVisible() const;
    // Where the next dialog opens: the folder's local path, or the home folder.
    QString startFolder() const;

signals:
    void optionsChanged();
    void chosenChanged();
    void visibleChanged();
    void accepted();
    void rejected();

private:
    void setUpDialog(QFileDialog *dialog) const;
    void placeOverWindow(QFileDialog *dialog) const;

    QString m_title;
    bool m_selectMultiple = false;
    bool m_selectFolder = false;
    bool m_selectExisting = true;
    QStringList m_nameFilters;
    QUrl m_folder;
    QList<QUrl> m_chosen;
    QPointer<QFileDialog> m_dialog;
};
