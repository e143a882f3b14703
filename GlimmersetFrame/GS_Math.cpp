#include "GlimmersetFrame/GS_Math.h"

#include <cmath>
#include <numbers>

namespace GS_math {

namespace {

// cos(2π·n·x)
double harmonic(int n, double x) noexcept { return std::cos(2.0 * std::numbers::pi * n * x); }

// 1 / (1 + 1.93 + 1.29 + 0.388 + 0.028), computed once.
const double kFlatTopScale = 1.0 / 4.636;

}  // namespace

double window_hann(double x) noexcept { return 0.5 * (1.0 - harmonic(1, x)); }

double window_hamming(double x) noexcept { return 0.54 - 0.46 * harmonic(1, x); }

double window_blackman(double x) noexcept { return 0.42 - 0.5 * harmonic(1, x) + 0.08 * harmonic(2, x); }

double window_nuttall(double x) noexcept
{
    return 0.355768 - 0.487396 * harmonic(1, x) + 0.144232 * harmonic(2, x) - 0.012604 * harmonic(3, x);
}

double window_blackmann_nuttall(double x) noexcept
{
    return 0.3635819 - 0.4891775 * harmonic(1, x) + 0.1365995 * harmonic(2, x) - 0.0106411 * harmonic(3, x);
}

double window_blackmann_harris(double x) noexcept
{
    return 0.35875 - 0.48829 * harmonic(1, x) + 0.14128 * harmonic(2, x) - 0.01168 * harmonic(3, x);
}

double window_flatTop(double x) noexcept
{
    return (1.0 - 1.93 * harmonic(1, x) + 1.29 * harmonic(2, x) - 0.388 * harmonic(3, x) + 0.028 * harmonic(4, x)) *
           kFlatTopScale;
}

const std::array<NamedWindow, kWindowCount> kWindows = {{
    {"GS_math::window_hann", &window_hann},
    {"GS_math::window_hamming", &window_hamming},
    {"GS_math::window_blackman", &window_blackman},
    {"GS_math::window_nuttall", &window_nuttall},
    {"GS_math::window_blackmann_nuttall", &window_blackmann_nuttall},
    {"GS_math::window_blackmann_harris", &window_blackmann_harris},
    {"GS_math::window_flatTop", &window_flatTop},
}};

}  // namespace GS_math
