/*
 * On a fatal signal this prints one header line and the raw stack frames to stderr, then lets the
 * signal end the process with its default action.
 */
#include "crashtrace.h"

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

pid_t g_mainThread = 0;

void writeText(const char *text)
{
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void onCrash(int signalNumber)
{
    char header[192];
    const pid_t thread = pid_t(::syscall(SYS_gettid));
    std::snprintf(header, sizeof header, "%s: signal %d on the %s thread %d; backtrace:\n", program_invocation_short_name, signalNumber,
        thread == g_mainThread ? "main" : "other", int(thread));
    writeText(header);
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // With the default action back, raising the signal again kills the process by that signal, so
    // a parent sees a crash and not a normal exit.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void EkTest::installCrashTrace()
{
    // Call this on the main thread: onCrash() labels a thread "main" by comparing with this id.
    g_mainThread = pid_t(::syscall(SYS_gettid));
    // The first call loads what backtrace() needs, which a signal handler must not do.
    void *frames[1];
    backtrace(frames, 1);
    for (int signalNumber : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL })
        std::signal(signalNumber, onCrash);
}
