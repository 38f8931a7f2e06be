/*
 * Makes the library's media objects callable by name and replaces the audio devices with ones a
 * test controls. injectTone() and captureSink() hand a source and a sink to CAudioDevices, and
 * sinkStats() measures what the sink has collected. The source is made anew for each tone, while
 * one sink lives as long as the object and is restarted.
 */
#include "peermedia.h"

#include "caudiodevices.h"
#include "ekaudiotools.h"
#include "ekcall.h"
#include "ekcallargs.h"
#include "ekpaths.h"
#include "ektone.h"
#include "ekvnc.h"
#include "peercapturesink.h"
#include "peerdispatcher.h"
#include "peerrecords.h"
#include "peertonesource.h"
#include "protocol_audio.h"
#include "sdkcore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>

using namespace EKSDK_NAMESPACE;

namespace {
QJsonValue callArgsToJson(const EkCallArgs &args)
{
    return QJsonObject{{QStringLiteral("contact"), PeerRecords::contactToJson(args.contact)},
                       {QStringLiteral("cmd"), args.cmd}};
}

EkCallArgs callArgsFromJson(const QJsonValue &json)
{
    // Anything but an object reads as an empty one, which gives cmd 0.
    const QJsonObject object = json.toObject();
    return EkCallArgs(nullptr, PeerRecords::contactFromJson(object.value(QStringLiteral("contact"))),
                      object.value(QStringLiteral("cmd")).toInt());
}
} // namespace

PeerMedia::PeerMedia(QObject *parent)
    : QObject(parent)
    , m_sink(new PeerCaptureSink(this))
{
    connect(m_sink, &PeerCaptureSink::reached, this, &PeerMedia::sinkReached);
}

void PeerMedia::registerWith(PeerDispatcher &dispatcher)
{
    PeerRecords::registerRecord<EkCallArgs>(dispatcher.converters(), "EkCallArgs", callArgsToJson, callArgsFromJson);
    dispatcher.registerObject(QStringLiteral("EkCall"), EkCall::getInstance());
    dispatcher.registerObject(QStringLiteral("EkAudioTools"), EkAudioTools::getInstance());
    dispatcher.registerObject(QStringLiteral("EkVnc"), EkVnc::getInstance());
    // Without the audio protocol the name stays unregistered, and calls to it are answered as
    // unknown.
    if (auto *audio = Core::getInstance()->protocol<Protocol_audio>(Protocol::Audio))
        dispatcher.registerObject(QStringLiteral("Protocol_audio"), audio);
    // The application object becomes the owner, so it has to exist before this is called.
    dispatcher.registerObject(QStringLiteral("PeerMedia"), new PeerMedia(QCoreApplication::instance()));
}

bool PeerMedia::injectTone(double hz, double seconds)
{
    // The QPointer is null before the first tone and after the source was destroyed elsewhere;
    // deleting null does nothing.
    delete m_source.data();
    m_source = new PeerToneSource(hz, seconds, this);
    connect(m_source, &PeerToneSource::finished, this, &PeerMedia::sourceFinished);
    CAudioDevices::setInput(m_source);
    return true;
}

bool PeerMedia::captureSink(int notifyBytes)
{
    m_sink->restart(notifyBytes);
    CAudioDevices::setOutput(m_sink);
    return true;
}

QJsonObject PeerMedia::sinkStats(int skipBytes)
{
    return EkTone::heard(m_sink->captured(), skipBytes);
}

bool PeerMedia::setConfig(const QString &group, const QString &key, const QVariant &value)
{
    QSettings settings(EkPaths::configFile(), QSettings::IniFormat);
    // A list is turned into texts first, so [1, 2] is stored as the texts 1 and 2.
    settings.setValue(group + QLatin1Char('/') + key, value.userType() == QMetaType::QVariantList ? value.toStringList() : value);
    // Writes the file now instead of at some later time, so that status() can report a failed
    // write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

qint64 PeerMedia::fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}
