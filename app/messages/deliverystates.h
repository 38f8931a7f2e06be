#pragma once

#include "ekmessagestatusargs.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// The library's delivery reports of sent one-to-one messages, for the chat controllers of both
// interfaces: gathered over one pass of the event loop and written at its end, all in one
// transaction, each to the record as the reports before it left it, so that the rows end as one
// report at a time would leave them. Then, committed, each report that met its record is handed to
// the controller twice: first to bring every loaded copy up to date (a time moved back lowers the
// copies' earliest mark), then, all copies current, to announce it to the views, whose reload would
// otherwise leave out a record whose time the pass moved back before its copy knew. Nothing goes to the service on account of a
// report, so a pass's reports lost to a crash before their commit are no more lost than the ones
// still unread in the socket. GUI thread.
class DeliveryStates : public QObject
{
    Q_OBJECT

public:
    // A report that met its sent record: the record's peer and uuid text, and the columns
    // (msgrecord roles) written, none when the record had reached more already.
    struct Applied
    {
        QString peer;
        QString uuid;
        QMap<int, QVariant> values;
    };

    DeliveryStates(std::function<void(const Applied &)> copied, std::function<void(const Applied &)> announced,
        QObject *parent = nullptr);

    // Stored at the end of the pass. "Not sent" (6) reported while the session is up, when the
    // library gave a message up after its last resend, is stored as timed out (7).
    void add(const EKSDK_NAMESPACE::EkMessageStatusArgs &report);
    // Writes the reports that wait now; for whatever is about to change a sent record otherwise.
    void flush();

    // The match of the logged-in account's sent record of that uuid to peer in the current
    // organisation.
    static QMap<int, QVariant> sentRecordMatch(const QString &peer, const QString &uuid);

private:
    // A report with the record it names, as the session stood when it came.
    struct Report
    {
        EKSDK_NAMESPACE::EkMessageStatusArgs args;
        QMap<int, QVariant> match;
    };

    static void apply(const Report &report, QVector<Applied> *applied);

    std::function<void(const Applied &)> m_copied;
    std::function<void(const Applied &)> m_announced;
    QVector<Report> m_pending;
    bool m_scheduled = false;
};
