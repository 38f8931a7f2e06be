#include "webenginememory.h"

#include "ektimings.h"

#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <sys/mman.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace {

struct Mapping
{
    quintptr from = 0;
    quintptr to = 0;
    bool ours = false; // the web engine's library, not writable
    qint64 changedKb = -1; // its pages the program wrote (relocated data): kept
};

// A line of /proc/self/smaps that opens a mapping: "from-to perms offset dev inode [path]".
bool opensMapping(const QList<QByteArray> &fields, Mapping *mapping)
{
    if (fields.size() < 5 || !fields.at(0).contains('-') || fields.at(1).size() != 4)
        return false;
    const QList<QByteArray> range = fields.at(0).split('-');
    bool fromOk = false;
    bool toOk = false;
    *mapping = Mapping();
    mapping->from = quintptr(range.value(0).toULongLong(&fromOk, 16));
    mapping->to = quintptr(range.value(1).toULongLong(&toOk, 16));
    mapping->ours = fromOk && toOk && mapping->to > mapping->from && fields.size() >= 6
        && fields.at(5).contains("libQt5WebEngineCore.so") && !fields.at(1).contains('w');
    return true;
}

// A mapping none of whose pages the program changed holds the file as it is: its pages are
// dropped from the program (read in again when used), even those a helper process maps too;
// otherwise only what the system pages out on request.
void release(const Mapping &mapping)
{
    if (!mapping.ours || mapping.changedKb < 0)
        return;
    void *start = reinterpret_cast<void *>(mapping.from);
    const size_t length = mapping.to - mapping.from;
    madvise(start, length, mapping.changedKb == 0 ? MADV_DONTNEED : MADV_PAGEOUT);
}

// The mappings of the web engine's library that the program never writes: its code and constants.
void pageOutWebEngineCode()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    Mapping mapping;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        Mapping next;
        if (opensMapping(fields, &next)) {
            release(mapping);
            mapping = next;
        } else if (mapping.ours && fields.size() >= 2 && fields.at(0) == "Anonymous:") {
            bool ok = false;
            const qint64 kb = fields.at(1).toLongLong(&ok);
            mapping.changedKb = ok ? kb : -1;
        }
    }
    release(mapping);
}

} // namespace

WebEngineMemory::WebEngineMemory(QObject *parent)
    : QObject(parent)
{
}

void WebEngineMemory::windowOpened()
{
    ++m_windows;
}

void WebEngineMemory::windowClosed()
{
    if (m_windows > 0)
        --m_windows;
    const int closing = ++m_closings;
    // After the page's own teardown, and again later: a page of the library that a page's process
    // still maps stays where it is (its process may end only after a while). Not when a window
    // was opened or closed since.
    for (int pass = 1; pass <= Passes; ++pass) {
        QTimer::singleShot(EKSDK_NAMESPACE::EkTimings::ms(SettleMs * pass), this, [this, closing] {
            if (m_windows == 0 && closing == m_closings)
                release();
        });
    }
}

void WebEngineMemory::release()
{
    malloc_trim(0);
    pageOutWebEngineCode();
}
