#pragma once

#include "contact.h"

#include <QString>
#include <QVector>

#include <memory>

struct cs_item;
struct cs_list;
class cs_searcher;

// The contacts the search box searches, in list order, with the search index over each one's
// name, phone, company and post (an index item's id is its row). Made once, on any thread (the
// tables are read through that thread's connection to the database file), then only searched, on
// one thread at a time; a change of the contacts makes a new one.
class ContactDirectory
{
public:
    // A match: the contact's row and the weight of its name (a bit per matched character).
    struct Match
    {
        int row;
        qint64 nameWeight;
    };

    // The contacts as given, in that order.
    explicit ContactDirectory(QVector<Contact> contacts);
    ~ContactDirectory();
    ContactDirectory(const ContactDirectory &) = delete;
    ContactDirectory &operator=(const ContactDirectory &) = delete;

    // The account's colleagues in the organisation with their department, listed (Contact::
    // listedBefore, equal keys in table order), then its customers there in table order.
    static QVector<Contact> colleaguesAndCustomers(const QString &file, const QString &ownEkid, const QString &orgId);
    static QVector<Contact> colleagues(const QString &file, const QString &ownEkid, const QString &orgId);
    static QVector<Contact> customers(const QString &file, const QString &ownEkid, const QString &orgId);
    // Own entry first, then by pinyin; equal keys keep their order.
    static void sortForList(QVector<Contact> &contacts);

    int count() const { return m_contacts.size(); }
    const Contact &contact(int row) const { return m_contacts.at(row); }
    const QVector<Contact> &contacts() const { return m_contacts; }

    // The matches of key by falling weight, equal weights in list order: by characters when the
    // key holds a Han character, else by pinyin letters or keypad digits. The own entry is one of
    // them: the search goes through everyone in the list.
    QVector<Match> find(const QString &key);
    // Text n (0 name, 1 phone, 2 company, 3 post) of the contact at row as the index holds it (a
    // full-width capital as ASCII lower case).
    QString indexedText(int row, int text) const;

private:
    QVector<Contact> m_contacts;
    // By row.
    QVector<cs_item *> m_items;
    cs_list *m_index;
    std::unique_ptr<cs_searcher> m_searcher;
};
