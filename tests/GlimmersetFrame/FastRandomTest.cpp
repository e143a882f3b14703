// The shared fast generator: the values a known state gives, that every value lies in [0, 1),
// and the state a process starts with.

#include "GlimmersetFrame/GS_FastRandom.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The sequence from the load-time state: the words by hand (a += 0x3336a4c3, b = (b ^ 0x8c52f)
// + a) and the value as the float whose mantissa is b's low 23 bits.
TEST(FastRandom, DrawsTheSequenceOfItsState)
{
    const struct {
        std::uint32_t a, b;
        float value;
    } draws[] = {
        {0x3336a4c3u, 0x333f69f2u, 0x3f69f2 / 8388608.0f},
        {0x666d4986u, 0x99a4f663u, 0x24f663 / 8388608.0f},
        {0x99a3ee49u, 0x33502195u, 0x502195 / 8388608.0f},
    };
    GS_FastRandom::setState(0, 0);
    for (const auto& d : draws) {
        EXPECT_FLOAT_EQ(GS_FastRandom::next(), d.value);
        EXPECT_EQ(GS_FastRandom::getState().a, d.a);
        EXPECT_EQ(GS_FastRandom::getState().b, d.b);
    }
}

TEST(FastRandom, EveryValueLiesInTheUnitInterval)
{
    const std::uint32_t starts[][2] = {{0, 0}, {0xffffffffu, 0xffffffffu}, {0xcc95b3d0u, 0x007fffffu}};
    for (const auto& s : starts) {
        GS_FastRandom::setState(s[0], s[1]);
        for (int i = 0; i < 100000; ++i) {
            const float r = GS_FastRandom::next();
            ASSERT_GE(r, 0.0f);
            ASSERT_LT(r, 1.0f);
        }
    }
}

GS_CHILD_SCENARIO(fastRandomStartsAtZero)
{
    const GS_FastRandom::State s = GS_FastRandom::getState();
    return s.a == 0 && s.b == 0 && GS_FastRandom::next() == 0x3f69f2 / 8388608.0f ? 0 : 1;
}

TEST(FastRandom, AProcessStartsFromTheZeroState)
{
    EXPECT_EQ(gs::test::runChild("fastRandomStartsAtZero").exitCode, 0);
}

}  // namespace
