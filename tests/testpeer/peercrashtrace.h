#pragma once

// On a crash (an abort, such as std::terminate's, or a fault) the peer writes its thread and a
// backtrace to stderr before it dies, which the tests print with the peer's output.
namespace PeerCrashTrace {
void install();
}
