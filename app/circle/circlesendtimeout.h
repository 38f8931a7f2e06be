#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The time-out of circle texts that both circle controllers send: a text whose row still shows
// it sending when the time-out has passed since its last send is reported, and the controller
// marks it timed out (7), so that it offers to be sent again, as a one-to-one text does once its
// sends are spent. A verdict of the service that comes later still sets the row's state.
class CircleSendTimeout : public QObject
{
    Q_OBJECT

public:
    explicit CircleSendTimeout(QObject *parent = nullptr);

    // The nominal time-out (20 s), scaled like the library's timers.
    static const int NominalMs = 20000;
    static const int TimedOutState = 7;

    // Starts the time-out of the text of that guid, sent to that circle now; a resend starts it
    // again.
    void watch(const QString &circleid, const QString &guid);

signals:
    // The row of the text is still sending.
    void timedOut(QString circleid, int rowId);

private:
    void expire(const QString &circleid, const QString &guid, quint64 send);

    // The latest send of each guid watched.
    QHash<QString, quint64> m_latestSend;
    quint64 m_sends = 0;
};
