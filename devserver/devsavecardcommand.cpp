/*
 * Stores one part of the acting account's card and answers with a result byte. The card is picked
 * by the logged-in account, while the account number in the packet is read only to get past it. A
 * client not logged in or a packet cut short is dropped without an answer.
 */
#include "devsavecardcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

quint8 DevSaveCardCommand::command() const
{
    return Protocol::SaveCard;
}

// [82][ekid][kind][payload, 32-bit length] in; [82][ekid][kind][result] out.
void DevSaveCardCommand::handle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("card save"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 1);
    reader.u32(); // the account the client names
    const quint8 kind = reader.u8();
    const QByteArray payload = reader.text32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed card save, dropped"));
        return;
    }
    // Kind 3 keeps this result: no card is touched, yet the client is answered.
    Result result = UnknownKind;
    if (kind <= 2) {
        DevCard &card = request.state().card(ekid);
        card.data.insert(kind, payload.isNull() ? QByteArray("") : payload);
        ++card.version;
        result = Ok;
    }
    DevLog::write(QStringLiteral("card save ekid=%1 kind=%2 result=%3").arg(ekid).arg(kind).arg(result));
    request.reply(EkWireWriter().u8(Protocol::SaveCard).u32(ekid).u8(kind).u8(result).packet());
}
