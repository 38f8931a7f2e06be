#include "ekofferedsize.h"

#include <QRegularExpression>

#include <cmath>

EKSDK_BEGIN_NAMESPACE

namespace {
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
} // namespace

bool EkOfferedSize::admits(const QString &sizeText, qint64 bytes)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,15})(?:\\.(\\d{1,6}))?\\s*([A-Za-z]{1,2})\\s*$"));
    const QRegularExpressionMatch match = form.match(sizeText);
    const int power = match.hasMatch() ? unitPower(match.captured(3)) : -1;
    if (power < 0)
        return true;
    if (bytes < 0)
        return false;
    const QString decimals = match.captured(2);
    const double named = (match.captured(1) + QLatin1Char('.') + decimals + QLatin1Char('0')).toDouble();
    if (power == 0)
        return double(bytes) == named;
    // Other clients round another way or count in thousands: the last decimal place either way,
    // in either base, and a little more for the rounding of the division.
    const double tolerance = std::pow(10.0, -decimals.size()) * (1 + 1e-9);
    for (const double base : { 1024.0, 1000.0 }) {
        if (std::fabs(double(bytes) / std::pow(base, power) - named) <= tolerance)
            return true;
    }
    return false;
}

EKSDK_END_NAMESPACE
