#pragma once

// On a crash (an abort, such as std::terminate's, or a fault) a test, a test peer or a program peer
// writes its thread and a backtrace to stderr before it dies, also after Qt Test's own handler is
// gone (a crash at exit); the tests print a peer's output with its failure.
namespace EkTest {
void installCrashTrace();
}
