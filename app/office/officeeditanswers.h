#pragma once

#include "pendinganswers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The edits of one kind of office record (plans, schedules) and their answers. An answer names the
// kind of change and the record (a new record's answer gives only the id the service chose), so
// while order cannot prove whose it is (two of its kind in flight, or one given up), an answer that
// stored a record waits for the list read again and is bound by the record stored under that id:
// the request whose caption and content are the stored ones. What nothing binds says its outcome
// is not known (PendingAnswers).
class OfficeEditAnswers
{
public:
    // `table` and `idKey`: where the kind is stored, under which id.
    OfficeEditAnswers(const QString &table, const QString &idKey);

    int ask(const QVariantMap &edit) { return m_book.askEdit(edit, m_idKey); }
    // The answer bound (it carries "requestid", or "unknownid"), or false when it waits for the
    // list: the caller reads the list again (listAsked) and hands its answers on from listRead().
    bool take(QVariantMap &answer);
    // A read of the list sent; a read of the list answered and stored, in the order sent: the
    // answers that waited for it, bound by what it brought.
    void listAsked() { ++m_asked; }
    QList<QVariantMap> listRead();
    bool waitsForList() const { return !m_waiting.isEmpty(); }
    void giveUp(int number) { m_book.giveUp(number); }
    PendingAnswers &book() { return m_book; }

private:
    QVariantMap stored(const QVariantMap &answer) const;

    QString m_table;
    QString m_idKey;
    PendingAnswers m_book;
    struct Waiting
    {
        QVariantMap answer;
        // The read of the list that brings its record (a count of reads sent).
        int read = 0;
    };
    QList<Waiting> m_waiting;
    int m_asked = 0;
    int m_read = 0;
};
