#pragma once

#include "eksdk_global.h"

#include <QLatin1String>

EKSDK_BEGIN_NAMESPACE

// Reads the members of one JSON object without building a JSON object, for the messages that come
// once per file chunk: values that are texts of printable ASCII without escapes, or whole numbers
// of at most 15 digits (the ones a double holds exactly). Anything else stops it, and its caller
// reads the text with the full JSON reader instead, which gives the same values where this one
// reads them.
class EKSDK_PRIVATE_EXPORT EkFlatJsonReader
{
public:
    struct Member
    {
        QLatin1String key;
        bool isText = false;
        QLatin1String text; // inside the text read
        qint64 number = 0;
    };

    // The text from begin to end, which must stay as it is while it is read.
    EkFlatJsonReader(const char *begin, const char *end);

    // The next member; false at the end of the object or at anything this reader does not read:
    // finished() tells which.
    bool next(Member *member);
    // The object was read to its end, and nothing but spaces follows it.
    bool finished() const { return m_finished; }

    // A text of 1 to 18 decimal digits, as a decimal text reads; false for any other text.
    static bool decimal(QLatin1String text, qint64 *value);

private:
    bool take(char c);
    void skipSpace();
    bool text(QLatin1String *value);
    bool number(qint64 *value);

    const char *m_at;
    const char *m_end;
    bool m_started = false;
    bool m_finished = false;
    bool m_failed = false;
};

EKSDK_END_NAMESPACE
