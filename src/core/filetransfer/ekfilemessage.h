#pragma once

#include "ekfiletranstypes.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// One action message of the file-server protocol, the payload of one service frame, spoken with
// the file server and between two clients on a direct link. Little-endian:
//   u16 J | J bytes JSON text (UTF-8, one object) | u16 D | D bytes data (file bytes of a chunk)
// The JSON text is written indented (four spaces, one member per line, keys in ascending order,
// a line feed after the closing brace); any valid JSON object text is read except one holding a key
// twice in one object, which the chunk answers' reader refuses too.
class EKSDK_PRIVATE_EXPORT EkFileMessage
{
public:
    enum DecodeError {
        NoError = 0,
        TooShort, // fewer than two bytes
        ZeroJsonLength,
        TruncatedJson, // J runs past the payload
        TruncatedData, // no data length, or D runs past the payload
        BadJson, // not parseable, or a key twice in one object
        NotAnObject, // valid JSON, but an array, or an object without members
    };

    // Largest data part of a chunk, and the "packageSize" every announcement carries.
    static constexpr int ChunkSize = 32000;
    // Largest JSON text and data part the 16-bit length fields can carry.
    static constexpr int MaxPartSize = 0xFFFF;

    EkFileMessage();
    explicit EkFileMessage(const QJsonObject &json, const QByteArray &data = QByteArray());
    // The fields with "action" set to action.
    EkFileMessage(int action, const QJsonObject &fields, const QByteArray &data = QByteArray());

    // "action" as an integer; missing or not a number reads as 0.
    int action() const;

    const QJsonObject &json() const { return m_json; }
    void setJson(const QJsonObject &json) { m_json = json; }
    const QByteArray &data() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }

    bool contains(const QString &key) const { return m_json.contains(key); }
    QJsonValue value(const QString &key) const { return m_json.value(key); }
    EkFileMessage &insert(const QString &key, const QJsonValue &value);

    // Typed reads, each in the one form the protocol gives the member; any other form reads as 0,
    // the empty text or false. A number that is not finite or does not fit the type reads as 0.
    qint64 number(const QString &key) const; // a JSON number
    int integer(const QString &key) const; // a JSON number within int's range
    qint64 decimal(const QString &key) const; // a decimal text, e.g. "startPos" in an answer
    QString text(const QString &key) const;
    bool flag(const QString &key) const;

    // The announcement of a folder (action 10, item type 2) counts the entries its sender left out,
    // changed since they were listed, under "leftout" when there are any. Read: 0 when missing or
    // below 0.
    static const QString LeftOutKey;
    int leftOut() const;

    // A receiver's ask for the next folder entry (action 10) names the entry it follows under
    // "previtem" (the relative path, empty after the folder's own announcement), so that an ask
    // sent again over the direct link is told from a new one.
    static const QString PreviousItemKey;
    // Whether this ask follows another entry than the one the sender announced last: one it has
    // answered already, sent again. An ask that names none (an older peer's) is always new.
    bool isAskAnswered(const QString &lastAnnounced) const;

    // The payload bytes; null when the JSON text or the data part is longer than 65535 bytes.
    QByteArray encode() const;

    // One received payload. A JSON text ending in one NUL byte is accepted; bytes after the data
    // part are ignored. On an error the result holds no members and error says why.
    static EkFileMessage decode(const QByteArray &payload, DecodeError *error = nullptr);

    // The indented JSON text of an object, as encode() writes it.
    static QByteArray jsonText(const QJsonObject &json);

    // The action of an encoded message without decoding the data part; -1 when unreadable.
    static int peekAction(const QByteArray &payload);

    // The file server's answer to one chunk of an upload, read without a JSON object (one comes
    // for every 32000 bytes): an action 4 message whose JSON text is one object of exactly the
    // members "action", "cid", "error" and "startPos" (a decimal text), in any order and spacing,
    // and whose data part is empty. Any other message, well formed or not, is not read here (false)
    // and goes the way of decode(), which gives the same values where this reads them.
    struct ChunkAnswer
    {
        qint64 error = 0;
        qint64 startPos = 0;
        QLatin1String cid; // inside the payload read; ASCII without escapes
    };
    static bool readChunkAnswer(const QByteArray &payload, ChunkAnswer *answer);

    // The sizes of a payload's JSON text (at 2) and data part (at 4 + *jsonSize); false unless both
    // are there and make up the whole payload, the JSON text not empty.
    static bool partSizes(const QByteArray &payload, int *jsonSize, int *dataSize);

    bool operator==(const EkFileMessage &other) const { return m_json == other.m_json && m_data == other.m_data; }

private:
    QJsonObject m_json;
    QByteArray m_data;
};

EKSDK_END_NAMESPACE
