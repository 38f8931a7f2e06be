/*
 * Converts wire bytes, day numbers, dates and sizes, and runs blocking jobs with processes and the
 * network. The byte readers share padded(), which fills up short input and logs it unless the
 * packet check has taken note of it. Both date directions count from dayZeroMs(), so they agree
 * with each other. A log upload goes through hasCrashDump() (unless all is set), packFolder(),
 * uploadFile() and removeFiles() in that order; a failure before the last step ends it with a
 * returned text and leaves the log files in place.
 */
#include "ekutils.h"

#include "ekreplylimit.h"
#include "ekfilehashcache.h"
#include "eklog.h"
#include "ekpacketcheck.h"
#include "ekpaths.h"
#include "ektimings.h"
#include "sdkdatamanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrl>
#include <QtEndian>

#include <cmath>
#include <cstring>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kModule = QStringLiteral("eksdk");
constexpr double kMsPerDay = 24.0 * 3600 * 1000;
// Beyond this a day number has no exact millisecond and no useful date.
constexpr double kMaxMsFromEpoch = 9007199254740992.0; // 2^53

// Zeros at the end are the high bytes of a little-endian integer, so a short one keeps its value:
// 34 12 read as four bytes gives 0x1234. Longer input comes back whole, and the callers read only
// its first bytes.
QByteArray padded(QByteArray bytes, int size, const char *caller, LogLevel level)
{
    const QString warning = QStringLiteral("%1: The number of bytes is not enough").arg(QLatin1String(caller));
    // Inside a received packet the packet's one line tells of it, so a flood cannot fill the log.
    const bool noted = bytes.size() < size && EkPacketCheck::note(EkPacketCheck::Defaulted, -1);
    // Without a note from the packet check each missing byte writes its own line: 2 bytes where 4
    // are wanted give two.
    while (bytes.size() < size) {
        bytes.append('\0');
        if (noted)
            continue;
        if (level == Warning)
            EkLog_Warning(kModule, warning);
        else
            EkLog_Debug(kModule, warning);
    }
    return bytes;
}

qint64 dayZeroMs()
{
    // Negative, since the day lies before 1970: in UTC it is -2209161600000, which is 25569 days.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

QHttpPart fieldPart(const QString &key, const QVariant &value)
{
    QHttpPart part;
    part.setRawHeader("Content-Type", "text/plain");
    part.setRawHeader("Content-Disposition", QStringLiteral("form-data; name=\"%1\"").arg(key).toUtf8());
    // A value QVariant cannot turn into text, such as a map, is sent as an empty field.
    part.setBody(value.toString().toUtf8());
    return part;
}

// The file is streamed from disk; the multipart body owns it. A file that cannot be opened is
// sent as an empty part.
QHttpPart filePart(const QString &filePath, const QString &fileName, QHttpMultiPart *body)
{
    QHttpPart part;
    part.setRawHeader("Content-Type", "image/jpeg");
    part.setRawHeader("Content-Disposition",
                      QStringLiteral("form-data; name=\"file\";filename=\"%1\"").arg(fileName).toUtf8());
    // QHttpPart does not take ownership of its device, which must stay open until the post has
    // read it; hence body as the parent.
    auto *file = new QFile(filePath, body);
    if (file->open(QIODevice::ReadOnly))
        part.setBodyDevice(file);
    return part;
}

bool hasCrashDump(const QString &folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The suffix is what follows the last dot, and case counts: a.dmp matches, a.DMP and
        // a.dmp.gz do not. Subfolders are not searched.
        if (entry.suffix() == QLatin1String("dmp"))
            return true;
    }
    return false;
}

QString logArchivePath()
{
    return EkPaths::appFolder(QStringLiteral("cache")) + QDir::separator() + QStringLiteral("logs.7z");
}

// A fresh archive of the folder (7z keeps the folder's name as the top entry).
bool packFolder(const QString &folder, const QString &archive)
{
    // The archiver's "a" command adds to an existing archive, so one left from an earlier upload
    // would bring its old files along.
    if (QFile::exists(archive) && !QFile::remove(archive))
        return false;
    const QString archiver =
        DataManager::getValue(QStringLiteral("archiver"), QStringLiteral("tools"), QStringLiteral("7z")).toString();
    QProcess packer;
    // Output nobody reads would otherwise pile up in the QProcess buffers.
    packer.setStandardOutputFile(QProcess::nullDevice());
    packer.setStandardErrorFile(QProcess::nullDevice());
    packer.start(archiver, {QStringLiteral("a"), archive, folder});
    const int wait = EkTimings::ms(EkTimings::ArchiveWait);
    // This is false on a time-out and also when the archiver could not be started; errorString()
    // tells which.
    if (!packer.waitForFinished(wait)) {
        EkLog_Error(kModule, QStringLiteral("uploadLogFile: packing failed: %1").arg(packer.errorString()));
        packer.kill();
        // Waits for the killed process to end before packer is destroyed. The whole call can
        // therefore block for up to twice the archive wait, 60 s at factor 1.
        packer.waitForFinished(wait);
        return false;
    }
    // Every code but 0 fails, including 1, with which 7z reports non-fatal warnings.
    if (packer.exitStatus() != QProcess::NormalExit || packer.exitCode() != 0) {
        EkLog_Error(kModule, QStringLiteral("uploadLogFile: packer exit code %1").arg(packer.exitCode()));
        return false;
    }
    return QFile::exists(archive);
}

// Works on the top level only: subfolders stay, and a file that cannot be removed is passed over
// silently.
void removeFiles(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath());
}

} // namespace

// The order matters: doubleToDayofWeek() indexes the list with QDate::dayOfWeek() - 1.
const QStringList EkUtils::WeekList = {
    QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"), QStringLiteral("星期四"),
    QStringLiteral("星期五"), QStringLiteral("星期六"), QStringLiteral("星期日"),
};

EkUtils::EkUtils() = default;

EkUtils::~EkUtils() = default;

int EkUtils::bytesToInt(QByteArray bytes)
{
    bytes = padded(bytes, 4, "bytesToInt", Debug);
    // Reads the first four bytes only: 2C 01 00 00 gives 300.
    return qFromLittleEndian<qint32>(bytes.constData());
}

uint EkUtils::bytesToUInt(QByteArray bytes)
{
    bytes = padded(bytes, 4, "bytesToUInt", Debug);
    return qFromLittleEndian<quint32>(bytes.constData());
}

quint16 EkUtils::bytesToUInt16(QByteArray bytes)
{
    bytes = padded(bytes, 2, "bytesToUInt16", Debug);
    return qFromLittleEndian<quint16>(bytes.constData());
}

double EkUtils::bytesToDouble(QByteArray bytes)
{
    bytes = padded(bytes, 8, "bytesToDouble", Warning);
    double value = 0;
    // The bytes are taken in the machine's own order, which on x86 is little-endian. Copying
    // avoids reading a double through a pointer that may not be aligned for it.
    std::memcpy(&value, bytes.constData(), sizeof value);
    return value;
}

QByteArray EkUtils::intToBytes(int value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

QByteArray EkUtils::uintToBytes(uint value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

QByteArray EkUtils::uint16ToBytes(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(value, bytes.data());
    return bytes;
}

QByteArray EkUtils::doubleToBytes(double value)
{
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

bool EkUtils::getOnebyte(QByteArray packet, int position, uchar &out, uchar command)
{
    if (position < 0 || position >= packet.size()) {
        // The packet itself is never logged: it may hold passwords, phones or message texts.
        if (EkPacketCheck::note(EkPacketCheck::Refused, position))
            return false;
        EkLog_Error(kModule,
                    QStringLiteral("protocol:%1 length:%2 offset:%3").arg(command).arg(packet.size()).arg(position));
        return false;
    }
    out = uchar(packet.at(position));
    return true;
}

// With no change of the zone's offset in between, 1900-01-01 06:00 is 194400000 ms after day zero,
// hence 2.25.
double EkUtils::datetimeToDouble(QDateTime dateTime)
{
    return double(datetimeToInt64(dateTime)) / kMsPerDay;
}

qint64 EkUtils::datetimeToInt64(QDateTime dateTime)
{
    return dateTime.toMSecsSinceEpoch() - dayZeroMs();
}

// The inverse of datetimeToDouble(): 1.5 gives noon of 1899-12-31 local time. NaN, infinity and
// numbers too far from 1970 give an invalid QDateTime.
QDateTime EkUtils::doubleToDateTime(double dayNumber)
{
    const double ms = double(dayZeroMs()) + dayNumber * kMsPerDay;
    // Has to come before llround(), whose result is unspecified for NaN and for values outside its
    // range.
    if (!std::isfinite(ms) || std::fabs(ms) > kMaxMsFromEpoch)
        return QDateTime();
    // Rounded: a day number holds a whole millisecond only approximately.
    return QDateTime::fromMSecsSinceEpoch(std::llround(ms), Qt::LocalTime);
}

QDateTime EkUtils::formatStr2DateTime(QString text)
{
    // Tried in this order, and the first match wins. The text must fit a format as a whole,
    // including the two spaces before the hour in the last three. The second format takes
    // one-digit months, as in 2024-3-05 10:00:00.
    static const QStringList formats = {
        QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-M-dd hh:mm:ss"),
        QStringLiteral("MM dd yyyy  h:mmAP"),  QStringLiteral("MM dd yyyy  hh:mmAP"),
        QStringLiteral("MM/dd/yyyy  hh:mm:ss"),
    };
    for (const QString &format : formats) {
        const QDateTime dateTime = QDateTime::fromString(text, format);
        if (!dateTime.isNull())
            return dateTime;
    }
    return QDateTime();
}

QDateTime EkUtils::datetimeAddMinute(QString text, int minutes, bool forward)
{
    const QDateTime dateTime = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Widened before multiplying: from 35791395 minutes on, the product no longer fits an int. A
    // text that does not parse gives an invalid date, which addSecs() leaves invalid.
    const qint64 seconds = qint64(minutes) * 60;
    return dateTime.addSecs(forward ? seconds : -seconds);
}

QString EkUtils::doubleToDayofWeek(double dayNumber)
{
    const QDate date = doubleToDateTime(dayNumber).date();
    // dayOfWeek() is 0 for an invalid date, which would index WeekList at -1.
    if (!date.isValid())
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd ")) + WeekList.at(date.dayOfWeek() - 1);
}

// The unit changes at powers of 1024: 1536 gives 1.5KB and 1048576 gives 1.00M. Negative sizes
// fall into the first branch and are shown in bytes.
QString EkUtils::getFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1B").arg(bytes);
    // 0xFFFFF is 1048575, the last size below 1 MiB; rounding shows it as 1024.0KB.
    if (bytes <= 0xFFFFF)
        return QStringLiteral("%1KB").arg(bytes / 1024.0, 0, 'f', 1);
    if (bytes < (qint64(1) << 30))
        return QStringLiteral("%1M").arg(bytes / 1048576.0, 0, 'f', 2);
    return QStringLiteral("%1G").arg(bytes / 1073741824.0, 0, 'f', 3);
}

// The input is already in kilobytes, so 2048 gives 2.0MB/s. From 1073741824 on, and for NaN, which
// fails every comparison, the text is empty.
QString EkUtils::getFileTranSpeed(double kilobytesPerSecond)
{
    if (kilobytesPerSecond < 1024)
        return QStringLiteral("%1KB/s").arg(kilobytesPerSecond, 0, 'f', 1);
    if (kilobytesPerSecond < 1048576)
        return QStringLiteral("%1MB/s").arg(kilobytesPerSecond / 1024, 0, 'f', 1);
    if (kilobytesPerSecond < 1073741824.0)
        return QStringLiteral("%1G/s").arg(kilobytesPerSecond / 1048576, 0, 'f', 2);
    return QString();
}

QString EkUtils::getFileMd5(QString path)
{
    return EkFileHashCache::instance()->md5(path);
}

void EkUtils::showVariantMap(QVariantMap map)
{
    // Keys only: a map may carry a password or a key.
    EkLog_Debug(kModule, QStringLiteral("map {%1}").arg(map.keys().join(QLatin1Char(','))));
}

void EkUtils::showVariantList(QVariantList list)
{
    EkLog_Debug(kModule, QStringLiteral("list of %1 values").arg(list.size()));
}

QString EkUtils::currentMacAddress()
{
    const QNetworkInterface::InterfaceFlags wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
                                                     | QNetworkInterface::CanBroadcast
                                                     | QNetworkInterface::CanMulticast;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &candidate : interfaces) {
        // Equality, not a mask test: an interface with a further flag, such as IsLoopBack or
        // IsPointToPoint, is passed over.
        if (candidate.flags() == wanted)
            return candidate.hardwareAddress().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return QString();
}

bool EkUtils::showInExplorer(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A path that does not exist counts as a file, so its parent is opened: /a/b.txt leads to /a.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // An argument list, never a command text: the path reaches the opener as it is.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

QString EkUtils::uploadFile(QString url, QString filePath, QVariantMap fields)
{
    return uploadFile(url, filePath, filePath, fields);
}

QString EkUtils::uploadFile(const QString &url, const QString &filePath, const QString &fileName,
                            const QVariantMap &fields)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto field = fields.cbegin(); field != fields.cend(); ++field)
        body->append(fieldPart(field.key(), field.value()));
    body->append(filePart(filePath, fileName, body));

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(QNetworkRequest(QUrl(url, QUrl::TolerantMode)), body);
    if (!reply) {
        // Without a reply there is nothing to hand body to, so it is freed here together with its
        // file.
        delete body;
        return QStringLiteral("出错啦！");
    }
    // From here on the reply owns body, and body owns the open file, so both last as long as the
    // upload and the one delete below frees them all. That delete must come before manager goes
    // out of scope.
    body->setParent(reply);
    EkReplyLimit::watch(reply, EkReplyLimit::SiteAnswerBytes, QStringLiteral("EkUtils::uploadFile: the site's answer"));

    QEventLoop loop;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    // A reply that had already finished would not signal again, and exec() would never return.
    // While the loop runs, the thread's other events are handled too, so the caller's slots may be
    // entered during an upload.
    if (!reply->isFinished())
        loop.exec();

    // The length limit is asked first, so its message takes precedence over any error the reply
    // itself reports.
    const QString result = EkReplyLimit::exceeded(reply) ? QStringLiteral("上传失败：服务器的回复过长")
        : reply->error() != QNetworkReply::NoError       ? reply->errorString()
                                                         : QString::fromUtf8(reply->readAll());
    delete reply;
    return result;
}

QString EkUtils::uploadLogFile(QString url, QVariantMap fields, bool all)
{
    const QString folder = EkPaths::logFolder();
    // Without all, the logs are sent only when a crash dump lies among them.
    if (!all && !hasCrashDump(folder))
        return QStringLiteral("没有调试信息");
    const QString archive = logArchivePath();
    if (!packFolder(folder, archive))
        return QStringLiteral("日志打包失败");
    const QString result = uploadFile(url, archive, QStringLiteral("logs.7z"), fields);
    // Only the site's exact success text clears the folder. After any other answer or error text
    // the logs stay for another attempt; the archive stays in the cache folder either way, until
    // the next packing replaces it.
    if (result == QStringLiteral("上传成功"))
        removeFiles(folder);
    return result;
}

EKSDK_END_NAMESPACE
