// A target that fails on purpose, for the check that the harness leaves libFuzzer's reports alone
// (fuzz/checkharness.py, the CTest test fuzzharness): an input beginning "property" breaks a
// property as the targets do (EkFuzz::fail), one beginning "crash" writes through a null pointer,
// anything else passes.
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    const QByteArray input = EkFuzz::bytes(data, size);
    if (input.startsWith("property"))
        EkFuzz::fail("broken on purpose");
    if (input.startsWith("crash")) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    return 0;
}
