/*
 * Converts department and employee records from packed bytes or JSON into maps or rows of
 * EkEmployeeRecords. The byte readers take one record and leave the reader at the next, so records
 * can be read in a row. The JSON functions come in pairs, for QJsonObject and FlatJsonObject, and
 * share the templates putMembers and appendRecord so that both kinds fill the same fields. Fields
 * are set on the row appended last, so append must come before any setter.
 */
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

// The key is inserted only when the length byte could be read; fields read earlier stay in the map
// after a failure.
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
    // The number is compared with the original value, so 2.5 gives nothing and is not shortened to
    // 2.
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
    // In the Change form the edit type stands between the user count and the long text. Reading
    // with the wrong form would shift the length that follows by one byte.
    record.insert(QStringLiteral("usercount"), int(reader.i32Padded()));
    if (form == Change && !byteField(reader, data, record, QStringLiteral("edittype")))
        return false;
    // The inner call reads the length first and the outer one then the text. A negative length
    // shows only in the reader's state, which is why the result comes from checked.
    record.insert(QStringLiteral("extra"), EnterprisePacket::text(reader, reader.i32Padded()));
    return checked(reader, data);
}

bool DirectoryRecords::readEmployee(EkWireReader &reader, const QByteArray &data, Form form, QVariantMap &record)
{
    // Read into a table of its own first, so the caller's map stays untouched when the record is
    // malformed.
    EkEmployeeRecords one;
    if (!readEmployee(reader, data, form, one))
        return false;
    record = one.map(0);
    return true;
}

bool DirectoryRecords::readEmployee(
    EkWireReader &reader, const QByteArray &data, Form form, EkEmployeeRecords &records, bool *membersUnread)
{
    using R = EkEmployeeRecords;
    // The row is added before anything is read. After a false return it is still there, partly
    // filled, and the caller has to allow for it.
    records.append();
    const quint32 ekid = reader.u32Padded();
    // An account number of 0 is stored as empty text.
    records.setText(R::Ekid, ekid == 0 ? QString() : QString::number(ekid));
    // The fields are listed in wire order, each with a length byte before it.
    for (const R::Field field : { R::DeptNo, R::UserId, R::Name, R::Phone, R::Tel, R::Post }) {
        uchar length = 0;
        if (!EnterprisePacket::byte(reader, data, length))
            return false;
        records.setText(field, EnterprisePacket::text(reader, length));
    }
    uchar userType = 0;
    if (!EnterprisePacket::byte(reader, data, userType))
        return false;
    records.setNumber(R::UserType, userType);
    // In the Full form the long text is stored as Extra unchanged. In the Change form it is JSON
    // whose members are spread over several fields, and Extra comes from its "order" member.
    if (form == Full) {
        records.setText(R::Extra, EnterprisePacket::text(reader, reader.i32Padded()));
        return checked(reader, data);
    }
    uchar editType = 0;
    if (!EnterprisePacket::byte(reader, data, editType))
        return false;
    records.setNumber(R::EditType, editType);
    const QByteArray json = reader.bytesCut(reader.i32Padded());
    if (!checked(reader, data))
        return false;
    FlatJsonObject members;
    // The flat reader is tried first. If it gives up, a caller without membersUnread gets the
    // members through EnterprisePacket::jsonObject; otherwise the flag is set to true for text
    // that is neither empty nor an object. The flag is written only in that last case, so the
    // caller must initialise it.
    if (members.read(json)) {
        putEmployeeMembers(members, records);
    } else if (!membersUnread) {
        putEmployeeMembers(EnterprisePacket::jsonObject(json), records);
    } else {
        // The record's own fault: its members read empty, as QJsonDocument reads such a text.
        const QJsonDocument document = QJsonDocument::fromJson(json);
        *membersUnread = !document.isObject() && !json.trimmed().isEmpty();
        putEmployeeMembers(document.object(), records);
    }
    return true;
}

int DirectoryRecords::minimumDepartmentSize(Form form)
{
    // The size with every text empty: 11 bytes for Full and 12 for Change, which adds the edit
    // type.
    return kDepartmentFullSize + (form == Change ? 1 : 0);
}

int DirectoryRecords::minimumEmployeeSize(Form form)
{
    // Likewise 15 bytes for Full and 16 for Change.
    return kEmployeeFullSize + (form == Change ? 1 : 0);
}

namespace {

// Sets five fields of the last row and leaves its others as they are. Members missing from the
// JSON still overwrite their fields.
template <typename Json> void putMembers(const Json &json, EkEmployeeRecords &records)
{
    using R = DirectoryRecords;
    using E = EkEmployeeRecords;
    records.setText(E::Address, R::jsonString(json, QStringLiteral("address")));
    records.setText(E::Email, R::jsonString(json, QStringLiteral("email")));
    // An order of 5 becomes the text 5; a missing or fractional one becomes 0.
    records.setText(E::Extra, R::integralText(json.value(QStringLiteral("order"))));
    records.setText(E::Company, R::jsonString(json, QStringLiteral("company")));
    records.setText(E::Signed, R::jsonString(json, QStringLiteral("signed")));
}

// Here full means that the edit type and "signed" are kept. Do not confuse it with the Full form
// of the byte readers, which has no edit type.
template <typename Json> void appendRecord(const Json &json, bool full, EkEmployeeRecords &records)
{
    using R = DirectoryRecords;
    using E = EkEmployeeRecords;
    records.append();
    // A missing ekid is passed on as the text 0, while readEmployee passes empty text for 0.
    records.setText(E::Ekid, R::integralText(json.value(QStringLiteral("ekid"))));
    // Built once and then shared by all calls of the same instantiation. The member "job" fills
    // the field Post.
    static const QList<QPair<E::Field, QString>> texts = { { E::DeptNo, QStringLiteral("deptno") },
        { E::UserId, QStringLiteral("userid") }, { E::Name, QStringLiteral("name") },
        { E::Phone, QStringLiteral("phone") }, { E::Tel, QStringLiteral("tel") }, { E::Post, QStringLiteral("job") } };
    for (const auto &text : texts)
        records.setText(text.first, R::jsonString(json, text.second));
    records.setNumber(E::UserType, R::jsonInt(json, QStringLiteral("usertype")));
    if (full)
        records.setNumber(E::EditType, R::jsonInt(json, QStringLiteral("edittype")));
    putMembers(json, records);
    // putMembers sets Signed in every case, so it has to be taken out again afterwards.
    if (!full)
        records.remove(E::Signed);
}

// The fields of the last record as the map's members.
void insertFields(const EkEmployeeRecords &records, QVariantMap &map)
{
    // Needs at least one row, since an empty table would give index -1. Fields that were not set
    // are left out, so the map keeps what it already holds under their keys.
    const int last = records.size() - 1;
    for (int field = 0; field < EkEmployeeRecords::FieldCount; ++field) {
        const auto f = EkEmployeeRecords::Field(field);
        if (records.has(last, f))
            map.insert(EkEmployeeRecords::keyOf(f), records.value(last, f));
    }
}

int intOf(const QJsonValue &value)
{
    // The first test turns a fraction into 0, the second a whole number too large for int: both
    // 2.5 and 3000000000 give 0.
    return integral(value) ? EkJsonNumber::toInteger<int>(value).value_or(0) : 0;
}

} // namespace

void DirectoryRecords::putEmployeeMembers(const QJsonObject &json, EkEmployeeRecords &records)
{
    putMembers(json, records);
}

void DirectoryRecords::putEmployeeMembers(const FlatJsonObject &json, EkEmployeeRecords &records)
{
    putMembers(json, records);
}

void DirectoryRecords::putEmployeeJson(const QJsonObject &json, QVariantMap &record)
{
    // The temporary row has only the five JSON members set, so merging it replaces those keys and
    // leaves the rest of the record alone.
    EkEmployeeRecords one;
    one.append();
    putMembers(json, one);
    insertFields(one, record);
}

void DirectoryRecords::putEmployeeJson(const FlatJsonObject &json, QVariantMap &record)
{
    EkEmployeeRecords one;
    one.append();
    putMembers(json, one);
    insertFields(one, record);
}

void DirectoryRecords::appendEmployee(const QJsonObject &json, bool full, EkEmployeeRecords &records)
{
    appendRecord(json, full, records);
}

void DirectoryRecords::appendEmployee(const FlatJsonObject &json, bool full, EkEmployeeRecords &records)
{
    appendRecord(json, full, records);
}

QVariantMap DirectoryRecords::employeeFromJson(const QJsonObject &json, bool full)
{
    EkEmployeeRecords one;
    // The table is empty before this call, so the appended row is number 0.
    appendRecord(json, full, one);
    return one.map(0);
}

QVariantMap DirectoryRecords::employeeFromJson(const FlatJsonObject &json, bool full)
{
    EkEmployeeRecords one;
    appendRecord(json, full, one);
    return one.map(0);
}

QString DirectoryRecords::jsonString(const QJsonObject &json, const QString &key)
{
    // A missing member, or one that is not a string, gives empty text; a number is not converted.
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
    // Anything that is not a whole number, a missing member included, gives the text 0 and never
    // empty text.
    const std::optional<qint64> number = integral(value);
    return number ? QString::number(*number) : QStringLiteral("0");
}

QVariant DirectoryRecords::integralNumber(const QJsonValue &value)
{
    // The fraction test comes first, so 2.5 gives 0. The type of the result then depends on the
    // size: 7 is returned as an int, 3000000000 as a qlonglong, and a caller that checks the
    // variant's type must expect both.
    const std::optional<qint64> number = integral(value);
    if (!number)
        return 0;
    if (const std::optional<int> small = EkJsonNumber::toInteger<int>(value))
        return *small;
    return qlonglong(*number);
}

EKSDK_END_NAMESPACE
