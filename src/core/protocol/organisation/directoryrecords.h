#pragma once

#include "ekemployeerecords.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkWireReader;
class FlatJsonObject;

// The directory records shared by the organisation answers: the department and employee records
// of the downloads in their full and change forms, and the employee members that travel as JSON.
class EKSDK_PRIVATE_EXPORT DirectoryRecords
{
public:
    enum Form { Full, Change };

    // One record from the reader's position. False (one error line naming data, the bytes read)
    // when a one-byte field lies beyond the data or a long text has a negative length.
    static bool readDepartment(EkWireReader &reader, const QByteArray &data, Form form, QVariantMap &record);
    static bool readEmployee(EkWireReader &reader, const QByteArray &data, Form form, QVariantMap &record);
    // The same appended to records (a record read in part stays: a failed read spoils the list).
    // Members of a change record that are no JSON object read empty and count as the packet read
    // with defaults; with membersUnread, they are the record's own fault, told there instead.
    static bool readEmployee(EkWireReader &reader, const QByteArray &data, Form form, EkEmployeeRecords &records,
        bool *membersUnread = nullptr);

    // A record of the given form has at least this many bytes.
    static int minimumDepartmentSize(Form form);
    static int minimumEmployeeSize(Form form);

    // "address", "email", "company", "signed" and "extra" (the member "order") of an employee's
    // JSON members.
    static void putEmployeeJson(const QJsonObject &json, QVariantMap &record);
    static void putEmployeeJson(const FlatJsonObject &json, QVariantMap &record);
    // The same into the last of the records.
    static void putEmployeeMembers(const QJsonObject &json, EkEmployeeRecords &records);
    static void putEmployeeMembers(const FlatJsonObject &json, EkEmployeeRecords &records);
    // An employee object of the search answer or the HTTP service as a record of the change form
    // (wire "job" as "post", "order" as "extra", the account number as text); without "edittype"
    // and "signed" unless full is true.
    static QVariantMap employeeFromJson(const QJsonObject &json, bool full);
    static QVariantMap employeeFromJson(const FlatJsonObject &json, bool full);
    // The same appended to records.
    static void appendEmployee(const QJsonObject &json, bool full, EkEmployeeRecords &records);
    static void appendEmployee(const FlatJsonObject &json, bool full, EkEmployeeRecords &records);

    // A string member, else the empty text.
    static QString jsonString(const QJsonObject &json, const QString &key);
    static QString jsonString(const FlatJsonObject &json, const QString &key);
    // An integral number in the int range, else 0.
    static int jsonInt(const QJsonObject &json, const QString &key);
    static int jsonInt(const FlatJsonObject &json, const QString &key);
    // An integral number as decimal text, else "0".
    static QString integralText(const QJsonValue &value);
    // An integral number: an int when it fits, else a 64-bit integer; 0 otherwise.
    static QVariant integralNumber(const QJsonValue &value);
};

EKSDK_END_NAMESPACE
