#pragma once
// The monotonic clock of the engine: nanoseconds since an arbitrary start (CLOCK_MONOTONIC).
// Tests replace its source so that stop watches, the idle step and the render watchdog can
// be driven without sleeping.

#include <cstdint>

namespace gs::plat {

using ClockSource = std::uint64_t (*)() noexcept;

// The current monotonic time in nanoseconds. [any thread, the audio thread included]
std::uint64_t monotonicNanoseconds() noexcept;

// Replaces the clock's source; null restores the system clock. [tests, before the code under
// test runs]
void setClockSource(ClockSource source) noexcept;

}  // namespace gs::plat
