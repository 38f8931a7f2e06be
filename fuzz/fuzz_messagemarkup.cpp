// The program's mark-up of message text (links and emoticon pictures) and its one-line preview:
// apart from the tags the mark-up adds, no mark-up of the text survives; the preview, shown as
// plain text, adds none.
#include "fuzzsupport.h"
#include "markupcheck.h"
#include "utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Gui);
    const QString text = EkFuzz::text(data, size);
    if (MarkupCheck::peerMarkupLeft(Utils::getInstance()->messageMarkup(text)))
        EkFuzz::fail("message mark-up let text mark-up through");
    const QString preview = Utils::getInstance()->previewText(text);
    for (const QChar sign : { QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('"') }) {
        if (preview.count(sign) > text.count(sign))
            EkFuzz::fail("the preview added mark-up");
    }
    return 0;
}
