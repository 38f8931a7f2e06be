#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkFileSharePrivate;

// Shared files and folders of circles and of the organisation (command 137). Answers arrive as
// signals on the main thread, each with the service's reply map; the requests come with their
// handlers.
class EKSDK_EXPORT EkFileShare : public QObject, public EkObject, public EkSingleton<EkFileShare>
{
    Q_OBJECT
    friend class EkSingleton<EkFileShare>;

public:
    ~EkFileShare() override;

signals:
    void existsResult(QVariant args);
    void uploadFileinfoResult(QVariant args);
    void recvFileinfo(QVariant args);
    void recvFilelist(QVariant args);
    void uploadFileRecordResult(QVariant args);
    void deleteFileResult(QVariant args);
    void uploadOrgFileinfoResult(QVariant args);
    void recvOrgFileinfo(QVariant args);
    void recvOrgFilelist(QVariant args);
    void uploadOrgFileRecordResult(QVariant args);
    void deleteOrgFileResult(QVariant args);
    void recvItemList(QVariant args);
    void uploadOrgFolderInfoResult(QVariant args);
    void recvOrgFolderInfo(QVariant args);
    void recvOrgFolderList(QVariant args);

private:
    EkFileShare();

    EkFileSharePrivate *d;
};

EKSDK_END_NAMESPACE
