/*
 * Walks once over a text the caller owns and hands out keys and texts as views into it, without
 * copying. next() reads key, colon and value; after a List member the caller alternates
 * nextObject() with next() until nextObject() returns false, then goes on with the outer object.
 * Flags hold the position between calls, and the first thing that cannot be read sets m_failed,
 * which makes later calls return false too.
 */
#include "ekflatjsonreader.h"

EKSDK_BEGIN_NAMESPACE

namespace {

const int kMaxNumberDigits = 15;
// The largest 18-digit number is below the qint64 limit of about 9.22e18, so valueOfDigits cannot
// overflow.
const int kMaxDecimalDigits = 18;

int digitsAt(const char *from, const char *end)
{
    const char *last = from;
    while (last != end && *last >= '0' && *last <= '9')
        ++last;
    return int(last - from);
}

// Expects digits only, already checked by digitsAt: "407" goes 4, 40, 407.
qint64 valueOfDigits(const char *digits, int count)
{
    qint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (digits[i] - '0');
    return value;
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
        // C0 and C1 are left out because they could only start overlong forms, so two-byte
        // sequences need no range check below.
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
        // end - s counts the lead byte too, so it must be greater than follow.
        if (end - s <= follow)
            return false;
        for (int i = 1; i <= follow; ++i) {
            if ((s[i] & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
            code = (code << 6) | (s[i] & 0x3F);
        }
        // E0 80 80 gives 0, an overlong form, and ED A0 80 gives 0xD800, a surrogate; both are
        // refused.
        if ((follow == 2 && code < 0x800) || (follow == 3 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        s += follow + 1;
    }
    return true;
}

// Qt drops a byte order mark at the start of a text, of a key too (which is then no longer found
// by its name).
bool startsWithByteOrderMark(const char *begin, const char *end)
{
    return end - begin >= 3 && uchar(begin[0]) == 0xEF && uchar(begin[1]) == 0xBB && uchar(begin[2]) == 0xBF;
}

} // namespace

QString EkFlatJsonReader::Member::string() const
{
    return kind == Text ? QString::fromUtf8(text.data(), text.size()) : QString();
}

EkFlatJsonReader::EkFlatJsonReader(const char *begin, const char *end)
    : m_at(begin)
    , m_end(end)
{
}

bool EkFlatJsonReader::next(Member *member)
{
    // While a list is open between two objects, only nextObject() may move on; next() there ends
    // the reading as failed.
    if (m_failed || m_finished || (m_inList && !m_inElement))
        return fail();
    if (!m_started) {
        m_started = true;
        if (!take('{'))
            return fail();
    }
    // The closing brace is tried before the comma, so {"a":1,} fails: the comma is taken and key()
    // then meets the brace.
    if (take('}'))
        return endObject();
    if (!m_first && !take(','))
        return fail();
    m_first = false;
    if (!key(&member->key) || !take(':'))
        return fail();
    // Each level has its own keys, so an object in the list may repeat a key of the outer object.
    QVarLengthArray<QLatin1String, 24> &keys = m_keys[m_inElement ? 1 : 0];
    for (const QLatin1String &seen : keys) {
        if (seen == member->key)
            return fail();
    }
    keys.append(member->key);
    return value(member) || fail();
}

bool EkFlatJsonReader::nextObject()
{
    if (m_failed || !m_inList || m_inElement)
        return fail();
    if (take(']')) {
        m_inList = false;
        // The list was itself a member of the outer object, so a comma must come before the next
        // one. Entering an element had set this to true.
        m_first = false;
        return false;
    }
    if ((m_listStarted && !take(',')) || !take('{'))
        return fail();
    m_listStarted = true;
    m_inElement = true;
    m_first = true;
    // Every object of the list starts with no keys seen; otherwise the second one would fail on
    // its first repeated name.
    m_keys[1].clear();
    return true;
}

bool EkFlatJsonReader::endObject()
{
    if (m_inElement) {
        m_inElement = false;
        return false;
    }
    // Only the outer object gets here; anything but white space after its brace turns the end into
    // a failure.
    skipSpace();
    m_finished = m_at == m_end;
    m_failed = !m_finished;
    return false;
}

bool EkFlatJsonReader::value(Member *member)
{
    skipSpace();
    if (m_at == m_end)
        return false;
    // Callers may pass the same Member again, so values of the member before are cleared first.
    member->text = QLatin1String();
    member->number = 0;
    switch (*m_at) {
    case '"':
        member->kind = Text;
        return text(&member->text);
    case 't':
        member->kind = True;
        return literal(QLatin1String("true"));
    case 'f':
        member->kind = False;
        return literal(QLatin1String("false"));
    case 'n':
        member->kind = Null;
        return literal(QLatin1String("null"));
    case '[':
        // Lists hold objects, one list level below the outer object.
        if (m_inElement)
            return false;
        // Only the bracket is consumed here; the objects are left to nextObject().
        ++m_at;
        member->kind = List;
        m_inList = true;
        m_listStarted = false;
        return true;
    default:
        member->kind = Number;
        return number(&member->number);
    }
}

// Leading zeros are allowed, unlike in number(): "007" gives 7. A sign or a space is refused.
bool EkFlatJsonReader::decimal(QLatin1String text, qint64 *value)
{
    if (text.isEmpty() || text.size() > kMaxDecimalDigits
        || digitsAt(text.data(), text.data() + text.size()) != text.size())
        return false;
    *value = valueOfDigits(text.data(), text.size());
    return true;
}

// Once the outer object has ended well, a further call returns false but does not turn finished
// into failed.
bool EkFlatJsonReader::fail()
{
    m_failed = !m_finished;
    return false;
}

bool EkFlatJsonReader::take(char c)
{
    skipSpace();
    if (m_at == m_end || *m_at != c)
        return false;
    ++m_at;
    return true;
}

void EkFlatJsonReader::skipSpace()
{
    while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
}

bool EkFlatJsonReader::key(QLatin1String *value)
{
    if (!text(value))
        return false;
    // text() has already refused control characters; with the rest held to ASCII, comparing keys
    // byte by byte is exact.
    for (const char c : *value) {
        if (uchar(c) >= 0x7f)
            return false;
    }
    return true;
}

bool EkFlatJsonReader::text(QLatin1String *value)
{
    if (!take('"'))
        return false;
    const char *begin = m_at;
    bool ascii = true;
    for (; m_at != m_end && *m_at != '"'; ++m_at) {
        const uchar c = uchar(*m_at);
        // With backslashes refused, no quote can be escaped, so the first one ends the text and
        // the view needs no decoding.
        if (c < 0x20 || c == '\\')
            return false;
        ascii = ascii && c < 0x80;
    }
    if (m_at == m_end)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(begin);
    // Pure ASCII texts skip this second pass over the bytes.
    if (!ascii && (startsWithByteOrderMark(begin, m_at) || !validUtf8(bytes, bytes + (m_at - begin))))
        return false;
    *value = QLatin1String(begin, int(m_at - begin));
    ++m_at;
    return true;
}

bool EkFlatJsonReader::number(qint64 *value)
{
    const bool negative = m_at != m_end && *m_at == '-';
    if (negative)
        ++m_at;
    const int digits = digitsAt(m_at, m_end);
    // "0" and "-0" pass, "012" does not, as JSON allows no leading zero.
    if (digits == 0 || digits > kMaxNumberDigits || (digits > 1 && *m_at == '0'))
        return false;
    const qint64 magnitude = valueOfDigits(m_at, digits);
    m_at += digits;
    // "1.5" and "1e3" stop the reader here. Other trailing characters, as in "12x", are caught by
    // the next call, which expects a comma or a bracket.
    if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

bool EkFlatJsonReader::literal(QLatin1String word)
{
    // The length is checked first so that the comparison stays inside the text.
    if (m_end - m_at < word.size() || QLatin1String(m_at, word.size()) != word)
        return false;
    m_at += word.size();
    return true;
}

EKSDK_END_NAMESPACE
