/*
 * Hands a module's line to the shared EkLoggerManager. The Warning, Error and Fatal forms fix the
 * level and go through EkLog_, while the Trace, Debug and Info forms have empty bodies, so their
 * text is dropped whatever level a writer was registered with.
 */
#include "eklog.h"

#include "ekloggermanager.h"

using EKSDK_NAMESPACE::EkLoggerManager;
using EKSDK_NAMESPACE::LogLevel;

void EkLog_(const QString &module, LogLevel level, const QString &text)
{
    // Below Warning nothing is looked up and no file is touched.
    if (level < EKSDK_NAMESPACE::Warning)
        return;
    EkLoggerManager::getInstance()->log(module, level, text);
}

void EkLog_Trace(const QString &, const QString &) {}

void EkLog_Debug(const QString &, const QString &) {}

void EkLog_Info(const QString &, const QString &) {}

void EkLog_Warning(const QString &module, const QString &text)
{
    EkLog_(module, EKSDK_NAMESPACE::Warning, text);
}

void EkLog_Error(const QString &module, const QString &text)
{
    EkLog_(module, EKSDK_NAMESPACE::Error, text);
}

void EkLog_Fatal(const QString &module, const QString &text)
{
    EkLog_(module, EKSDK_NAMESPACE::Fatal, text);
}
