#include "ekfilemessage.h"

#include "ekjsonnumber.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kAction = QStringLiteral("action");

void setError(EkFileMessage::DecodeError *error, EkFileMessage::DecodeError value)
{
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
    if (text->endsWith('\0'))
        text->chop(1);
    return true;
}

bool parseObject(const QByteArray &text, QJsonObject *object, EkFileMessage::DecodeError *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, EkFileMessage::BadJson);
        return false;
    }
    if (!document.isObject() || document.object().isEmpty()) {
        setError(error, EkFileMessage::NotAnObject);
        return false;
    }
    *object = document.object();
    return true;
}
// Reads a JSON text made only of what the answer to a chunk holds: one object, texts of printable
// ASCII without escapes, whole numbers in plain digits. Anything else stops it.
class FlatJsonReader
{
public:
    FlatJsonReader(const char *begin, const char *end)
        : m_at(begin)
        , m_end(end)
    {
    }

    bool take(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool text(QLatin1String *value)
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

    // At most 15 digits, so that the value is the one a double holds.
    bool number(qint64 *value)
    {
        skipSpace();
        const bool negative = m_at != m_end && *m_at == '-';
        if (negative)
            ++m_at;
        QLatin1String digits;
        if (!digitsFrom(m_at, &digits) || digits.size() > 15 || (digits.size() > 1 && digits.at(0) == QLatin1Char('0')))
            return false;
        m_at += digits.size();
        if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            return false;
        *value = negative ? -valueOf(digits) : valueOf(digits);
        return true;
    }

    // A text of 1 to 18 digits, as a decimal text reads.
    bool decimalText(qint64 *value)
    {
        QLatin1String text;
        if (!this->text(&text) || text.isEmpty() || text.size() > 18)
            return false;
        QLatin1String digits;
        if (!digitsFrom(text.data(), &digits) || digits.size() != text.size())
            return false;
        *value = valueOf(digits);
        return true;
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

private:
    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool digitsFrom(const char *from, QLatin1String *digits) const
    {
        const char *last = from;
        while (last != m_end && *last >= '0' && *last <= '9')
            ++last;
        *digits = QLatin1String(from, int(last - from));
        return last != from;
    }

    static qint64 valueOf(QLatin1String digits)
    {
        qint64 value = 0;
        for (const char c : digits)
            value = value * 10 + (c - '0');
        return value;
    }

    const char *m_at;
    const char *m_end;
};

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

QByteArray EkFileMessage::jsonText(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

QByteArray EkFileMessage::encode() const
{
    const QByteArray text = jsonText(m_json);
    if (text.size() > MaxPartSize || m_data.size() > MaxPartSize)
        return QByteArray();
    EkWireWriter writer(QStringLiteral("EkFileMessage"), QStringLiteral("encode"));
    writer.text16(text).text16(m_data);
    return writer.packet();
}

EkFileMessage EkFileMessage::decode(const QByteArray &payload, DecodeError *error)
{
    setError(error, NoError);
    EkWireReader reader(payload);
    QByteArray text;
    if (!readJsonText(reader, &text, error))
        return EkFileMessage();
    QJsonObject object;
    if (!parseObject(text, &object, error))
        return EkFileMessage();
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
    if (!readJsonText(reader, &text, nullptr) || !parseObject(text, &object, nullptr))
        return -1;
    return EkFileMessage(object).action();
}

bool EkFileMessage::readChunkAnswer(const QByteArray &payload, ChunkAnswer *answer)
{
    if (payload.size() < 4)
        return false;
    const char *bytes = payload.constData();
    const int textSize = qFromLittleEndian<quint16>(bytes);
    if (textSize == 0 || 2 + textSize + 2 != payload.size() || bytes[2 + textSize] != 0 || bytes[3 + textSize] != 0)
        return false;
    enum Member { Action = 1, Cid = 2, Error = 4, StartPos = 8 };
    FlatJsonReader json(bytes + 2, bytes + 2 + textSize);
    if (!json.take('{'))
        return false;
    int seen = 0;
    qint64 action = -1;
    do {
        QLatin1String key;
        if (!json.text(&key) || !json.take(':'))
            return false;
        int member = 0;
        bool read = false;
        if (key == QLatin1String("action")) {
            member = Action;
            read = json.number(&action);
        } else if (key == QLatin1String("cid")) {
            member = Cid;
            read = json.text(&answer->cid);
        } else if (key == QLatin1String("error")) {
            member = Error;
            read = json.number(&answer->error);
        } else if (key == QLatin1String("startPos")) {
            member = StartPos;
            read = json.decimalText(&answer->startPos);
        }
        if (!read || (seen & member))
            return false;
        seen |= member;
    } while (json.take(','));
    return json.take('}') && json.atEnd() && seen == (Action | Cid | Error | StartPos) && action == ActionUploadData;
}

EKSDK_END_NAMESPACE
