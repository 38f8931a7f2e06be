#include "flatjson.h"

#include <QLatin1String>

EKSDK_BEGIN_NAMESPACE

namespace {

// Whole numbers of up to 15 digits: QJsonDocument keeps them as 64-bit integers, exactly.
const int kMaxDigits = 15;
// Room for an employee's members without growing.
const int kMembersAtFirst = 16;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Well-formed UTF-8 as QJsonDocument requires it: no overlong forms, no surrogates, nothing past
// U+10FFFF, no cut sequence.
bool validUtf8(const uchar *s, const uchar *end)
{
    while (s < end) {
        const uchar c = *s;
        if (c < 0x80) {
            ++s;
            continue;
        }
        int follow = 0;
        uint code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - s <= follow)
            return false;
        for (int i = 1; i <= follow; ++i) {
            if ((s[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i] & 0x3F);
        }
        if ((follow == 2 && code < 0x800) || (follow == 3 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        s += follow + 1;
    }
    return true;
}

} // namespace

class FlatJsonReader
{
public:
    explicit FlatJsonReader(const QByteArray &text)
        : m_text(text)
        , m_p(text.constData())
        , m_end(text.constData() + text.size())
    {
    }

    // The object at the position; under listKey (when given) an array of plain objects into list.
    bool readObject(FlatJsonObject &out, const QString *listKey = nullptr, QVector<FlatJsonObject> *list = nullptr)
    {
        skipSpace();
        if (!take('{'))
            return false;
        out.m_text = m_text;
        out.m_members.clear();
        out.m_members.reserve(kMembersAtFirst);
        skipSpace();
        if (take('}'))
            return true;
        bool listRead = false;
        for (;;) {
            skipSpace();
            FlatJsonObject::Member member;
            bool ascii = true;
            if (!take('"') || !readString(&member.key, &member.keySize, &ascii) || !ascii)
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            if (listKey && QLatin1String(member.key, member.keySize) == *listKey) {
                // The list once, as an array: any other form QJsonDocument reads its own way.
                if (listRead || !take('[') || !readArray(*list))
                    return false;
                listRead = true;
            } else {
                if (!readValue(member))
                    return false;
                out.m_members.append(std::move(member));
            }
            skipSpace();
            if (take(','))
                continue;
            return take('}');
        }
    }

    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool take(char c)
    {
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    // A text without escapes or control characters, after its opening quote; a leading byte order
    // mark is refused too.
    bool readString(const char **start, int *size, bool *ascii)
    {
        const char *begin = m_p;
        while (m_p < m_end && *m_p != '"') {
            const uchar c = uchar(*m_p);
            if (c == '\\' || c < 0x20)
                return false;
            if (c >= 0x80)
                *ascii = false;
            ++m_p;
        }
        if (m_p == m_end)
            return false;
        *start = begin;
        *size = int(m_p - begin);
        ++m_p;
        if (*ascii)
            return true;
        const auto *bytes = reinterpret_cast<const uchar *>(begin);
        const bool byteOrderMark = *size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
        return !byteOrderMark && validUtf8(bytes, bytes + *size);
    }

    bool readValue(FlatJsonObject::Member &member)
    {
        if (take('"')) {
            const char *start = nullptr;
            int size = 0;
            bool ascii = true;
            if (!readString(&start, &size, &ascii))
                return false;
            member.kind = FlatJsonObject::Member::Text;
            member.text = ascii ? QString::fromLatin1(start, size) : QString::fromUtf8(start, size);
            return true;
        }
        if (literal("true"))
            member.kind = FlatJsonObject::Member::True;
        else if (literal("false"))
            member.kind = FlatJsonObject::Member::False;
        else if (literal("null"))
            member.kind = FlatJsonObject::Member::Null;
        else
            return readNumber(member);
        return true;
    }

    bool literal(const char *word)
    {
        const qsizetype size = qstrlen(word);
        if (m_end - m_p < size || qstrncmp(m_p, word, size) != 0)
            return false;
        m_p += size;
        return true;
    }

    bool readNumber(FlatJsonObject::Member &member)
    {
        const bool negative = take('-');
        const char *digits = m_p;
        if (take('0')) {
            // a lone zero
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        const int count = int(m_p - digits);
        if (count == 0 || count > kMaxDigits)
            return false;
        if (m_p < m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E' || isDigit(*m_p)))
            return false;
        qint64 number = 0;
        for (const char *d = digits; d < m_p; ++d)
            number = number * 10 + (*d - '0');
        member.kind = FlatJsonObject::Member::Number;
        member.number = negative ? -number : number;
        return true;
    }

    bool readArray(QVector<FlatJsonObject> &list)
    {
        skipSpace();
        if (take(']'))
            return true;
        for (;;) {
            list.append(FlatJsonObject());
            if (!readObject(list.last()))
                return false;
            skipSpace();
            if (take(','))
                continue;
            return take(']');
        }
    }

    const QByteArray &m_text;
    const char *m_p;
    const char *m_end;
};

bool FlatJsonObject::read(const QByteArray &text)
{
    FlatJsonReader reader(text);
    return reader.readObject(*this) && reader.atEnd();
}

const FlatJsonObject::Member *FlatJsonObject::find(const QString &key) const
{
    // The last of a repeated key, as QJsonDocument keeps it.
    for (int i = m_members.size() - 1; i >= 0; --i) {
        const Member &member = m_members.at(i);
        if (member.keySize == key.size() && QLatin1String(member.key, member.keySize) == key)
            return &member;
    }
    return nullptr;
}

QString FlatJsonObject::string(const QString &key) const
{
    const Member *member = find(key);
    return member && member->kind == Member::Text ? member->text : QString();
}

QJsonValue FlatJsonObject::value(const QString &key) const
{
    const Member *member = find(key);
    if (!member)
        return QJsonValue(QJsonValue::Undefined);
    switch (member->kind) {
    case Member::Text:
        return QJsonValue(member->text);
    case Member::Number:
        return QJsonValue(member->number);
    case Member::True:
        return QJsonValue(true);
    case Member::False:
        return QJsonValue(false);
    case Member::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

bool FlatJsonObject::contains(const QString &key) const
{
    return find(key) != nullptr;
}

bool FlatJsonPage::read(const QByteArray &text, const QString &listKey)
{
    m_entries.clear();
    FlatJsonReader reader(text);
    return reader.readObject(m_reply, &listKey, &m_entries) && reader.atEnd();
}

EKSDK_END_NAMESPACE
