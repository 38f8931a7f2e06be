#pragma once

#include "eksdk_global.h"
#include "eksingleton.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// The library's toolbox: little-endian wire fields, day-number dates, display texts for sizes and
// speeds, bounds-checked packet bytes, and a few desktop operations (MAC address, file manager,
// multipart upload, log upload). Log lines go to the module "eksdk".
class EKSDK_EXPORT EkUtils : public EkSingleton<EkUtils>
{
    friend class EkSingleton<EkUtils>;

public:
    ~EkUtils() override;

    // Monday first, Sunday last.
    static const QStringList WeekList;

    // Little-endian; a short array is padded with zero bytes at its end.
    static int bytesToInt(QByteArray bytes);
    static uint bytesToUInt(QByteArray bytes);
    static quint16 bytesToUInt16(QByteArray bytes);
    static double bytesToDouble(QByteArray bytes);
    static QByteArray intToBytes(int value);
    static QByteArray uintToBytes(uint value);
    static QByteArray uint16ToBytes(quint16 value);
    static QByteArray doubleToBytes(double value);

    // The byte at position, or false (out unchanged, one error line) when it lies outside.
    static bool getOnebyte(QByteArray packet, int position, uchar &out, uchar command);

    // Day numbers: days since 1899-12-30 00:00:00 local time, the fraction is the time of day.
    static double datetimeToDouble(QDateTime dateTime);
    static qint64 datetimeToInt64(QDateTime dateTime);
    static QDateTime doubleToDateTime(double dayNumber);
    static QDateTime formatStr2DateTime(QString text);
    static QDateTime datetimeAddMinute(QString text, int minutes, bool forward);
    // "yyyy-MM-dd " and the weekday name; the empty text when the day number gives no date.
    static QString doubleToDayofWeek(double dayNumber);

    static QString getFileSize(qint64 bytes);
    static QString getFileTranSpeed(double kilobytesPerSecond);
    // 32 lower-case hex digits; the empty text when the file cannot be opened. Kept by path, size and
    // modification time: an unchanged file is not read again.
    static QString getFileMd5(QString path);
    // Debug lines with the keys of a map or the size of a list, never the values.
    static void showVariantMap(QVariantMap map);
    static void showVariantList(QVariantList list);

    // Hardware address of the first interface that is exactly up, running, broadcast and
    // multicast, with "-" between the bytes; the empty text when there is none.
    static QString currentMacAddress();
    // Opens the folder holding path (path itself when it is a folder) in the file manager;
    // true when the opener started.
    static bool showInExplorer(const QString &path);
    // One multipart POST: the fields in key order, then the file; the reply text or an error text.
    static QString uploadFile(QString url, QString filePath, QVariantMap fields);
    // Packs the log folder and uploads it; the folder's files are removed after "上传成功".
    static QString uploadLogFile(QString url, QVariantMap fields, bool all);

private:
    EkUtils();

    // As the public form, with the file name sent in the file part given apart from its path.
    static QString uploadFile(const QString &url, const QString &filePath, const QString &fileName,
                              const QVariantMap &fields);
};

EKSDK_END_NAMESPACE
