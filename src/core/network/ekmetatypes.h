#pragma once

#include <QMetaType>

// Registers a value record of the library under both spellings of its name: the qualified one
// that Q_DECLARE_METATYPE gives ("eksdk::EkContact") and the unqualified one that signal
// signatures declared inside the namespace carry ("EkContact"). Queued deliveries look the type
// up by the signature's spelling, and connects by signature text use it too.
template <typename T>
int ekRegisterMetaType(const char *unqualifiedName)
{
    const int id = qRegisterMetaType<T>();
    qRegisterMetaType<T>(unqualifiedName);
    return id;
}
