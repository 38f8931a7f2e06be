/*
 * Parses a log-in payload, looks up the account it names, compares the password and answers with a
 * result byte. A dropped request gets no reply and leaves the connection's binding as it was,
 * while a refused one is answered and unbinds it. On success the connection is bound first, then
 * the reply goes out, then the file server is announced and the kept packets are handed over.
 */
#include "devlogincommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devservicepushes.h"
#include "devsession.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

// The account field of a log-in request: a number for types 0 and 3, a length-prefixed text for
// 1 and 2, nothing for any other type.
QByteArray readAccountField(EkWireReader &reader, quint8 loginType)
{
    // The bytes are returned raw and findAccount decodes them by the same type, so the two
    // switches must agree on which types are numbers and which are text.
    switch (loginType) {
    case 0:
    case 3:
        return reader.bytes(4);
    case 1:
    case 2:
        return reader.text8();
    default:
        return QByteArray();
    }
}

QString logLine(const DevRequest &request, quint32 ekid, quint8 result)
{
    return QStringLiteral("login ekid=%1 result=%2 %3").arg(ekid).arg(result).arg(request.origin());
}

} // namespace

quint8 DevLoginCommand::command() const
{
    return Protocol::PcLogin;
}

// [39][platform][version, one length byte][type][account by type][password, one length byte]
// [session id, one length byte]
void DevLoginCommand::handle(const DevRequest &request)
{
    // The null check must come first, since the handler and both outcomes use the session without
    // checking it again.
    if (!request.session() || request.session()->listener() != DevSession::Sub) {
        DevLog::write(QStringLiteral("log-in not on a sub-server connection, dropped"));
        return;
    }
    // Reading starts at 1 because byte 0 is the command.
    EkWireReader reader(request.payload(), 1);
    reader.u8(); // platform
    reader.text8(); // version
    const quint8 loginType = reader.u8();
    const QByteArray accountField = readAccountField(reader, loginType);
    const QString password = QString::fromUtf8(reader.text8());
    reader.text8(); // session id
    // One check after the last field covers all the reads, so no account is looked up from a
    // truncated payload.
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed log-in, dropped"));
        return;
    }

    const DevAccount *account = findAccount(request.state(), loginType, accountField);
    // An unknown account is reported with ekid 0, a wrong password with the ekid that was found.
    if (!account)
        refuse(request, 0, UnknownAccount);
    else if (account->password != password)
        refuse(request, account->ekid, WrongPassword);
    else
        accept(request, *account);
}

const DevAccount *DevLoginCommand::findAccount(const DevState &state, quint8 loginType, const QByteArray &accountField)
{
    switch (loginType) {
    case 0:
    case 3:
        return state.findAccount(EkWireReader(accountField).u32());
    case 1: {
        const QString text = QString::fromUtf8(accountField);
        // "8613800000000" is looked up as "13800000000"; text without the prefix matches no
        // account.
        return text.startsWith(QLatin1String("86")) ? state.findAccountByPhone(text.mid(2)) : nullptr;
    }
    case 2: {
        const QString text = QString::fromUtf8(accountField);
        bool isNumber = false;
        const uint ekid = text.toUInt(&isNumber);
        // The number is tried as an ekid before the text is tried as a phone. "1001" parses and
        // falls back to the phone lookup only if no such ekid exists; "13800000000" exceeds the
        // 32-bit maximum 4294967295, so it goes straight to the phone lookup.
        const DevAccount *byEkid = isNumber ? state.findAccount(ekid) : nullptr;
        return byEkid ? byEkid : state.findAccountByPhone(text);
    }
    default:
        return nullptr;
    }
}

// [39][ekid][result]; a refused attempt also ends a log-in the connection had.
void DevLoginCommand::refuse(const DevRequest &request, quint32 ekid, Result result)
{
    request.session()->unbindAccount();
    DevLog::write(logLine(request, ekid, result));
    request.reply(EkWireWriter().u8(Protocol::PcLogin).u32(ekid).u8(result).packet());
}

// [39][ekid][0][phone, one length byte][json, two-byte length]
void DevLoginCommand::accept(const DevRequest &request, const DevAccount &account)
{
    DevSession *session = request.session();
    session->bindAccount(account.ekid);
    DevLog::write(logLine(request, account.ekid, Ok));

    const QJsonObject details { { QStringLiteral("name"), account.name },
        { QStringLiteral("orgid"), int(account.orgId) } };
    request.reply(EkWireWriter()
                      .u8(Protocol::PcLogin)
                      .u32(account.ekid)
                      .u8(Ok)
                      .text8(account.phone.toUtf8())
                      .text16(QJsonDocument(details).toJson(QJsonDocument::Compact))
                      .packet());

    // Both calls come after the reply, so the client's log-in is answered before anything else is
    // sent on its behalf.
    DevServicePushes::announceFileServer(request.server(), *session, account.ekid);
    request.server().handOverKept(*session, account.ekid);
}
