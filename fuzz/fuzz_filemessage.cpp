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
    if (error == EkFileMessage::NoError && !message.encode().isNull()) {
        const EkFileMessage again = EkFileMessage::decode(message.encode());
        if (!(again == message))
            EkFuzz::fail("a decoded message does not survive encode and decode");
    }
    return 0;
}
