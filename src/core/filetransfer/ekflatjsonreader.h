#pragma once

#include "eksdk_global.h"

#include <QLatin1String>
#include <QString>
#include <QVarLengthArray>

EKSDK_BEGIN_NAMESPACE

// Reads the members of a JSON object without building a JSON object, for the texts that come in
// great numbers (a message per file chunk, a directory page of thousands of employees): texts
// without escapes or control characters, whole numbers of at most 15 digits (the ones a double
// holds exactly), true, false and null, and lists of such objects where the caller takes them.
// Keys are printable ASCII. Whatever it reads it reads as QJsonDocument does; anything else stops
// it, a key that comes twice in one object too (QJsonDocument keeps the first or the last copy,
// depending on the object's size), and the caller reads the text with QJsonDocument instead.
class EKSDK_PRIVATE_EXPORT EkFlatJsonReader
{
public:
    enum Kind { Text, Number, True, False, Null, List };

    struct Member
    {
        QLatin1String key;
        Kind kind = Null;
        QLatin1String text; // a text's UTF-8 bytes, inside the text read
        qint64 number = 0;

        bool isText() const { return kind == Text; }
        // A text as QJsonValue::toString gives it; a null text for any other kind.
        QString string() const;
    };

    // The text from begin to end, which must stay as it is while it is read.
    EkFlatJsonReader(const char *begin, const char *end);

    // The next member of the object being read; false at its end or at anything this reader does
    // not read: finished() and failed() tell which.
    bool next(Member *member);
    // After a member of kind List: enters the list's next object, whose members next() gives
    // until its end; false at the end of the list (next() then goes on with the object holding it)
    // or at anything this reader does not read.
    bool nextObject();
    // The outer object was read to its end, and nothing but spaces follows it.
    bool finished() const { return m_finished; }
    bool failed() const { return m_failed; }

    // A text of 1 to 18 decimal digits, as a decimal text reads; false for any other text.
    static bool decimal(QLatin1String text, qint64 *value);

private:
    bool fail();
    bool take(char c);
    void skipSpace();
    bool key(QLatin1String *value);
    bool text(QLatin1String *value);
    bool number(qint64 *value);
    bool literal(QLatin1String word);
    bool value(Member *member);
    // The object being read ends here; false as next() gives it.
    bool endObject();

    const char *m_at;
    const char *m_end;
    bool m_started = false;
    bool m_first = true; // no member of the object being read yet
    bool m_inList = false;
    bool m_listStarted = false;
    bool m_inElement = false; // reading an object of the list
    bool m_finished = false;
    bool m_failed = false;
    // The keys of the outer object and of the list's object being read.
    QVarLengthArray<QLatin1String, 24> m_keys[2];
};

EKSDK_END_NAMESPACE
