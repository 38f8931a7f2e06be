#pragma once

#include <QString>

// One entry of a contact list: a colleague ("emp"), a customer ("crm"), a circle ("circle") or a
// backed-up phone contact (no node type).
class Contact
{
public:
    Contact(int Id, QString Name, QString Ekid, QString Phone, QString UserPic, bool Self);
    Contact(int Id, QString Name, QString Ekid, QString Phone, QString Company, QString Post, QString NodeType);
    // A copy of every field but the highlighted name.
    explicit Contact(const Contact *other);

    // The order of a full contact list: the own entry first, then by the pinyin of the name.
    static bool listedBefore(const Contact &a, const Contact &b);

    int Id() const { return m_id; }
    QString Name() const { return m_name; }
    QString highlightName() const { return m_highlightName; }
    QString Ekid() const { return m_ekid; }
    QString Phone() const { return m_phone; }
    QString UserPic() const { return m_userPic; }
    QString Pinyin() const { return m_pinyin; }
    bool Self() const { return m_self; }
    QString Company() const { return m_company; }
    QString Post() const { return m_post; }
    QString NodeType() const { return m_nodeType; }

    void setId(int id) { m_id = id; }
    // The sort key stays that of the name the contact was made with.
    void setName(const QString &name) { m_name = name; }
    void setHighlightName(const QString &name) { m_highlightName = name; }
    void setEkid(const QString &ekid) { m_ekid = ekid; }
    void setPhone(const QString &phone) { m_phone = phone; }
    void setUserPic(const QString &userPic) { m_userPic = userPic; }
    void setCompany(const QString &company) { m_company = company; }
    void setPost(const QString &post) { m_post = post; }
    void setSelf(bool self) { m_self = self; }
    void setNodeType(const QString &nodeType) { m_nodeType = nodeType; }

private:
    int m_id = 0;
    QString m_name;
    QString m_highlightName;
    QString m_ekid;
    QString m_phone;
    QString m_userPic;
    QString m_pinyin;
    bool m_self = false;
    QString m_company;
    QString m_post;
    QString m_nodeType;
};
