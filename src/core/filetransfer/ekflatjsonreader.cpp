#include "ekflatjsonreader.h"

EKSDK_BEGIN_NAMESPACE

namespace {

const int kMaxNumberDigits = 15;
const int kMaxDecimalDigits = 18;

int digitsAt(const char *from, const char *end)
{
    const char *last = from;
    while (last != end && *last >= '0' && *last <= '9')
        ++last;
    return int(last - from);
}

qint64 valueOfDigits(const char *digits, int count)
{
    qint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (digits[i] - '0');
    return value;
}

} // namespace

EkFlatJsonReader::EkFlatJsonReader(const char *begin, const char *end)
    : m_at(begin)
    , m_end(end)
{
}

bool EkFlatJsonReader::next(Member *member)
{
    if (m_failed || m_finished)
        return false;
    const bool first = !m_started;
    m_started = true;
    if (first ? !take('{') : !take(',')) {
        // The end of the object, or something this reader does not read.
        m_finished = !first && take('}');
        if (m_finished) {
            skipSpace();
            m_finished = m_at == m_end;
        }
        m_failed = !m_finished;
        return false;
    }
    if (!text(&member->key) || !take(':')) {
        m_failed = true;
        return false;
    }
    skipSpace();
    member->isText = m_at != m_end && *m_at == '"';
    if (!(member->isText ? text(&member->text) : number(&member->number))) {
        m_failed = true;
        return false;
    }
    return true;
}

bool EkFlatJsonReader::decimal(QLatin1String text, qint64 *value)
{
    if (text.isEmpty() || text.size() > kMaxDecimalDigits
        || digitsAt(text.data(), text.data() + text.size()) != text.size())
        return false;
    *value = valueOfDigits(text.data(), text.size());
    return true;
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

bool EkFlatJsonReader::text(QLatin1String *value)
{
    if (!take('"'))
        return false;
    const char *begin = m_at;
    for (; m_at != m_end && *m_at != '"'; ++m_at) {
        const uchar c = uchar(*m_at);
        if (c < 0x20 || c >= 0x7f || c == '\\')
            return false;
    }
    if (m_at == m_end)
        return false;
    *value = QLatin1String(begin, int(m_at - begin));
    ++m_at;
    return true;
}

bool EkFlatJsonReader::number(qint64 *value)
{
    skipSpace();
    const bool negative = m_at != m_end && *m_at == '-';
    if (negative)
        ++m_at;
    const int digits = digitsAt(m_at, m_end);
    if (digits == 0 || digits > kMaxNumberDigits || (digits > 1 && *m_at == '0'))
        return false;
    const qint64 magnitude = valueOfDigits(m_at, digits);
    m_at += digits;
    if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

EKSDK_END_NAMESPACE
