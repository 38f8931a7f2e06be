#pragma once

#include "eksdk_global.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE
// Log levels; only Warning and above reach the log file.
enum LogLevel { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Fatal = 5 };
EKSDK_END_NAMESPACE

// One line of the shared log for a registered module (see EkLoggerManager::addDestination).
EKSDK_EXPORT void EkLog_(const QString &module, EKSDK_NAMESPACE::LogLevel level, const QString &text);
EKSDK_EXPORT void EkLog_Trace(const QString &module, const QString &text);
EKSDK_EXPORT void EkLog_Debug(const QString &module, const QString &text);
EKSDK_EXPORT void EkLog_Info(const QString &module, const QString &text);
EKSDK_EXPORT void EkLog_Warning(const QString &module, const QString &text);
EKSDK_EXPORT void EkLog_Error(const QString &module, const QString &text);
EKSDK_EXPORT void EkLog_Fatal(const QString &module, const QString &text);
