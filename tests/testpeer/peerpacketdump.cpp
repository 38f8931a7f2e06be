/*
 * Hooks a tap into EkPackager that writes payloads to disk, bare and packed again as a frame, when
 * the environment names a folder. Files are sorted by kind and named by the payload's SHA-1, so a
 * repeated payload finds its file already there and is not written again.
 */
#include "peerpacketdump.h"

#include "ekfilemessage.h"
#include "ekpackager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

using namespace EKSDK_NAMESPACE;

namespace {

QString &folder()
{
    static QString path;
    return path;
}

void saveOnce(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QString kindOf(const QByteArray &payload)
{
    // A payload that does not decode as a file message is sorted by its first byte, read as
    // unsigned: 0xC8 gives cmd-200.
    EkFileMessage::DecodeError error = EkFileMessage::NoError;
    const EkFileMessage message = EkFileMessage::decode(payload, &error);
    if (error == EkFileMessage::NoError)
        return QStringLiteral("file-%1").arg(message.action());
    return QStringLiteral("cmd-%1").arg(quint8(payload.at(0)));
}

} // namespace

void PeerPacketDump::startFromEnvironment()
{
    const QString path = qEnvironmentVariable("EKVO_PACKET_DUMP");
    if (path.isEmpty())
        return;
    // Set before the tap, because save reads the folder as soon as a payload arrives.
    folder() = path;
    EkPackager::setPayloadTap(&PeerPacketDump::save);
}

// Called on the socket threads.
void PeerPacketDump::save(const QByteArray &payload)
{
    // Keeps two threads from both finding the same new file absent and writing it together.
    static QMutex mutex;
    const QMutexLocker locker(&mutex);
    const QString name = kindOf(payload) + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha1).toHex());
    saveOnce(folder() + QLatin1Char('/') + name, payload);
    saveOnce(folder() + QStringLiteral("/frames/") + name, EkPackager().pack(payload));
}
