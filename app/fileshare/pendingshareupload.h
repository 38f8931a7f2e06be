#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>

// One upload waiting for the service's answer on whether the file is stored already.
struct PendingShareUpload
{
    int category = 1;
    QString roomId;
    QString remoteName;
    QString fileName;
    QString createDate;
    QUrl fileUrl;
    qint64 fileSize = 0;
    int shareType = 0;
    int editType = 0;
    QVariantList shareUsers;
    QString sharePath;
};
