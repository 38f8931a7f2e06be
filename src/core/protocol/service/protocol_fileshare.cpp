/*
 * Builds the requests for file and folder descriptions and routes the answers to signals. Requests
 * come in two kinds that share the head of command, operation, share number and own account:
 * sessionRequest takes the organisation from the session, typedRequest takes the share from the
 * caller's map. For an answer, parse reads the head, readLayout fills the map in the field order
 * of that operation, and emitFor picks the signal. A new operation therefore has to be placed in
 * the enum, the upper limit in parse, isOrganisationReply, readLayout and emitFor alike.
 */
#include "protocol_fileshare.h"

#include "enterprisepacket.h"
#include "servicejson.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_FileShare");
const QString kUploadFileinfo = QStringLiteral("uploadFileinfo");
const QString kDownloadFilelist = QStringLiteral("downloadFilelist");
const QString kUploadFileRecord = QStringLiteral("uploadFileRecord");
const QString kDeleteShareFile = QStringLiteral("deleteShareFile");

// The organisation value of "type" for each typed operation.
int organisationType(const QString &method)
{
    if (method == kUploadFileinfo)
        return Protocol_FileShare::UploadOrgFileinfo;
    if (method == kDownloadFilelist)
        return Protocol_FileShare::OrgFilelist;
    if (method == kUploadFileRecord)
        return Protocol_FileShare::UploadOrgFileRecord;
    return Protocol_FileShare::DeleteOrgShareFile;
}

// The member of the request map that holds the operation's JSON document.
QString documentKey(const QString &method)
{
    return method == kDeleteShareFile ? QStringLiteral("jsondelete") : QStringLiteral("fileinfo");
}

// [datetime double][getjson json16, or u16 0 when absent or empty]
void writeListing(EkWireWriter &writer, const QVariantMap &values)
{
    writer.f64(values.value(QStringLiteral("datetime")).toDouble());
    const QJsonObject conditions = ServiceJson::objectOf(values.value(QStringLiteral("getjson")));
    if (conditions.isEmpty())
        writer.u16(0);
    else
        writer.text16(EnterprisePacket::jsonText(conditions));
}

// The share number goes under "orgid" for the organisation's types, else under "circleid".
bool isOrganisationReply(int operation)
{
    return operation <= Protocol_FileShare::UploadOrgFileRecord || operation == Protocol_FileShare::DeleteOrgShareFile;
}

// Only a block that cannot be read makes this fail; what ServiceJson::parse returns is stored
// without a further check.
bool readJson(ServiceReply &reply, QVariantMap &map, const QString &key)
{
    QByteArray json;
    if (!reply.block16(json))
        return false;
    map.insert(key, ServiceJson::parse(json));
    return true;
}

bool readResult(ServiceReply &reply, QVariantMap &map)
{
    int result = 0;
    if (!reply.byte(result))
        return false;
    map.insert(QStringLiteral("result"), result);
    return true;
}

// The fields after the ten-byte head, by the operation's layout.
bool readLayout(ServiceReply &reply, int operation, QVariantMap &map)
{
    const QString fileinfo = QStringLiteral("fileinfo");
    const QString folderinfo = QStringLiteral("folderinfo");
    switch (operation) {
    case Protocol_FileShare::Exists:
    case Protocol_FileShare::OrgFilelist:
    case Protocol_FileShare::Filelist:
        return readJson(reply, map, fileinfo) && readResult(reply, map);
    case Protocol_FileShare::UploadOrgFileinfo:
    case Protocol_FileShare::UploadOrgFileRecord:
    case Protocol_FileShare::UploadFileinfo:
    case Protocol_FileShare::UploadFileRecord:
    case Protocol_FileShare::UploadOrgFolderInfo: {
        const bool read = readJson(reply, map, operation == Protocol_FileShare::UploadOrgFolderInfo ? folderinfo : fileinfo)
            && readResult(reply, map);
        // The time is last on the wire, so it is read only once the JSON and the result before it
        // have succeeded.
        if (read)
            map.insert(QStringLiteral("datetime"), reply.float64());
        return read;
    }
    case Protocol_FileShare::PushedOrgFileinfo:
    case Protocol_FileShare::PushedFileinfo:
        return readJson(reply, map, fileinfo);
    case Protocol_FileShare::DeleteOrgShareFile:
    case Protocol_FileShare::DeleteShareFile:
        return readResult(reply, map) && readJson(reply, map, QStringLiteral("jsondelete"));
    case Protocol_FileShare::ItemList:
        return readResult(reply, map) && readJson(reply, map, fileinfo);
    // Left for PushedOrgFolderInfo and OrgFolderList, which carry just a folder document; parse
    // has already turned away numbers above 14.
    default:
        return readJson(reply, map, folderinfo);
    }
}

} // namespace

Protocol_FileShare::Protocol_FileShare(QObject *parent)
    : QObject(parent)
{
}

// [137][operation][session orgid i32][own account u32][fileinfo json16 | u16 0 | listing]
QByteArray Protocol_FileShare::sessionRequest(Operation operation, const QVariant &map)
{
    const QVariantMap values = map.toMap();
    EkWireWriter writer(kClass, QStringLiteral("request%1").arg(int(operation)));
    writer.u8(FileShare).u8(operation).i32(EnterprisePacket::orgId()).u32(ServiceRequest::ownEkid());
    // The head is the same for every session operation; only the tail differs. The item list has
    // no document and sends a zero length, the folder list sends a time with conditions, and the
    // others send "fileinfo", which also holds the folder document of uploadFolderInfo.
    switch (operation) {
    case ItemList:
        writer.u16(0);
        break;
    case OrgFolderList:
        writeListing(writer, values);
        break;
    default:
        writer.text16(ServiceJson::textOf(values.value(QStringLiteral("fileinfo"))));
        break;
    }
    return writer.packet();
}

// [137][type][orgid or circleid i32][own account u32][document json16 | listing]
QByteArray Protocol_FileShare::typedRequest(const QString &method, const QVariant &map)
{
    const QVariantMap values = map.toMap();
    const quint8 operation = ServiceRequest::byteOf(values.value(QStringLiteral("type")));
    // The caller's type is compared with the organisation's number for this method. For
    // uploadFileinfo that number is 1: type 1 reads "orgid", type 5 reads "circleid". Any type
    // that does not match counts as a circle's, and the type is sent as given.
    const QString shareKey
        = operation == organisationType(method) ? QStringLiteral("orgid") : QStringLiteral("circleid");
    EkWireWriter writer(kClass, method);
    writer.u8(FileShare)
        .u8(operation)
        .i32(ServiceRequest::int32Of(values.value(shareKey)))
        .u32(ServiceRequest::ownEkid());
    // This tail must follow the method and not the type, since both shares use the same listing
    // format.
    if (method == kDownloadFilelist)
        writeListing(writer, values);
    else
        writer.text16(ServiceJson::textOf(values.value(documentKey(method))));
    return writer.packet();
}

void Protocol_FileShare::exists(QVariant map)
{
    ServiceRequest::send(sessionRequest(Exists, map));
}

void Protocol_FileShare::getItemlist()
{
    // The empty variant is enough, because the item list takes nothing from the map.
    ServiceRequest::send(sessionRequest(ItemList, QVariant()));
}

void Protocol_FileShare::uploadFolderInfo(QVariant map)
{
    ServiceRequest::send(sessionRequest(UploadOrgFolderInfo, map));
}

void Protocol_FileShare::downloadFolderlist(QVariant map)
{
    ServiceRequest::send(sessionRequest(OrgFolderList, map));
}

void Protocol_FileShare::uploadFileinfo(QVariant map)
{
    ServiceRequest::send(typedRequest(kUploadFileinfo, map));
}

void Protocol_FileShare::downloadFilelist(QVariant map)
{
    ServiceRequest::send(typedRequest(kDownloadFilelist, map));
}

void Protocol_FileShare::uploadFileRecord(QVariant map)
{
    ServiceRequest::send(typedRequest(kUploadFileRecord, map));
}

void Protocol_FileShare::deleteShareFile(QVariant map)
{
    ServiceRequest::send(typedRequest(kDeleteShareFile, map));
}

// [137][operation][share u32][ekid u32][layout]
bool Protocol_FileShare::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, FileShare);
    int operation = 0;
    if (!reply.byte(operation))
        return false;
    // Operations above 14 are accepted without a signal. This limit is also what lets the default
    // branches in readLayout and emitFor stand for known operations only.
    if (operation > OrgFolderList)
        return true;
    QVariantMap map;
    // The cast keeps all 32 bits of numbers from 2147483648 up: a field read as -1 is stored as
    // 4294967295.
    const uint share = uint(reply.int32());
    map.insert(isOrganisationReply(operation) ? QStringLiteral("orgid") : QStringLiteral("circleid"), share);
    map.insert(QStringLiteral("ekid"), uint(reply.int32()));
    if (!readLayout(reply, operation, map))
        return false;
    emitFor(operation, map);
    return true;
}

void Protocol_FileShare::emitFor(int operation, const QVariant &map)
{
    switch (operation) {
    case Exists: emit existsResult(map); break;
    case UploadOrgFileinfo: emit uploadOrgFileinfoResult(map); break;
    case PushedOrgFileinfo: emit recvOrgFileinfo(map); break;
    case OrgFilelist: emit recvOrgFilelist(map); break;
    case UploadOrgFileRecord: emit uploadOrgFileRecordResult(map); break;
    case UploadFileinfo: emit uploadFileinfoResult(map); break;
    case PushedFileinfo: emit recvFileinfo(map); break;
    case Filelist: emit recvFilelist(map); break;
    case UploadFileRecord: emit uploadFileRecordResult(map); break;
    case DeleteOrgShareFile: emit deleteOrgShareFileResult(map); break;
    case DeleteShareFile: emit deleteShareFileResult(map); break;
    case ItemList: emit recvItemList(map); break;
    case UploadOrgFolderInfo: emit uploadOrgFolderInfoResult(map); break;
    case PushedOrgFolderInfo: emit recvOrgFolderInfo(map); break;
    // Only OrgFolderList can get here, as every lower number has its own case.
    default: emit recvOrgFolderList(map); break;
    }
}

EKSDK_END_NAMESPACE
