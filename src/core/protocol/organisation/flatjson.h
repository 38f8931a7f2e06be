#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVector>

EKSDK_BEGIN_NAMESPACE

// A JSON object of plain members (texts, whole numbers, true, false, null) read straight from its
// bytes, without a document: the directory's answers carry tens of thousands of them. A member
// reads as QJsonObject::value would give it (the last of a repeated key). The reader takes only
// what it reads exactly as QJsonDocument does and refuses the rest (escapes, control characters,
// fractions, long numbers, nested values, anything malformed): the caller then reads the text with
// QJsonDocument.
class EKSDK_PRIVATE_EXPORT FlatJsonObject
{
public:
    // The members of the object at the start of text (surrounding white space allowed), the text
    // kept for the keys; false when the text is not one such object.
    bool read(const QByteArray &text);

    // Like QJsonValue::toString of the member: the text, or a null text when it is missing or no text.
    QString string(const QString &key) const;
    QJsonValue value(const QString &key) const;
    bool contains(const QString &key) const;

private:
    friend class FlatJsonReader;
public:
    struct Member
    {
        enum Kind { Text, Number, True, False, Null };
        const char *key = nullptr;
        int keySize = 0;
        Kind kind = Null;
        qint64 number = 0;
        QString text;
    };

private:
    const Member *find(const QString &key) const;

    QByteArray m_text;
    QVector<Member> m_members;
};

// A directory page of the organisation HTTP service: one object of plain members and, under
// listKey, an array of plain objects. False (the caller reads it with QJsonDocument) unless the
// whole text is of that form.
class EKSDK_PRIVATE_EXPORT FlatJsonPage
{
public:
    bool read(const QByteArray &text, const QString &listKey);
    const FlatJsonObject &reply() const { return m_reply; }
    const QVector<FlatJsonObject> &entries() const { return m_entries; }

private:
    FlatJsonObject m_reply;
    QVector<FlatJsonObject> m_entries;
};

EKSDK_END_NAMESPACE

Q_DECLARE_TYPEINFO(EKSDK_NAMESPACE::FlatJsonObject::Member, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(EKSDK_NAMESPACE::FlatJsonObject, Q_MOVABLE_TYPE);
