/*
 * Reads a JSON answer piece by piece and hands its list entries on before the answer is complete.
 * feed appends the bytes to m_text and moves through the states Head, Entries and Tail, with m_pos
 * marking where reading goes on; finish makes the last page. Whatever does not fit this path
 * switches to Whole, where the bytes are only gathered and finish reads the complete text through
 * EnterpriseHttp::directoryPage. For that reason m_text is never shortened. Bytes must be fed in
 * order of arrival, with finish called after the last of them.
 */
#include "directorypagestream.h"

#include "ekreplylimit.h"
#include "ekutils.h"
#include "flatjson.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const int kPageListed = 100;
// Both values are negative, so neither can be mistaken for an index, and valueEnd can pass on a
// failed stringEnd by testing for less than 0.
const int kValueIncomplete = -1;
const int kNotAValue = -2;

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What may stand in a number or a literal (true, false, null).
bool isJsonWordByte(char c)
{
    // Wider than JSON on purpose of finding the end only: 12abc passes as one word here and is
    // refused later, when the text is parsed.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+'
        || c == '.';
}
} // namespace

// m_makeList is declared before m_entries and so is initialised first; m_entries calls the member,
// as the parameter has been moved from. Keep that order in the class.
DirectoryPageStream::DirectoryPageStream(QString replyListKey, QString mapListKey, EnterpriseHttp::EntryListMaker makeList)
    : m_replyListKey(std::move(replyListKey))
    , m_mapListKey(std::move(mapListKey))
    , m_makeList(std::move(makeList))
    , m_entries(m_makeList())
{
}

QList<QVariantMap> DirectoryPageStream::feed(const QByteArray &bytes)
{
    QList<QVariantMap> parts;
    m_text += bytes;
    // The states are tested one after another, so a single call can go from Head to Tail when the
    // bytes hold the whole list. In Whole none of the tests apply and the bytes just wait for
    // finish.
    if (m_state == Head && !readHead())
        return parts;
    if (m_state == Entries)
        readEntries(&parts);
    if (m_state == Tail) {
        skipSpace();
        // Members after the list: the whole answer is read as a document at its end.
        if (m_pos < m_text.size() && m_text.at(m_pos) != '}')
            m_state = Whole;
    }
    return parts;
}

bool DirectoryPageStream::finish(QVariantMap *page)
{
    // The short way needs the closing brace with nothing but space after it. An answer that stops
    // right after the list lacks the brace and is read whole below.
    if (m_state == Tail) {
        skipSpace();
        const bool closed = take('}');
        skipSpace();
        if (closed && m_pos == m_text.size() && !m_broken) {
            *page = takePart(false);
            return true;
        }
    }
    if (!EnterpriseHttp::directoryPage(m_text, m_replyListKey, m_mapListKey, m_makeList, page)) {
        if (!m_partsHanded)
            return false;
        page->insert(QStringLiteral("result"), -1);
    }
    // The whole reading starts again at the first byte, so it can hold entries that earlier parts
    // already brought. The flag tells the receiver that those parts no longer count.
    if (m_partsHanded)
        page->insert(QStringLiteral("partsDropped"), true);
    return true;
}

bool DirectoryPageStream::unfinishedTooLong() const
{
    // In Head all the bytes count, however many members they hold. In Entries only those from
    // m_pos on do, which after feed is the unfinished entry, so a long list does not reach the
    // limit by its length alone.
    switch (m_state) {
    case Head:
        return m_text.size() > EkReplyLimit::DirectoryEntryBytes;
    case Entries:
        return m_text.size() - m_pos > EkReplyLimit::DirectoryEntryBytes;
    default:
        return false;
    }
}

// The members up to the list; true once the list is reached and the answer says it is listed.
bool DirectoryPageStream::readHead()
{
    if (m_pos == 0) {
        skipSpace();
        if (m_pos == m_text.size())
            return false;
        if (!take('{')) {
            m_state = Whole;
            return false;
        }
    }
    for (;;) {
        // When the bytes run out inside a member, m_pos returns here and the member is read again
        // from its key. With "orgid":1 at the end of the bytes the 1 may still become 12, so it is
        // not accepted yet.
        const int start = m_pos;
        skipSpace();
        if (m_pos == m_text.size()) {
            m_pos = start;
            return false;
        }
        const int keyEnd = m_text.at(m_pos) == '"' ? stringEnd(m_pos) : kNotAValue;
        if (keyEnd == kValueIncomplete) {
            m_pos = start;
            return false;
        }
        if (keyEnd == kNotAValue) {
            m_state = Whole;
            return false;
        }
        // keyEnd lies past the closing quote: for "orgid" starting at 1 it is 8, and the key is
        // the 5 bytes from 2. Escapes in a key are not decoded.
        const QByteArray key = m_text.mid(m_pos + 1, keyEnd - m_pos - 2);
        const int keyStart = m_pos;
        m_pos = keyEnd;
        skipSpace();
        if (m_pos == m_text.size()) {
            m_pos = start;
            return false;
        }
        if (!take(':')) {
            m_state = Whole;
            return false;
        }
        skipSpace();
        if (m_pos == m_text.size()) {
            m_pos = start;
            return false;
        }
        // The list is entered at its bracket and not measured with valueEnd, which would wait for
        // its last byte.
        if (QLatin1String(key) == m_replyListKey) {
            if (!take('[')) {
                m_state = Whole;
                return false;
            }
            break;
        }
        const int end = valueEnd(m_pos);
        if (end == kValueIncomplete) {
            m_pos = start;
            return false;
        }
        if (end == kNotAValue) {
            m_state = Whole;
            return false;
        }
        // m_head starts as a lone brace, so a size of 1 means no member yet and no comma. The
        // closing brace is added only for parsing.
        m_head += (m_head.size() > 1 ? "," : "") + m_text.mid(keyStart, end - keyStart);
        m_pos = end;
        skipSpace();
        if (m_pos == m_text.size()) {
            // The separator is read again with the next member.
            m_pos = end;
            return false;
        }
        if (!take(',')) {
            // The object ends without the list, or is no object: read whole at the end.
            m_state = Whole;
            return false;
        }
    }
    // Only members before the list are known here. If success or status comes after it, the check
    // fails and the answer is read whole at its end.
    QJsonParseError error;
    const QJsonObject head = QJsonDocument::fromJson(m_head + '}', &error).object();
    if (error.error != QJsonParseError::NoError || !head.value(QStringLiteral("success")).toBool(false)
        || head.value(QStringLiteral("status")).toInt() != kPageListed) {
        m_state = Whole;
        return false;
    }
    // The date and orgid must be set before the first entry is read, because addEntry passes the
    // date on with every entry. A date that cannot be read becomes 0.
    const QDateTime sent = QDateTime::fromString(head.value(QStringLiteral("Senddate")).toString(),
        QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    m_lastDate = sent.isValid() ? EkUtils::datetimeToDouble(sent) : 0.0;
    m_orgId = head.value(QStringLiteral("orgid")).toInt();
    m_state = Entries;
    return true;
}

bool DirectoryPageStream::readEntries(QList<QVariantMap> *parts)
{
    for (;;) {
        // The position is kept from before the comma, so an entry that is still incomplete is
        // retried together with its separator.
        const int start = m_pos;
        skipSpace();
        if (m_pos == m_text.size()) {
            m_pos = start;
            return true;
        }
        // Tested before the comma, which lets an empty list end here. A bracket after a comma
        // reaches valueEnd instead, is no value, and breaks the stream.
        if (take(']')) {
            m_state = Tail;
            return true;
        }
        if (m_anyEntry) {
            if (!take(',')) {
                m_broken = true;
                m_state = Whole;
                return false;
            }
            skipSpace();
        }
        const int end = m_pos < m_text.size() ? valueEnd(m_pos) : kValueIncomplete;
        if (end == kValueIncomplete) {
            m_pos = start;
            return true;
        }
        if (end == kNotAValue) {
            m_broken = true;
            m_state = Whole;
            return false;
        }
        addEntry(m_text.mid(m_pos, end - m_pos));
        m_pos = end;
        if (m_broken) {
            m_state = Whole;
            return false;
        }
        // Checked after each entry, so one large feed can yield several parts. If every entry adds
        // one, 4500 entries make two parts of 2000 and leave 500 for the last page.
        if (m_entries->size() >= PartEntries)
            parts->append(takePart(true));
    }
}

void DirectoryPageStream::addEntry(const QByteArray &text)
{
    FlatJsonObject flat;
    if (flat.read(text)) {
        m_entries->add(flat, m_lastDate, &m_parentNo);
    } else {
        // Read as the answer's document would read it; an entry that is no object is left to it.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            m_broken = true;
            return;
        }
        m_entries->add(document.object(), m_lastDate, &m_parentNo);
    }
    // Set only once an entry was added: from then on a comma is required before the next one, and
    // pages carry parentno.
    m_anyEntry = true;
}

QVariantMap DirectoryPageStream::takePart(bool more)
{
    QVariantMap page { { QStringLiteral("result"), kPageListed }, { QStringLiteral("orgid"), m_orgId },
        { m_mapListKey, m_entries->take() } };
    if (m_anyEntry)
        page.insert(QStringLiteral("parentno"), m_parentNo);
    if (more) {
        page.insert(QStringLiteral("more"), true);
        m_partsHanded = true;
    }
    return page;
}

// from is the index of the opening quote. A backslash skips the byte after it, so in "a\"b" the
// quote at 3 is passed over and the result is 6. Bytes of multi-byte UTF-8 characters never equal
// a quote or backslash.
int DirectoryPageStream::stringEnd(int from) const
{
    for (int i = from + 1; i < m_text.size(); ++i) {
        const char c = m_text.at(i);
        if (c == '\\')
            ++i;
        else if (c == '"')
            return i + 1;
    }
    return kValueIncomplete;
}

// from must lie inside the text. Brackets are counted without matching their kinds, which the
// parser checks later, and strings are jumped over: {"a":"}"} ends at 9, not at the brace inside
// the string. Nothing is remembered between calls, so an incomplete value is scanned again from
// its start.
int DirectoryPageStream::valueEnd(int from) const
{
    const char first = m_text.at(from);
    if (first == '"')
        return stringEnd(from);
    if (first == '{' || first == '[') {
        int depth = 0;
        for (int i = from; i < m_text.size(); ++i) {
            const char c = m_text.at(i);
            if (c == '"') {
                const int end = stringEnd(i);
                if (end < 0)
                    return end;
                i = end - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return kValueIncomplete;
    }
    int i = from;
    while (i < m_text.size() && isJsonWordByte(m_text.at(i)))
        ++i;
    if (i == from)
        return kNotAValue;
    // A number or word may go on in the next bytes.
    return i == m_text.size() ? kValueIncomplete : i;
}

void DirectoryPageStream::skipSpace()
{
    while (m_pos < m_text.size() && isJsonSpace(m_text.at(m_pos)))
        ++m_pos;
}

bool DirectoryPageStream::take(char c)
{
    if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
        ++m_pos;
        return true;
    }
    return false;
}

EKSDK_END_NAMESPACE
