#include "circlemention.h"

namespace {

const QString SentColour = QStringLiteral("#63b3ed");
const QString OwnColour = QStringLiteral("#a6e6a1");
const QString OtherColour = QStringLiteral("#7ae6f5");
const QString AlertColour = QStringLiteral("#0f76bd");
const QString CloseTag = QStringLiteral("</span>");

} // namespace

bool CircleMention::mentions(const QString &atuserlist, const QString &own)
{
    return atuserlist.split(QLatin1Char(':')).contains(own);
}

QString CircleMention::openTag(const QString &colour)
{
    return QStringLiteral("<span style=\"font-weight:600; color:%1;\">").arg(colour);
}

QString CircleMention::displayMarkup(
    const QString &text, const QString &atuserlist, const QString &own, const NameOf &nameOf)
{
    QString markup = text.toHtmlEscaped();
    for (const QString &ekid : atuserlist.split(QLatin1Char(':'))) {
        const QString name = (QLatin1Char('@') + nameOf(ekid)).toHtmlEscaped();
        const QString sent = (openTag(SentColour) + name + QLatin1Char(' ') + CloseTag).toHtmlEscaped();
        const QString shown = openTag(ekid == own ? OwnColour : OtherColour) + name + QLatin1Char(' ') + CloseTag;
        markup.replace(sent, shown);
    }
    return markup;
}

QString CircleMention::alertMarkup(const QString &text, const QString &atuserlist, const NameOf &nameOf)
{
    QString markup = text.toHtmlEscaped();
    for (const QString &ekid : atuserlist.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = (QLatin1Char('@') + nameOf(ekid)).toHtmlEscaped();
        if (name.size() > 1)
            markup.replace(name, openTag(AlertColour) + name + CloseTag);
    }
    return markup;
}
