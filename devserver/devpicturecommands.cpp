/*
 * Serves storing, fetching and listing of employees' pictures, plus a switch that makes stores
 * fail or their answers wait. Each handler resolves the caller first, reads the body completely,
 * then checks the organisation and answers. A store updates the version and change moment in the
 * server's state, from which the other two handlers read. The fault mode and the held answers are
 * file-level variables shared by the store handler and the control, so an answer held during one
 * request leaves later, when the control is used.
 */
#include "devpicturecommands.h"

#include "devcontrol.h"
#include "devdirectory.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgcaller.h"
#include "devorgnotices.h"
#include "devrequest.h"
#include "devserver.h"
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

// What the "picture-fault" control set: stores refused, or their answers held back.
enum class StoreFault { None, Refuse, Hold };
// Shared by all accounts: a mode stays in force until the control sets another one; "release"
// leaves it as it is.
StoreFault storeFault = StoreFault::None;
// Answers held back, with the account each is for, in the order of their stores.
QList<QPair<quint32, QByteArray>> heldAnswers;

// Being in the accounts map is not enough: the directory must also count the entry as listed.
bool isEmployeeOf(const DevOrganisation &organisation, quint32 ekid)
{
    const auto found = organisation.accounts.constFind(ekid);
    return found != organisation.accounts.constEnd() && DevDirectory::isListed(*found);
}

// A "lastdate" text as a day number; 0 (everything) for "0" or a text that is no such moment.
double sinceOf(const QString &text)
{
    // The text "0" does not match the format, so it gives an invalid moment and the result 0,
    // which each stored change moment at or above 0 passes.
    const QDateTime moment = QDateTime::fromString(text, QString::fromLatin1(DevPictureCommands::kDateFormat));
    return moment.isValid() ? EkUtils::datetimeToDouble(moment) : 0;
}

} // namespace

void DevPictureCommands::registerControl(DevControl &control, DevServer &server)
{
    // The handler keeps a reference to the server, so the server has to outlive the registered
    // control.
    control.add(QStringLiteral("picture-fault"), [&server](const QString &arguments) {
        const QString mode = arguments.trimmed();
        // "release" lets the oldest held answer go and keeps holding the rest.
        int toRelease = mode == QLatin1String("release") ? 1 : 0;
        // A text other than the three known modes switches the fault off. Leaving the hold mode,
        // also for "refuse", empties the queue. With three answers held, "release" takes one and
        // leaves two, "off" takes all three, and "hold" takes none.
        if (mode != QLatin1String("release")) {
            storeFault = mode == QLatin1String("refuse") ? StoreFault::Refuse
                : mode == QLatin1String("hold")          ? StoreFault::Hold
                                                         : StoreFault::None;
            toRelease = storeFault == StoreFault::Hold ? 0 : heldAnswers.size();
        }
        int released = 0;
        for (; toRelease > 0 && !heldAnswers.isEmpty(); --toRelease) {
            // The answer leaves the queue even when the account has no connection to receive it.
            // Such an answer is missing from the released count, so that count can be lower than
            // the number taken out.
            const auto held = heldAnswers.takeFirst();
            released += server.sendToAccount(held.first, held.second) > 0 ? 1 : 0;
        }
        return QJsonObject { { QStringLiteral("pictureFault"), mode }, { QStringLiteral("released"), released },
            { QStringLiteral("held"), heldAnswers.size() } };
    });
}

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
    // One test after the last field covers the whole body; a cut-off request is dropped before it
    // can touch a picture.
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed picture store, dropped"));
        return;
    }
    quint8 result = Refused;
    // The refusals are tested in order and the first one that applies is logged; the result
    // changes to Stored only when none does. Membership comes first, so the administrator's right
    // reaches no further than the caller's own organisation. An employee's own picture needs no
    // such right.
    if (!caller.belongsTo(orgId) || !isEmployeeOf(caller.organisation(), owner))
        DevLog::write(QStringLiteral("picture store ekid=%1 for %2 refused: not in its organisation")
                          .arg(caller.ekid())
                          .arg(owner));
    else if (owner != caller.ekid() && !caller.isAdministrator())
        DevLog::write(
            QStringLiteral("picture store ekid=%1 for %2 refused: not an administrator").arg(caller.ekid()).arg(owner));
    else if (type != Bytes && type != BuiltIn)
        DevLog::write(QStringLiteral("picture store ekid=%1 refused: type %2").arg(caller.ekid()).arg(type));
    else if (storeFault == StoreFault::Refuse)
        DevLog::write(QStringLiteral("picture store ekid=%1 refused (picture-fault)").arg(caller.ekid()));
    else
        result = Stored;

    auto answer = DevEnterpriseCommand::answer(caller.ekid(), StorePicture)
                      .i32(orgId)
                      .u32(owner)
                      .u8(type)
                      .i32(packId)
                      .u8(result);
    // The version follows the result byte only on success, so a reader of the answer must look at
    // the result before expecting four more bytes.
    if (result == Stored) {
        DevPicture &picture = request.state().picture(owner);
        picture.type = type;
        picture.data = data;
        // Storing the same bytes again still counts as a new version and a new change moment, so
        // the picture shows up again in lists of changes.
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
    // Holding delays only the answer: the picture is already stored and the notice below still
    // goes out. Refusals made while this mode is on are held too.
    if (storeFault == StoreFault::Hold) {
        heldAnswers.append({ caller.ekid(), answer.packet() });
        DevLog::write(QStringLiteral("picture store ekid=%1 answer held (picture-fault)").arg(caller.ekid()));
    } else {
        request.reply(answer.packet());
    }
    // The employee's record changed: the organisation's other clients hear of it.
    if (result == Stored) {
        // The iterator is used without an end test because Stored implies that isEmployeeOf found
        // this owner in the same map.
        const auto account = caller.organisation().accounts.constFind(owner);
        DevOrgNotices::toOrganisation(request.server(), caller.orgId(),
            DevOrgNotices::employeePush(*account, DevDirectory::Modified), request.session());
    }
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
    // The extra text is not used, but reading it lets the failure test notice a body that ends too
    // early.
    reader.text32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed picture fetch, dropped"));
        return;
    }
    // An owner outside the organisation is answered just like one without a picture, so the client
    // cannot tell the two apart.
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
    // Requests of other types carry no date. Missing or unreadable JSON also ends in an empty
    // text, and so in a full list.
    const QString lastDate = type == 1
        ? QJsonDocument::fromJson(reader.text16()).object().value(QStringLiteral("lastdate")).toString()
        : QString();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed picture list, dropped"));
        return;
    }
    // The text keeps whole seconds and is taken before the scan. If a list is made at 10:00:05.7,
    // the client gets 10:00:05; a picture stored at 10:00:05.9 passes the >= test next time. One
    // stored at 10:00:05.2 may be listed twice, which costs less than missing a change.
    const QString now = QDateTime::currentDateTime().toString(QString::fromLatin1(kDateFormat));
    const double since = sinceOf(lastDate);
    QList<quint32> owners;
    if (caller.belongsTo(orgId)) {
        for (const quint32 owner : request.state().pictureOwners()) {
            const bool fresh = request.state().findPicture(owner)->changed >= since;
            // At the limit the numbers alone take 15000 * 4 = 60000 bytes.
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
    // The client can send this moment back as the "lastdate" of its next request to get what
    // changed since then.
    if (type == 1) {
        const QJsonObject json { { QStringLiteral("lastdate"), now } };
        answer.text16(QJsonDocument(json).toJson(QJsonDocument::Compact));
    }
    request.reply(answer.packet());
}
