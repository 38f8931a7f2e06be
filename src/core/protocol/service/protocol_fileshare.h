#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 137: the descriptions of the files and folders of the circle and organisation shares
// (the files themselves go through the file server). Every packet carries its operation type
// right after the command byte; replies are routed to a signal by it alone. A file upload is
// always made out as the session's own account.
class EKSDK_PRIVATE_EXPORT Protocol_FileShare : public QObject, public Protocol
{
    Q_OBJECT
public:
    // Operation types: organisation share 0 to 4, 9, 12 to 14; circle share 5 to 8, 10; 11 all.
    enum Operation : quint8 {
        Exists = 0,
        UploadOrgFileinfo = 1,
        PushedOrgFileinfo = 2,
        OrgFilelist = 3,
        UploadOrgFileRecord = 4,
        UploadFileinfo = 5,
        PushedFileinfo = 6,
        Filelist = 7,
        UploadFileRecord = 8,
        DeleteOrgShareFile = 9,
        DeleteShareFile = 10,
        ItemList = 11,
        UploadOrgFolderInfo = 12,
        PushedOrgFolderInfo = 13,
        OrgFolderList = 14,
    };

    explicit Protocol_FileShare(QObject *parent = nullptr);

    ProtocolDefine type() const override { return FileShare; }
    bool parse(QByteArray packet) override;

    // Session operations: the session's organisation and own account.
    void exists(QVariant map);
    void getItemlist();
    void uploadFolderInfo(QVariant map);
    void downloadFolderlist(QVariant map);
    // Typed operations: "type" picks the organisation ("orgid") or the circle ("circleid") share.
    void uploadFileinfo(QVariant map);
    void downloadFilelist(QVariant map);
    // The record document is read from "fileinfo", as for uploadFileinfo.
    void uploadFileRecord(QVariant map);
    void deleteShareFile(QVariant map);

    static QByteArray sessionRequest(Operation operation, const QVariant &map);
    static QByteArray typedRequest(const QString &method, const QVariant &map);

signals:
    void existsResult(QVariant args);
    void uploadOrgFileinfoResult(QVariant args);
    void recvOrgFileinfo(QVariant args);
    void recvOrgFilelist(QVariant args);
    void uploadOrgFileRecordResult(QVariant args);
    void recvItemList(QVariant args);
    void uploadOrgFolderInfoResult(QVariant args);
    void recvOrgFolderInfo(QVariant args);
    void recvOrgFolderList(QVariant args);
    void uploadFileinfoResult(QVariant args);
    void recvFileinfo(QVariant args);
    void recvFilelist(QVariant args);
    void uploadFileRecordResult(QVariant args);
    void deleteShareFileResult(QVariant args);
    void deleteOrgShareFileResult(QVariant args);

private:
    void emitFor(int operation, const QVariant &map);
};

EKSDK_END_NAMESPACE
