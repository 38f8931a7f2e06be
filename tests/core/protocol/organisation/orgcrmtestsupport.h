#pragma once

#include "ekpaths.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// What the customer-register and notice packet tests share: the registered organisation
// dispatcher, hexadecimal fixtures and the library's log as text.
namespace OrgCrmTestSupport {

inline EKSDK_NAMESPACE::Protocol_Enterprise *dispatcher()
{
    using namespace EKSDK_NAMESPACE;
    return Core::getInstance()->protocol<Protocol_Enterprise>(Protocol::Enterprise);
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

inline QString logText()
{
    QFile log(QDir(EKSDK_NAMESPACE::EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace OrgCrmTestSupport
