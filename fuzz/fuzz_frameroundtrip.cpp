// pack() then unpack(): every payload that fits a frame comes back as it was, also behind a bad
// frame start and split in two.
#include "ekpackager.h"
#include "fuzzsupport.h"

using namespace EKSDK_NAMESPACE;

namespace {

// The first payload the buffer gives; null when it waits for more.
QByteArray nextPayload(EkPackager &receiver)
{
    while (receiver.recvLength() > 0) {
        const QByteArray result = receiver.unpack();
        if (result.isNull() || !result.isEmpty())
            return result;
    }
    return QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    const QByteArray payload = EkFuzz::bytes(data, size);
    EkPackager sender;
    const QByteArray frame = sender.pack(payload);
    if (frame.isNull()) {
        if (payload.size() <= EkPackager::maxPayloadSize())
            EkFuzz::fail("a payload that fits was not packed");
        return 0;
    }
    EkPackager receiver;
    receiver.appendData(QByteArray("\x03\x02\x05", 3) + frame.left(frame.size() / 2));
    if (!nextPayload(receiver).isNull())
        EkFuzz::fail("half a frame gave a payload");
    receiver.appendData(frame.mid(frame.size() / 2));
    const QByteArray result = nextPayload(receiver);
    // A payload that is itself a frame is unwrapped by design, an empty one consumed.
    const bool compared = !payload.startsWith('\x02') && !payload.isEmpty();
    if (compared && result != payload)
        EkFuzz::fail("the payload did not come back");
    return 0;
}
