/*
 * Counts heap blocks per thread by defining malloc, calloc, realloc and free over glibc's __libc_
 * functions, or reports zeros under the address sanitizer.
 */
#include "heapblocks.h"

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EK_HEAP_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define EK_HEAP_SANITIZED
#endif

#ifdef EK_HEAP_SANITIZED
namespace HeapBlocks {
bool counted()
{
    return false;
}
long made()
{
    return 0;
}
long held()
{
    return 0;
}
} // namespace HeapBlocks
#else
namespace {
// A block freed on another thread counts there, so held() can go negative: 0 made and 1 freed give
// -1.
thread_local long t_made = 0;
thread_local long t_freed = 0;
} // namespace

namespace HeapBlocks {
bool counted()
{
    return true;
}
long made()
{
    return t_made;
}
long held()
{
    return t_made - t_freed;
}
} // namespace HeapBlocks

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);

void *malloc(size_t size)
{
    void *block = __libc_malloc(size);
    t_made += block ? 1 : 0;
    return block;
}

void *calloc(size_t count, size_t size)
{
    void *block = __libc_calloc(count, size);
    t_made += block ? 1 : 0;
    return block;
}

void *realloc(void *block, size_t size)
{
    void *moved = __libc_realloc(block, size);
    // Resizing changes neither count: realloc(p, 64) leaves both, realloc(nullptr, 64) adds one
    // made, realloc(p, 0) one freed.
    t_made += !block && moved ? 1 : 0;
    t_freed += block && size == 0 ? 1 : 0;
    return moved;
}

void free(void *block)
{
    // free(nullptr) gives nothing back and is not counted.
    t_freed += block ? 1 : 0;
    __libc_free(block);
}
}
#endif
