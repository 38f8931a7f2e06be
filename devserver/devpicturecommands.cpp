#include "devpicturecommands.h"

#include "devdirectory.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgcaller.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;

const char *const DevPictureCommands::kDateFormat = "yyyy-MM-dd hh:mm:ss";

namespace {

// Account numbers a list answer holds at most, so that it fits one frame.
const int kMaxListed = 15000;

bool isEmployeeOf(const DevOrganisation &organisation, quint32 ekid)
{
    const auto found = organisation.accounts.constFind(ekid);
    return found != organisation.accounts.constEnd() && DevDirectory::isListed(*found);
}

// A "lastdate" text as a day number; 0 (everything) for "0" or a text that is no such moment.
double sinceOf(const QString &text)
{
    const QDateTime moment = QDateTime::fromString(text, QString::fromLatin1(DevPictureCommands::kDateFormat));
    return moment.isValid() ? EkUtils::datetimeToDouble(moment) : 0;
}

} // namespace

void DevPictureCommands::addTo(DevEnterpriseCommand &command)
{
    command.add(StorePicture, &DevPictureCommands::store);
    command.add(FetchPicture, &DevPictureCommands::fetch);
    command.add(ChangedPictures, &DevPictureCommands::changed);
}

// [orgid][getekid][type][packid][data, 32-bit length] ->
// [87][ekid][22][orgid][getekid][type][packid][result][version when stored]
void DevPictureCommands::store(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("picture store"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const quint32 owner = reader.u32();
    const quint8 type = reader.u8();
    const qint32 packId = reader.i32();
    const QByteArray data = reader.text32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed picture store, dropped"));
        return;
    }
    quint8 result = Refused;
    if (!caller.belongsTo(orgId) || !isEmployeeOf(caller.organisation(), owner))
        DevLog::write(QStringLiteral("picture store ekid=%1 for %2 refused: not in its organisation")
                          .arg(caller.ekid())
                          .arg(owner));
    else if (owner != caller.ekid() && !caller.isAdministrator())
        DevLog::write(
            QStringLiteral("picture store ekid=%1 for %2 refused: not an administrator").arg(caller.ekid()).arg(owner));
    else if (type != Bytes && type != BuiltIn)
        DevLog::write(QStringLiteral("picture store ekid=%1 refused: type %2").arg(caller.ekid()).arg(type));
    else
        result = Stored;

    auto answer = DevEnterpriseCommand::answer(caller.ekid(), StorePicture)
                      .i32(orgId)
                      .u32(owner)
                      .u8(type)
                      .i32(packId)
                      .u8(result);
    if (result == Stored) {
        DevPicture &picture = request.state().picture(owner);
        picture.type = type;
        picture.data = data;
        ++picture.version;
        picture.changed = DevDirectory::now();
        answer.i32(picture.version);
        DevLog::write(QStringLiteral("picture stored ekid=%1 for %2 type=%3 bytes=%4 version=%5")
                          .arg(caller.ekid())
                          .arg(owner)
                          .arg(type)
                          .arg(data.size())
                          .arg(picture.version));
    }
    request.reply(answer.packet());
}

// [orgid][getekid][type][packid][ex, 32-bit length] ->
// [87][ekid][23][orgid][getekid][type][packid][version][data, 32-bit length]
void DevPictureCommands::fetch(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("picture fetch"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const quint32 owner = reader.u32();
    const quint8 type = reader.u8();
    const qint32 packId = reader.i32();
    reader.text32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed picture fetch, dropped"));
        return;
    }
    const bool visible = caller.belongsTo(orgId) && isEmployeeOf(caller.organisation(), owner);
    const DevPicture *picture = visible ? request.state().findPicture(owner) : nullptr;
    // Without a picture: the type asked for, version 0 and no data.
    request.reply(DevEnterpriseCommand::answer(caller.ekid(), FetchPicture)
                      .i32(qint32(caller.orgId()))
                      .u32(owner)
                      .u8(picture ? picture->type : type)
                      .i32(packId)
                      .i32(picture ? picture->version : 0)
                      .text32(picture ? picture->data : QByteArray())
                      .packet());
}

// [orgid][type][json {"lastdate"}, 16-bit length, type 1 only] ->
// [87][ekid][24][orgid][type][count][ekids][json {"lastdate"}, 16-bit length, type 1 only]
void DevPictureCommands::changed(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("picture list"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const quint8 type = reader.u8();
    const QString lastDate = type == 1
        ? QJsonDocument::fromJson(reader.text16()).object().value(QStringLiteral("lastdate")).toString()
        : QString();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed picture list, dropped"));
        return;
    }
    const QString now = QDateTime::currentDateTime().toString(QString::fromLatin1(kDateFormat));
    const double since = sinceOf(lastDate);
    QList<quint32> owners;
    if (caller.belongsTo(orgId)) {
        for (const quint32 owner : request.state().pictureOwners()) {
            const bool fresh = request.state().findPicture(owner)->changed >= since;
            if (fresh && isEmployeeOf(caller.organisation(), owner) && owners.size() < kMaxListed)
                owners.append(owner);
        }
    }
    auto answer = DevEnterpriseCommand::answer(caller.ekid(), ChangedPictures)
                      .i32(qint32(caller.orgId()))
                      .u8(type)
                      .i32(owners.size());
    for (const quint32 owner : owners)
        answer.u32(owner);
    if (type == 1) {
        const QJsonObject json { { QStringLiteral("lastdate"), now } };
        answer.text16(QJsonDocument(json).toJson(QJsonDocument::Compact));
    }
    request.reply(answer.packet());
}
