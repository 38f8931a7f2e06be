// A business card's text: always every field, each a text.
#include "fuzzsupport.h"
#include "utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Gui);
    const QVariantMap card = Utils::getInstance()->parseCard(EkFuzz::text(data, size));
    for (const QString &field : Utils::CardFields) {
        if (card.value(field).userType() != QMetaType::QString)
            EkFuzz::fail("a card field missing");
    }
    return 0;
}
