#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkFileSharePrivate;

// Shared files and folders of circles and of the organisation (command 137). Answers arrive as
// signals on the main thread, each with the service's reply map. The circle operations read
// "circleid", the organisation ones "orgid"; the facade sets the operation type itself. The JSON
// document of a file upload or file record travels under "fileinfo".
class EKSDK_EXPORT EkFileShare : public QObject, public EkObject, public EkSingleton<EkFileShare>
{
    Q_OBJECT
    friend class EkSingleton<EkFileShare>;

public:
    ~EkFileShare() override;

    // "fileinfo" of the session's organisation share; answer existsResult.
    Q_INVOKABLE void exists(QVariant map);
    Q_INVOKABLE void uploadOrgFileinfo(QVariant map);
    // "datetime" (changes after it; 0 for all) and optionally "getjson".
    Q_INVOKABLE void downloadOrgFilelist(QVariant map);
    Q_INVOKABLE void uploadOrgFileRecord(QVariant map);
    Q_INVOKABLE void uploadFileinfo(QVariant map);
    Q_INVOKABLE void downloadFilelist(QVariant map);
    Q_INVOKABLE void uploadFileRecord(QVariant map);
    // "jsondelete" of a circle share; answer deleteFileResult.
    Q_INVOKABLE void deleteShareFile(QVariant map);
    // The usage of every share space of the user; answer recvItemList.
    Q_INVOKABLE void getItemlist();
    // Folders of the session's organisation share.
    Q_INVOKABLE void uploadFolderInfo(QVariant map);
    Q_INVOKABLE void downloadFolderlist(QVariant map);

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
