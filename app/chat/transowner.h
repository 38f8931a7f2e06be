#pragma once

#include <QPointer>
#include <QString>

class FileListModel;

// What a running transfer of the QML chat belongs to: the kind (message type 1, 2 or 3), the
// transfer list whose row shows it (gone when that list was dropped) and the peer.
struct TransOwner
{
    int kind = 0;
    QPointer<FileListModel> model;
    QString peer;
};
