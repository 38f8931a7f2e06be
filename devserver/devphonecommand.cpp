/*
 * Answers a phone look-up with a single packet. The sender must first resolve to a logged-in
 * account; then the asked number is read and searched in the server's state.
 */
#include "devphonecommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

quint8 DevPhoneCommand::command() const
{
    return Protocol::GetPhoneByEkid;
}

// [13][ekid][asked] in; [13][result][asked][phone, one length byte] out.
void DevPhoneCommand::handle(const DevRequest &request)
{
    if (request.actingAccount(QStringLiteral("phone look-up")) == 0)
        return;
    // Reading starts at offset 1, past the command byte.
    EkWireReader reader(request.payload(), 1);
    reader.u32(); // the account the client names
    const quint32 asked = reader.u32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed phone look-up, dropped"));
        return;
    }
    const DevAccount *account = request.state().findAccount(asked);
    DevLog::write(QStringLiteral("phone look-up ekid=%1 found=%2").arg(asked).arg(account ? 1 : 0));
    EkWireWriter writer;
    writer.u8(Protocol::GetPhoneByEkid);
    // An unknown account gets the same layout, with 0 for the number and a zero length byte for
    // the phone.
    if (account)
        writer.u8(Ok).u32(asked).text8(account->phone.toUtf8());
    else
        writer.u8(UnknownAccount).u32(0).u8(0);
    request.reply(writer.packet());
}
