#pragma once
// The wall clock in whole seconds (time(2)). The VST 3 component compares two readings to
// tell a project being loaded from a later state change; tests replace the clock's source so
// that "the same second" and "one second later" need no sleeping.

#include <cstdint>

namespace gs::plat {

using WallClockSource = std::int64_t (*)() noexcept;

// Seconds since the epoch. [any thread]
std::int64_t wallClockSeconds() noexcept;

// Replaces the clock's source; null restores the system clock. [tests, before the code under
// test runs]
void setWallClockSource(WallClockSource source) noexcept;

}  // namespace gs::plat
