/*
 * Reads flat JSON in one forward pass of an EkFlatJsonReader over the text's own bytes.
 * FlatJsonPage is a friend of FlatJsonObject, so one reader can go through the outer object, into
 * its list and back out, filling the objects' members directly. Keys are views into the stored
 * text, so the text is kept before reading starts and must stay unchanged as long as the members
 * live. A failed read can leave the members gathered so far, so only the return value tells
 * whether the contents count.
 */
#include "flatjson.h"

EKSDK_BEGIN_NAMESPACE

namespace {
// Room for an employee's members without growing.
const int kMembersAtFirst = 16;

FlatJsonObject::Member memberOf(const EkFlatJsonReader::Member &read)
{
    FlatJsonObject::Member member;
    member.key = read.key;
    member.kind = read.kind;
    member.number = read.number;
    member.text = read.string();
    return member;
}
} // namespace

bool FlatJsonObject::readMembers(EkFlatJsonReader &reader)
{
    m_members.clear();
    m_members.reserve(kMembersAtFirst);
    EkFlatJsonReader::Member member;
    while (reader.next(&member)) {
        if (member.kind == EkFlatJsonReader::List)
            return false;
        m_members.append(memberOf(member));
    }
    // next() gives false both at the object's end and on an error; failed() tells the two apart.
    return !reader.failed();
}

bool FlatJsonObject::read(const QByteArray &text)
{
    m_text = text;
    EkFlatJsonReader reader(m_text.constData(), m_text.constData() + m_text.size());
    return readMembers(reader) && reader.finished();
}

const FlatJsonObject::Member *FlatJsonObject::find(const QString &key) const
{
    for (const Member &member : m_members) {
        // A Latin-1 byte is one QString unit, so a differing size rules a key out before any
        // character is compared.
        if (member.key.size() == key.size() && member.key == key)
            return &member;
    }
    return nullptr;
}

QString FlatJsonObject::string(const QString &key) const
{
    const Member *member = find(key);
    return member && member->kind == EkFlatJsonReader::Text ? member->text : QString();
}

QJsonValue FlatJsonObject::value(const QString &key) const
{
    const Member *member = find(key);
    if (!member)
        return QJsonValue(QJsonValue::Undefined);
    switch (member->kind) {
    case EkFlatJsonReader::Text:
        return QJsonValue(member->text);
    case EkFlatJsonReader::Number:
        return QJsonValue(member->number);
    case EkFlatJsonReader::True:
        return QJsonValue(true);
    case EkFlatJsonReader::False:
        return QJsonValue(false);
    case EkFlatJsonReader::Null:
    case EkFlatJsonReader::List:
        break;
    }
    // Both reads refuse to store a List, so what arrives here is a JSON null; a missing key gave
    // Undefined above.
    return QJsonValue(QJsonValue::Null);
}

bool FlatJsonObject::contains(const QString &key) const
{
    return find(key) != nullptr;
}

QStringList FlatJsonObject::keys() const
{
    QStringList keys;
    for (const Member &member : m_members)
        keys << member.key;
    return keys;
}

bool FlatJsonPage::read(const QByteArray &text, const QString &listKey)
{
    m_entries.clear();
    m_reply.m_text = text;
    m_reply.m_members.clear();
    const QByteArray &kept = m_reply.m_text;
    EkFlatJsonReader reader(kept.constData(), kept.constData() + kept.size());
    EkFlatJsonReader::Member member;
    while (reader.next(&member)) {
        const bool underListKey = member.key == listKey;
        if (member.kind != EkFlatJsonReader::List) {
            if (underListKey)
                return false;
            m_reply.m_members.append(memberOf(member));
            continue;
        }
        // With listKey "list", {"v":1,"list":[{"a":2}]} gives the reply one member, v, and one
        // entry.
        if (!underListKey || !readList(reader))
            return false;
    }
    return reader.finished();
}

bool FlatJsonPage::readList(EkFlatJsonReader &reader)
{
    while (reader.nextObject()) {
        m_entries.append(FlatJsonObject());
        FlatJsonObject &entry = m_entries.last();
        // Implicit sharing: the entry holds the same buffer without copying it, and its keys stay
        // valid even in an entry copied out of the page.
        entry.m_text = m_reply.m_text;
        if (!entry.readMembers(reader))
            return false;
    }
    return !reader.failed();
}

EKSDK_END_NAMESPACE
