#pragma once

#include <QtCore/qglobal.h>

// Namespace of every public class of the library.
#define EKSDK_NAMESPACE eksdk
#define EKSDK_BEGIN_NAMESPACE namespace EKSDK_NAMESPACE {
#define EKSDK_END_NAMESPACE }

#if defined(EKSDK_LIBRARY)
#  define EKSDK_EXPORT Q_DECL_EXPORT
#else
#  define EKSDK_EXPORT Q_DECL_IMPORT
#endif

// Internal classes that the tests and the stand-in service use from the one shared library
// (the packager, the cipher, the session data). Exported so that no second copy of the library's
// code or state is ever linked into another binary; their headers are not public API.
#define EKSDK_PRIVATE_EXPORT EKSDK_EXPORT
