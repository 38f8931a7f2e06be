/*
 * Builds contact entries with a pinyin sort key computed from the name, copies them and orders
 * them for a list.
 */
#include "contact.h"

#include "utils.h"

// m_pinyin reads m_name because Name has been moved from; this needs m_name declared before
// m_pinyin.
Contact::Contact(int Id, QString Name, QString Ekid, QString Phone, QString UserPic, bool Self)
    : m_id(Id)
    , m_name(std::move(Name))
    , m_ekid(std::move(Ekid))
    , m_phone(std::move(Phone))
    , m_userPic(std::move(UserPic))
    , m_pinyin(Utils::getInstance()->getPinyin(m_name))
    , m_self(Self)
{
}

Contact::Contact(int Id, QString Name, QString Ekid, QString Phone, QString Company, QString Post, QString NodeType)
    : m_id(Id)
    , m_name(std::move(Name))
    , m_ekid(std::move(Ekid))
    , m_phone(std::move(Phone))
    , m_pinyin(Utils::getInstance()->getPinyin(m_name))
    , m_company(std::move(Company))
    , m_post(std::move(Post))
    , m_nodeType(std::move(NodeType))
{
}

Contact::Contact(const Contact *other)
    : Contact(*other)
{
    m_highlightName.clear();
}

bool Contact::listedBefore(const Contact &a, const Contact &b)
{
    // Equal entries give false both ways, as std::sort requires of its comparison.
    if (a.m_self != b.m_self)
        return a.m_self;
    return a.m_pinyin < b.m_pinyin;
}
