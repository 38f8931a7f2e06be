/*
 * Keeps employee records as fixed-size entries whose texts share one buffer, and builds maps from
 * them only on request. A record is opened by append and filled by the setters, which work on the
 * last record, so append has to come before them. The bits in present decide which fields value
 * and map report, while text and number read storage without looking at them. Constructing an
 * instance also registers the type with its conversion to a list of maps.
 */
#include "ekemployeerecords.h"

#include <algorithm>
#include <iterator>

EKSDK_BEGIN_NAMESPACE

EkEmployeeRecords::EkEmployeeRecords()
{
    registerType();
}

void EkEmployeeRecords::registerType()
{
    // The static initialiser runs once however many instances are made; a second registration of
    // the same converter would be refused by Qt with a warning.
    static const bool registered = [] {
        qRegisterMetaType<EkEmployeeRecords>("EkEmployeeRecords");
        return QMetaType::registerConverter<EkEmployeeRecords, QVariantList>(&EkEmployeeRecords::toVariantList);
    }();
    (void)registered;
}

QString EkEmployeeRecords::keyOf(Field field)
{
    // The field is used directly as the index, so these keys must stay in the order of the Field
    // enum.
    static const QString keys[FieldCount] = { QStringLiteral("ekid"), QStringLiteral("deptno"),
        QStringLiteral("userid"), QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("tel"),
        QStringLiteral("post"), QStringLiteral("extra"), QStringLiteral("address"), QStringLiteral("email"),
        QStringLiteral("company"), QStringLiteral("signed"), QStringLiteral("usertype"), QStringLiteral("edittype"),
        QStringLiteral("lastdate") };
    return keys[field];
}

void EkEmployeeRecords::reserve(int count, int textLength)
{
    m_records.reserve(count);
    m_texts.reserve(textLength);
}

void EkEmployeeRecords::append()
{
    Record record;
    // Lengths start at zero, which would read as an empty text; -1 makes an unset text read as
    // null.
    std::fill(std::begin(record.textLength), std::end(record.textLength), -1);
    m_records.append(record);
}

void EkEmployeeRecords::setText(Field field, const QString &text)
{
    Record &record = m_records.last();
    // The start is taken before the append: with 10 characters in the buffer, "abc" gets start 10
    // and length 3. Setting a field again points it at the new text and leaves the old characters
    // in the buffer.
    record.textAt[field] = m_texts.size();
    record.textLength[field] = text.isNull() ? -1 : text.size();
    m_texts.append(text);
    record.present |= 1u << field;
}

void EkEmployeeRecords::setNumber(Field field, int number)
{
    Record &record = m_records.last();
    (field == UserType ? record.userType : record.editType) = number;
    record.present |= 1u << field;
}

void EkEmployeeRecords::setDate(double day)
{
    Record &record = m_records.last();
    record.lastDate = day;
    record.present |= 1u << LastDate;
}

void EkEmployeeRecords::remove(Field field)
{
    // Clears only the presence bit of the last record; the stored text or number stays.
    m_records.last().present &= ~(1u << field);
}

QString EkEmployeeRecords::text(int record, Field field) const
{
    const Record &found = m_records.at(record);
    const int length = found.textLength[field];
    if (length <= 0)
        return length < 0 ? QString() : QString(QLatin1String(""));
    return m_texts.mid(found.textAt[field], length);
}

int EkEmployeeRecords::number(int record, Field field) const
{
    const Record &found = m_records.at(record);
    return field == UserType ? found.userType : found.editType;
}

QVariant EkEmployeeRecords::value(int record, Field field) const
{
    if (!has(record, field))
        return QVariant();
    // Relies on the enum order: the text fields all come before UserType.
    if (field < UserType)
        return text(record, field);
    if (field == LastDate)
        return m_records.at(record).lastDate;
    return number(record, field);
}

QVariantMap EkEmployeeRecords::map(int record) const
{
    QVariantMap map;
    for (int field = 0; field < FieldCount; ++field) {
        if (has(record, Field(field)))
            map.insert(keyOf(Field(field)), value(record, Field(field)));
    }
    return map;
}

QVariantList EkEmployeeRecords::toVariantList() const
{
    QVariantList list;
    list.reserve(m_records.size());
    for (int record = 0; record < m_records.size(); ++record)
        list.append(map(record));
    return list;
}

EKSDK_END_NAMESPACE
