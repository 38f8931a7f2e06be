/*
 * Exercises the EkUtils helpers: byte and day number conversions, text formats, file hashes,
 * opening a folder, and uploads of files and packed logs. Table rows feed most of the tests, while
 * the upload tests run against a small HTTP server in a thread of its own and take its recorded
 * requests apart again. Log checks read eksdk.log from disk, which init() removes with its folder
 * before each row, so they see only what that row wrote. The archiver setting is global too and is
 * reset at the same point.
 */
#include "ekfilehashcache.h"
#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekutils.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <limits>

using namespace EKSDK_NAMESPACE;

namespace {

// Answers every HTTP request on 127.0.0.1 with a fixed body, from a thread of its own so that it
// can answer while the caller waits in its local event loop. Records each request.
class HttpResponder : public QThread
{
public:
    explicit HttpResponder(const QByteArray &answer) : m_answer(answer) {}
    // Raises the flag and joins the thread, because run() uses the members until it returns. An
    // idle server notices within about 50 ms; one busy with a request finishes it first.
    ~HttpResponder() override
    {
        m_stop.storeRelease(1);
        wait();
    }

    // Blocks until run() has bound a port, so the port is known on return. Call it once, before
    // url().
    quint16 listen()
    {
        start();
        m_ready.acquire();
        return m_port;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/upload").arg(m_port); }

    // Returns a copy taken under the lock, as the server thread may still be appending.
    QList<QByteArray> requests() const
    {
        QMutexLocker locker(&m_mutex);
        return m_requests;
    }

protected:
    void run() override
    {
        // Created here and not as a member so that the server and its sockets belong to this
        // thread. The blocking waitFor calls below then work without an event loop.
        QTcpServer server;
        // Port 0 lets the system choose a free one, so parallel runs do not collide.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop.loadAcquire()) {
            // The short timeout is what lets the loop look at m_stop again when nobody connects.
            if (!server.waitForNewConnection(50))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            const QByteArray request = readRequest(socket);
            {
                // Recorded before the answer is written: a caller that has its answer is then sure
                // to find its request in requests().
                QMutexLocker locker(&m_mutex);
                m_requests << request;
            }
            // The length and the close header tell the client where the answer ends, and each
            // connection serves one request.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
                          "Content-Length: "
                          + QByteArray::number(m_answer.size()) + "\r\n\r\n" + m_answer);
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
            // With nothing left to send, disconnectFromHost() can finish at once, and waiting for
            // a disconnect in the unconnected state is an error in Qt.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
            delete socket;
        }
    }

private:
    // Reads up to the blank line that ends the headers, then as many body bytes as Content-Length
    // names. With no such header the body counts as empty. Five seconds of silence or a closed
    // connection end the reading, and the bytes so far are returned.
    static QByteArray readRequest(QTcpSocket *socket)
    {
        QByteArray data;
        int headerEnd = -1;
        while ((headerEnd = data.indexOf("\r\n\r\n")) < 0 && socket->waitForReadyRead(5000))
            data += socket->readAll();
        if (headerEnd < 0)
            return data;
        // The leading line break ties the match to the start of a header line, so another header
        // that merely ends in this name does not count.
        const QRegularExpression lengthHeader(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
        const auto match = lengthHeader.match(QString::fromLatin1(data.left(headerEnd)));
        // The 4 is the blank line's own bytes: headers ending at 100 with a length of 20 give a
        // total of 124. Body bytes that arrived along with the headers are in data already and
        // count towards it.
        const int total = headerEnd + 4 + (match.hasMatch() ? match.captured(1).toInt() : 0);
        while (data.size() < total && socket->waitForReadyRead(5000))
            data += socket->readAll();
        return data;
    }

    const QByteArray m_answer;
    // Released once by run() after m_port is set, which makes the port visible to the thread
    // waiting in listen().
    QSemaphore m_ready;
    QAtomicInt m_stop{0};
    // Written by run() before m_ready is released and not changed afterwards, so it is read
    // without a lock.
    quint16 m_port = 0;
    // Guards m_requests, the one member that both threads use while the server is running.
    mutable QMutex m_mutex;
    QList<QByteArray> m_requests;
};

// One form field or file: the header lines without the blank line after them, and the exact body
// bytes.
struct Part
{
    QByteArray headers;
    QByteArray body;
};

// The parts of a multipart/form-data request, in the order sent.
QList<Part> formParts(const QByteArray &request)
{
    const int headerEnd = request.indexOf("\r\n\r\n");
    // The boundary may be quoted in the header; the quotes are not part of it.
    const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\"\r\n;]+)"));
    const auto match = boundaryPattern.match(QString::fromLatin1(request.left(headerEnd)));
    if (headerEnd < 0 || !match.hasMatch())
        return {};
    // In the body every boundary is preceded by two dashes, and the last one is followed by two
    // more, which ends the loop below.
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    const QByteArray body = request.mid(headerEnd + 4);
    QList<Part> parts;
    int from = body.indexOf(delimiter);
    while (from >= 0) {
        const int start = from + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps it out of the part, so bodies can be compared byte for byte.
        const int next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0)
            break;
        // Skips the line break after the delimiter. If start is 40 and next is 100, the part is
        // the 58 bytes from 42 to 99.
        const QByteArray raw = body.mid(start + 2, next - start - 2);
        const int split = raw.indexOf("\r\n\r\n");
        parts << Part{raw.left(split), raw.mid(split + 4)};
        // Steps over the line break so that from points at a delimiter again, as the top of the
        // loop expects.
        from = next + 2;
    }
    return parts;
}

QString logDir()
{
    return EkPaths::logFolder();
}

// A missing file and an empty one both give an empty array, so a check for an empty log also
// passes when no log was created.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces an existing file. True only if the whole content was
// accepted.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Lists the paths inside an archive from the technical listing of 7z, which has a "Path = " line
// per entry. Gives an empty list if 7z does not start or finish in time.
QStringList archiveEntries(const QString &archive)
{
    QProcess lister;
    lister.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    if (!lister.waitForFinished(30000))
        return {};
    QStringList entries;
    const QStringList lines = QString::fromUtf8(lister.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The listing also names the archive itself in such a line, which is left out. The 7 is
        // the length of the prefix.
        if (line.startsWith(QLatin1String("Path = ")) && line.mid(7).trimmed() != archive)
            entries << line.mid(7).trimmed();
    }
    return entries;
}

// Stores the packing program in the configuration file. An empty name removes the key, so no empty
// value stays behind.
void setArchiver(const QString &program)
{
    QSettings settings(EkPaths::configFile(), QSettings::IniFormat);
    if (program.isEmpty())
        settings.remove(QStringLiteral("tools/archiver"));
    else
        settings.setValue(QStringLiteral("tools/archiver"), program);
    // Writes the change out now, before the code under test reads the file.
    settings.sync();
}

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

} // namespace

// Qt Test calls the private slots in the order declared. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row, with init() before each run.
class TestEkUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bytesToIntegers_data();
    void bytesToIntegers();
    void integersToBytes();
    void doubleBytes();
    void shortDoubleWarnsPerMissingByte();
    void getOnebyte_data();
    void getOnebyte();

    void dayNumbers_data();
    void dayNumbers();
    void hostileDayNumbers_data();
    void hostileDayNumbers();
    void formatStr2DateTime_data();
    void formatStr2DateTime();
    void datetimeAddMinute_data();
    void datetimeAddMinute();
    void doubleToDayofWeek_data();
    void doubleToDayofWeek();

    void getFileSize_data();
    void getFileSize();
    void getFileTranSpeed_data();
    void getFileTranSpeed();
    void getFileMd5_data();
    void getFileMd5();
    void fileMd5IsKeptUntilTheFileChanges_data();
    void fileMd5IsKeptUntilTheFileChanges();
    void currentMacAddressForm();
    void showInExplorer_data();
    void showInExplorer();

    void uploadFileSendsFieldsInKeyOrderThenFile();
    void uploadFileReportsNetworkError();
    void uploadLogFile_data();
    void uploadLogFile();
    void uploadLogFileWithoutDumpSendsNothing();
    void uploadLogFilePackingFailure_data();
    void uploadLogFilePackingFailure();
    void uploadLogFilePacksAFreshArchive();

private:
    // Holds only what was logged since init() for this row.
    QByteArray eksdkLog() const { return readFile(logDir() + QStringLiteral("/eksdk.log")); }
    // Shared by all tests and not cleared between them, so file names in it have to differ
    // wherever a leftover file would matter.
    QTemporaryDir m_temp;
};

void TestEkUtils::initTestCase()
{
    // The tests that check log lines read this file, so its destination must be registered before
    // the first of them runs.
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {QStringLiteral("eksdk")}, Trace);
    QVERIFY(m_temp.isValid());
}

void TestEkUtils::init()
{
    // Recursive, because one test puts a subfolder there; leftovers would upset the counts of
    // files and warnings.
    QDir(logDir()).removeRecursively();
    // The packing tests leave their own program set, which would otherwise carry over to the next
    // test.
    setArchiver(QString());
}

void TestEkUtils::bytesToIntegers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<uint>("asUInt");
    QTest::addColumn<quint16>("asUInt16");
    // The low byte comes first and missing high bytes count as zero: 01 02 is 2 * 256 + 1 = 513.
    QTest::newRow("01 02") << QByteArray::fromHex("0102") << 513 << 513u << quint16(513);
    QTest::newRow("all ones") << QByteArray::fromHex("ffffffff") << -1 << 4294967295u << quint16(0xffff);
    QTest::newRow("little-endian") << QByteArray::fromHex("78563412") << 0x12345678 << 0x12345678u
                                   << quint16(0x5678);
    // Only the first four bytes count, or the first two for the 16-bit reader, so the trailing 99
    // changes nothing.
    QTest::newRow("extra bytes ignored") << QByteArray::fromHex("0100000099") << 1 << 1u << quint16(1);
    // A short input is not sign-extended: a lone ff is 255, and only four of them make -1.
    QTest::newRow("one byte") << QByteArray::fromHex("ff") << 255 << 255u << quint16(255);
    QTest::newRow("empty") << QByteArray() << 0 << 0u << quint16(0);
    // The 80 is the highest byte and sets the sign bit. The 16-bit reader sees just the two
    // leading zero bytes.
    QTest::newRow("sign bit") << QByteArray::fromHex("00000080") << std::numeric_limits<int>::min() << 0x80000000u
                              << quint16(0);
}

void TestEkUtils::bytesToIntegers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, asInt);
    QFETCH(uint, asUInt);
    QFETCH(quint16, asUInt16);
    // Kept for comparison, as the readers must not pad or otherwise alter the caller's array when
    // it is short.
    const QByteArray original = bytes;
    QCOMPARE(EkUtils::bytesToInt(bytes), asInt);
    QCOMPARE(EkUtils::bytesToUInt(bytes), asUInt);
    QCOMPARE(EkUtils::bytesToUInt16(bytes), asUInt16);
    QCOMPARE(bytes, original);
    QVERIFY2(eksdkLog().isEmpty(), "the integer readers only reach the debug level");
}

void TestEkUtils::integersToBytes()
{
    // The result has the full width of the type, low byte first: 513 is 0x00000201 and becomes 01
    // 02 00 00.
    QCOMPARE(EkUtils::intToBytes(513), QByteArray::fromHex("01020000"));
    QCOMPARE(EkUtils::intToBytes(-1), QByteArray::fromHex("ffffffff"));
    QCOMPARE(EkUtils::intToBytes(std::numeric_limits<int>::min()), QByteArray::fromHex("00000080"));
    QCOMPARE(EkUtils::uintToBytes(4294967295u), QByteArray::fromHex("ffffffff"));
    QCOMPARE(EkUtils::uintToBytes(0x12345678u), QByteArray::fromHex("78563412"));
    QCOMPARE(EkUtils::uint16ToBytes(0x1234), QByteArray::fromHex("3412"));
}

void TestEkUtils::doubleBytes()
{
    // 1.5 is 0x3FF8000000000000 as an IEEE double; stored low byte first, the 3f ends up last.
    QCOMPARE(EkUtils::doubleToBytes(1.5), QByteArray::fromHex("000000000000f83f"));
    QCOMPARE(EkUtils::bytesToDouble(QByteArray::fromHex("000000000000f83f")), 1.5);
    QCOMPARE(EkUtils::bytesToDouble(EkUtils::doubleToBytes(42493.75)), 42493.75);
    QVERIFY(eksdkLog().isEmpty());
}

void TestEkUtils::shortDoubleWarnsPerMissingByte()
{
    // Five of the eight bytes a double needs, so three are missing and three warnings are due. The
    // missing ones read as zero.
    const QByteArray five = QByteArray::fromHex("0000000000");
    QCOMPARE(EkUtils::bytesToDouble(five), 0.0);
    const QByteArray log = eksdkLog();
    QCOMPARE(log.count("[Warning] {eksdk} bytesToDouble: The number of bytes is not enough\n"), 3);
}

void TestEkUtils::getOnebyte_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("value");
    QTest::newRow("first") << 0 << true << 0x3d;
    QTest::newRow("last") << 7 << true << int('t');
    // The packet has eight bytes, so 7 is the last valid position and 8 the first one refused.
    QTest::newRow("at length") << 8 << false << 0;
    QTest::newRow("far past") << 500 << false << 0;
    QTest::newRow("negative") << -1 << false << 0;
}

void TestEkUtils::getOnebyte()
{
    QFETCH(int, position);
    QFETCH(bool, found);
    QFETCH(int, value);
    const QByteArray packet = QByteArray("\x3d") + "passwrt";
    // A value that no row expects, so that a refused read can be seen to leave the output
    // untouched.
    uchar out = 0xAA;

    QCOMPARE(EkUtils::getOnebyte(packet, position, out, 61), found);

    const QByteArray log = eksdkLog();
    if (found) {
        QCOMPARE(int(out), value);
        QVERIFY(log.isEmpty());
        return;
    }
    QCOMPARE(int(out), 0xAA);
    // The expected line ends after the offset: it names the protocol, length and position but not
    // the content.
    QVERIFY2(log.endsWith(QStringLiteral("[Error] {eksdk} protocol:61 length:8 offset:%1\n").arg(position).toUtf8()),
             log.constData());
    QVERIFY2(!log.contains("passwrt") && !log.toLower().contains(packet.toHex()),
             "no packet bytes may reach the log");
}

void TestEkUtils::dayNumbers_data()
{
    QTest::addColumn<double>("day");
    QTest::addColumn<QDateTime>("dateTime");
    // Day numbers count days from midnight on 1899-12-30, local time, and the fraction is the part
    // of the day gone by.
    QTest::newRow("day zero") << 0.0 << local(1899, 12, 30);
    QTest::newRow("one and a half") << 1.5 << local(1899, 12, 31, 12);
    // Time runs evenly below zero as well: one day back is the 29th at midnight, and another
    // quarter day back is 18:00 on the 28th. The fraction is not a time of day added to a negative
    // date.
    QTest::newRow("before day zero") << -1.25 << local(1899, 12, 28, 18);
    QTest::newRow("modern noon") << 42493.5 << local(2016, 5, 3, 12);
    QTest::newRow("modern midnight") << 45658.0 << local(2025, 1, 1);
    QTest::newRow("milliseconds") << 42493.0 + 1.0 / 86400000 * 1234 << local(2016, 5, 3, 0, 0, 1, 234);
    // 46200000 ms is 12:50. The quotient can land slightly below the exact value, and cutting off
    // instead of rounding to the millisecond would then give 12:49:59.999.
    QTest::newRow("a minute just under its day number")
        << (double(47486) * 86400000 + 46200000) / 86400000 << local(2030, 1, 3, 12, 50);
}

void TestEkUtils::dayNumbers()
{
    QFETCH(double, day);
    QFETCH(QDateTime, dateTime);
    QCOMPARE(EkUtils::doubleToDateTime(day), dateTime);
    // QCOMPARE allows doubles a relative error of about 1e-12, which for a day number near 42493
    // is some 3 to 4 ms. The next line compares whole milliseconds and is the stricter check.
    QCOMPARE(EkUtils::datetimeToDouble(dateTime), day);
    // The integer form is milliseconds since day zero, so 1.5 gives 129600000.
    QCOMPARE(EkUtils::datetimeToInt64(dateTime), qint64(std::llround(day * 86400000)));
    QCOMPARE(EkUtils::doubleToDateTime(EkUtils::datetimeToDouble(dateTime)), dateTime);
}

void TestEkUtils::hostileDayNumbers_data()
{
    QTest::addColumn<double>("day");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    // Finite, so a test for infinity alone would let it through, yet its milliseconds are far
    // outside the range of qint64.
    QTest::newRow("huge") << 1e300;
    QTest::newRow("huge negative") << -1e300;
}

// Day numbers come from received packets: no value may crash or wrap around to some date.
void TestEkUtils::hostileDayNumbers()
{
    QFETCH(double, day);
    QVERIFY(!EkUtils::doubleToDateTime(day).isValid());
    // The weekday text goes empty for such a value instead of naming some date.
    QCOMPARE(EkUtils::doubleToDayofWeek(day), QString());
}

void TestEkUtils::formatStr2DateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("yyyy-MM-dd") << QStringLiteral("2016-05-03 10:20:30") << local(2016, 5, 3, 10, 20, 30);
    QTest::newRow("yyyy-M-dd") << QStringLiteral("2016-5-03 10:20:30") << local(2016, 5, 3, 10, 20, 30);
    // In this form the month comes first and two blanks separate date and time: 05 03 is the third
    // of May.
    QTest::newRow("h:mmAP") << QStringLiteral("05 03 2016  9:05PM") << local(2016, 5, 3, 21, 5);
    QTest::newRow("hh:mmAP") << QStringLiteral("05 03 2016  09:05AM") << local(2016, 5, 3, 9, 5);
    QTest::newRow("MM/dd/yyyy") << QStringLiteral("05/03/2016  10:20:30") << local(2016, 5, 3, 10, 20, 30);
    // The text of the row above with one blank fewer, which is enough for it to match no format.
    QTest::newRow("one blank") << QStringLiteral("05/03/2016 10:20:30") << QDateTime();
    QTest::newRow("garbage") << QStringLiteral("yesterday") << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
}

void TestEkUtils::formatStr2DateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = EkUtils::formatStr2DateTime(text);
    // A failed parse has to give a null value. Null is compared first so that a row expecting a
    // date fails here if none was read.
    QCOMPARE(parsed.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(parsed, expected);
}

void TestEkUtils::datetimeAddMinute_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("forward over midnight") << QStringLiteral("2016-05-03 23:50:00") << 15 << true
                                           << local(2016, 5, 4, 0, 5);
    // With forward false the minutes are subtracted: 20 minutes before 00:10 on the first is 23:50
    // on the last day of April.
    QTest::newRow("backward over a month") << QStringLiteral("2016-05-01 00:10:00") << 20 << false
                                           << local(2016, 4, 30, 23, 50);
    // The sign of the count is kept, so a negative count with forward true goes back in time.
    QTest::newRow("negative forward") << QStringLiteral("2016-05-03 10:00:00") << -30 << true
                                      << local(2016, 5, 3, 9, 30);
    // 525600 minutes are 31536000000 ms, more than a 32-bit integer holds, so the sum has to be
    // done in a wider type or in seconds.
    QTest::newRow("large count") << QStringLiteral("2016-05-03 10:00:00") << 60 * 24 * 365 << true
                                 << local(2017, 5, 3, 10, 0);
    // Year first with slashes is not an accepted format, and the unread text gives an invalid
    // result rather than some default date plus five minutes.
    QTest::newRow("unparsed") << QStringLiteral("2016/05/03 10:00") << 5 << true << QDateTime();
}

void TestEkUtils::datetimeAddMinute()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QFETCH(bool, forward);
    QFETCH(QDateTime, expected);
    const QDateTime result = EkUtils::datetimeAddMinute(text, minutes, forward);
    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(result, expected);
}

void TestEkUtils::doubleToDayofWeek_data()
{
    QTest::addColumn<double>("day");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Monday") << 42492.0 << QStringLiteral("2016-05-02 星期一");
    // The fraction is dropped, not rounded: 42493.9 is 21:36 on the third and must not become the
    // fourth.
    QTest::newRow("Tuesday evening") << 42493.9 << QStringLiteral("2016-05-03 星期二");
    QTest::newRow("Saturday") << 42497.0 << QStringLiteral("2016-05-07 星期六");
    // Sunday has its own character and does not continue the numerals used from Monday to
    // Saturday, so it needs a row of its own.
    QTest::newRow("Sunday") << 42498.0 << QStringLiteral("2016-05-08 星期日");
    QTest::newRow("day zero, a Saturday") << 0.0 << QStringLiteral("1899-12-30 星期六");
}

void TestEkUtils::doubleToDayofWeek()
{
    QFETCH(double, day);
    QFETCH(QString, expected);
    QCOMPARE(EkUtils::doubleToDayofWeek(day), expected);
}

void TestEkUtils::getFileSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    // Anything below 1024 is printed as plain bytes, negative values included.
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("-5B");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0B");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023B");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.0KB");
    QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.5KB");
    // The unit is chosen before rounding: 1048575 is still below 1024 * 1024, so 1023.999 KB is
    // printed as 1024.0KB. Decimals grow with the unit: one for KB, two for M, three for G.
    QTest::newRow("1048575") << qint64(1048575) << QStringLiteral("1024.0KB");
    QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1.00M");
    QTest::newRow("2^30 - 1") << qint64(1073741823) << QStringLiteral("1024.00M");
    QTest::newRow("2^30") << qint64(1073741824) << QStringLiteral("1.000G");
    // G is the largest unit, so bigger sizes just get a larger number: 5 * 1024 = 5120.
    QTest::newRow("5 TiB") << qint64(5) * 1024 * 1073741824 << QStringLiteral("5120.000G");
}

void TestEkUtils::getFileSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(EkUtils::getFileSize(bytes), expected);
}

void TestEkUtils::getFileTranSpeed_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0KB/s");
    // The input is in KB per second, so 1024 is the first value shown in MB. As with sizes, the
    // unit is picked before rounding.
    QTest::newRow("1023.99") << 1023.99 << QStringLiteral("1024.0KB/s");
    QTest::newRow("1024") << 1024.0 << QStringLiteral("1.0MB/s");
    QTest::newRow("just below 2^20") << 1048575.0 << QStringLiteral("1024.0MB/s");
    QTest::newRow("2^20") << 1048576.0 << QStringLiteral("1.00G/s");
    // There is no unit from 2^30 upwards and the text is empty. NaN gives the same, as every
    // comparison with it is false.
    QTest::newRow("2^30") << 1073741824.0 << QString();
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString();
}

void TestEkUtils::getFileTranSpeed()
{
    QFETCH(double, speed);
    QFETCH(QString, expected);
    QCOMPARE(EkUtils::getFileTranSpeed(speed), expected);
}

void TestEkUtils::getFileMd5_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("expected");
    QTest::newRow("abc") << QByteArray("abc") << true << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    // An empty file has a hash of its own, whereas a missing one gives an empty string, so callers
    // can tell them apart.
    QTest::newRow("empty") << QByteArray() << true << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    // Large enough that a reader working in blocks has to join several of them correctly.
    QTest::newRow("3 MiB of a") << QByteArray(3 * 1024 * 1024, 'a') << true
                                << QString::fromLatin1(
                                       QCryptographicHash::hash(QByteArray(3 * 1024 * 1024, 'a'),
                                                                QCryptographicHash::Md5)
                                           .toHex());
    QTest::newRow("missing") << QByteArray() << false << QString();
}

void TestEkUtils::getFileMd5()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, expected);
    // The row name in the path gives each row its own file, so neither content nor a stored hash
    // carries over.
    const QString path = m_temp.filePath(QStringLiteral("md5-") + QString::fromLatin1(QTest::currentDataTag()));
    if (exists)
        QVERIFY(writeFile(path, content));
    QCOMPARE(EkUtils::getFileMd5(path), expected);
}

// The stored hash answers while size and modification time are those it was taken at, even when
// the bytes were swapped behind them; any change of either hashes the file again.
void TestEkUtils::fileMd5IsKeptUntilTheFileChanges_data()
{
    QTest::addColumn<QByteArray>("rewritten");
    QTest::addColumn<qint64>("mtimeShiftMs");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("expected");
    const QByteArray first(100000, 'a');
    const QByteArray same(100000, 'b');
    const QByteArray grown(100001, 'a');
    const auto md5 = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    };
    // The bytes change but the old hash is expected: this is the row that proves the stored value
    // is used.
    QTest::newRow("size and time kept") << same << qint64(0) << false << md5(first);
    QTest::newRow("same size, later time") << same << qint64(2000) << false << md5(same);
    // An older time counts as a change too. A check for "newer than" would miss a file replaced by
    // an earlier copy.
    QTest::newRow("same size, earlier time") << same << qint64(-2000) << false << md5(same);
    // Only the size differs here, so comparing times alone would return the old hash.
    QTest::newRow("grown, time kept") << grown << qint64(0) << false << md5(grown);
    QTest::newRow("removed") << QByteArray() << qint64(0) << true << QString();
}

void TestEkUtils::fileMd5IsKeptUntilTheFileChanges()
{
    QFETCH(QByteArray, rewritten);
    QFETCH(qint64, mtimeShiftMs);
    QFETCH(bool, removed);
    QFETCH(QString, expected);
    const QString path = m_temp.filePath(QStringLiteral("kept-") + QString::fromLatin1(QTest::currentDataTag()));
    const QByteArray first(100000, 'a');
    QVERIFY(writeFile(path, first));
    // The first call hashes the file and stores the result that the second call is tested against.
    const QString hashed = EkUtils::getFileMd5(path);
    QCOMPARE(hashed, QString::fromLatin1(QCryptographicHash::hash(first, QCryptographicHash::Md5).toHex()));
    const QDateTime modified = QFileInfo(path).lastModified();

    if (removed) {
        QVERIFY(QFile::remove(path));
    } else {
        QVERIFY(writeFile(path, rewritten));
        // Rewriting has moved the modification time, so it is set back to the old one plus the
        // row's shift. setFileTime() needs an open file, and ReadWrite opens it without emptying
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified.addMSecs(mtimeShiftMs), QFileDevice::FileModificationTime));
    }
    QCOMPARE(EkUtils::getFileMd5(path), expected);
    // Whatever was hashed last is what an unchanged file answers from now on.
    QCOMPARE(EkFileHashCache::instance()->known(path), expected);
}

void TestEkUtils::currentMacAddressForm()
{
    const QString mac = EkUtils::currentMacAddress();
    const QRegularExpression form(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$"));
    // An empty result is accepted, since the machine running the test may have no suitable network
    // adapter.
    QVERIFY2(mac.isEmpty() || form.match(mac).hasMatch(), qPrintable(mac));
}

void TestEkUtils::showInExplorer_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("relativeFolder");
    QTest::addColumn<bool>("isFolder");
    // A single folder name with blanks, quotes, command substitutions and non-ASCII characters. If
    // a shell ever parsed it, the touch commands would leave files that the test looks for at its
    // end.
    const QString odd = QStringLiteral("a b'\"$(touch pwned);`touch pwned2` 中文");
    QTest::newRow("file") << QStringLiteral("plain/report.txt") << QStringLiteral("plain") << false;
    QTest::newRow("folder") << QStringLiteral("plain/inner") << QStringLiteral("plain/inner") << true;
    QTest::newRow("file in an odd folder") << odd + QStringLiteral("/x.txt") << odd << false;
    QTest::newRow("odd folder") << odd << odd << true;
}

// The opener gets the folder as one argument, never through a shell.
void TestEkUtils::showInExplorer()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, relativeFolder);
    QFETCH(bool, isFolder);
    QTemporaryDir work;
    const QString bin = work.filePath(QStringLiteral("bin"));
    const QString out = work.filePath(QStringLiteral("opened.txt"));
    // Stands in for the desktop's opener and writes down its argument count and first argument. It
    // writes to a temporary name and renames it, so once the file exists it is complete.
    QVERIFY(writeFile(bin + QStringLiteral("/xdg-open"),
                      "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"$EK_OPENED.tmp\"\n"
                      "mv \"$EK_OPENED.tmp\" \"$EK_OPENED\"\n"));
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString path = work.filePath(relativePath);
    if (isFolder)
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeFile(path, "x"));

    const QByteArray oldPath = qgetenv("PATH");
    // The folder goes in front so that this xdg-open is found first. The old path stays behind it
    // because the script itself needs mv.
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    qputenv("EK_OPENED", QFile::encodeName(out));
    const QString previous = QDir::currentPath();
    // The touch commands use relative names, so their files would appear in this folder, where the
    // checks below look.
    QDir::setCurrent(work.path());
    const bool started = EkUtils::showInExplorer(path);
    // Restored at once; the started process has its own copy of the environment.
    qputenv("PATH", oldPath);

    QVERIFY(started);
    // showInExplorer() reports only that the opener was started, so its output has to be waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
    QDir::setCurrent(previous);
    const QStringList lines = QString::fromUtf8(readFile(out)).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("1"));
    // For a file the folder containing it is opened, for a folder that folder itself.
    QCOMPARE(lines.value(1), work.filePath(relativeFolder));
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("pwned2"))));
}

void TestEkUtils::uploadFileSendsFieldsInKeyOrderThenFile()
{
    HttpResponder responder(QByteArray("上传成功"));
    responder.listen();
    const QString filePath = m_temp.filePath(QStringLiteral("photo.bin"));
    // The length is given because the content starts with a zero byte, which would end a plain C
    // string: three raw bytes and seven characters make 10.
    QVERIFY(writeFile(filePath, QByteArray("\x00\x01\xff binary", 10)));
    // QVariantMap sorts by key, so the fields go out as count, name, phone whatever the order
    // here. The number is sent as its decimal text.
    const QVariantMap fields = {{QStringLiteral("phone"), QStringLiteral("13800000000")},
                                {QStringLiteral("name"), QStringLiteral("张三")},
                                {QStringLiteral("count"), 3}};

    // The return value is the body of the server's answer, read as UTF-8.
    QCOMPARE(EkUtils::uploadFile(responder.url(), filePath, fields), QStringLiteral("上传成功"));

    QCOMPARE(responder.requests().size(), 1);
    const QByteArray request = responder.requests().first();
    QVERIFY(request.startsWith("POST /upload HTTP/1.1\r\n"));
    QVERIFY(request.contains("multipart/form-data"));
    const QList<Part> parts = formParts(request);
    QCOMPARE(parts.size(), 4);
    const QList<QByteArray> names = {"count", "name", "phone"};
    const QList<QByteArray> values = {"3", QStringLiteral("张三").toUtf8(), "13800000000"};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(parts[i].headers.contains("Content-Disposition: form-data; name=\"" + names[i] + "\""),
                 parts[i].headers.constData());
        QVERIFY(parts[i].headers.contains("Content-Type: text/plain"));
        QCOMPARE(parts[i].body, values[i]);
    }
    // The file part comes after the fields and carries the full path as its file name.
    QVERIFY2(parts[3].headers.contains("Content-Disposition: form-data; name=\"file\";filename=\""
                                       + filePath.toUtf8() + "\""),
             parts[3].headers.constData());
    // The type is image/jpeg even for this .bin file, so it does not follow from name or content.
    QVERIFY(parts[3].headers.contains("Content-Type: image/jpeg"));
    QCOMPARE(parts[3].body, QByteArray("\x00\x01\xff binary", 10));
}

void TestEkUtils::uploadFileReportsNetworkError()
{
    // Listening briefly and closing again yields a port that was free a moment ago, so a
    // connection to it is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    // On a network error the return value is the error's text. The file does not exist either, yet
    // the refused connection is what gets reported.
    const QString result = EkUtils::uploadFile(QStringLiteral("http://127.0.0.1:%1/upload").arg(port),
                                               m_temp.filePath(QStringLiteral("missing.bin")), {});
    QVERIFY(!result.isEmpty());
    QVERIFY2(result.contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(result));
}

void TestEkUtils::uploadLogFile_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("success, all") << QByteArray("上传成功") << true << true;
    // Without "all" the upload depends on a .dmp file being there, which crash.dmp provides.
    QTest::newRow("success, dump found") << QByteArray("上传成功") << false << true;
    QTest::newRow("refused") << QByteArray("上传失败") << true << false;
    // The answer must equal the success text exactly. One character more and the logs stay,
    // although the answer is returned unchanged.
    QTest::newRow("success word with more") << QByteArray("上传成功!") << true << false;
    QTest::newRow("empty answer") << QByteArray() << false << false;
}

void TestEkUtils::uploadLogFile()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, all);
    QFETCH(bool, emptied);
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
        QSKIP("7z is not installed");
    const QString folder = logDir();
    QVERIFY(writeFile(folder + QStringLiteral("/eksdk.log"), "a line\n"));
    QVERIFY(writeFile(folder + QStringLiteral("/crash.dmp"), "dump"));
    // Lies in a subfolder: clearing up after a successful upload removes only the files directly
    // in the log folder.
    QVERIFY(writeFile(folder + QStringLiteral("/old/inner.log"), "kept\n"));
    HttpResponder responder(answer);
    responder.listen();
    const QVariantMap fields = {{QStringLiteral("phone"), QStringLiteral("13800000000")},
                                {QStringLiteral("info"), QStringLiteral("日志")}};

    QCOMPARE(EkUtils::uploadLogFile(responder.url(), fields, all), QString::fromUtf8(answer));

    QCOMPARE(responder.requests().size(), 1);
    const QList<Part> parts = formParts(responder.requests().first());
    // Two fields in key order, then the archive.
    QCOMPARE(parts.size(), 3);
    QVERIFY(parts[0].headers.contains("name=\"info\""));
    QVERIFY(parts[1].headers.contains("name=\"phone\""));
    // Here the file name is the bare archive name, not a full path as in uploadFile().
    QVERIFY2(parts[2].headers.contains("Content-Disposition: form-data; name=\"file\";filename=\"logs.7z\""),
             parts[2].headers.constData());
    // The signature at the start of a 7z file, which shows that the archive itself was sent and
    // not just its name.
    QVERIFY(parts[2].body.startsWith("7z\xbc\xaf\x27\x1c"));

    const QStringList files = QDir(folder).entryList(QDir::Files);
    // After anything but success, both files written above must still be there, or logs would be
    // lost without having arrived.
    if (emptied)
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
    else
        QCOMPARE(files.size(), 2);
    QCOMPARE(readFile(folder + QStringLiteral("/old/inner.log")), QByteArray("kept\n"));
    QVERIFY2(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/logs.7z")),
             "the archive is never written to the current directory");
}

void TestEkUtils::uploadLogFileWithoutDumpSendsNothing()
{
    const QString folder = logDir();
    QVERIFY(writeFile(folder + QStringLiteral("/eksdk.log"), "a line\n"));
    // The search for dumps is case-sensitive and needs the dot, so neither this file nor the next
    // counts as one.
    QVERIFY(writeFile(folder + QStringLiteral("/crash.DMP"), "wrong case"));
    QVERIFY(writeFile(folder + QStringLiteral("/dmp"), "no suffix"));
    // A packer that would leave a trace if it ran.
    const QString marker = m_temp.filePath(QStringLiteral("packer-ran"));
    const QString packer = m_temp.filePath(QStringLiteral("tracing-packer"));
    QVERIFY(writeFile(packer, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n"));
    QFile::setPermissions(packer, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    setArchiver(packer);
    HttpResponder responder(QByteArray("上传成功"));
    responder.listen();

    // The answer is a fixed text made locally. The checks after it show that nothing was packed,
    // sent or deleted.
    QCOMPARE(EkUtils::uploadLogFile(responder.url(), {}, false), QStringLiteral("没有调试信息"));

    QVERIFY(responder.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
}

void TestEkUtils::uploadLogFilePackingFailure_data()
{
    QTest::addColumn<QString>("archiver");
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("exits non-zero") << QStringLiteral("/bin/false") << QByteArray();
    // The table may use m_temp because initTestCase() has already run by the time the rows are
    // built.
    QTest::newRow("missing program") << m_temp.filePath(QStringLiteral("no-such-7z")) << QByteArray();
    // exec replaces the shell with sleep, so ending the started process ends the sleeper and
    // leaves no child behind.
    QTest::newRow("never ends") << m_temp.filePath(QStringLiteral("hanging-7z"))
                                << QByteArray("#!/bin/sh\nexec sleep 600\n");
    // The script kills its own shell, so the program ends by a signal and not with an exit code.
    QTest::newRow("killed by a signal") << m_temp.filePath(QStringLiteral("crashing-7z"))
                                        << QByteArray("#!/bin/sh\nkill -9 $$\n");
}

void TestEkUtils::uploadLogFilePackingFailure()
{
    QFETCH(QString, archiver);
    QFETCH(QByteArray, script);
    if (!script.isEmpty()) {
        QVERIFY(writeFile(archiver, script));
        QFile::setPermissions(archiver, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    setArchiver(archiver);
    QVERIFY(writeFile(logDir() + QStringLiteral("/kept.log"), "a line\n"));
    HttpResponder responder(QByteArray("上传成功"));
    responder.listen();
    // Shortens the waiting times so that the row that never ends is given up quickly.
    EkTimings::setScale(0.01);

    QElapsedTimer timer;
    timer.start();
    const QString result = EkUtils::uploadLogFile(responder.url(), {}, true);
    // Reset before the checks, because a failing QCOMPARE returns from the function and would
    // leave the scale changed for later tests.
    EkTimings::setScale(1);

    QCOMPARE(result, QStringLiteral("日志打包失败"));
    // Far below the 600 seconds of the hanging script, so passing means it was not waited for.
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY(responder.requests().isEmpty());
    // Nothing was sent, so the log must survive with its content intact.
    QCOMPARE(readFile(logDir() + QStringLiteral("/kept.log")), QByteArray("a line\n"));
}

// 7z adds to an existing archive: a stale one would carry removed logs along.
void TestEkUtils::uploadLogFilePacksAFreshArchive()
{
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
        QSKIP("7z is not installed");
    const QString folder = logDir();
    const QString stale = EkPaths::appFolder(QStringLiteral("cache")) + QStringLiteral("/logs.7z");
    QVERIFY(writeFile(folder + QStringLiteral("/removed.log"), "gone\n"));
    QProcess packer;
    packer.start(QStringLiteral("7z"), {QStringLiteral("a"), stale, folder});
    QVERIFY(packer.waitForFinished(30000));
    // Makes sure the stale archive really holds the entry; otherwise the last check would pass
    // without proving anything. Entries start with the name of the packed folder.
    QVERIFY(archiveEntries(stale).contains(QStringLiteral("log/removed.log")));
    QVERIFY(QFile::remove(folder + QStringLiteral("/removed.log")));
    QVERIFY(writeFile(folder + QStringLiteral("/eksdk.log"), "current\n"));
    HttpResponder responder(QByteArray("上传成功"));
    responder.listen();

    QCOMPARE(EkUtils::uploadLogFile(responder.url(), {}, true), QStringLiteral("上传成功"));

    QCOMPARE(responder.requests().size(), 1);
    const QList<Part> parts = formParts(responder.requests().first());
    // No fields were given, so the archive is the only part.
    QCOMPARE(parts.size(), 1);
    const QString received = m_temp.filePath(QStringLiteral("received.7z"));
    // The received bytes are saved first because 7z lists an archive by its path.
    QVERIFY(writeFile(received, parts[0].body));
    const QStringList entries = archiveEntries(received);
    QVERIFY2(entries.contains(QStringLiteral("log/eksdk.log")), qPrintable(entries.join(QLatin1Char(' '))));
    QVERIFY2(!entries.contains(QStringLiteral("log/removed.log")), qPrintable(entries.join(QLatin1Char(' '))));
}

EK_TEST_GUILESS_MAIN(TestEkUtils)
#include "tst_ekutils.moc"
