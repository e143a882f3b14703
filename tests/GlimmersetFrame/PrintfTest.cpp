/*
 * Pins the exact text that GS_STD's printf family writes. Most tests run a table of cases through
 * format1, which also checks that the returned count matches the written length. The remaining
 * tests cover the other behaviours: how arguments are taken by slot, malformed precisions being
 * logged, exhausted arguments throwing their message, bounded targets, null refusals, GS_String
 * conversion, formatDouble, and independence from a decimal-comma locale.
 */
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_String.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Every case routed through here also checks the return value, because the count must equal the
// terminated text's length.
std::string format1(const char* format, double value)
{
    char text[512];
    int n = GS_STD::sprintf(text, format, value);
    EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    return text;
}

// The int overload passes the value as an integer argument, which the integer, character and note
// cases need.
std::string format1(const char* format, int value)
{
    char text[512];
    int n = GS_STD::sprintf(text, format, value);
    EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    return text;
}

// Files and programs read this exact output back: floats, integers and note names.
TEST(Printf, FloatTextsAreExact)
{
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"%f", 3.14159, "3.14"},
        {"%.4f", 3.14159, "3.1416"},
        {"%.0f", 3.9, "3"},  // truncates, never rounds
        {"%.0f", -2.7, "-2"},
        {"%.0f", 0.5, "0"},
        {"%.2f", 0.125, "0.12"},  // half to even on the last digit
        {"%.2f", 0.375, "0.38"},
        {"%.2f", 0.135, "0.14"},  // the stored double lies above 0.135
        {"%.2f", 9.999, "10.00"},  // carry into a new leading digit
        {"%.2f", -9.999, "-10.00"},
        {"%.2f", -0.001, "-0.00"},
        {"%.1f", 99.96, "100.0"},
        {"%.10f", 0.1234567891, "0.1234567891"},  // chunks of 7 and 3 digits
        {"%.10f", 1.5, "1.5000000000"},
        {"%f", 0.0, "0.00"},
        {"%f", 3e9, "3000000000.00"},  // beyond 32-bit integers
        {"%.0f", -4294967296.0, "-4294967296"},
        {"%f", 1e30, "1000000000000000019884624838656.00"},
        {"%.12f", 1.0, "1.000000000000"},
    };
    // Streaming the format and the value names the failing case among the many in the table.
    for (const Case& c : cases) EXPECT_EQ(format1(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

TEST(Printf, IntegerAndNoteTextsAreExact)
{
    struct Case {
        const char* format;
        int value;
        const char* expected;
    };
    // The note cases follow value / 12 for the octave and value % 12 for the name, with flooring
    // below zero. For example, 69 gives octave 5 and index 9, which is A5. 127 gives 10 and 7,
    // which is G10. -1 gives octave -1 and index 11, which is B-1.
    const Case cases[] = {
        {"%d", -2147483647 - 1, "-2147483648"},
        {"%d", 0, "0"},
        {"%u", -1, "4294967295"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%x", 0, "0"},
        {"%X", -1, "FFFFFFFF"},
        {"%c", 0x141, "A"},  // low 8 bits
        {"%M", 69, "A5"},
        {"%m", 60, "C5"},
        {"%m", 61, "C#5"},
        {"%M", 0, "C0"},
        {"%M", 127, "G10"},
        {"%m", -12, "C-1"},
        {"%m", -24, "C-2"},
        {"%m", -1, "B-1"},  // below zero the octave counts down, the name stays in the table
        {"%5d", 7, "5d"},   // no widths: the 7 is not used
        {"%ld", 7, "ld"},
        {"%i", 7, "i"},
        {"%lld", 7, "lld"},
        {"%d%%", 50, "50%"},
        {"%v", 7, "v"},  // the log's own conversions are plain letters here
        {"%R", 7, "R"},
    };
    for (const Case& c : cases) EXPECT_EQ(format1(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

TEST(Printf, ArgumentsAreTakenInOrderBySlot)
{
    char text[64];
    // The count is 4. "%5d" is copied as "5d" without taking the 7, so the following %d takes the
    // 7, and the result is "5d|7".
    EXPECT_EQ(GS_STD::sprintf(text, "%5d|%d", 7, 8), 4);
    EXPECT_STREQ(text, "5d|7");  // the unused conversion takes no argument
    GS_STD::sprintf(text, "a%sb", static_cast<const char*>(nullptr));
    EXPECT_STREQ(text, "aNULLb");
    GS_STD::sprintf(text, "%s=%f", std::string("gain"), 2);  // an integer printed as a float
    EXPECT_STREQ(text, "gain=2.00");
    GS_STD::sprintf(text, "[%s]", 42);  // a number where text is expected prints NULL
    EXPECT_STREQ(text, "[NULL]");
}

TEST(Printf, MalformedPrecisionReportsAndCopiesTheRest)
{
    char text[64];
    int n = 0;
    std::string out = gs::test::captureLog([&] { n = GS_STD::sprintf(text, "%.-2f|%d", 5); });
    EXPECT_EQ(out, "format mismatch error\n");
    EXPECT_STREQ(text, "f|5");  // no argument consumed, the f is copied
    EXPECT_EQ(n, 3);

    // Each of the two malformed precisions logs its own line. Neither consumes the 1.0, so only
    // the letters f and x remain.
    EXPECT_EQ(gs::test::captureLog([&] { GS_STD::sprintf(text, "%.f%.3x", 1.0); }),
              "format mismatch error\nformat mismatch error\n");
    EXPECT_STREQ(text, "fx");
}

TEST(Printf, ExhaustedArgumentsThrowTheirText)
{
    char text[64];
    // No arguments are passed, so the conversion runs out of input. The thrown const char* is
    // returned, or an empty string if nothing was thrown.
    auto thrown = [&](const char* format) -> std::string {
        try {
            GS_STD::sprintf(text, format);
        } catch (const char* message) {
            return message;
        }
        return "";
    };
    EXPECT_EQ(thrown("%d"), "Error in getNextInt");
    EXPECT_EQ(thrown("%f"), "Error in getNextDouble");
    EXPECT_EQ(thrown("%s"), "Error in getNextPtr");
}

// Outside input may be longer than the field it is formatted into.
TEST(Printf, BoundedTargetsCutAndTerminate)
{
    char small[8];
    std::memset(small, 'x', sizeof small);
    // The array's size of 8 bounds the output to 7 characters plus a terminator. The return value
    // is the count actually written, not the full text's length.
    EXPECT_EQ(GS_STD::sprintf(small, "%s", "a long preset name"), 7);
    EXPECT_STREQ(small, "a long ");

    char guarded[12] = "ZZZZZZZZZZZ";
    // The explicit size 6 is used instead of the array's 12. "123456.78" is cut to five characters
    // with the terminator at index 5, and index 6 keeps its 'Z'.
    EXPECT_EQ(GS_STD::sprintf(guarded, 6, "%f", 123456.789), 5);
    EXPECT_STREQ(guarded, "12345");
    EXPECT_EQ(guarded[6], 'Z');

    char one[1] = {'q'};
    // A one-byte target has room only for the terminator, so no digits are written and 0 is
    // returned.
    EXPECT_EQ(GS_STD::sprintf(one, "%d", 12345), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(Printf, NullTargetOrFormatIsRefusedWithALogLine)
{
    char text[8] = "keep";
    std::string err = gs::test::captureLog([&] {
        // Each null is refused with its own log line and a result of 0, and the target's previous
        // contents stay as they were.
        EXPECT_EQ(GS_STD::sprintv(static_cast<char*>(nullptr), 10, "%d", 1), 0);
        EXPECT_EQ(GS_STD::sprintv(text, nullptr), 0);
    });
    EXPECT_EQ(err, "GS_STD::sprintv target NULL\nGS_STD::sprintv format NULL\n");
    EXPECT_STREQ(text, "keep");
}

TEST(Printf, WideStringsAreConverted)
{
    // The UTF-8 bytes go into GS_String and come back unchanged through %S, which takes a pointer.
    // The empty string contributes nothing.
    GS_String name("Hall \xC3\xA9t\xC3\xA9");
    GS_String empty("");
    char text[64];
    GS_STD::sprintf(text, "<%S|%S>", &name, &empty);
    EXPECT_STREQ(text, "<Hall \xC3\xA9t\xC3\xA9|>");
}

TEST(Printf, FormatDoubleWritesNoTerminator)
{
    char text[16];
    std::memset(text, '#', sizeof text);
    double value = 2.5;
    // 2.5 with 3 digits gives the five characters "2.500". The sixth byte keeps its '#', which
    // shows that no terminator is written.
    EXPECT_EQ(GS_STD::formatDouble(text, sizeof text, &value, 3), 5);
    EXPECT_EQ(std::string(text, 6), "2.500#");
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(GS_STD::formatDouble(text, sizeof text, &nan, 2), 3);
    EXPECT_EQ(std::string(text, 3), "NaN");
}

// A host may switch its process to a decimal comma; the framework's texts must not change.
TEST(Printf, TextsDoNotDependOnTheLocale)
{
    // POSIX newlocale switches only the numeric category. The test is skipped where this locale is
    // missing, and the assertion confirms that the comma is really active on this thread.
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (comma == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    locale_t previous = uselocale(comma);
    ASSERT_EQ(*localeconv()->decimal_point, ',');

    char text[64];
    GS_STD::sprintf(text, "%f %.4f %.0f", 3.14159, 0.5, 2.7);
    EXPECT_STREQ(text, "3.14 0.5000 2");
    float value = 0;
    int a = 0;
    int b = 0;
    EXPECT_EQ(GS_STD::SScanf("12.5", "%f", &value), 1);
    EXPECT_FLOAT_EQ(value, 12.5f);
    // "%d,%d" reads "12,5" as two integers, 12 and 5, so the comma is only a literal separator and
    // a*100+b is 1205.
    EXPECT_EQ(GS_STD::SScanf("12,5", "%d,%d", &a, &b), 2);
    EXPECT_EQ(a * 100 + b, 1205);

    // For this value the log shows an extra diagnostic line before the formatted text, and both
    // lines keep a decimal point.
    EXPECT_EQ(gs::test::captureLog([] { GS_STD::printf("%f", 123456.0); }), "test_Float BIGZAHL at 123456.000000 - printfdouble\n123456.00\n");

    // The thread's previous locale is restored before the comma locale is freed, because POSIX
    // leaves freeing a locale that is still in use undefined.
    uselocale(previous);
    freelocale(comma);
}

}  // namespace
