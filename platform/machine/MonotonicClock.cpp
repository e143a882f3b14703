/*
 * Routes every monotonic reading through one atomic function pointer that starts at
 * CLOCK_MONOTONIC and can be swapped for a test source.
 */
#include "platform/machine/MonotonicClock.h"

#include <atomic>
#include <ctime>

namespace gs::plat {

namespace {

std::uint64_t systemClock() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::atomic<ClockSource> clockSource{&systemClock};

}  // namespace

std::uint64_t monotonicNanoseconds() noexcept
{
    return clockSource.load(std::memory_order_relaxed)();
}

void setClockSource(ClockSource source) noexcept
{
    // Null falls back to the system clock, so the stored pointer is never null when called.
    clockSource.store(source != nullptr ? source : &systemClock, std::memory_order_relaxed);
}

}  // namespace gs::plat
