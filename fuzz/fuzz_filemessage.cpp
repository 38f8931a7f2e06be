// EkFileMessage::decode and every typed read of what it gives.
#include "ekfilemessage.h"
#include "fuzzsupport.h"

using namespace EKSDK_NAMESPACE;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    const QByteArray payload = EkFuzz::bytes(data, size);
    EkFileMessage::DecodeError error = EkFileMessage::NoError;
    const EkFileMessage message = EkFileMessage::decode(payload, &error);
    const int peeked = EkFileMessage::peekAction(payload);
    if (error == EkFileMessage::NoError && peeked != message.action())
        EkFuzz::fail("peekAction differs from the decoded action");
    for (const QString &key : message.json().keys()) {
        message.number(key);
        message.integer(key);
        message.decimal(key);
        message.text(key);
        message.flag(key);
    }
    // Qt may write a number in another form than it came (2^62 with an exponent): from the first
    // encoding on, the text stays the same.
    const QByteArray encoded = error == EkFileMessage::NoError ? message.encode() : QByteArray();
    if (!encoded.isNull() && EkFileMessage::decode(encoded).encode() != encoded)
        EkFuzz::fail("a message does not survive encode and decode");
    return 0;
}
