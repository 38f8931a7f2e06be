/*
 * Packs and unpacks messages of two parts, a JSON text and raw data, each behind its own 16-bit
 * length. decode() reads the text, has it parsed and checked, and then reads the data;
 * peekAction() stops after the JSON. readChunkAnswer() goes another way: it walks the bytes
 * without building a QJsonObject and accepts one exact set of members. The field getters turn a
 * missing or unsuitable value into 0, an empty text or false, so a caller who must tell absence
 * from zero has to look at the JSON itself.
 */
#include "ekfilemessage.h"

#include "ekflatjsonreader.h"
#include "ekjsonnumber.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <QtEndian>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kAction = QStringLiteral("action");

void setError(EkFileMessage::DecodeError *error, EkFileMessage::DecodeError value)
{
    // The reason is optional: peekAction() passes null.
    if (error)
        *error = value;
}

// The JSON text of a payload and where its data length begins; false when J is unusable.
bool readJsonText(EkWireReader &reader, QByteArray *text, EkFileMessage::DecodeError *error)
{
    if (reader.size() < 2) {
        setError(error, EkFileMessage::TooShort);
        return false;
    }
    *text = reader.text16();
    if (reader.failed()) {
        setError(error, EkFileMessage::TruncatedJson);
        return false;
    }
    if (text->isEmpty()) {
        setError(error, EkFileMessage::ZeroJsonLength);
        return false;
    }
    // A closing NUL counted in the length is not JSON and would make the parser fail. The
    // emptiness test ran before this, so a text of one NUL passes it and ends as BadJson.
    if (text->endsWith('\0'))
        text->chop(1);
    return true;
}

// Whether the text at from begins with U+FEFF, as UTF-8 or escaped ("\\ufeff", any case).
bool byteOrderMarkAt(const QByteArray &json, int from)
{
    const char *start = json.constData() + from;
    // A quote in the last byte leaves 0 here, and the length tests then keep both comparisons from
    // reading past the end.
    const int left = json.size() - from;
    return (left >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) || (left >= 6 && qstrnicmp(start, "\\ufeff", 6) == 0);
}

// Whether a key or text of the JSON begins with U+FEFF: Qt drops the mark, from a key too, which
// then keeps its place among the others under its old name and is no longer found by value().
bool textStartsWithByteOrderMark(const QByteArray &json)
{
    bool inText = false;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        // The character after a backslash is skipped, so an escaped quote does not end the text.
        if (inText && c == '\\')
            ++i;
        else if (c == '"' && !inText && byteOrderMarkAt(json, i + 1))
            return true;
        else if (c == '"')
            inText = !inText;
    }
    return false;
}

// A key as Qt reads it: the UTF-8 bytes between its quotes, escapes decoded as QJsonDocument does.
QString keyText(const QByteArray &quoted)
{
    if (!quoted.contains('\\'))
        return QString::fromUtf8(quoted);
    // The key is wrapped in an array because a bare string is not a document for every Qt parser;
    // this way its escapes are decoded by Qt's own rules.
    return QJsonDocument::fromJson("[\"" + quoted + "\"]").array().at(0).toString();
}

// A key of plain ASCII without escapes is its text byte for byte, so such keys compare as bytes.
bool plainKey(QLatin1String quoted)
{
    for (const char c : quoted) {
        if (uchar(c) >= 0x80 || c == '\\')
            return false;
    }
    return true;
}

// The keys of one object: the plain ones as bytes (a few, looked through in turn), the others, and
// every key once the object has many, as texts.
class ObjectKeys
{
public:
    // False when the object holds the key already.
    bool insert(QLatin1String quoted)
    {
        // Byte comparison lasts until the first key with an escape or non-ASCII byte, or the 17th
        // key. From then on m_texts is not empty and every key goes there.
        if (m_texts.isEmpty() && m_plain.size() < kPlainKeys && plainKey(quoted)) {
            if (std::find(m_plain.cbegin(), m_plain.cend(), quoted) != m_plain.cend())
                return false;
            m_plain.append(quoted);
            return true;
        }
        for (const QLatin1String plain : qAsConst(m_plain))
            m_texts.insert(QString(plain));
        m_plain.clear();
        const QString key = keyText(QByteArray(quoted.data(), quoted.size()));
        if (m_texts.contains(key))
            return false;
        m_texts.insert(key);
        return true;
    }

private:
    static const int kPlainKeys = 16;
    // These are views into the JSON text, which must outlive this object.
    QVarLengthArray<QLatin1String, kPlainKeys> m_plain;
    QSet<QString> m_texts;
};

// Whether an object of the JSON text, which QJsonDocument read, holds a key twice: QJsonDocument
// keeps one of the copies, the first or the last by the object's size.
bool keyRepeated(const QByteArray &json)
{
    struct Level
    {
        bool object = false;
        // Set by "{" and by each comma of the object, cleared once the key is read, so a text
        // behind the colon is taken as a value.
        bool keyNext = false;
        ObjectKeys keys;
    };
    QVarLengthArray<Level, 4> levels;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            int end = i + 1;
            // An escape counts as two bytes. That step can pass the end of the text, which is why
            // the size below is bounded.
            while (end < json.size() && json.at(end) != '"')
                end += json.at(end) == '\\' ? 2 : 1;
            if (!levels.isEmpty() && levels.last().object && levels.last().keyNext) {
                Level &level = levels.last();
                const int size = qMin(end, json.size()) - i - 1;
                if (!level.keys.insert(QLatin1String(json.constData() + i + 1, size)))
                    return true;
                level.keyNext = false;
            }
            // Going on from the closing quote keeps brackets and commas inside a text from being
            // counted.
            i = end;
        } else if (c == '{' || c == '[') {
            // Arrays get a level too, so their commas announce no key. In {"a":[1,"a"],"a":2} the
            // "a" inside the array is ignored and the last one is the repeat.
            levels.append(Level { c == '{', c == '{', {} });
        } else if ((c == '}' || c == ']') && !levels.isEmpty()) {
            levels.removeLast();
        } else if (c == ',' && !levels.isEmpty() && levels.last().object) {
            levels.last().keyNext = true;
        }
    }
    return false;
}

bool isAscii(QLatin1String text)
{
    for (const char c : text) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

bool parseObject(const QByteArray &text, QJsonObject *object, EkFileMessage::DecodeError *error)
{
    if (textStartsWithByteOrderMark(text)) {
        setError(error, EkFileMessage::BadJson);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, EkFileMessage::BadJson);
        return false;
    }
    // An empty object is refused along with arrays, so a decoded message has at least one member.
    if (!document.isObject() || document.object().isEmpty()) {
        setError(error, EkFileMessage::NotAnObject);
        return false;
    }
    // The chunk answers' reader refuses such a text too: it never reads as one of its copies.
    if (keyRepeated(text)) {
        setError(error, EkFileMessage::BadJson);
        return false;
    }
    *object = document.object();
    return true;
}
} // namespace

EkFileMessage::EkFileMessage() = default;

EkFileMessage::EkFileMessage(const QJsonObject &json, const QByteArray &data)
    : m_json(json)
    , m_data(data)
{
}

EkFileMessage::EkFileMessage(int action, const QJsonObject &fields, const QByteArray &data)
    : m_json(fields)
    , m_data(data)
{
    // Inserted after the fields are copied, so the argument replaces any "action" they already
    // carry.
    m_json.insert(kAction, action);
}

int EkFileMessage::action() const
{
    return integer(kAction);
}

EkFileMessage &EkFileMessage::insert(const QString &key, const QJsonValue &value)
{
    m_json.insert(key, value);
    return *this;
}

qint64 EkFileMessage::number(const QString &key) const
{
    return EkJsonNumber::toInteger<qint64>(m_json.value(key)).value_or(0);
}

int EkFileMessage::integer(const QString &key) const
{
    return EkJsonNumber::toInteger<int>(m_json.value(key)).value_or(0);
}

qint64 EkFileMessage::decimal(const QString &key) const
{
    const QJsonValue value = m_json.value(key);
    // Only numbers written as text count here: "42" gives 42, while the JSON number 42 gives 0, as
    // does a text that is no number.
    return value.isString() ? value.toString().trimmed().toLongLong() : 0;
}

QString EkFileMessage::text(const QString &key) const
{
    return m_json.value(key).toString();
}

bool EkFileMessage::flag(const QString &key) const
{
    return m_json.value(key).toBool();
}

const QString EkFileMessage::LeftOutKey = QStringLiteral("leftout");

int EkFileMessage::leftOut() const
{
    // A negative count from the other side reads as 0.
    return qMax(0, integer(LeftOutKey));
}

const QString EkFileMessage::PreviousItemKey = QStringLiteral("previtem");

bool EkFileMessage::isAskAnswered(const QString &lastAnnounced) const
{
    // The member's presence is tested first because text() returns an empty string for a missing
    // one, which would differ from any non-empty lastAnnounced and pass as answered.
    return m_json.contains(PreviousItemKey) && text(PreviousItemKey) != lastAnnounced;
}

QByteArray EkFileMessage::jsonText(const QJsonObject &json)
{
    // EkFileChunkWriter looks for its members in this indented layout, one per line and four
    // spaces in; with another layout it falls back to a JSON object per chunk.
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

QByteArray EkFileMessage::encode() const
{
    const QByteArray text = jsonText(m_json);
    // The lengths travel in 16-bit fields, so a part above MaxPartSize gives an empty array
    // instead of a message.
    if (text.size() > MaxPartSize || m_data.size() > MaxPartSize)
        return QByteArray();
    EkWireWriter writer(QStringLiteral("EkFileMessage"), QStringLiteral("encode"));
    writer.text16(text).text16(m_data);
    return writer.packet();
}

EkFileMessage EkFileMessage::decode(const QByteArray &payload, DecodeError *error)
{
    // Reset first, so that a variable used for several calls does not keep an older reason.
    setError(error, NoError);
    EkWireReader reader(payload);
    QByteArray text;
    if (!readJsonText(reader, &text, error))
        return EkFileMessage();
    QJsonObject object;
    if (!parseObject(text, &object, error))
        return EkFileMessage();
    // The reader now stands right behind the JSON text, so this must follow readJsonText().
    const QByteArray data = reader.text16();
    if (reader.failed()) {
        setError(error, TruncatedData);
        return EkFileMessage();
    }
    return EkFileMessage(object, data);
}

int EkFileMessage::peekAction(const QByteArray &payload)
{
    EkWireReader reader(payload);
    QByteArray text;
    QJsonObject object;
    // -1 stands for unreadable JSON, while readable JSON without an action gives 0. The data part
    // is not looked at, so a message with truncated data still yields its action.
    if (!readJsonText(reader, &text, nullptr) || !parseObject(text, &object, nullptr))
        return -1;
    return EkFileMessage(object).action();
}

bool EkFileMessage::partSizes(const QByteArray &payload, int *jsonSize, int *dataSize)
{
    if (payload.size() < 4)
        return false;
    *jsonSize = qFromLittleEndian<quint16>(payload.constData());
    // The 4 is the two length fields. This test also keeps the next read inside the payload: a
    // text of 10 bytes needs at least 14.
    if (*jsonSize == 0 || 4 + *jsonSize > payload.size())
        return false;
    *dataSize = qFromLittleEndian<quint16>(payload.constData() + 2 + *jsonSize);
    // The parts must fill the payload exactly: 10 bytes of text and 6 of data make 20. The sizes
    // may have been written even when the result is false.
    return 4 + *jsonSize + *dataSize == payload.size();
}

bool EkFileMessage::readChunkAnswer(const QByteArray &payload, ChunkAnswer *answer)
{
    int textSize = 0, dataSize = 0;
    if (!partSizes(payload, &textSize, &dataSize) || dataSize != 0)
        return false;
    const char *bytes = payload.constData();
    // One bit per member, collected in seen, so the members may come in any order and a repeat
    // shows up.
    enum Member { Action = 1, Cid = 2, Error = 4, StartPos = 8 };
    EkFlatJsonReader json(bytes + 2, bytes + 2 + textSize);
    EkFlatJsonReader::Member member;
    int seen = 0;
    while (json.next(&member)) {
        int which = 0;
        bool read = false;
        if (member.key == QLatin1String("action")) {
            which = Action;
            read = member.kind == EkFlatJsonReader::Number && member.number == ActionUploadData;
        } else if (member.key == QLatin1String("cid")) {
            which = Cid;
            // Bytes from 0x80 up would read differently as Latin-1 than as UTF-8, so only an ASCII
            // cid is taken.
            read = member.isText() && isAscii(member.text);
            answer->cid = member.text;
        } else if (member.key == QLatin1String("error")) {
            which = Error;
            read = member.kind == EkFlatJsonReader::Number;
            answer->error = member.number;
        } else if (member.key == QLatin1String("startPos")) {
            which = StartPos;
            read = member.isText() && EkFlatJsonReader::decimal(member.text, &answer->startPos);
        }
        // An unknown key leaves read false and so ends the reading too. By then *answer may be
        // partly filled, so it counts only when the result is true.
        if (!read || (seen & which))
            return false;
        seen |= which;
    }
    // All four bits make 15; one missing member, or text the reader did not finish, refuses the
    // answer.
    return json.finished() && seen == (Action | Cid | Error | StartPos);
}

EKSDK_END_NAMESPACE
