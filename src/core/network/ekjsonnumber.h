#pragma once

#include "eksdk_global.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

EKSDK_BEGIN_NAMESPACE

// The one conversion of a number read from peer or server JSON to an integer type. A JSON number
// is a double: casting one that is not finite or lies outside the target's range is undefined, so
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

    // A JSON number without a fraction as T; 0 for anything else.
    template <typename T> static T toWhole(const QJsonValue &value)
    {
        const std::optional<T> number = toInteger<T>(value);
        return number && double(*number) == value.toDouble() ? *number : T(0);
    }

    // A value of a map made from JSON (QJsonObject::toVariantMap) or of a stored row: a number,
    // a boolean, or a decimal text as QVariant reads one; anything else gives no value.
    template <typename T> static std::optional<T> toInteger(const QVariant &value)
    {
        switch (value.userType()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return toInteger<T>(value.toDouble());
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const qulonglong number = value.toULongLong();
            if (number > qulonglong(std::numeric_limits<T>::max()))
                return std::nullopt;
            return T(number);
        }
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Bool:
            return inRange<T>(value.toLongLong());
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return fromText<T>(value.toString().trimmed());
        case QMetaType::QJsonValue:
            return toInteger<T>(value.toJsonValue());
        default:
            return std::nullopt;
        }
    }

    // The usual readings: the value, or fallback when there is none.
    static int toInt(const QVariant &value, int fallback = 0) { return toInteger<int>(value).value_or(fallback); }
    static int toInt(const QJsonValue &value, int fallback = 0) { return toInteger<int>(value).value_or(fallback); }
    static qint64 toInt64(const QVariant &value, qint64 fallback = 0)
    {
        return toInteger<qint64>(value).value_or(fallback);
    }
    static qint64 toInt64(const QJsonValue &value, qint64 fallback = 0)
    {
        return toInteger<qint64>(value).value_or(fallback);
    }
    // An account, record or folder number as decimal text ("0" when there is none).
    static QString idText(const QVariant &value) { return QString::number(toInt64(value)); }
    static QString idText(const QJsonValue &value) { return QString::number(toInt64(value)); }

private:
    template <typename T> static std::optional<T> inRange(qlonglong number)
    {
        if constexpr (std::numeric_limits<T>::is_signed) {
            if (number < qlonglong(std::numeric_limits<T>::min()) || number > qlonglong(std::numeric_limits<T>::max()))
                return std::nullopt;
        } else {
            if (number < 0 || qulonglong(number) > qulonglong(std::numeric_limits<T>::max()))
                return std::nullopt;
        }
        return T(number);
    }

    template <typename T> static std::optional<T> fromText(const QString &text)
    {
        bool whole = false;
        const qlonglong number = text.toLongLong(&whole);
        if (whole)
            return inRange<T>(number);
        bool decimal = false;
        const double value = text.toDouble(&decimal);
        return decimal ? toInteger<T>(value) : std::nullopt;
    }
};

EKSDK_END_NAMESPACE
