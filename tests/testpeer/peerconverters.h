#pragma once

#include <QHash>
#include <QJsonValue>
#include <QMetaType>

#include <functional>

// Turns values of Qt meta types into JSON and back, keyed by meta type id. The common Qt types are
// built in; a value record of the library is one registerRecord<T>() line.
class PeerConverters
{
public:
    // value points at an object of the type.
    using ToJson = std::function<QJsonValue(const void *value)>;
    // value points at a default-constructed object of the type; false when json does not fit.
    using FromJson = std::function<bool(const QJsonValue &json, void *value)>;

    PeerConverters();

    void registerConverter(int typeId, ToJson toJson, FromJson fromJson = {});

    // A value record: its meta type is registered here. Without fromJson the record only goes out.
    template <typename T>
    void registerRecord(std::function<QJsonValue(const T &)> toJson, std::function<T(const QJsonValue &)> fromJson = {})
    {
        FromJson in;
        if (fromJson) {
            in = [fromJson](const QJsonValue &json, void *value) {
                *static_cast<T *>(value) = fromJson(json);
                return true;
            };
        }
        registerConverter(
            qRegisterMetaType<T>(), [toJson](const void *value) { return toJson(*static_cast<const T *>(value)); }, in);
    }

    bool canRead(int typeId) const;
    // A type without converter gives {"unconverted":"TypeName"}.
    QJsonValue toJson(int typeId, const void *value) const;
    bool fromJson(int typeId, const QJsonValue &json, void *value) const;
    // What stands for a value of a type without converter.
    static QJsonValue unconverted(const QByteArray &typeName);

private:
    template <typename T>
    void add(std::function<QJsonValue(const T &)> toJson, std::function<bool(const QJsonValue &, T &)> fromJson);
    void registerBuiltIns();
    void registerNumbers();

    struct Converter
    {
        ToJson toJson;
        FromJson fromJson;
    };
    QHash<int, Converter> m_converters;
};
