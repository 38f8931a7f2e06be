#include "directoryrecords.h"

#include "ekjsonnumber.h"
#include "ekwirereader.h"
#include "enterprisepacket.h"
#include "flatjson.h"

#include <QJsonDocument>

EKSDK_BEGIN_NAMESPACE

namespace {
// Three text length bytes, the user count and the long text's length.
const int kDepartmentFullSize = 3 + 4 + 4;
// The account number, six text length bytes, the user type and the long text's length.
const int kEmployeeFullSize = 4 + 6 + 1 + 4;

bool shortText(EkWireReader &reader, const QByteArray &data, QVariantMap &record, const QString &key)
{
    uchar length = 0;
    if (!EnterprisePacket::byte(reader, data, length))
        return false;
    record.insert(key, EnterprisePacket::text(reader, length));
    return true;
}

bool byteField(EkWireReader &reader, const QByteArray &data, QVariantMap &record, const QString &key)
{
    uchar value = 0;
    if (!EnterprisePacket::byte(reader, data, value))
        return false;
    record.insert(key, int(value));
    return true;
}

// False with the error line once a negative length failed the reader.
bool checked(const EkWireReader &reader, const QByteArray &data)
{
    if (!reader.failed())
        return true;
    EnterprisePacket::logMalformed(data, reader.pos());
    return false;
}

// A whole JSON number within qint64's range.
std::optional<qint64> integral(const QJsonValue &value)
{
    const std::optional<qint64> number = EkJsonNumber::toInteger<qint64>(value);
    if (number && double(*number) != value.toDouble())
        return std::nullopt; // a fraction
    return number;
}
} // namespace

bool DirectoryRecords::readDepartment(EkWireReader &reader, const QByteArray &data, Form form, QVariantMap &record)
{
    if (!shortText(reader, data, record, QStringLiteral("parentno"))
        || !shortText(reader, data, record, QStringLiteral("deptno"))
        || !shortText(reader, data, record, QStringLiteral("name")))
        return false;
    record.insert(QStringLiteral("usercount"), int(reader.i32Padded()));
    if (form == Change && !byteField(reader, data, record, QStringLiteral("edittype")))
        return false;
    record.insert(QStringLiteral("extra"), EnterprisePacket::text(reader, reader.i32Padded()));
    return checked(reader, data);
}

bool DirectoryRecords::readEmployee(EkWireReader &reader, const QByteArray &data, Form form, QVariantMap &record)
{
    const quint32 ekid = reader.u32Padded();
    record.insert(QStringLiteral("ekid"), ekid == 0 ? QString() : QString::number(ekid));
    static const QStringList texts = { QStringLiteral("deptno"), QStringLiteral("userid"), QStringLiteral("name"),
        QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("post") };
    for (const QString &key : texts) {
        if (!shortText(reader, data, record, key))
            return false;
    }
    if (!byteField(reader, data, record, QStringLiteral("usertype")))
        return false;
    if (form == Full) {
        record.insert(QStringLiteral("extra"), EnterprisePacket::text(reader, reader.i32Padded()));
        return checked(reader, data);
    }
    if (!byteField(reader, data, record, QStringLiteral("edittype")))
        return false;
    const QByteArray json = reader.bytesCut(reader.i32Padded());
    if (!checked(reader, data))
        return false;
    FlatJsonObject members;
    if (members.read(json))
        putEmployeeJson(members, record);
    else
        putEmployeeJson(EnterprisePacket::jsonObject(json), record);
    return true;
}

int DirectoryRecords::minimumDepartmentSize(Form form)
{
    return kDepartmentFullSize + (form == Change ? 1 : 0);
}

int DirectoryRecords::minimumEmployeeSize(Form form)
{
    return kEmployeeFullSize + (form == Change ? 1 : 0);
}

namespace {

template <typename Json> void putEmployeeMembers(const Json &json, QVariantMap &record)
{
    using R = DirectoryRecords;
    record.insert(QStringLiteral("address"), R::jsonString(json, QStringLiteral("address")));
    record.insert(QStringLiteral("email"), R::jsonString(json, QStringLiteral("email")));
    record.insert(QStringLiteral("extra"), R::integralText(json.value(QStringLiteral("order"))));
    record.insert(QStringLiteral("company"), R::jsonString(json, QStringLiteral("company")));
    record.insert(QStringLiteral("signed"), R::jsonString(json, QStringLiteral("signed")));
}

template <typename Json> QVariantMap employeeRecord(const Json &json, bool full)
{
    using R = DirectoryRecords;
    QVariantMap record;
    record.insert(QStringLiteral("ekid"), R::integralText(json.value(QStringLiteral("ekid"))));
    static const QStringList texts = { QStringLiteral("deptno"), QStringLiteral("userid"), QStringLiteral("name"),
        QStringLiteral("phone"), QStringLiteral("tel") };
    for (const QString &key : texts)
        record.insert(key, R::jsonString(json, key));
    record.insert(QStringLiteral("post"), R::jsonString(json, QStringLiteral("job")));
    record.insert(QStringLiteral("usertype"), R::jsonInt(json, QStringLiteral("usertype")));
    if (full)
        record.insert(QStringLiteral("edittype"), R::jsonInt(json, QStringLiteral("edittype")));
    putEmployeeMembers(json, record);
    if (!full)
        record.remove(QStringLiteral("signed"));
    return record;
}

int intOf(const QJsonValue &value)
{
    return integral(value) ? EkJsonNumber::toInteger<int>(value).value_or(0) : 0;
}

} // namespace

void DirectoryRecords::putEmployeeJson(const QJsonObject &json, QVariantMap &record)
{
    putEmployeeMembers(json, record);
}

void DirectoryRecords::putEmployeeJson(const FlatJsonObject &json, QVariantMap &record)
{
    putEmployeeMembers(json, record);
}

QVariantMap DirectoryRecords::employeeFromJson(const QJsonObject &json, bool full)
{
    return employeeRecord(json, full);
}

QVariantMap DirectoryRecords::employeeFromJson(const FlatJsonObject &json, bool full)
{
    return employeeRecord(json, full);
}

QString DirectoryRecords::jsonString(const QJsonObject &json, const QString &key)
{
    return json.value(key).toString();
}

QString DirectoryRecords::jsonString(const FlatJsonObject &json, const QString &key)
{
    return json.string(key);
}

int DirectoryRecords::jsonInt(const QJsonObject &json, const QString &key)
{
    return intOf(json.value(key));
}

int DirectoryRecords::jsonInt(const FlatJsonObject &json, const QString &key)
{
    return intOf(json.value(key));
}

QString DirectoryRecords::integralText(const QJsonValue &value)
{
    const std::optional<qint64> number = integral(value);
    return number ? QString::number(*number) : QStringLiteral("0");
}

QVariant DirectoryRecords::integralNumber(const QJsonValue &value)
{
    const std::optional<qint64> number = integral(value);
    if (!number)
        return 0;
    if (const std::optional<int> small = EkJsonNumber::toInteger<int>(value))
        return *small;
    return qlonglong(*number);
}

EKSDK_END_NAMESPACE
