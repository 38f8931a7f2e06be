#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// The QML type "Clipboard" (module CustomControls 1.0): text, local files and pictures on the
// system clipboard.
class Clipboard : public QObject
{
    Q_OBJECT

public:
    explicit Clipboard(QObject *parent = nullptr);

    Q_INVOKABLE QString text();
    Q_INVOKABLE void setText(QString text);
    Q_INVOKABLE bool hasText();
    Q_INVOKABLE bool hasImage();
    // Keeps the clipboard's local files for files(); true when there is at least one.
    Q_INVOKABLE bool hasFiles();
    Q_INVOKABLE QList<QUrl> files();
    // Saves the clipboard picture as a PNG in the temporary folder; its URL, saved or not.
    Q_INVOKABLE QUrl imageUrl();
    // Puts the picture of a file URL on the clipboard; false when it does not load.
    Q_INVOKABLE bool setImage(QString filePath);

private:
    QList<QUrl> m_files;
};
