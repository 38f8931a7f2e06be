/*
 * Validates and converts text: phone numbers, business cards, addresses, dates, and messages and
 * file names for display. Message text takes one path: splitAtLinks() cuts it into web addresses
 * and the text between them, and each caller passes functions that render the two kinds of piece.
 * Escaping and emoticons are handled inside those functions, so a piece is treated once and links
 * never pass through the emoticon step. File names are wrapped in isolate marks first, and
 * elidedName() relies on finding those marks at both ends.
 */
#include "utils.h"

#include "ektransferpath.h"
#include "ekutils.h"
#include "facecontroller.h"

#include <QRegExp>
#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

namespace {
// A web address: a scheme or "www.", then word characters and the punctuation of addresses. ASCII
// only, so that text written right after an address (Chinese, most often) stays outside the link,
// and without blanks, quotes or angle brackets.
const QString LinkPattern
    = QStringLiteral("(((http|https|ftp)://)|(www\\.))([a-z0-9_]+)?([a-z0-9_.\\-{},!@?^=%&:/~+#]+[-]?)*");
const QString EmailPattern
    = QStringLiteral("^[a-z0-9]+([._\\-]*[a-z0-9])*@([a-z0-9]+[-a-z0-9]*[a-z0-9]+.){1,63}[a-z0-9]+$");
const QString IpPattern = QStringLiteral("^(25[0-5]|2[0-4][0-9]|[0-1]{1}[0-9]{2}|[1-9]{1}[0-9]{1}|[1-9])."
                                         "(25[0-5]|2[0-4][0-9]|[0-1]{1}[0-9]{2}|[1-9]{1}[0-9]{1}|[1-9]|0)."
                                         "(25[0-5]|2[0-4][0-9]|[0-1]{1}[0-9]{2}|[1-9]{1}[0-9]{1}|[1-9]|0)."
                                         "(25[0-5]|2[0-4][0-9]|[0-1]{1}[0-9]{2}|[1-9]{1}[0-9]{1}|[1-9])$");
const QString DomainPattern = QStringLiteral(
    "^((https?|ftp|news):\\/\\/)?([a-z]([a-z0-9\\-]*[\\.。])+([a-z]{2}|aero|arpa|biz|com|coop|edu|gov|info|int|jobs|"
    "mil|museum|name|nato|net|org|pro|travel)|(([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}([0-9]|[1-9][0-9]"
    "|"
    "1[0-9]{2}|2[0-4][0-9]|25[0-5]))(\\/[a-z0-9_\\-\\.~]+)*(\\/([a-z0-9_\\-\\.]*)(\\?[a-z0-9+_\\-\\.%=&]*)?)?"
    "(#[a-z][a-z0-9_]*)?$");

bool wholeMatch(const QString &pattern, const QString &text)
{
    // exactMatch() needs the pattern to cover the whole text, not just a part of it. Case counts,
    // so the patterns' lower-case classes refuse capitals.
    QRegExp expression(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    return expression.exactMatch(text);
}
} // namespace

const QStringList Utils::CardFields = {
    QStringLiteral("name"),
    QStringLiteral("sex"),
    QStringLiteral("post"),
    QStringLiteral("company"),
    QStringLiteral("address"),
    QStringLiteral("phone"),
    QStringLiteral("tel"),
    QStringLiteral("email"),
    QStringLiteral("notes"),
    QStringLiteral("profession"),
    QStringLiteral("homepage"),
    QStringLiteral("fax"),
    QStringLiteral("age"),
    QStringLiteral("nickname"),
};

QString Utils::simplifiedPhone(QString phone)
{
    // Must come before the digit filter, which would drop the "+" and leave "86" in the number:
    // "+86 12-34" gives "1234".
    if (phone.startsWith(QLatin1String("+86")))
        phone.remove(0, 3);
    phone.remove(QRegularExpression(QStringLiteral("[^0-9]*")));
    return phone;
}

QVariantMap Utils::parseCard(QString text)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    QVariantMap card;
    // The loop runs over the field names, not the parts: each name gets an entry, an empty string
    // where the text is too short, and surplus parts are ignored.
    for (int i = 0; i < CardFields.size(); ++i)
        card.insert(CardFields.at(i), i < parts.size() ? QVariant(parts.at(i)) : QVariant(QString()));
    return card;
}

QString Utils::splitAtLinks(const QString &text, const std::function<QString(const QString &)> &plainPart,
    const std::function<QString(const QString &address, const QString &href)> &linkPart)
{
    // Every link starts with a scheme's "://" or with "www.".
    if (!text.contains(QLatin1String("://")) && !text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return plainPart(text);
    QRegExp link(LinkPattern, Qt::CaseInsensitive, QRegExp::RegExp);
    QString result;
    int from = 0;
    int pos;
    while ((pos = link.indexIn(text, from)) != -1) {
        const QString address = link.cap(0);
        const QString href = (link.cap(2).isEmpty() ? QStringLiteral("http://") : QString()) + address;
        // This piece is empty when the text begins with a link or two links touch, so plainPart
        // must accept an empty string.
        result += plainPart(text.mid(from, pos - from));
        result += linkPart(address, href);
        from = pos + address.length();
    }
    result += plainPart(text.mid(from));
    return result;
}

namespace {
QString anchorOf(const QString &address, const QString &href)
{
    // Both values go into one arg() call. With chained calls a "%2" inside the address, as in
    // percent-encoded text, would be taken for a placeholder.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), address.toHtmlEscaped());
}
} // namespace

void Utils::coverLink(QString &text)
{
    // The split sees the text before escaping, so an "&" in an address is matched as typed and
    // becomes "&amp;" only inside the anchor.
    text = splitAtLinks(text, [](const QString &plain) { return plain.toHtmlEscaped(); }, anchorOf);
}

namespace {
bool isW(QChar c)
{
    return c == QLatin1Char('w') || c == QLatin1Char('W');
}
} // namespace

// One pass: none of the characters escaping or the emoticon signs change, no "://" and no
// "www." in any case.
bool Utils::showsAsTyped(const QString &text)
{
    // Only true is a promise; text that gives false, such as a lone "://", may still come back
    // unchanged. If escaping, links or emoticon signs ever cover more characters, they must be
    // added here, or messageMarkup() would return such text untreated.
    const QChar *c = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        switch (c[i].unicode()) {
        case '<':
        case '>':
        case '&':
        case '"':
        case '^':
            return false;
        case ':':
            // The length test keeps both look-ahead reads inside the text.
            if (i + 2 < size && c[i + 1] == QLatin1Char('/') && c[i + 2] == QLatin1Char('/'))
                return false;
            break;
        case '.':
            // Looks back from the dot, so at least three characters must come before it.
            if (i >= 3 && isW(c[i - 1]) && isW(c[i - 2]) && isW(c[i - 3]))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

QString Utils::messageMarkup(const QString &text)
{
    if (showsAsTyped(text))
        return text;
    FaceController *faces = FaceController::getInstance();
    // Emoticon signs hold no character that escaping changes, so they are found in the escaped
    // text between the links, never inside a link.
    return splitAtLinks(
        text, [faces](const QString &plain) { return faces->parseFace(plain.toHtmlEscaped(), 0); }, anchorOf);
}

QString Utils::previewText(const QString &text)
{
    FaceController *faces = FaceController::getInstance();
    // Nothing is escaped, because the result is shown as plain text, where "&lt;" would appear
    // literally. The link target is dropped and the address is kept as typed.
    return splitAtLinks(
        text, [faces](const QString &plain) { return faces->parseFace(plain, 1); },
        [](const QString &address, const QString &) { return address; });
}

QString Utils::shownFileName(const QString &name) const
{
    return QChar(0x2068) + EKSDK_NAMESPACE::EkTransferPath::oneLineName(name) + QChar(0x2069);
}

QString Utils::shownPath(const QString &path) const
{
    // Each folder name gets its own pair of marks and the slashes stay outside, so a right-to-left
    // name cannot change the order of the folders.
    QStringList names = path.split(QLatin1Char('/'));
    for (QString &name : names)
        name = shownFileName(name);
    return names.join(QLatin1Char('/'));
}

namespace {

// A name cut in the middle to width: its last suffix kept whole when that takes at most two thirds
// of the width.
QString elidedKeepingSuffix(const QString &name, const QFontMetrics &metrics, int width)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts no suffix: ".profile" is cut like a name without one.
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    const int suffixWidth = metrics.horizontalAdvance(suffix);
    // With a width of 90 pixels a suffix may take up to 60; a wider one would leave too little of
    // the name, so the whole name is cut in the middle.
    if (suffix.isEmpty() || suffixWidth > width * 2 / 3)
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    // The start gets what the suffix leaves: 90 - 30 = 60 pixels for a suffix of 30.
    const QString start = metrics.elidedText(name.left(dot), Qt::ElideMiddle, width - suffixWidth);
    // The part before the dot is never empty, so an empty start means that nothing of it fitted;
    // the ellipsis shows that something was cut.
    return (start.isEmpty() ? QString(QChar(0x2026)) : start) + suffix;
}

} // namespace

QString Utils::elidedName(const QString &shown, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    // The isolate's marks take no room: the name between them is cut.
    const QChar open(0x2068);
    const QChar close(0x2069);
    // The size test keeps a single mark from counting as both ends. Taking the marks off first and
    // putting them back keeps the pair whole, whichever part of the name is cut.
    if (shown.size() >= 2 && shown.startsWith(open) && shown.endsWith(close))
        return open + elidedKeepingSuffix(shown.mid(1, shown.size() - 2), metrics, width) + close;
    return elidedKeepingSuffix(shown, metrics, width);
}

QString Utils::elidedFileName(const QString &shown, const QFont &font, int width) const
{
    return elidedName(shown, QFontMetrics(font), width);
}

QString Utils::plainToolTip(const QString &text)
{
    // Empty text stays empty, so that no tooltip appears; converting it would give an empty
    // paragraph instead.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

bool Utils::regExpForEmail(QString email)
{
    return wholeMatch(EmailPattern, email);
}

bool Utils::regExpForIP(QString ip)
{
    return wholeMatch(IpPattern, ip);
}

bool Utils::regExpForDomainName(QString dn)
{
    return wholeMatch(DomainPattern, dn);
}

QDateTime Utils::formatStr2DateTime(QString text)
{
    return EKSDK_NAMESPACE::EkUtils::formatStr2DateTime(text);
}

QString Utils::formatForDateTime(QString strDateTime, QString outFormat)
{
    // An unreadable date gives an invalid QDateTime, whose text is empty, so the input is returned
    // unchanged.
    const QString formatted = formatStr2DateTime(strDateTime).toString(outFormat);
    return formatted.isEmpty() ? strDateTime : formatted;
}

void Utils::sortByDateTimeAsc(QList<QVariant> &list)
{
    const auto editDate = [](const QVariant &item) {
        return QDateTime::fromString(
            item.toMap().value(QStringLiteral("editdate")).toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    // Dates are parsed anew for each comparison. std::sort is not stable, so entries with the same
    // "editdate" may change places.
    std::sort(
        list.begin(), list.end(), [&](const QVariant &a, const QVariant &b) { return editDate(a) < editDate(b); });
}
