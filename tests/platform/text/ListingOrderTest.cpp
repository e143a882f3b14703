#include "platform/text/ListingOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using gs::plat::compareForListing;

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(ListingOrder, PairsInOrder)
{
    // Each pair is in ascending order; guards case, width, numbers by value and the tie-break.
    const std::pair<std::string, std::string> ascending[] = {
        {"Preset 2", "Preset 10"},                                  // numbers by value
        {"A9", "A10"},
        {"a", "B"},                                                 // case ignored
        {"B", "c"},
        {"A", "a"},                                                 // ... until the tie-break
        {"file", "File 2"},                                         // a prefix first
        {"x02", "x2"},                                              // equal values: bytes decide
        {"x2", "x3"},
        {"v1.9", "v1.10"},                                          // each run on its own
        {"x99999999999999999999", "x100000000000000000000"},        // runs beyond 64 bits
        {"\xEF\xBC\xA1" "1", "a2"},                                 // full-width A sits with a
        {"a2", "\xEF\xBC\xA1" "3"},
        {"\xEF\xBC\x92", "10"},                                     // full-width 2 is the number 2
        {"Stra\xC3\x9F" "e 1", "STRASSE 2"},                        // full case folding
        {"a-1", "a1"},                                              // '-' sorts before the numbers
        {"a1", "a_"},                                               // '_' after them
    };
    for (const auto& [smaller, larger] : ascending) {
        EXPECT_LT(compareForListing(smaller, larger), 0) << smaller << " < " << larger;
        EXPECT_GT(compareForListing(larger, smaller), 0) << larger << " > " << smaller;
    }
}

TEST(ListingOrder, IsATotalOrder)
{
    // Sorting relies on it: antisymmetric, 0 only for equal texts, transitive over mixed texts,
    // including texts that are not UTF-8.
    const std::vector<std::string> texts = {
        "", "a", "A", "a1", "a01", "a001", "A1", "a10", "a9", "a-", "a_", "a 1", "b", "B2", "\xEF\xBC\xA1",
        "\xEF\xBC\x91", "1", "01", "10", "\xC3\xA4", "\xC3\x84", "a\xFF", "A\xFF", "\xFF", "\x80z", "z", "Z", "0", "00",
    };
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            const int ab = sign(compareForListing(a, b));
            EXPECT_EQ(ab, -sign(compareForListing(b, a))) << a << " / " << b;
            EXPECT_EQ(ab == 0, a == b) << a << " / " << b;
            for (const std::string& c : texts) {
                if (ab <= 0 && sign(compareForListing(b, c)) <= 0) {
                    EXPECT_LE(compareForListing(a, c), 0) << a << " <= " << b << " <= " << c;
                }
            }
        }
    }
}

TEST(ListingOrder, SortsAFolderAsAUserReadsIt)
{
    std::vector<std::string> names = {"b", "A10", "a9", "A9", "Preset 10", "preset 1", "Preset 2", "\xEF\xBD\x82" "2"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return compareForListing(a, b) < 0; });
    const std::vector<std::string> expected = {"A9", "a9", "A10", "b", "\xEF\xBD\x82" "2", "preset 1", "Preset 2", "Preset 10"};
    EXPECT_EQ(names, expected);
}

}  // namespace
