/*
 * Keeps the test clock's time in one atomic counter and hands a reader of it to the monotonic
 * clock while installed.
 */
#include "platform/runloop/ManualClock.h"

#include "platform/machine/MonotonicClock.h"

#include <atomic>

namespace gs::plat::ManualClock {

namespace {

std::atomic<std::uint64_t> currentTime{1'000'000'000u};
std::atomic<bool> installed{false};

std::uint64_t manualSource() noexcept
{
    return currentTime.load(std::memory_order_acquire);
}

}  // namespace

void install(std::uint64_t start) noexcept
{
    currentTime.store(start, std::memory_order_release);
    // Time and flag are stored before the source is swapped in, so the first reading sees `start`.
    installed.store(true, std::memory_order_release);
    setClockSource(&manualSource);
}

void uninstall() noexcept
{
    setClockSource(nullptr);
    installed.store(false, std::memory_order_release);
}

bool isInstalled() noexcept
{
    return installed.load(std::memory_order_acquire);
}

void advanceTo(std::uint64_t time) noexcept
{
    std::uint64_t seen = currentTime.load(std::memory_order_acquire);
    // Retries only while the seen time is below the target; a failed exchange reloads `seen`, so a
    // concurrent larger move ends the loop.
    while (seen < time && !currentTime.compare_exchange_weak(seen, time, std::memory_order_acq_rel)) {
    }
}

void advanceBy(std::uint64_t nanoseconds) noexcept
{
    currentTime.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

std::uint64_t now() noexcept
{
    return currentTime.load(std::memory_order_acquire);
}

}  // namespace gs::plat::ManualClock
