#include "ekofferedsize.h"

#include <QRegularExpression>
#include <QVector>

#include <cmath>

EKSDK_BEGIN_NAMESPACE

namespace {
const QLatin1String kAtMost("<=");
// A text that names no size.
const QLatin1String kNoSize("-");

// The power of the unit's base: 0 bytes, 1 kilo, 2 mega, 3 giga; -1 for no unit known.
int unitPower(const QString &unit)
{
    const QString upper = unit.toUpper();
    if (upper == QLatin1String("B"))
        return 0;
    if (upper == QLatin1String("K") || upper == QLatin1String("KB"))
        return 1;
    if (upper == QLatin1String("M") || upper == QLatin1String("MB"))
        return 2;
    if (upper == QLatin1String("G") || upper == QLatin1String("GB"))
        return 3;
    return -1;
}

// The text as a person reads it: compatibility forms folded, format characters dropped, any
// decimal digit as its value and any space as a plain one.
QString asRead(const QString &text)
{
    QString read;
    for (const uint code : text.normalized(QString::NormalizationForm_KC).toUcs4()) {
        if (QChar::category(code) == QChar::Other_Format)
            continue;
        if (QChar::category(code) == QChar::Number_DecimalDigit)
            read += QChar(QLatin1Char(char('0' + QChar::digitValue(code))));
        else if (QChar::isSpace(code))
            read += QLatin1Char(' ');
        else
            read += QString::fromUcs4(&code, 1);
    }
    return read;
}

struct NamedSize
{
    double number = 0;
    int decimals = 0;
    int power = -1;
};

NamedSize namedSize(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^ *([0-9]{1,15})(?:\\.([0-9]{1,6}))? *([A-Za-z]{1,2}) *$"));
    const QRegularExpressionMatch match = form.match(asRead(text));
    NamedSize named;
    if (!match.hasMatch())
        return named;
    named.power = unitPower(match.captured(3));
    const QString decimals = match.captured(2);
    named.decimals = decimals.size();
    named.number = (match.captured(1) + QLatin1Char('.') + decimals + QLatin1Char('0')).toDouble();
    return named;
}

// Other clients round another way or count in thousands: the last decimal place either way, in
// either base, and a little more for the rounding of the division.
double tolerance(const NamedSize &named)
{
    return std::pow(10.0, -named.decimals) * (1 + 1e-9);
}

bool standsFor(const NamedSize &named, qint64 bytes)
{
    if (named.power == 0)
        return double(bytes) == named.number;
    for (const double base : { 1024.0, 1000.0 }) {
        if (std::fabs(double(bytes) / std::pow(base, named.power) - named.number) <= tolerance(named))
            return true;
    }
    return false;
}

// The most bytes the size can stand for.
double largest(const NamedSize &named)
{
    if (named.power == 0)
        return named.number;
    return (named.number + tolerance(named)) * std::pow(1024.0, named.power);
}
} // namespace

bool EkOfferedSize::admits(const QString &sizeText, qint64 bytes)
{
    if (sizeText.isEmpty())
        return true;
    if (bytes < 0)
        return false;
    if (sizeText.startsWith(kAtMost)) {
        const NamedSize bound = namedSize(sizeText.mid(kAtMost.size()));
        return bound.power >= 0 && double(bytes) <= largest(bound);
    }
    const NamedSize named = namedSize(sizeText);
    return named.power >= 0 && standsFor(named, bytes);
}

bool EkOfferedSize::names(const QString &sizeText)
{
    return namedSize(sizeText).power >= 0;
}

QString EkOfferedSize::atMost(const QString &sizeText, qint64 bytes)
{
    const NamedSize named = namedSize(sizeText);
    if (named.power < 0)
        return ofOffer(sizeText);
    return kAtMost + QString::number(qint64(std::ceil(std::max(largest(named), double(bytes))))) + QLatin1Char('B');
}

QString EkOfferedSize::ofOffer(const QString &sizeText)
{
    return sizeText.isEmpty() ? QString(kNoSize) : sizeText;
}

EKSDK_END_NAMESPACE
