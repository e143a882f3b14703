#pragma once
// Timing helpers for figures read as ratios within one run on a shared machine: two pieces
// of work timed against each other in the thread's processor time, and the median of single
// timings (a timing now and then waits for a core that other processes hold).

#include "bench/support/SurfaceFloor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace gs::bench {

// Each iteration runs `first`, then `second`; each one's processor seconds are added up.
struct AlternationSeconds {
    double first = 0.0;
    double second = 0.0;
};

template <typename First, typename Second>
AlternationSeconds timeInAlternation(benchmark::State& state, First&& first, Second&& second)
{
    AlternationSeconds seconds;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        first();
        const double t1 = threadSeconds();
        second();
        const double t2 = threadSeconds();
        seconds.first += t1 - t0;
        seconds.second += t2 - t1;
        state.SetIterationTime(t2 - t0);
    }
    return seconds;
}

inline double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace gs::bench
