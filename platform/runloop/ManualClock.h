#pragma once
// A monotonic clock that only moves when told to. Installed, it becomes the source of
// gs::plat::monotonicNanoseconds, so timers, stop watches and the idle step read it; a run
// loop's runUntil then moves it from tick to tick instead of waiting. Tests use it to run
// seconds of loop time at once, never sleeping.

#include <cstdint>

namespace gs::plat::ManualClock {

// Makes the manual clock the monotonic clock's source, starting at `start` nanoseconds.
// [tests, before the code under test runs]
void install(std::uint64_t start = 1'000'000'000u) noexcept;
// Gives the source back to the system clock. [tests]
void uninstall() noexcept;
bool isInstalled() noexcept;

// Moves the clock to `time`; a time before the current one leaves it where it is. [any thread]
void advanceTo(std::uint64_t time) noexcept;
// Moves the clock forward by `nanoseconds`. [any thread]
void advanceBy(std::uint64_t nanoseconds) noexcept;
// The manual clock's time, installed or not. [any thread]
std::uint64_t now() noexcept;

}  // namespace gs::plat::ManualClock
