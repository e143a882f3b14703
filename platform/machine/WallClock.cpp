/*
 * Answers time(2) seconds unless a test source is stored in the atomic pointer, which is checked
 * on each call.
 */
#include "platform/machine/WallClock.h"

#include <atomic>
#include <ctime>

namespace gs::plat {

namespace {

std::atomic<WallClockSource> replacedSource{nullptr};

}  // namespace

std::int64_t wallClockSeconds() noexcept
{
    const WallClockSource source = replacedSource.load();
    if (source != nullptr) return source();
    return static_cast<std::int64_t>(std::time(nullptr));
}

void setWallClockSource(WallClockSource source) noexcept
{
    replacedSource.store(source);
}

}  // namespace gs::plat
