// The program's link mark-up of message text: apart from the link tags it adds, no mark-up of the
// text survives.
#include "fuzzsupport.h"
#include "utils.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Gui);
    QString text = EkFuzz::text(data, size);
    Utils::getInstance()->coverLink(text);
    static const QRegularExpression ownTags(QStringLiteral("<a href=\"[^\"<>]*\">|</a>"));
    const QString rest = text.remove(ownTags);
    if (rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>')) || rest.contains(QLatin1Char('"')))
        EkFuzz::fail("text mark-up passed through unescaped");
    return 0;
}
