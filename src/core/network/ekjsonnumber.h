#pragma once

#include "eksdk_global.h"

#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>

EKSDK_BEGIN_NAMESPACE

// The one conversion of a number read from peer JSON to an integer type. A JSON number is a
// double: casting one that is not finite or lies outside the target's range is undefined, so
// such a number gives no value and its field counts as missing (or the message as refused, as
// its reader does for other bad fields). A fraction is dropped, as a cast drops it.
class EkJsonNumber
{
public:
    template <typename T> static std::optional<T> toInteger(double number)
    {
        static_assert(std::numeric_limits<T>::is_integer, "an integer type");
        // Both bounds are powers of two (or zero), so they are exact as doubles.
        const double lowest = double(std::numeric_limits<T>::min());
        const double pastHighest = 2.0 * double(std::numeric_limits<T>::max() / 2 + 1);
        const double whole = std::trunc(number);
        if (!(whole >= lowest && whole < pastHighest))
            return std::nullopt; // also NaN and the infinities
        return T(whole);
    }

    // A JSON number (not a text) as T.
    template <typename T> static std::optional<T> toInteger(const QJsonValue &value)
    {
        if (!value.isDouble())
            return std::nullopt;
        return toInteger<T>(value.toDouble());
    }
};

EKSDK_END_NAMESPACE
