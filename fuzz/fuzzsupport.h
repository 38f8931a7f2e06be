#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share. Each target defines LLVMFuzzerTestOneInput; libFuzzer drives it in
// fuzz_<target> and replaymain.cpp in replay_<target>, over the files of fuzz/corpus/<target>/.
namespace EkFuzz {

// Widgets: a QApplication, for code that reaches the program's widget-based objects (Core).
enum class App { Core, Gui, Widgets };

// Once per process: a temporary HOME with its own XDG folders (removed at exit), the fixed zone and
// locale, the offscreen platform and the application object. Every input calls it first. The
// signal handlers stay libFuzzer's and the sanitizers': a crash or a broken property (fail) is
// reported with the input that caused it, saved as crash-<hash> under -artifact_prefix.
void setUp(App app = App::Core);

QByteArray bytes(const uint8_t *data, size_t size);

// The input as text, its invalid UTF-8 replaced the way received text is.
QString text(const uint8_t *data, size_t size);

// Ends the application object set up above, so its post routines stop what the inputs started
// (the library's socket threads) before the process's statics go.
void tearDown();

// Runs what the input queued (deferred deletes too), so nothing piles up between inputs.
void processEvents();

// A broken property of the code under test: reported like a crash.
[[noreturn]] void fail(const char *what);

} // namespace EkFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
