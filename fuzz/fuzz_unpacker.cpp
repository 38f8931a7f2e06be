// The frame unpacker over a received stream, fed in chunks of varying size: the payloads must not
// depend on how the stream was cut.
#include "ekpackager.h"
#include "fuzzsupport.h"

using namespace EKSDK_NAMESPACE;

namespace {

// Unpacks as every owner does: while bytes wait; null stops, empty goes round again.
void drain(EkPackager &packager, QList<QByteArray> *payloads)
{
    while (packager.recvLength() > 0) {
        const QByteArray payload = packager.unpack();
        if (payload.isNull())
            break;
        if (!payload.isEmpty())
            payloads->append(payload);
    }
}

} // namespace

// Input: one byte seeding the chunk sizes, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    if (size < 1)
        return 0;
    unsigned seed = data[0];
    const QByteArray stream = EkFuzz::bytes(data + 1, size - 1);

    EkPackager whole;
    QList<QByteArray> wholePayloads;
    whole.appendData(stream);
    drain(whole, &wholePayloads);

    EkPackager chunked;
    QList<QByteArray> chunkedPayloads;
    for (int at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const int chunk = 1 + int((seed >> 16) % 300);
        chunked.appendData(stream.mid(at, chunk));
        drain(chunked, &chunkedPayloads);
        at += chunk;
    }
    if (chunkedPayloads != wholePayloads)
        EkFuzz::fail("payloads depend on how the stream arrived");
    if (chunked.recvLength() != whole.recvLength())
        EkFuzz::fail("bytes left waiting depend on how the stream arrived");
    return 0;
}
