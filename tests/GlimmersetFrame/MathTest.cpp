// The window functions: their values at the edge, a quarter of the way and the centre, so that
// a wrong coefficient or sign shows even where the self-check's centre and symmetry still hold.
#include "GlimmersetFrame/GS_Math.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(WindowFunctions, ValuesAtTheEdgeAQuarterAndTheCentre)
{
    const struct {
        const char* name;
        double edge;     // w(0), also w(1)
        double quarter;  // w(0.25), also w(0.75)
    } cases[] = {
        {"GS_math::window_hann", 0.0, 0.5},
        {"GS_math::window_hamming", 0.08, 0.54},
        {"GS_math::window_blackman", 0.0, 0.34},
        {"GS_math::window_nuttall", 0.0, 0.211536},
        {"GS_math::window_blackmann_nuttall", 0.0003628, 0.2269824},
        {"GS_math::window_blackmann_harris", 0.00006, 0.21747},
        // The flat top dips below zero between its edge and its centre.
        {"GS_math::window_flatTop", 0.0, -0.262 / 4.636},
    };
    ASSERT_EQ(GS_math::kWindowCount, std::size(cases));
    for (std::size_t i = 0; i < GS_math::kWindowCount; ++i) {
        const GS_math::NamedWindow& window = GS_math::kWindows[i];
        const auto& c = cases[i];
        EXPECT_STREQ(window.name, c.name);
        EXPECT_NEAR(window.function(0.0), c.edge, 1e-12) << c.name;
        EXPECT_NEAR(window.function(1.0), c.edge, 1e-12) << c.name;
        EXPECT_NEAR(window.function(0.25), c.quarter, 1e-12) << c.name;
        EXPECT_NEAR(window.function(0.75), c.quarter, 1e-12) << c.name;
        EXPECT_NEAR(window.function(0.5), 1.0, 1e-12) << c.name;
    }
}

}  // namespace
