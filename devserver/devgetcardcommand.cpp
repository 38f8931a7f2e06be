/*
 * Looks up a card by owner and kind in the server's state and sends it with its version. A request
 * with missing bytes is logged and gets no answer.
 */
#include "devgetcardcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

quint8 DevGetCardCommand::command() const
{
    return Protocol::GetCard;
}

// [81][owner][kind][version] in; [81][owner][kind][result][version][data, 32-bit length] out.
void DevGetCardCommand::handle(const DevRequest &request)
{
    if (request.actingAccount(QStringLiteral("card request")) == 0)
        return;
    EkWireReader reader(request.payload(), 1);
    const quint32 owner = reader.u32();
    const quint8 kind = reader.u8();
    // Read but not compared, so the card is sent in full even to a client that has this version.
    reader.i32(); // the version the client has
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed card request, dropped"));
        return;
    }
    const DevCard *card = request.state().findCard(owner);
    const bool found = card && card->data.contains(kind);
    DevLog::write(QStringLiteral("card request owner=%1 kind=%2 found=%3").arg(owner).arg(kind).arg(found ? 1 : 0));
    EkWireWriter writer;
    writer.u8(Protocol::GetCard).u32(owner).u8(kind);
    // Both branches keep one layout: without a card the version is 0 and the last zero is the
    // data's 32-bit length.
    if (found)
        writer.u8(Ok).i32(card->version).text32(card->data.value(kind));
    else
        writer.u8(NoCard).i32(0).i32(0);
    request.reply(writer.packet());
}
