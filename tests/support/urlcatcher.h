#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Records the addresses handed to the desktop's opener, in place of opening them: a test hands it
// to QDesktopServices::setUrlHandler for the schemes it watches (and unsets them when done).
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};
