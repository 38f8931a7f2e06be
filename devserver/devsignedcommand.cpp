/*
 * Handles a request that sets an account's signature line. handle reads the body, matches the
 * claimed organisation and the account against the session, then checks encoding and length. A
 * kept text changes the directory record, is answered, and is then announced to the organisation.
 * Refusals are answered with a result code, while a malformed body is logged and gets no reply.
 */
#include "devsignedcommand.h"

#include "devcrmwire.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgnotices.h"
#include "devrequest.h"
#include "devsession.h"
#include "devstate.h"
#include "ekwirereader.h"

#include <QTextCodec>

using EKSDK_NAMESPACE::EkWireReader;

namespace {

const quint8 kKept = 0;
const quint8 kRefused = 1;
const quint8 kTooLong = 3;
// Not a result code: this is the kind of change handed to employeePush.
const quint8 kModified = 1;
// The longest signature line the service keeps, in characters.
const int kMaxLength = 60;

bool validUtf8(const QByteArray &bytes)
{
    // The state counts bad sequences and bytes left over at the end, so a text cut inside a
    // multi-byte character fails too.
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

// [orgid][T u16][UTF-8 text][0 u16]
void DevSignedCommand::handle(const DevRequest &request, const QByteArray &body)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("signature request"));
    if (ekid == 0)
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const QByteArray text = reader.text16();
    const quint16 tail = reader.u16();
    if (reader.failed() || !reader.atEnd() || tail != 0) {
        DevLog::write(QStringLiteral("malformed signature request from ekid=%1, dropped").arg(ekid));
        return;
    }
    const quint32 sessionOrg = request.session() ? request.session()->organisation() : 0;
    DevOrganisation *organisation = sessionOrg ? &request.state().organisation(sessionOrg) : nullptr;
    const auto account = organisation ? organisation->accounts.find(ekid) : QHash<quint32, DevAccount>::iterator();
    const QString signature = QString::fromUtf8(text);
    quint8 result = kRefused;
    // The organisation test comes first because account is a mere default iterator without one.
    if (!organisation || quint32(orgId) != sessionOrg || account == organisation->accounts.end())
        DevLog::write(
            QStringLiteral("signature ekid=%1 refused: not logged in to organisation %2").arg(ekid).arg(orgId));
    else if (!validUtf8(text))
        DevLog::write(QStringLiteral("signature ekid=%1 refused: not UTF-8").arg(ekid));
    else if (signature.size() > kMaxLength) {
        // size() counts UTF-16 units, so a character outside the basic plane counts as two; 60
        // units pass and 61 do not.
        result = kTooLong;
        DevLog::write(QStringLiteral("signature ekid=%1 refused: %2 characters, at most %3")
                          .arg(ekid)
                          .arg(signature.size())
                          .arg(kMaxLength));
    } else
        result = kKept;
    if (result == kKept) {
        // account can be dereferenced here, since kKept is set after the organisation and account
        // tests passed.
        account->signature = signature;
        account->changed = DevCrmWire::nowDay();
        DevLog::write(QStringLiteral("signature ekid=%1 org=%2 kept").arg(ekid).arg(sessionOrg));
    }
    request.reply(DevEnterpriseCommand::answer(ekid, kSubCommand).i32(qint32(sessionOrg)).u8(result).packet());
    // The directory record changed: the organisation's other clients hear of it.
    if (result == kKept) {
        DevOrgNotices::toOrganisation(
            request.server(), sessionOrg, DevOrgNotices::employeePush(*account, kModified), request.session());
    }
}
