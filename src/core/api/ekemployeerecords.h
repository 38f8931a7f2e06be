#pragma once

#include "eksdk_global.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

EKSDK_BEGIN_NAMESPACE

// Employee records of a directory answer in a flat form: per record its texts and numbers by
// field, and which fields it has (a field it lacks is a key its map leaves out). The directory's
// readers hand long lists on in this form, which costs a reader no map per employee; a QVariant
// that holds it reads as the list of employee maps, each as the answer's maps always were
// (QVariant::toList, value<QVariantList>(), canConvert<QVariantList>()). The texts of all records
// lie one after another in one buffer: a page of hundreds of employees holds a few blocks of memory,
// not a dozen for each (a fresh process paid for every one of them in page faults).
class EKSDK_EXPORT EkEmployeeRecords
{
public:
    // The texts, then the whole numbers, then the day number; in key order of the maps.
    enum Field {
        Ekid,
        DeptNo,
        UserId,
        Name,
        Phone,
        Tel,
        Post,
        Extra,
        Address,
        Email,
        Company,
        Signed,
        UserType,
        EditType,
        LastDate,
        FieldCount
    };

    EkEmployeeRecords();

    // The map key of a field.
    static QString keyOf(Field field);

    int size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    // Room for that many records and their texts' characters.
    void reserve(int count, int textLength = 0);

    // Starts a record with no field; the setters fill the last one.
    void append();
    void setText(Field field, const QString &text);
    void setNumber(Field field, int number);
    void setDate(double day);
    void remove(Field field);

    bool has(int record, Field field) const { return (m_records.at(record).present & (1u << field)) != 0; }
    QString text(int record, Field field) const;
    int number(int record, Field field) const;
    // The field as its map holds it; invalid when the record lacks it.
    QVariant value(int record, Field field) const;
    QVariantMap map(int record) const;
    QVariantList toVariantList() const;

    // Registers the type and its reading as a list of maps; done by the first record list made.
    static void registerType();

private:
    struct Record
    {
        // Where each text starts in m_texts and its length; -1 for a null text.
        int textAt[UserType] = {};
        int textLength[UserType] = {};
        int userType = 0;
        int editType = 0;
        double lastDate = 0;
        quint32 present = 0;
    };

    QVector<Record> m_records;
    QString m_texts;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkEmployeeRecords)
