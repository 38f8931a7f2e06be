/*
 * Answers a request for an account's card with its text or its picture. handle() reads owner and
 * type and fetches the content, using cardText() for the text; whether that content is empty
 * decides the result byte.
 */
#include "devothercardcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QStringList>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {
// Fields in the text answer: name, post, sex, company, address, phone.
const int kCardFields = 6;
// These two values serve both as the type byte on the wire and as the key into the saved card's
// data.
const quint8 kText = 0;
const quint8 kPicture = 1;
} // namespace

quint8 DevOtherCardCommand::command() const
{
    return Protocol::GetOtherCard;
}

QString DevOtherCardCommand::cardText(const DevState &state, quint32 owner)
{
    const DevAccount *account = state.findAccount(owner);
    if (!account)
        return QString();
    const DevCard *card = state.findCard(owner);
    // A saved text wins over the directory even when it is empty: it then becomes five colons,
    // which still counts as a card.
    if (card && card->data.contains(kText)) {
        // The saved text: name, sex, post, company, address, phone, ...
        QStringList fields = QString::fromUtf8(card->data.value(kText)).split(QLatin1Char(':'));
        // Padding comes before the swap, which needs positions 1 and 2 to exist. "Ann:f:Clerk" is
        // filled up to six fields and leaves as "Ann:Clerk:f:::"; fields after the sixth are cut
        // off.
        while (fields.size() < kCardFields)
            fields.append(QString());
        fields.swapItemsAt(1, 2);
        return fields.mid(0, kCardFields).join(QLatin1Char(':'));
    }
    // Already in the answer's order, so no swap; the sex stays blank.
    return QStringList { account->name, account->post, QString(), account->company, account->address, account->phone }
        .join(QLatin1Char(':'));
}

// [100][ekid][owner u32][type] -> [100][ekid][owner][type][result][N i32][N bytes]
void DevOtherCardCommand::handle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("other card"));
    if (ekid == 0)
        return;
    // Skips the command byte and the four bytes of the ekid, 1 + 4 = 5.
    EkWireReader reader(request.payload(), 5);
    const quint32 owner = reader.u32();
    const quint8 type = reader.u8();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed other card request, dropped"));
        return;
    }
    QByteArray content;
    if (type == kText) {
        content = cardText(request.state(), owner).toUtf8();
    } else if (type == kPicture) {
        const DevCard *card = request.state().findCard(owner);
        content = card ? card->data.value(kPicture) : QByteArray();
    }
    // An unknown owner, a missing picture and an unknown type all end here with empty content, so
    // they are answered with NoCard and length 0. Only a malformed request gets no answer.
    const quint8 result = content.isEmpty() ? NoCard : Ok;
    DevLog::write(QStringLiteral("other card ekid=%1 owner=%2 type=%3 result=%4").arg(ekid).arg(owner).arg(type).arg(result));
    request.reply(EkWireWriter().u8(Protocol::GetOtherCard).u32(ekid).u32(owner).u8(type).u8(result).text32(content).packet());
}
