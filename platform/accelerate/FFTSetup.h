#pragma once
// Set-ups of the vector library's radix-2 FFT. Nothing on this platform transforms with them:
// a set-up is a handle that remembers its size and lives from create to destroy, so that its
// owners keep the same lifetime rules everywhere.

#include <cstdint>

namespace gs::plat {

struct FFTSetup {
    std::int32_t log2n;  // the set-up serves transforms of up to 2^log2n points
    std::int32_t radix;
};

// A set-up for 2^log2n points, or null for a log2n outside 1..24 or a radix other than 2.
// [main thread]
FFTSetup* createFFTSetup(std::int32_t log2n, std::int32_t radix);

// Destroys a set-up from createFFTSetup; null is ignored. [main thread]
void destroyFFTSetup(FFTSetup* setup) noexcept;

}  // namespace gs::plat
