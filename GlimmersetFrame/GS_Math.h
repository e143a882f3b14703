#pragma once
// The framework's window functions, for spectral work on wave data: each gives the weight at
// the position x of a window that spans 0..1, peaks at 1 in its centre (x = 0.5) and is
// symmetric about it. The cosine-sum windows are written as their coefficient sums, so their
// centre is the sum of the coefficients' magnitudes; the flat-top window is scaled by the
// reciprocal of its sum to peak at 1.
//
// Cost: one to four cosines per call. Pure functions, noexcept. [any thread]

#include <array>
#include <cstddef>

namespace GS_math {

double window_hann(double x) noexcept;
double window_hamming(double x) noexcept;
double window_blackman(double x) noexcept;
double window_nuttall(double x) noexcept;
double window_blackmann_nuttall(double x) noexcept;
double window_blackmann_harris(double x) noexcept;
double window_flatTop(double x) noexcept;

// One window function with its name, as the self-check reports it.
struct NamedWindow {
    const char* name;
    double (*function)(double x) noexcept;
};

// The seven windows in a fixed order: Hann, Hamming, Blackman, Nuttall, Blackman-Nuttall,
// Blackman-Harris, flat top.
inline constexpr std::size_t kWindowCount = 7;
extern const std::array<NamedWindow, kWindowCount> kWindows;

}  // namespace GS_math
