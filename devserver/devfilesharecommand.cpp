/*
 * Decodes a request about shared files, checks that the account may use the space it names, and
 * passes it to one handler, which replies with the same head of operation, share and account. Two
 * stores lie behind the handlers: lists of JSON entries kept here by space, and the share spaces
 * object for the organisation's file information and folders. Stored uploads are also sent to the
 * other connections concerned, after the reply. Deletions only mark entries, so that a later
 * listing can report them.
 */
#include "devfilesharecommand.h"

#include "devcirclestore.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"
#include "protocol_fileshare.h"

#include <QDateTime>
#include <QJsonDocument>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;
using Share = EKSDK_NAMESPACE::Protocol_FileShare;

namespace {

const QString kData = QStringLiteral("data");
const QString kChangeTime = QStringLiteral("changetime");
const QString kDeleted = QStringLiteral("deleted");

// Entries are stamped on this scale and listing() compares the stamps with the time a client
// sends, so both have to be the same kind of number.
double now()
{
    return EkUtils::datetimeToDouble(QDateTime::currentDateTime());
}

// An empty object becomes "{}", which is what exists() sends when it found nothing.
QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// [137][operation][share u32][ekid u32]
EkWireWriter start(quint8 operation, qint32 share, quint32 ekid)
{
    // Replies and pushes both begin here; the caller appends the body in the order its operation
    // needs.
    EkWireWriter writer;
    writer.u8(Protocol::FileShare).u8(operation).i32(share).u32(ekid);
    return writer;
}

// These operations carry a time before the JSON. A listing operation left out here would have its
// time read as the start of the text.
bool isListing(quint8 operation)
{
    return operation == Share::OrgFilelist || operation == Share::Filelist || operation == Share::OrgFolderList;
}

// Deletions answer with the result before the document, other operations after it.
bool isDeletion(quint8 operation)
{
    return operation == Share::DeleteOrgShareFile || operation == Share::DeleteShareFile;
}

// The same file or folder: the same md5 and name, or the same folder path.
bool sameEntry(const QJsonObject &a, const QJsonObject &b)
{
    // Both md5 and name have to agree, so the same content under two names stays two entries.
    const QString md5 = a.value(QStringLiteral("md5")).toString();
    if (!md5.isEmpty())
        return md5 == b.value(QStringLiteral("md5")).toString()
            && a.value(QStringLiteral("filename")) == b.value(QStringLiteral("filename"));
    // A folder entry has no md5. The second condition keeps it from matching a file that carries
    // the same path.
    return a.value(QStringLiteral("path")) == b.value(QStringLiteral("path"))
        && b.value(QStringLiteral("md5")).toString().isEmpty();
}

} // namespace

quint8 DevFileShareCommand::command() const
{
    return Protocol::FileShare;
}

// [137][operation][share i32][ekid u32][json16 | datetime double, json16]
void DevFileShareCommand::handle(const DevRequest &request)
{
    Head head;
    // Zero means there is no account to act for; the request ends here without a reply.
    head.ekid = request.actingAccount(QStringLiteral("shared files"));
    if (head.ekid == 0)
        return;
    // Reading starts behind the command byte.
    EkWireReader reader(request.payload(), 1);
    head.operation = reader.u8();
    head.share = reader.i32();
    // Read only to move on to the next field. The head keeps the acting account, so stamps and
    // replies never carry the number the client wrote here.
    reader.u32(); // the account the client names
    const double after = isListing(head.operation) ? reader.f64() : 0;
    // Text that is not a JSON object gives an empty document and does not fail the reader. An
    // upload() of it stores nothing and answers NotFound.
    const QJsonObject document = QJsonDocument::fromJson(reader.text16()).object();
    // Checked once after the last read and before anything is changed; a malformed packet gets no
    // reply.
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed shared files request, dropped"));
        return;
    }
    // The log-in's organisation replaces the share the client sent, and the reply carries it too.
    // This must come before mayUse(), which compares the share with that organisation.
    if (head.operation == Share::Exists || head.operation == Share::ItemList || head.operation >= Share::UploadOrgFolderInfo)
        head.share = qint32(request.organisation());
    // The item list is let through without a space, so an account with no organisation is answered
    // as well.
    if (!mayUse(request, spaceOf(head)) && head.operation != Share::ItemList) {
        DevLog::write(QStringLiteral("shared files op=%1 share=%2 ekid=%3 not allowed")
                          .arg(head.operation)
                          .arg(head.share)
                          .arg(head.ekid));
        EkWireWriter writer = start(head.operation, head.share, head.ekid);
        // A refused deletion gets the result and its own document back, in the order remove()
        // uses; everything else gets an empty object, the result and time 0.
        if (isDeletion(head.operation))
            writer.u8(NotAllowed).text16(jsonText(document));
        else
            writer.text16("{}").u8(NotAllowed).f64(0);
        request.reply(writer.packet());
        return;
    }
    // The order of the tests matters: isListing() is also true for the two organisation lists, so
    // these must be taken out first to leave only the circle's list for listing(). Operations the
    // server itself sends as pushes are dropped, and what remains is stored by upload().
    if (head.operation == Share::UploadOrgFileinfo || head.operation == Share::UploadOrgFolderInfo)
        changeSpaces(request, head, document);
    else if (head.operation == Share::OrgFilelist || head.operation == Share::OrgFolderList)
        listSpaces(request, head, after);
    else if (head.operation == Share::Exists)
        exists(request, head, document);
    else if (isListing(head.operation))
        listing(request, head, after);
    else if (isDeletion(head.operation))
        remove(request, head, document);
    else if (head.operation == Share::ItemList)
        itemList(request, head);
    else if (head.operation == Share::PushedOrgFileinfo || head.operation == Share::PushedFileinfo
        || head.operation == Share::PushedOrgFolderInfo || head.operation > Share::OrgFolderList)
        DevLog::write(QStringLiteral("shared files op=%1 not a request, dropped").arg(head.operation));
    else
        upload(request, head, document);
}

DevFileShareCommand::Space DevFileShareCommand::spaceOf(const Head &head)
{
    // The kind is part of the key because numbers repeat: circle 7 and organisation 7 have
    // separate lists. An operation not named here counts as one on the organisation, so mayUse()
    // then asks for the account's own.
    switch (head.operation) {
    case Share::UploadFileinfo:
    case Share::Filelist:
    case Share::UploadFileRecord:
    case Share::DeleteShareFile:
        return { Circle, head.share };
    case Share::UploadOrgFolderInfo:
    case Share::OrgFolderList:
        return { Folders, head.share };
    default:
        return { Organisation, head.share };
    }
}

bool DevFileShareCommand::mayUse(const DevRequest &request, const Space &space)
{
    // Zero is excluded because an account without an organisation would otherwise match share 0.
    // The cast undoes the signed transport: organisation 3000000000 arrives as -1294967296 and
    // becomes 3000000000 again.
    if (space.first != Circle)
        return space.second != 0 && quint32(space.second) == request.organisation();
    // Membership alone is not enough, the circle must also belong to the account's organisation.
    // An unknown circle is refused in the same way.
    const DevCircle *circle = request.state().circles().find(qint32(space.second));
    return circle && circle->orgId == request.organisation() && circle->member(request.account());
}

void DevFileShareCommand::pushToOthers(const DevRequest &request, const Space &space, const QByteArray &payload) const
{
    // Stays empty when the circle or organisation is not found, and then nothing is sent.
    QList<quint32> members;
    if (space.first == Circle) {
        if (const DevCircle *circle = request.state().circles().find(qint32(space.second)))
            members = circle->memberIds();
    } else if (const DevOrganisation *organisation = request.state().findOrganisation(quint32(space.second))) {
        members = organisation->accounts.keys();
    }
    for (const quint32 member : members) {
        for (DevSession *session : request.server().sessionsOf(member)) {
            // Sessions are compared, not accounts: the sender's other connections get the push
            // too.
            if (session != request.session())
                session->send(payload);
        }
    }
}

// The organisation share's newest entry of that md5 -> [json16 entry or {}][result]
void DevFileShareCommand::exists(const DevRequest &request, const Head &head, const QJsonObject &document)
{
    const QString md5 = document.value(QStringLiteral("md5")).toString();
    QJsonObject found;
    // value() gives an empty list for an unknown share and, unlike the index operator, adds no key
    // to the store.
    for (const QJsonValue &value : m_spaces.value({ Organisation, head.share })) {
        const QJsonObject entry = value.toObject();
        // The loop goes on after a match. upload() appends, so the last match is the newest entry.
        // An empty md5 matches nothing.
        if (!md5.isEmpty() && entry.value(QStringLiteral("md5")).toString() == md5 && !entry.value(kDeleted).toBool())
            found = entry;
    }
    request.reply(start(Share::Exists, head.share, head.ekid).text16(jsonText(found)).u8(found.isEmpty() ? NotFound : Ok).packet());
}

// Stores the "data" entries -> [json16 document][result][datetime]; uploads of file descriptions
// and folders are pushed to the other members (2, 6, 13).
void DevFileShareCommand::upload(const DevRequest &request, const Head &head, const QJsonObject &document)
{
    const Space space = spaceOf(head);
    // A reference, so that the changes below reach the store; the first upload to a space creates
    // its list.
    QJsonArray &entries = m_spaces[space];
    // One stamp serves all entries and the reply, so a later listing returns either the whole
    // batch or none of it.
    const double time = now();
    int stored = 0;
    for (const QJsonValue &value : document.value(kData).toArray()) {
        QJsonObject entry = value.toObject();
        if (entry.isEmpty())
            continue;
        // Overwrites whatever the client sent under these two keys. The account is stored as a
        // double because JSON numbers are doubles, which hold every 32-bit number exactly.
        entry.insert(kChangeTime, time);
        entry.insert(QStringLiteral("uploadekid"), double(head.ekid));
        // Runs backwards so that removing an entry does not shift those still to be visited. An
        // earlier entry is replaced even when it was marked deleted.
        for (int i = entries.size() - 1; i >= 0; --i) {
            if (sameEntry(entry, entries.at(i).toObject()))
                entries.removeAt(i);
        }
        entries.append(entry);
        // Counts entries taken, not entries left: the same file twice in one request counts 2 but
        // leaves one entry, the later.
        ++stored;
    }
    const quint8 result = stored > 0 ? Ok : NotFound;
    DevLog::write(QStringLiteral("shared files op=%1 share=%2 ekid=%3 entries=%4 result=%5")
                      .arg(head.operation)
                      .arg(head.share)
                      .arg(head.ekid)
                      .arg(stored)
                      .arg(result));
    request.reply(start(head.operation, head.share, head.ekid).text16(jsonText(document)).u8(result).f64(time).packet());
    quint8 push = 0;
    if (head.operation == Share::UploadOrgFileinfo)
        push = Share::PushedOrgFileinfo;
    else if (head.operation == Share::UploadFileinfo)
        push = Share::PushedFileinfo;
    else if (head.operation == Share::UploadOrgFolderInfo)
        push = Share::PushedOrgFolderInfo;
    // Others get the document as the client sent it, without the stamps. Operations whose push is
    // still 0 are stored without telling anyone.
    if (result == Ok && push != 0)
        pushToOthers(request, space, start(push, head.share, head.ekid).text16(jsonText(document)).packet());
}

// The entries of a circle's share changed after the time.
void DevFileShareCommand::listing(const DevRequest &request, const Head &head, double after)
{
    QJsonArray changed;
    for (const QJsonValue &value : m_spaces.value(spaceOf(head))) {
        // Strictly later: with a stamp of 45000.5, asking from 45000.25 returns the entry and
        // asking from 45000.5 does not. Deleted entries are returned too, with their mark.
        if (value.toObject().value(kChangeTime).toDouble() > after)
            changed.append(value);
    }
    answerListing(request, head, changed);
}

// [json16 {"data", "getdatetime"}] and, but for folders, [result].
void DevFileShareCommand::answerListing(const DevRequest &request, const Head &head, const QJsonArray &changed)
{
    // The time is cut to whole seconds. At 10:00:05.7 it says 10:00:05, so a client asking from
    // there gets an entry of 10:00:05.3 again instead of missing it.
    const QJsonObject answer { { kData, changed },
        { QStringLiteral("getdatetime"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } };
    EkWireWriter writer = start(head.operation, head.share, head.ekid);
    writer.text16(jsonText(answer));
    if (head.operation != Share::OrgFolderList)
        writer.u8(Ok);
    DevLog::write(QStringLiteral("shared files op=%1 share=%2 ekid=%3 listed=%4")
                      .arg(head.operation)
                      .arg(head.share)
                      .arg(head.ekid)
                      .arg(changed.size()));
    request.reply(writer.packet());
}

// Marks the "data" entries deleted -> [result][json16 document]
void DevFileShareCommand::remove(const DevRequest &request, const Head &head, const QJsonObject &document)
{
    QJsonArray &entries = m_spaces[spaceOf(head)];
    const double time = now();
    int removed = 0;
    for (const QJsonValue &value : document.value(kData).toArray()) {
        for (int i = 0; i < entries.size(); ++i) {
            QJsonObject entry = entries.at(i).toObject();
            // Entries already marked are passed over, so a repeated deletion keeps the first time
            // and answers NotFound.
            if (sameEntry(value.toObject(), entry) && !entry.value(kDeleted).toBool()) {
                entry.insert(kDeleted, true);
                // The new time brings the entry into the next listing; nothing is pushed here, so
                // this is how other members learn of the deletion.
                entry.insert(kChangeTime, time);
                // The object above is a copy, so it has to be written back into the list.
                entries[i] = entry;
                ++removed;
            }
        }
    }
    request.reply(start(head.operation, head.share, head.ekid)
                      .u8(removed > 0 ? Ok : NotFound)
                      .text16(jsonText(document))
                      .packet());
}

// [result][json16 {"own", "dept", "org", "room"}]: capacity, bytes and files of each space of the account.
void DevFileShareCommand::itemList(const DevRequest &request, const Head &head)
{
    // Goes by the log-in's organisation and the acting account, which is why handle() needs no
    // check of the share.
    const QJsonObject answer = m_shareSpaces.usage(request.state(), request.organisation(), head.ekid);
    request.reply(start(Share::ItemList, head.share, head.ekid).u8(Ok).text16(jsonText(answer)).packet());
}

// File information or folders of the organisation family -> [json16 document][result][datetime];
// what was stored is pushed to the organisation's other connections (2, 13).
void DevFileShareCommand::changeSpaces(const DevRequest &request, const Head &head, const QJsonObject &document)
{
    const bool folders = head.operation == Share::UploadOrgFolderInfo;
    const double time = now();
    const DevShareSpaces::Change change = folders
        ? m_shareSpaces.changeFolders(request.state(), request.organisation(), head.ekid, document, time)
        : m_shareSpaces.changeFiles(request.state(), request.organisation(), head.ekid, document, time);
    DevLog::write(QStringLiteral("shared files op=%1 share=%2 ekid=%3 result=%4")
                      .arg(head.operation)
                      .arg(head.share)
                      .arg(head.ekid)
                      .arg(change.result));
    // A failed change is answered as well, with its own result; only a successful one goes on to
    // the pushes.
    request.reply(start(head.operation, head.share, head.ekid).text16(jsonText(change.answer)).u8(change.result).f64(time).packet());
    if (change.result != Ok)
        return;
    const quint8 push = folders ? Share::PushedOrgFolderInfo : Share::PushedOrgFileinfo;
    const DevOrganisation *organisation = request.state().findOrganisation(request.organisation());
    for (const quint32 member : organisation ? organisation->accounts.keys() : QList<quint32>()) {
        // Each member may see a different part of the change, so the push is built per member,
        // unlike the single payload of pushToOthers(). Members who see none of it get nothing.
        const QJsonObject visible
            = DevShareSpaces::visiblePart(request.state(), request.organisation(), member, change.answer);
        if (visible.isEmpty())
            continue;
        for (DevSession *session : request.server().sessionsOf(member)) {
            if (session != request.session())
                session->send(start(push, head.share, head.ekid).text16(jsonText(visible)).packet());
        }
    }
}

// The entries of the account's spaces changed after the time.
void DevFileShareCommand::listSpaces(const DevRequest &request, const Head &head, double after)
{
    const bool folders = head.operation == Share::OrgFolderList;
    // The acting account is passed on, since the result depends on which spaces that account has.
    const QJsonArray changed = folders ? m_shareSpaces.folders(request.state(), request.organisation(), head.ekid, after)
                                       : m_shareSpaces.files(request.state(), request.organisation(), head.ekid, after);
    answerListing(request, head, changed);
}
