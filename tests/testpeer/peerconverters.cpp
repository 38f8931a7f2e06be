/*
 * Converts values between C++ and JSON by their Qt meta-type id, so that a caller holding only an
 * id and an untyped pointer can do it. A table maps each id to a writer and a reader; the
 * constructor fills it with the basic types, and registerConverter adds others. Readers report a
 * value that does not fit by returning false, while writing a type without a writer yields a
 * marker object instead of an error.
 */
#include "peerconverters.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// A JSON number that is integral and within T's range; 64-bit values may also come as decimal
// texts, since JSON numbers keep only 53 bits.
template <typename T> bool readInteger(const QJsonValue &json, T &out)
{
    // Only 8-byte types take texts, so "5" is refused for an int. The text way is what brings in
    // 18446744073709551615, the largest quint64, which no double holds exactly.
    if (json.isString() && sizeof(T) == 8) {
        bool ok = false;
        const QString text = json.toString();
        if (std::numeric_limits<T>::is_signed) {
            const qlonglong value = text.toLongLong(&ok);
            if (!ok || value < qlonglong(std::numeric_limits<T>::min())
                || value > qlonglong(std::numeric_limits<T>::max()))
                return false;
            out = T(value);
        } else {
            const qulonglong value = text.toULongLong(&ok);
            if (!ok || value > qulonglong(std::numeric_limits<T>::max()))
                return false;
            out = T(value);
        }
        return true;
    }
    if (!json.isDouble())
        return false;
    const double value = json.toDouble();
    // 2^digits is the first value past the range, exactly representable as a double.
    const double end = std::ldexp(1.0, std::numeric_limits<T>::digits);
    // The end is exclusive because the largest 64-bit values would round up when turned into a
    // double. For int, digits is 31 and end is 2147483648: 2147483647 passes, 2147483648 does not,
    // and 1.5 fails the floor test. The checks come before the cast, which is undefined for a
    // double out of range.
    if (std::floor(value) != value || value < double(std::numeric_limits<T>::min()) || value >= end)
        return false;
    out = T(value);
    return true;
}

// Maps and lists all the way down: a value of the library's own types that reads as a list
// (flat records) becomes that list, which JSON can hold.
QVariant plain(const QVariant &value)
{
    // The list made from a record goes through plain() again, since its items may be records
    // themselves.
    if (value.userType() >= QMetaType::User && value.canConvert<QVariantList>())
        return plain(QVariant(value.toList()));
    if (value.type() == QVariant::List) {
        QVariantList items;
        for (const QVariant &item : value.toList())
            items << plain(item);
        return items;
    }
    if (value.type() == QVariant::Map) {
        QVariantMap members;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            members.insert(it.key(), plain(it.value()));
        return members;
    }
    return value;
}

// Qt writes a local time in ISO form without any offset; converted first, noon two hours ahead of
// UTC ends in 12:00:00.000+02:00. Other time specs are written as they are.
QString dateTimeText(const QDateTime &value)
{
    // Local times carry their offset so that readers in other zones see the same instant.
    const QDateTime withOffset
        = value.timeSpec() == Qt::LocalTime ? value.toOffsetFromUtc(value.offsetFromUtc()) : value;
    return withOffset.toString(Qt::ISODateWithMs);
}

} // namespace

PeerConverters::PeerConverters()
{
    registerBuiltIns();
}

// Hides T behind the untyped functions the table stores. The pointer passed later must therefore
// point to a constructed object of exactly the type registered under that id. Both functions must
// be set: the lambdas around them are never empty, so canRead() would say yes even for an empty
// reader.
template <typename T>
void PeerConverters::add(
    std::function<QJsonValue(const T &)> toJson, std::function<bool(const QJsonValue &, T &)> fromJson)
{
    registerConverter(
        qMetaTypeId<T>(), [toJson](const void *value) { return toJson(*static_cast<const T *>(value)); },
        [fromJson](const QJsonValue &json, void *value) { return fromJson(json, *static_cast<T *>(value)); });
}

void PeerConverters::registerNumbers()
{
    // This reader, like several below, assigns v before it decides, so after false the content of
    // v means nothing.
    add<bool>([](const bool &v) { return QJsonValue(v); },
        [](const QJsonValue &j, bool &v) {
            v = j.toBool();
            return j.isBool();
        });
    add<int>([](const int &v) { return QJsonValue(v); }, readInteger<int>);
    // A double holds each 32-bit unsigned value exactly, whereas an int could not hold 4294967295.
    add<uint>([](const uint &v) { return QJsonValue(double(v)); }, readInteger<uint>);
    add<qint64>([](const qint64 &v) { return QJsonValue(v); }, readInteger<qint64>);
    add<quint64>([](const quint64 &v) { return QJsonValue(double(v)); }, readInteger<quint64>);
    add<quint8>([](const quint8 &v) { return QJsonValue(int(v)); }, readInteger<quint8>);
    add<quint16>([](const quint16 &v) { return QJsonValue(int(v)); }, readInteger<quint16>);
    add<double>([](const double &v) { return QJsonValue(v); },
        [](const QJsonValue &j, double &v) {
            v = j.toDouble();
            return j.isDouble();
        });
}

void PeerConverters::registerBuiltIns()
{
    registerNumbers();
    // Null reads as an empty text; numbers and other kinds are refused.
    add<QString>([](const QString &v) { return QJsonValue(v); },
        [](const QJsonValue &j, QString &v) {
            v = j.toString();
            return j.isString() || j.isNull();
        });
    add<QStringList>([](const QStringList &v) { return QJsonValue(QJsonArray::fromStringList(v)); },
        [](const QJsonValue &j, QStringList &v) {
            // Items are appended, so v has to come in empty. For ["a", 1] it returns false with
            // "a" already in v. A value that is no array skips the loop and fails at the last
            // check.
            for (const QJsonValue &item : j.toArray()) {
                if (!item.isString())
                    return false;
                v.append(item.toString());
            }
            return j.isArray();
        });
    add<QByteArray>([](const QByteArray &v) { return QJsonValue(QString::fromLatin1(v.toBase64())); },
        [](const QJsonValue &j, QByteArray &v) {
            const auto decoded
                = QByteArray::fromBase64Encoding(j.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            v = decoded.decoded;
            // The kind is checked too, because a number gives an empty text, which decodes without
            // error.
            return j.isString() && decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
        });
    add<QVariantMap>([](const QVariantMap &v) { return QJsonValue::fromVariant(plain(v)); },
        [](const QJsonValue &j, QVariantMap &v) {
            v = j.toObject().toVariantMap();
            return j.isObject();
        });
    add<QVariantList>([](const QVariantList &v) { return QJsonValue(QJsonArray::fromVariantList(v)); },
        [](const QJsonValue &j, QVariantList &v) {
            v = j.toArray().toVariantList();
            return j.isArray();
        });
    add<QVariant>([](const QVariant &v) { return QJsonValue::fromVariant(plain(v)); },
        [](const QJsonValue &j, QVariant &v) {
            v = j.toVariant();
            return true;
        });
    add<QDateTime>([](const QDateTime &v) { return v.isValid() ? QJsonValue(dateTimeText(v)) : QJsonValue(); },
        [](const QJsonValue &j, QDateTime &v) {
            // An invalid time is written as null, and null leaves v untouched, so an unset time
            // comes back unset when v was default-constructed.
            if (j.isNull())
                return true;
            v = QDateTime::fromString(j.toString(), Qt::ISODateWithMs);
            return v.isValid();
        });
    add<QUuid>([](const QUuid &v) { return QJsonValue(v.toString()); },
        [](const QJsonValue &j, QUuid &v) {
            // Null and the empty text both mean no id and leave v as it was. toString() is also
            // empty for a number or an object, so the inner return looks at the kind again to
            // refuse those.
            if (j.isNull() || j.toString().isEmpty())
                return j.isNull() || j.isString();
            v = QUuid(j.toString());
            return !v.isNull();
        });
    add<QJsonValue>([](const QJsonValue &v) { return v; },
        [](const QJsonValue &j, QJsonValue &v) {
            v = j;
            return true;
        });
    add<QJsonObject>([](const QJsonObject &v) { return QJsonValue(v); },
        [](const QJsonValue &j, QJsonObject &v) {
            v = j.toObject();
            return j.isObject();
        });
    add<QJsonArray>([](const QJsonArray &v) { return QJsonValue(v); },
        [](const QJsonValue &j, QJsonArray &v) {
            v = j.toArray();
            return j.isArray();
        });
}

// Registering an id a second time replaces its converter. Either function may be empty, which
// makes the type write-only or read-only.
void PeerConverters::registerConverter(int typeId, ToJson toJson, FromJson fromJson)
{
    m_converters.insert(typeId, Converter { std::move(toJson), std::move(fromJson) });
}

bool PeerConverters::canRead(int typeId) const
{
    const auto found = m_converters.constFind(typeId);
    return found != m_converters.constEnd() && found->fromJson;
}

// A type without a writer does not fail: the marker names it, so the rest of a message can still
// be sent and the reader sees which type was left out.
QJsonValue PeerConverters::toJson(int typeId, const void *value) const
{
    const auto found = m_converters.constFind(typeId);
    if (found == m_converters.constEnd() || !found->toJson)
        return unconverted(QMetaType::typeName(typeId));
    return found->toJson(value);
}

// False covers three cases: an unknown type, one without a reader, and a value the reader refused.
// canRead() tells the first two from the third.
bool PeerConverters::fromJson(int typeId, const QJsonValue &json, void *value) const
{
    const auto found = m_converters.constFind(typeId);
    return found != m_converters.constEnd() && found->fromJson && found->fromJson(json, value);
}

QJsonValue PeerConverters::unconverted(const QByteArray &typeName)
{
    return QJsonObject { { QStringLiteral("unconverted"), QString::fromLatin1(typeName) } };
}
