#pragma once
// Numbers a host hands over (sample rates, normalised parameter values), checked before any
// conversion: a value that is not a number or lies beyond what the engine's whole-number
// fields hold is refused, a normalised value outside 0..1 is clamped.
//
// THREADS: any; nothing here logs or allocates.

#include <algorithm>
#include <cmath>

namespace gs::host {

// The highest rate whose whole-number form fits the process record's int32.
inline constexpr double kHighestSampleRate = 2147483647.0;

// A sample rate the engine can take: at least 1 Hz, at most kHighestSampleRate; NaN fails.
inline bool usableSampleRate(double rate) noexcept
{
    return rate >= 1.0 && rate <= kHighestSampleRate;
}

// A normalised value from a host, clamped into 0..1; false (value untouched) for NaN.
inline bool normalizedFromHost(double& value) noexcept
{
    if (std::isnan(value)) return false;
    value = std::clamp(value, 0.0, 1.0);
    return true;
}

// A normalised value reported to a host: always in 0..1, 0 for NaN.
inline double normalizedForHost(double value) noexcept
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

}  // namespace gs::host
