#pragma once
// Kept coverage as runs: the pixels of a row that share one coverage value, row by row. A
// drawing surface that keeps the coverage of a shape it drew paints it again from these.
//
// THREADS: plain values.

#include <cstdint>

namespace gs::plat::graphics {

// Pixels from..to (exclusive) of a row that share `value`.
template <typename Value>
struct CoverageRun {
    std::int32_t from, to;
    Value value;
};

// Row `y`'s runs: `runCount` runs from `firstRun` on.
struct CoverageRow {
    std::int32_t y;
    std::uint32_t firstRun, runCount;
};

}  // namespace gs::plat::graphics
