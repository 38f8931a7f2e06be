#pragma once

#include "contact.h"

#include <QHash>
#include <QPair>
#include <QVariant>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// The contacts the search box searches, in list order, with the search index over each one's
// name, phone, company and post. Made once, on any thread (the tables are read through that
// thread's connection to the database file), then only searched, on one thread at a time.
//
// A change of some colleagues makes a new directory from the one before (patched): it shares that
// one's contacts and index, leaves out the rows taken out and indexes only the colleagues added,
// and finds what a directory read anew finds, in the same order. What a directory shares is freed
// on a thread of its own once nothing holds it, when that happens on the application's thread.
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

    // The account's colleagues in the organisation with their department, listed (sortForList;
    // equal keys by user number and row id), then its customers there in table order. It knows the employee table's writes it was read
    // at (EmpTableModel::writes) when no write was under way while it read.
    static std::shared_ptr<ContactDirectory> read(const QString &file, const QString &ownEkid, const QString &orgId);
    static QVector<Contact> colleagues(const QString &file, const QString &ownEkid, const QString &orgId);
    // The colleagues among the employee rows of these ids, listed.
    static QVector<Contact> colleaguesOfRows(
        const QString &file, const QString &ownEkid, const QString &orgId, const QVector<int> &ids);
    // The user numbers of the employee rows of these ids (NULL where a row has none).
    static QHash<int, QVariant> userIdsOf(
        const QString &file, const QString &ownEkid, const QString &orgId, const QVector<int> &ids);
    static QVector<Contact> customers(const QString &file, const QString &ownEkid, const QString &orgId);
    // Own entry first, then by pinyin; equal keys keep their order.
    static void sortForList(QVector<Contact> &contacts);

    // Whether it was read by read() (or patched from such a one) at a known count of the employee
    // table's writes, and that count.
    bool knowsEmployeeWrites() const { return m_writesKnown; }
    quint64 employeeWrites() const { return m_writes; }
    // The same directory with the colleagues of the employee rows removed (id, account number)
    // taken out and the colleagues added put in, as the tables hold them at the count writes;
    // userIdsOf gives the user numbers of rows (see userIdsOf()) where the order needs them. Null
    // when this one was not read by read().
    std::shared_ptr<ContactDirectory> patched(const QVector<QPair<int, QString>> &removed, QVector<Contact> added,
        const std::function<QHash<int, QVariant>(const QVector<int> &ids)> &userIdsOf, quint64 writes) const;
    // The contacts it indexed apart from the directory it was patched from first.
    int patchedCount() const;

    int count() const;
    const Contact &contact(int row) const;
    QVector<Contact> contacts() const;

    // The matches of key by falling weight, equal weights in list order: by characters when the
    // key holds a Han character, else by pinyin letters or keypad digits. The own entry is one of
    // them: the search goes through everyone in the list.
    QVector<Match> find(const QString &key);
    // Text n (0 name, 1 phone, 2 company, 3 post) of the contact at row as the index holds it (a
    // full-width capital as ASCII lower case).
    QString indexedText(int row, int text) const;

private:
    struct Part;
    ContactDirectory() = default;

    // Where a row of the list lies: in the first part (>= 0) or in the added one (-1 - its row).
    int placeOf(int row) const { return m_places.isEmpty() ? row : m_places.at(row); }
    const Part &partOf(int place, int *row) const;

    std::shared_ptr<Part> m_base;
    std::shared_ptr<Part> m_added;
    // The first part's rows [0, m_colleagues) are its colleagues (-1: not read by read()).
    int m_colleagues = -1;
    // Only when patched: the place of each list row, and the list row of each row of a part (-1
    // where taken out).
    QVector<int> m_places;
    QVector<int> m_rowOfBase;
    QVector<int> m_rowOfAdded;
    bool m_writesKnown = false;
    quint64 m_writes = 0;
};
