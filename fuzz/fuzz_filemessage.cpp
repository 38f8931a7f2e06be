// EkFileMessage::decode and every typed read of what it gives.
#include "ekfilemessage.h"
#include "fuzzsupport.h"

#include <QJsonObject>

using namespace EKSDK_NAMESPACE;

namespace {

bool hasNulKey(const QJsonObject &json)
{
    for (const QString &key : json.keys()) {
        if (key.contains(QChar(0)))
            return true;
    }
    return false;
}

} // namespace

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
    // encoding on, the text stays the same. Keys holding a NUL are left out: Qt orders them apart
    // from one parse to the next, though each comes back with its value.
    const QByteArray encoded = error == EkFileMessage::NoError ? message.encode() : QByteArray();
    if (!encoded.isNull() && !hasNulKey(message.json()) && EkFileMessage::decode(encoded).encode() != encoded)
        EkFuzz::fail("a message does not survive encode and decode");
    return 0;
}
