#pragma once

#include "protocol.h"

#include <QObject>
#include <QTime>
#include <QVariant>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

// Command 99: changes a circle's attributes (type 0: its name). Each request carries a request
// number drawn anew; only the answer to the latest request is passed on.
class EKSDK_PRIVATE_EXPORT Protocol_manageCircle : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_manageCircle(QObject *parent = nullptr);

    ProtocolDefine type() const override { return ManageCircle; }
    bool parse(QByteArray packet) override;

    // Map keys "circleid", "type", "info".
    void manageCircle(QVariant map);
    // Null when the new value does not fit its one-byte length.
    static QByteArray manageCircleRequest(const QVariant &map, qint32 requestNumber);
    // The number a request made at that time of day carries: the same within one second.
    static qint32 requestNumberAt(const QTime &time);
    // The number of the latest request; 0 before the first.
    qint32 latestRequestNumber() const { return m_requestNumber; }

signals:
    // "circleid" (decimal text), "result".
    void manageResult(QVariant map);

private:
    // Written by the requests on the caller's thread, read by parse on the socket thread.
    std::atomic<qint32> m_requestNumber { 0 };
};

EKSDK_END_NAMESPACE
