/*
 * Passes share requests from the facade to one protocol handler and relays the handler's answers
 * back as the facade's signals. The handler is looked up once, when the private half is built, and
 * every request uses that kept pointer. Circle and organisation requests of the same kind call the
 * same handler method and differ only in the operation type written into the map. Without a
 * handler a request returns silently and no signal follows.
 */
#include "ekfileshare.h"

#include "ekfileshare_p.h"
#include "protocol_fileshare.h"
#include "sdkcore.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

// The caller's map with the operation type the facade sets.
QVariant typed(const QVariant &map, int operation)
{
    // toMap() gives a copy, so the caller's map stays as it was; a variant that cannot become a
    // map gives an empty one, and the request then carries the type alone.
    QVariantMap values = map.toMap();
    // Replaces any "type" the caller put in: "circleid" 7 with "type" 99, passed to
    // downloadFilelist, goes on as "circleid" 7 with type Filelist.
    values.insert(QStringLiteral("type"), operation);
    return values;
}

} // namespace

EkFileSharePrivate::EkFileSharePrivate(EkFileShare *q)
    : q(q)
    , m_handler(Core::getInstance()->protocol<Protocol_FileShare>(Protocol::FileShare))
{
    if (!m_handler)
        return;
    using P = Protocol_FileShare;
    // Signal to signal with the facade as receiver, so Qt drops these connections when the facade
    // or the handler is destroyed, not when this object is.
    connect(m_handler, &P::existsResult, q, &EkFileShare::existsResult);
    connect(m_handler, &P::uploadFileinfoResult, q, &EkFileShare::uploadFileinfoResult);
    connect(m_handler, &P::recvFileinfo, q, &EkFileShare::recvFileinfo);
    connect(m_handler, &P::recvFilelist, q, &EkFileShare::recvFilelist);
    connect(m_handler, &P::uploadFileRecordResult, q, &EkFileShare::uploadFileRecordResult);
    connect(m_handler, &P::deleteShareFileResult, q, &EkFileShare::deleteFileResult);
    connect(m_handler, &P::uploadOrgFileinfoResult, q, &EkFileShare::uploadOrgFileinfoResult);
    connect(m_handler, &P::recvOrgFileinfo, q, &EkFileShare::recvOrgFileinfo);
    connect(m_handler, &P::recvOrgFilelist, q, &EkFileShare::recvOrgFilelist);
    connect(m_handler, &P::uploadOrgFileRecordResult, q, &EkFileShare::uploadOrgFileRecordResult);
    connect(m_handler, &P::deleteOrgShareFileResult, q, &EkFileShare::deleteOrgFileResult);
    connect(m_handler, &P::recvItemList, q, &EkFileShare::recvItemList);
    connect(m_handler, &P::uploadOrgFolderInfoResult, q, &EkFileShare::uploadOrgFolderInfoResult);
    connect(m_handler, &P::recvOrgFolderInfo, q, &EkFileShare::recvOrgFolderInfo);
    connect(m_handler, &P::recvOrgFolderList, q, &EkFileShare::recvOrgFolderList);
}

EkFileShare::EkFileShare()
    : d(new EkFileSharePrivate(this))
{
}

EkFileShare::~EkFileShare()
{
    // The private half is created without a QObject parent, so it has to be freed here.
    delete d;
}

void EkFileShare::exists(QVariant map)
{
    if (auto *handler = d->handler())
        handler->exists(map);
}

void EkFileShare::uploadOrgFileinfo(QVariant map)
{
    if (auto *handler = d->handler())
        handler->uploadFileinfo(typed(map, Protocol_FileShare::UploadOrgFileinfo));
}

void EkFileShare::downloadOrgFilelist(QVariant map)
{
    if (auto *handler = d->handler())
        handler->downloadFilelist(typed(map, Protocol_FileShare::OrgFilelist));
}

void EkFileShare::uploadOrgFileRecord(QVariant map)
{
    if (auto *handler = d->handler())
        handler->uploadFileRecord(typed(map, Protocol_FileShare::UploadOrgFileRecord));
}

void EkFileShare::uploadFileinfo(QVariant map)
{
    if (auto *handler = d->handler())
        handler->uploadFileinfo(typed(map, Protocol_FileShare::UploadFileinfo));
}

void EkFileShare::downloadFilelist(QVariant map)
{
    if (auto *handler = d->handler())
        handler->downloadFilelist(typed(map, Protocol_FileShare::Filelist));
}

void EkFileShare::uploadFileRecord(QVariant map)
{
    if (auto *handler = d->handler())
        handler->uploadFileRecord(typed(map, Protocol_FileShare::UploadFileRecord));
}

void EkFileShare::deleteShareFile(QVariant map)
{
    if (auto *handler = d->handler())
        handler->deleteShareFile(typed(map, Protocol_FileShare::DeleteShareFile));
}

void EkFileShare::getItemlist()
{
    if (auto *handler = d->handler())
        handler->getItemlist();
}

void EkFileShare::uploadFolderInfo(QVariant map)
{
    // Folder requests have their own handler methods, so the map goes on unchanged, without an
    // operation type set here.
    if (auto *handler = d->handler())
        handler->uploadFolderInfo(map);
}

void EkFileShare::downloadFolderlist(QVariant map)
{
    if (auto *handler = d->handler())
        handler->downloadFolderlist(map);
}

EKSDK_END_NAMESPACE
