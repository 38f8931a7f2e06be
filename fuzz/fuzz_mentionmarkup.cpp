// Circle mentions: the first line names the mentioned accounts (":"-joined), the rest is the
// message. Bubble and alert mark-up alike keep no mark-up of the text or of a member's name
// outside their own tags.
#include "circlemention.h"
#include "fuzzsupport.h"
#include "markupcheck.h"

#include <QHash>

namespace {

// Members whose names are hostile too.
QString nameOf(const QString &ekid)
{
    static const QHash<QString, QString> names { { QStringLiteral("10001"), QStringLiteral("张伟") },
        { QStringLiteral("10002"), QStringLiteral("<b>王芳</b>") }, { QStringLiteral("10003"), QStringLiteral("\"李娜\"") },
        { QStringLiteral("10004"), QStringLiteral("Li") }, { QStringLiteral("10005"), QStringLiteral("Li Na") } };
    return names.value(ekid);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Gui);
    const QString input = EkFuzz::text(data, size);
    const int newline = input.indexOf(QLatin1Char('\n'));
    const QString atuserlist = newline < 0 ? QString() : input.left(newline);
    const QString text = newline < 0 ? input : input.mid(newline + 1);
    for (const bool links : { false, true }) {
        if (MarkupCheck::peerMarkupLeft(
                CircleMention::displayMarkup(text, atuserlist, QStringLiteral("10001"), nameOf, links)))
            EkFuzz::fail("bubble mark-up let mark-up through");
    }
    if (MarkupCheck::peerMarkupLeft(CircleMention::alertMarkup(text, atuserlist, nameOf)))
        EkFuzz::fail("alert mark-up let mark-up through");
    return 0;
}
