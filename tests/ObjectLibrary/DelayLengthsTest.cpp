#include "ObjectLibrary/GS_DelayLengths.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "ObjectLibrary/GS_DelayNetModel.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

std::vector<std::int32_t> lengthsOf(const DelayNetModel& model)
{
    return {model.length, model.length + 64};
}

// The lengths one law and ordering draw for a seed on a matrix set.
std::vector<std::int32_t> draw(std::uint32_t seed, std::int32_t law, std::int32_t order, std::int32_t set = 5)
{
    DelayLengthModels lengths;
    DelayNetModel model;
    captureLog([&] {
        model.setStructure(0, set);
        lengths.setSeed(seed);
        lengths.setDelays(model, law, order);
    });
    return lengthsOf(model);
}

std::vector<std::int32_t> lengthsForCode(DelayNetModelBuilder& builder, const char* code)
{
    captureLog([&] { builder.apply(code, std::strlen(code) + 1); });
    return lengthsOf(*builder.takeNewModel());
}

TEST(DelayLengths, PrimeCountCountsSmallPrimeFactors)
{
    const std::uint16_t* primeCount = DelayLengthModels::primeCount();
    const std::pair<int, int> cases[] = {{97, 0}, {89, 0}, {2, 0},  {4, 1},    {6, 2},    {30, 3},
                                         {210, 4}, {8190, 5}, {64, 1}, {8191, 0}, {97 * 2, 1}, {0, 0}};
    for (const auto& [n, count] : cases) EXPECT_EQ(primeCount[n], count) << n;
}

TEST(DelayLengths, SeedZeroReseedsOnTheFirstRepeat)
{
    DelayLengthModels lengths;
    lengths.setSeed(0);
    float first = 0.0f;
    const std::string log = captureLog([&] { first = lengths.getRandom(10.0f, 20.0f); });
    EXPECT_EQ(log, "OMG... need to reseed\n");
    EXPECT_EQ(first, 10.0f);
    EXPECT_EQ(lengths.seedBase, 1u);
    EXPECT_EQ(lengths.seed, 1u);
    const float second = lengths.getRandom(0.0f, 1.0f);
    EXPECT_EQ(lengths.seed, 279470273u);
    EXPECT_GT(second, 0.0f);
    EXPECT_LT(second, 1.0f);
}

TEST(DelayLengths, TheSameCodeAlwaysDrawsTheSameLengths)
{
    // Guards against lengths that depend on what any instance drew before (a code without
    // seed text, as the buttons and a fresh state write, is the case that used to differ).
    DelayNetModelBuilder first;
    DelayNetModelBuilder second;
    const std::vector<std::int32_t> empty = lengthsForCode(first, "");
    EXPECT_EQ(std::vector<std::int32_t>(empty.begin(), empty.begin() + 4),
              (std::vector<std::int32_t>{619, 142, 978, 180}));
    for (const char* code : {"FTN2Y7-AB", "ABCRZ3PS-", "EGU18-x", "DTM15P-"}) {
        SCOPED_TRACE(code);
        const std::vector<std::int32_t> once = lengthsForCode(first, code);
        EXPECT_EQ(lengthsForCode(first, code), once);
        EXPECT_EQ(lengthsForCode(second, code), once);
        EXPECT_EQ(lengthsForCode(first, ""), empty);
    }
}

TEST(DelayLengths, EveryLawKeepsItsLengthsInTheRings)
{
    // Guards the range 1..8191 for every law, ordering and shape of matrix set.
    for (std::int32_t law = 0; law <= 5; ++law) {
        for (std::int32_t order = 0; order <= 3; ++order) {
            for (std::int32_t set : {0, 3, 5}) {
                for (std::uint32_t seed : {0u, 977u}) {
                    SCOPED_TRACE(std::to_string(law) + "/" + std::to_string(order) + "/" + std::to_string(set) + "/" +
                                 std::to_string(seed));
                    for (std::int32_t length : draw(seed, law, order, set)) {
                        EXPECT_GE(length, 1);
                        EXPECT_LE(length, 8191);
                    }
                }
            }
        }
    }
}

TEST(DelayLengths, CollisionPrimerDrawsDistinctLengths)
{
    for (std::uint32_t seed : {0u, 5u, 2081u, 123456789u}) {
        const std::vector<std::int32_t> lengths = draw(seed, 3, 0);
        EXPECT_EQ(std::set<std::int32_t>(lengths.begin(), lengths.end()).size(), 64u) << seed;
    }
}

TEST(DelayLengths, CollisionLawsAvoidSharedMultiples)
{
    // The first-order law refuses a length that is a multiple of an earlier one and lets
    // multiples meet only after many tries: no length divides another.
    for (std::uint32_t seed : {0u, 2081u, 65u, 4000000000u}) {
        const std::vector<std::int32_t> lengths = draw(seed, 1, 0);
        int divisible = 0;
        for (std::int32_t a : lengths) {
            for (std::int32_t b : lengths) {
                if (a != b && b % a == 0) ++divisible;
            }
        }
        EXPECT_EQ(divisible, 0) << seed;
        EXPECT_EQ(std::set<std::int32_t>(lengths.begin(), lengths.end()).size(), 64u) << seed;
    }
}

// The seeds whose Chromatic base (the draw after the two range values and the 64 first
// lengths) is `base`.
std::uint32_t seedWithChromaticBase(std::int32_t base)
{
    for (std::uint32_t seed = 1; seed < 100000; ++seed) {
        DelayLengthModels lengths;
        lengths.setSeed(seed);
        std::int32_t drawn = 0;
        captureLog([&] {
            for (int i = 0; i < 66; ++i) lengths.getRandom(0.0f, 1.0f);
            drawn = static_cast<std::int32_t>(lengths.getRandom(20.0f, 50.0f));
        });
        if (drawn == base) return seed;
    }
    return 0;
}

TEST(DelayLengths, ChromaticLengthsArePeriodsOfSemitones)
{
    // Guards the polynomial power of two: the exact power gives 6164 for note 0 of base 20.
    struct Case {
        std::int32_t base;
        std::int32_t longest;
        std::int32_t shortest;
    };
    for (const Case c : {Case{20, 6163, 161}, Case{49, 1154, 30}}) {
        SCOPED_TRACE(c.base);
        const std::uint32_t seed = seedWithChromaticBase(c.base);
        ASSERT_NE(seed, 0u);
        std::vector<std::int32_t> lengths = draw(seed, 4, 0);
        std::sort(lengths.begin(), lengths.end());
        EXPECT_EQ(lengths.back(), c.longest);
        EXPECT_EQ(lengths.front(), c.shortest);
        EXPECT_EQ(std::set<std::int32_t>(lengths.begin(), lengths.end()).size(), 64u);
    }
}

TEST(DelayLengths, OrderingSpreadsSortedLengthsOverTheGroups)
{
    // Guards step 3 of the ordering: group m, member p takes sorted[m + pP] for the first
    // half of the members and sorted[63 - m - (p - P/2)P] for the second.
    struct Case {
        std::int32_t set;
        std::int32_t groups;
        std::int32_t perGroup;
    };
    for (const Case c : {Case{5, 8, 8}, Case{0, 16, 4}, Case{3, 10, 6}}) {
        for (std::int32_t order : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(c.set) + "/" + std::to_string(order));
            // Collision Primer's lengths are distinct, so sorting needs no spreading of ties.
            std::vector<std::int32_t> sorted = draw(77, 3, 0, c.set);
            std::sort(sorted.begin(), sorted.end());
            const std::vector<std::int32_t> arranged = draw(77, 3, order, c.set);
            const std::int32_t half = c.perGroup / 2;
            for (std::int32_t m = 0; m < c.groups; ++m) {
                for (std::int32_t p = 0; p < c.perGroup; ++p) {
                    const std::int32_t k = p < half ? m + p * c.perGroup : 63 - m - (p - half) * c.perGroup;
                    EXPECT_EQ(arranged[m * c.perGroup + p], sorted[k]) << m << "/" << p;
                }
            }
            // Lines 60..63 are in no group of HH6: length 1 for order 1, their draw otherwise.
            if (c.set == 3) {
                const std::vector<std::int32_t> drawn = draw(77, 3, 0, c.set);
                for (std::int32_t i = 60; i < 64; ++i) EXPECT_EQ(arranged[i], order == 1 ? 1 : drawn[i]) << i;
            }
        }
    }
}

TEST(DelayLengths, OrderingSpreadsEqualLengthsApart)
{
    // DoublettesInRange lets the last line keep its first draw; equal lengths after sorting
    // become neighbours one sample apart, so no two lines of an ordered HW8 model are equal.
    for (std::uint32_t seed : {0u, 1u, 2u, 3u, 4u, 5u}) {
        const std::vector<std::int32_t> lengths = draw(seed, 0, 3);
        EXPECT_EQ(std::set<std::int32_t>(lengths.begin(), lengths.end()).size(), 64u) << seed;
    }
}

}  // namespace
