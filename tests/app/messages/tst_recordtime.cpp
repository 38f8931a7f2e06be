/*
 * Checks, row by row, how the end of a transfer becomes the time of its record. First comes the
 * choice by message type and direction whether the server's time counts, then the clock
 * arithmetic, in which the server's answer is carried forward by the local time passed since it
 * came in, and last the same time as text for shared folders. Each test hands its own "now" to
 * RecordTime instead of reading the real clock, so results can be compared to the millisecond.
 */
#include "chatmsgtype.h"
#include "ektest.h"
#include "ekutils.h"
#include "recordtime.h"

using EKSDK_NAMESPACE::EKFileTransferItem;
using EKSDK_NAMESPACE::EkFileTransItem;

namespace {
// Without a zone suffix the text is read as local time, and the fraction may be left out. A
// mistyped literal gives an invalid QDateTime, equal to the QDateTime() some rows expect, so keep
// the literals well formed.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}
} // namespace

// The time a file record takes when its transfer ends, for every controller of both interfaces.
class TestRecordTime : public QObject
{
    Q_OBJECT

private slots:
    void kindsThatTakeTheServersTime_data()
    {
        QTest::addColumn<int>("msgtype");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("takes");
        // Type and direction decide together: a sent file or picture takes the server's time, a
        // sent voice clip or anything received does not.
        QTest::newRow("sent file") << int(ChatMsgType::File) << true << true;
        QTest::newRow("sent picture") << int(ChatMsgType::Picture) << true << true;
        QTest::newRow("sent voice clip") << int(ChatMsgType::Voice) << true << false;
        QTest::newRow("received file") << int(ChatMsgType::File) << false << false;
        QTest::newRow("received picture") << int(ChatMsgType::Picture) << false << false;
        QTest::newRow("received voice clip") << int(ChatMsgType::Voice) << false << false;
        QTest::newRow("text") << int(ChatMsgType::Text) << true << false;
    }

    // Both transfer stacks answer alike for each kind: a time, or none (the record keeps its own).
    void kindsThatTakeTheServersTime()
    {
        QFETCH(int, msgtype);
        QFETCH(bool, sent);
        QFETCH(bool, takes);
        QCOMPARE(RecordTime::takesServerTime(msgtype, sent), takes);
        // The two clocks lie an hour apart, so a local time can't pass for the server's. The QML
        // item knows when the answer came in: 10:00:00.450 less 10:00:00.400 is 50 ms, hence
        // 09:00:00.050.
        const QDateTime now = at("2026-12-26T10:00:00.450");
        EkFileTransItem qml;
        qml.serverTime = QStringLiteral("2026-12-26 09:00:00");
        qml.serverTimeDate = at("2026-12-26T10:00:00.400");
        // This item is given no arrival moment, so nothing is added and 09:00:00 comes back as it
        // stands.
        EKFileTransferItem widget;
        widget.dtTime = at("2026-12-26T09:00:00");
        const QDateTime expected = takes ? at("2026-12-26T09:00:00.050") : QDateTime();
        QCOMPARE(RecordTime::ofEndedTransfer(msgtype, sent, qml, now), expected);
        QCOMPARE(RecordTime::ofEndedTransfer(msgtype, sent, widget, at("2026-12-26T10:00:00.000")),
            takes ? at("2026-12-26T09:00:00") : QDateTime());
    }

    void serverClock_data()
    {
        QTest::addColumn<QString>("serverTime");
        QTest::addColumn<QDateTime>("answeredAt");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected");
        // The log-out answer of an ended transfer, just in.
        QTest::newRow("same clock, to the millisecond")
            << "2026-12-26 10:00:00" << at("2026-12-26T10:00:00.400") << at("2026-12-26T10:00:00.450")
            << at("2026-12-26T10:00:00.450");
        // A gap of 1.9 s still counts as one clock, so the local now is expected. Adding the
        // elapsed 50 ms to the server's text would give 10:00:00.050 instead.
        QTest::newRow("same clock, local a second on")
            << "2026-12-26 10:00:00" << at("2026-12-26T10:00:01.900") << at("2026-12-26T10:00:01.950")
            << at("2026-12-26T10:00:01.950");
        QTest::newRow("server an hour behind") << "2026-12-26 09:00:00" << at("2026-12-26T10:00:00.400")
                                               << at("2026-12-26T10:00:00.450") << at("2026-12-26T09:00:00.050");
        QTest::newRow("server ten minutes ahead") << "2026-12-26 10:10:00" << at("2026-12-26T10:00:00.000")
                                                  << at("2026-12-26T10:00:00.000") << at("2026-12-26T10:10:00");
        // A cancel reads the log-in answer of a transfer that ran 90 s since.
        QTest::newRow("cancelled 90 s after the answer") << "2026-12-26 10:00:00" << at("2026-12-26T10:00:00.000")
                                                         << at("2026-12-26T10:01:30.000") << at("2026-12-26T10:01:30");
        // 09:00:00 plus 90 s is 09:01:30. In the row above, the local now and the server's time
        // plus 90 s are the same instant, so it can't tell the two ways apart.
        QTest::newRow("cancelled 90 s after, server an hour behind")
            << "2026-12-26 09:00:00" << at("2026-12-26T10:00:00.000") << at("2026-12-26T10:01:30.000")
            << at("2026-12-26T09:01:30");
        QTest::newRow("answer time not known")
            << "2026-12-26 09:00:00" << QDateTime() << at("2026-12-26T10:00:00.000") << at("2026-12-26T09:00:00");
        // Now lies five minutes before the answer. The negative span counts as none; subtracting
        // it would give 08:55:00.
        QTest::newRow("local clock set back since the answer")
            << "2026-12-26 09:00:00" << at("2026-12-26T10:05:00.000") << at("2026-12-26T10:00:00.000")
            << at("2026-12-26T09:00:00");
        QTest::newRow("month and day without a leading zero")
            << "2026-1-05 09:00:00" << at("2026-01-05T10:00:00.000") << at("2026-01-05T10:00:00.000")
            << at("2026-01-05T09:00:00");
        // Without a usable server time the result is an invalid QDateTime, not the local now.
        QTest::newRow("no server time") << "" << at("2026-12-26T10:00:00.000") << at("2026-12-26T10:00:00.000")
                                        << QDateTime();
        QTest::newRow("unreadable server time")
            << "gestern" << at("2026-12-26T10:00:00.000") << at("2026-12-26T10:00:00.000") << QDateTime();
    }

    void serverClock()
    {
        QFETCH(QString, serverTime);
        QFETCH(QDateTime, answeredAt);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        QCOMPARE(RecordTime::serverNow(serverTime, answeredAt, now), expected);
    }

    // A shared folder's transfer record keeps the time as text to the second, either direction;
    // none while the server told none.
    void sharedTransferText_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("serverTime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upload") << int(EKSDK_NAMESPACE::ModeUpload) << "2026-12-26 09:00:00"
                                << "2026-12-26 09:00:30";
        QTest::newRow("download") << int(EKSDK_NAMESPACE::ModeDownload) << "2026-1-05 09:00:00"
                                  << "2026-01-05 09:00:30";
        QTest::newRow("none told") << int(EKSDK_NAMESPACE::ModeUpload) << ""
                                   << "";
    }

    void sharedTransferText()
    {
        QFETCH(int, mode);
        QFETCH(QString, serverTime);
        QFETCH(QString, expected);
        EkFileTransItem item;
        item.mode = EKSDK_NAMESPACE::EkFileTransMode(mode);
        item.serverTime = serverTime;
        // Taking the date from the server's text keeps the clocks exactly one hour apart in both
        // rows that have a time. Now is 30 s after the answer, so 09:00:00 becomes 09:00:30.
        const QDateTime answered
            = QDateTime(EKSDK_NAMESPACE::EkUtils::formatStr2DateTime(serverTime).date(), QTime(10, 0));
        item.serverTimeDate = answered;
        QCOMPARE(RecordTime::ofSharedTransfer(item, answered.addSecs(30)), expected);
    }
};

EK_TEST_GUILESS_MAIN(TestRecordTime)
#include "tst_recordtime.moc"
