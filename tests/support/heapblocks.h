#pragma once

// The heap blocks the calling thread took (malloc, calloc, realloc of nothing) and gave back, counted
// by the test program's own allocator entry points when it links this; none under the address
// sanitizer, which brings its own (counted() false, every count 0).
namespace HeapBlocks {
bool counted();
// Blocks this thread took so far.
long made();
// Blocks this thread took and has not given back.
long held();
} // namespace HeapBlocks
