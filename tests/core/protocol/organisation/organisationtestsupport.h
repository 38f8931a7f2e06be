#pragma once

#include "ekpaths.h"
#include "ekwirewriter.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QVariant>

// What the organisation packet tests share: the registered organisation dispatcher, the session
// data, hexadecimal and number fixtures, the library's log as text and the one value a parsed
// packet emits.
namespace OrganisationTestSupport {

inline EKSDK_NAMESPACE::Protocol_Enterprise *dispatcher()
{
    using namespace EKSDK_NAMESPACE;
    return Core::getInstance()->protocol<Protocol_Enterprise>(Protocol::Enterprise);
}

inline EKSDK_NAMESPACE::DataManager *data()
{
    return EKSDK_NAMESPACE::DataManager::getInstance();
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

inline QByteArray i32(qint32 value)
{
    return EKSDK_NAMESPACE::EkWireWriter().i32(value).packet();
}

inline QString logText()
{
    QFile log(QDir(EKSDK_NAMESPACE::EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The error lines logged so far for malformed organisation answers.
inline int malformedLines()
{
    return logText().count(QStringLiteral("protocol:87 "));
}

// The first argument of the signal when parsing the packet emits it once; null otherwise.
template <typename Signal> QVariant emitted(Signal signal, const QByteArray &packet)
{
    QSignalSpy spy(dispatcher(), signal);
    dispatcher()->parse(packet);
    return spy.count() == 1 ? spy.at(0).at(0) : QVariant();
}

} // namespace OrganisationTestSupport
