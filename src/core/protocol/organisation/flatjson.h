#pragma once

#include "ekflatjsonreader.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

EKSDK_BEGIN_NAMESPACE

// A JSON object of plain members (texts, whole numbers, true, false, null) read straight from its
// bytes by EkFlatJsonReader, without a document: the directory's answers carry tens of thousands
// of them. A member reads as QJsonObject::value gives it. What the reader refuses (escapes,
// control characters, fractions, long numbers, nested values, a repeated key, anything malformed)
// is refused here too: the caller then reads the text with QJsonDocument.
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
    // The keys in the order of the text.
    QStringList keys() const;

    struct Member
    {
        QLatin1String key;
        EkFlatJsonReader::Kind kind = EkFlatJsonReader::Null;
        qint64 number = 0;
        QString text;
    };

private:
    friend class FlatJsonPage;
    // The members of the object the reader is in, up to its end; false when it did not end well
    // (a list in it is refused).
    bool readMembers(EkFlatJsonReader &reader);
    const Member *find(const QString &key) const;

    QByteArray m_text;
    QVector<Member> m_members;
};

// A directory page of the organisation HTTP service: one object of plain members and, under
// listKey, an array of plain objects (or nothing under listKey). False (the caller reads it with
// QJsonDocument) unless the whole text is of that form: a text, number, true, false or null under
// listKey is refused too.
class EKSDK_PRIVATE_EXPORT FlatJsonPage
{
public:
    bool read(const QByteArray &text, const QString &listKey);
    const FlatJsonObject &reply() const { return m_reply; }
    const QVector<FlatJsonObject> &entries() const { return m_entries; }

private:
    bool readList(EkFlatJsonReader &reader);

    FlatJsonObject m_reply;
    QVector<FlatJsonObject> m_entries;
};

EKSDK_END_NAMESPACE

Q_DECLARE_TYPEINFO(EKSDK_NAMESPACE::FlatJsonObject::Member, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(EKSDK_NAMESPACE::FlatJsonObject, Q_MOVABLE_TYPE);
