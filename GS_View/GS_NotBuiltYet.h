#pragma once
// Internal to the editor library: the one log line of an operation whose part of the editor
// is not built yet. Each operation logs "not built yet: <operation>" once per process and then
// answers its neutral value, so a skin or a host that reaches it is seen in the log without
// filling it.
//
// THREADS: any; the flag is atomic.

#include "GlimmersetFrame/GS_STD.h"

#include <atomic>

namespace gs::view {

// Logs "not built yet: <what>" the first time `logged` is seen clear.
inline void notBuiltYet(std::atomic<bool>& logged, const char* what)
{
    // A plain load first: some callers run on every redraw request until their part is built.
    if (!logged.load(std::memory_order_relaxed) && !logged.exchange(true)) GS_STD::printf("not built yet: %s", what);
}

}  // namespace gs::view

// One flag per call site, so every operation is reported once.
#define GS_NOT_BUILT_YET(what)                     \
    do {                                           \
        static std::atomic<bool> logged_{false};   \
        ::gs::view::notBuiltYet(logged_, what);    \
    } while (0)
