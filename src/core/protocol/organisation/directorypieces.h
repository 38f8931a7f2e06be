#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>

EKSDK_BEGIN_NAMESPACE

class EkWireReader;

// The pieces of one full directory download: the record bytes of every piece joined in arrival
// order and the running record count. Cleared by a new request on the caller's thread, filled by
// the answers on the socket thread, hence the lock.
class EKSDK_PRIVATE_EXPORT DirectoryPieces
{
public:
    enum Outcome {
        Waiting, // more pieces to come
        Complete, // records and count hold the whole download
        Overrun, // the count went past the total: the download is dropped
    };
    enum Step {
        Refused, // malformed: nothing to report
        Collected, // a piece was kept; the download goes on
        Report, // the map is ready to be emitted
    };
    using RecordReader = std::function<bool(EkWireReader &reader, const QByteArray &data, QVariantMap &record)>;

    void clear();
    // Adds one piece of a download of total records that brings pieceCount of them.
    Outcome add(qint32 total, int pieceCount, const QByteArray &bytes, QByteArray *records, int *count);

    // One answer packet of a full download: a failure result is reported at once; a piece is
    // added and, once the count reaches the total, the joined records are read with readRecord
    // into map[listKey] (with "orgid", "version" and "result" 0).
    Step take(const QByteArray &packet, const RecordReader &readRecord, const QString &listKey, QVariantMap *map);

private:
    QMutex m_mutex;
    QByteArray m_pending;
    int m_received = 0;
};

EKSDK_END_NAMESPACE
