/*
 * Checks GS_STD::SScanf against the behaviour the preset, preference and assignment readers depend
 * on: how many conversions it counts, what it writes into each target, and where the scan stops.
 * Most tests loop over tables of cases. Targets start at a sentinel, so a target that was never
 * written is visible. Other tests cover text fields cut to the target's size, null and %S targets,
 * and the exception thrown when the format asks for more targets than were passed.
 */
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_String.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The readers of preset, preference and assignment files rely on this permissive scanner.
TEST(Scanf, NumbersAndSeparators)
{
    struct Case {
        const char* text;
        const char* format;
        int expectedCount;
        int expectedA;
        int expectedB;
    };
    // Each target starts at this value; an expected value equal to it means that conversion left
    // the target alone.
    const int untouched = -777;
    // A count is not a success count: "abc" under %d counts 1 and writes nothing. "4000000000"
    // under %u is 4000000000 − 4294967296 = −294967296 seen through an int, while "99999999999"
    // under %d stops at INT_MAX.
    const Case cases[] = {
        {"12,5", "%d,%d", 2, 12, 5},
        {"abc", "%d", 1, untouched, untouched},  // counted, target left alone
        {"x=5", "y=%d", 1, 5, untouched},        // literals are skipped, not compared
        {"  -42 7", "%d %d", 2, -42, 7},
        {"-", "%d", 1, 0, untouched},            // a lone minus reads as 0
        {"0x1F", "%x", 1, 0, untouched},         // no prefix: stops at the x
        {"1f 2A", "%x %X", 2, 0x1F, 0x2A},
        {"99999999999", "%d", 1, 2147483647, untouched},  // clamped, not wrapped
        {"4000000000", "%u", 1, -294967296, untouched},
        {"", "%d", 0, untouched, untouched},
        {"5", "", 0, untouched, untouched},
    };
    for (const Case& c : cases) {
        int a = untouched;
        int b = untouched;
        // Both pointers are passed even when the format has one conversion; the second must stay
        // at the sentinel.
        EXPECT_EQ(GS_STD::SScanf(c.text, c.format, &a, &b), c.expectedCount) << c.text << " / " << c.format;
        EXPECT_EQ(a, c.expectedA) << c.text << " / " << c.format;
        EXPECT_EQ(b, c.expectedB) << c.text << " / " << c.format;
    }
}

TEST(Scanf, FloatsTakeAPointOrAComma)
{
    struct Case {
        const char* text;
        float expected;
    };
    // "1e5" gives 1 because the exponent is not read, and "x" still counts 1 and stores 0.
    const Case cases[] = {{"12,5", 12.5f}, {"12.5", 12.5f}, {"-0.25", -0.25f}, {"7", 7.0f}, {"x", 0.0f}, {"1e5", 1.0f}};
    for (const Case& c : cases) {
        float value = -1.0f;
        EXPECT_EQ(GS_STD::SScanf(c.text, "%f", &value), 1) << c.text;
        EXPECT_FLOAT_EQ(value, c.expected) << c.text;
    }
}

TEST(Scanf, TextFieldsEndAtTheNextFormatCharacter)
{
    char first[32] = "";
    char second[32] = "";
    // With a single %s the field runs to the end of the text, space included; with "%s %s" it ends
    // at the space.
    EXPECT_EQ(GS_STD::SScanf("name rest", "%s", first), 1);
    EXPECT_STREQ(first, "name rest");
    EXPECT_EQ(GS_STD::SScanf("name rest", "%s %s", first, second), 2);
    EXPECT_STREQ(first, "name");
    EXPECT_STREQ(second, "rest");
    EXPECT_EQ(GS_STD::SScanf("INCLUDE filename='a.txt'", "INCLUDE filename='%s'", first), 1);
    EXPECT_STREQ(first, "a.txt");

    int page = 0;
    int a = 0;
    int b = 0;
    // %s ends at the comma that follows it in the format, so both ints after it are still read; a
    // * 10 + b checks them in one comparison.
    EXPECT_EQ(GS_STD::SScanf("Page3:Pads, 1, 2", "Page%d:%s, %d, %d", &page, first, &a, &b), 4);
    EXPECT_EQ(page, 3);
    EXPECT_STREQ(first, "Pads");
    EXPECT_EQ(a * 10 + b, 12);
}

// A field from a file can be longer than the field it is read into.
TEST(Scanf, LongFieldsAreCutToTheTargetAndTheScanStaysAligned)
{
    char name[8];
    int value = 0;
    // name has 8 bytes, so 7 characters and the terminator are kept; the rest of the field is
    // skipped up to the comma, and value still reads 9.
    EXPECT_EQ(GS_STD::SScanf("Page1:A very long page name, 9", "Page1:%s, %d", name, &value), 2);
    EXPECT_STREQ(name, "A very ");
    EXPECT_EQ(value, 9);

    char tiny[4] = "zzz";
    // The ScanText capacity of 2 leaves one character and the terminator; tiny[2] keeping its 'z'
    // shows nothing was written past the capacity.
    EXPECT_EQ(GS_STD::SScanf("abcdef", "%s", GS_STD::ScanText{tiny, 2}), 1);
    EXPECT_STREQ(tiny, "a");
    EXPECT_EQ(tiny[2], 'z');
}

TEST(Scanf, NullTargetsAndWideTargetsAreNotCounted)
{
    int value = 0;
    // The null target is not counted and consumes no text, so the second %d reads the whole "56".
    EXPECT_EQ(GS_STD::SScanf("56", "%d%d", nullptr, &value), 1);
    EXPECT_EQ(value, 56);  // the skipped conversion did not move the text

    GS_String wide("unchanged");
    char after[8] = "";
    std::string err = gs::test::captureLog([&] { EXPECT_EQ(GS_STD::SScanf("abc,def", "%S,%s", &wide, after), 1); });
    EXPECT_EQ(err, "percent-S not supported in SScanf!\n");
    EXPECT_STREQ(after, "def");
}

TEST(Scanf, ExhaustedTargetsThrow)
{
    int value = 0;
    try {
        // Two conversions but only one pointer, so SScanf throws a C string when it looks for the
        // second target.
        GS_STD::SScanf("1 2", "%d %d", &value);
        FAIL() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Error in getNextPtr");
    }
}

}  // namespace
