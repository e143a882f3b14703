/*
 * Checks GS_String, which keeps its text as UTF-16 units. It covers decoding from the system
 * encoding, the byte limit of getCString, appending (including appending its own text), the shared
 * description area and the copy behaviour. The narrow helper turns a string back into std::string
 * for comparison. The last two cases check that a null append and the use of a string after a
 * failed grow both stop the process; the second runs in a child process with a heap limit.
 */
#include "GlimmersetFrame/GS_String.h"

#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// The text of a string as the system encoding gives it back, with room for everything.
std::string narrow(const GS_String& string)
{
    // Each UTF-16 unit yields at most three UTF-8 bytes, and a surrogate pair of two units yields
    // four, so length * 3 bytes always suffice. The one extra byte holds the terminator, which
    // getCString writes after at most `size` bytes.
    std::string target(static_cast<std::size_t>(string.length()) * 3 + 1, 'X');
    string.getCString(target.data(), string.length() * 3);
    // Building the result from c_str() stops at the terminator, so the unused 'X' filler is
    // dropped.
    return target.c_str();
}

// Guards the construction from the system encoding: valid UTF-8 is decoded, anything else
// becomes one '?' per byte of the given text.
TEST(GS_String, ConstructsFromTheSystemEncoding)
{
    struct Case {
        const char* what;
        const char* input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII", "hello", u"hello"},
        {"non-ASCII", "K\xC3\xB6ln \xE2\x82\xAC", u"K\u00F6ln \u20AC"},
        {"outside the basic plane", "\xF0\x9F\x8E\xB9", u"\U0001F3B9"},
        {"Latin-1 byte", "K\xF6ln", u"????"},
        {"truncated sequence at the end", "ab\xE2\x82", u"????"},
        {"encoded surrogate", "\xED\xA0\x80", u"???"},
    };
    for (const Case& c : cases) {
        GS_String string(c.input);
        ASSERT_NE(string.units(), nullptr) << c.what;
        EXPECT_EQ(std::u16string(string.units()), c.expected) << c.what;
        // The length counts UTF-16 units, so the four-byte character above is a surrogate pair and
        // counts as 2.
        EXPECT_EQ(string.length(), static_cast<int>(c.expected.size())) << c.what;
    }
}

TEST(GS_String, NullTextIsReadAsEmpty)
{
    // A null pointer still leaves a valid, empty buffer rather than none.
    GS_String string(nullptr);
    ASSERT_NE(string.units(), nullptr);
    EXPECT_EQ(string.length(), 0);
}

// Guards the size limit of getCString: at most `size` bytes, whole characters only, and
// always a terminator right after them.
TEST(GS_String, GetCStringWritesAtMostSizeBytesAndATerminator)
{
    struct Case {
        const char* what;
        const char* text;
        int size;
        std::string expected;
    };
    // Only whole characters are written. With size 2, "a\xC3\xA9" fits 'a', but the two-byte
    // character would need bytes two and three, so it is left out. A negative size writes only the
    // terminator.
    const Case cases[] = {
        {"empty text", "", 10, ""},
        {"empty text, no room", "", 0, ""},
        {"cut to three", "hello", 3, "hel"},
        {"exactly fits", "hello", 5, "hello"},
        {"room to spare", "hello", 50, "hello"},
        {"negative size", "hello", -4, ""},
        {"two-byte character not split", "a\xC3\xA9", 2, "a"},
        {"two-byte character fits", "a\xC3\xA9", 3, "a\xC3\xA9"},
        {"four-byte character not split", "\xF0\x9F\x8E\xB9z", 3, ""},
    };
    for (const Case& c : cases) {
        GS_String string(c.text);
        // The 'X' filler shows every byte that was written: the terminator must sit right after
        // the expected text, and the byte after it must still be 'X'.
        std::string target(64, 'X');
        string.getCString(target.data(), c.size);
        std::size_t end = c.expected.size();
        EXPECT_EQ(target.substr(0, end), c.expected) << c.what;
        EXPECT_EQ(target[end], '\0') << c.what;
        EXPECT_EQ(target[end + 1], 'X') << c.what << ": wrote past the terminator";
    }
}

TEST(GS_String, UnpairedSurrogateBecomesQuestionMark)
{
    GS_String string("a");
    // 0xD800 is a high surrogate followed by 'b' rather than a low one, so it cannot pair and
    // narrows to '?'.
    const char16_t tail[] = {0xD800, u'b', 0};
    string.append(tail);
    EXPECT_EQ(narrow(string), "a?b");
}

TEST(GS_String, AppendPutsTheTextBehind)
{
    GS_String string("xy");
    string.append(u"z\u00E9");
    EXPECT_EQ(std::u16string(string.units()), u"xyz\u00E9");
    EXPECT_EQ(narrow(string), "xyz\xC3\xA9");

    string.append(u"");
    EXPECT_EQ(std::u16string(string.units()), u"xyz\u00E9");

    GS_String empty("");
    empty.append(u"abc");
    EXPECT_EQ(std::u16string(empty.units()), u"abc");
}

TEST(GS_String, AppendOfItsOwnTextSurvivesTheResize)
{
    GS_String string("ab");
    // Each append reads from the string's own buffer while growing it, doubling the length: 2, 4,
    // 8, 16, 32, then 64 units.
    for (int i = 0; i < 5; ++i) string.append(string.units());
    EXPECT_EQ(string.length(), 64);
    std::string doubled;
    for (int i = 0; i < 32; ++i) doubled += "ab";
    EXPECT_EQ(narrow(string), doubled);

    GS_String tail("abcdefgh");
    // The source is the last four units of the current text, so each round adds "efgh" again: 8 +
    // 6 * 4 = 32 units.
    for (int i = 0; i < 6; ++i) tail.append(tail.units() + tail.length() - 4);
    EXPECT_EQ(narrow(tail), "abcdefgh" "efgh" "efgh" "efgh" "efgh" "efgh" "efgh");
}

TEST(GS_String, DescriptionShowsTheFirst32Characters)
{
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const std::string forty = "0123456789abcdefghijABCDEFGHIJ!?+-*/<>()";
    std::string euroText;
    for (int i = 0; i < 40; ++i) euroText += "\xE2\x82\xAC";
    // 31 'p' units put the surrogate pair's first unit at position 32 and its second at 33. The
    // description keeps only complete characters within 32 units, so the pair is dropped.
    std::string pairText = std::string(31, 'p') + "\xF0\x9F\x8E\xB9" + "q";
    const Case cases[] = {
        {"short", "abc", "GS_String:abc"},
        {"empty", "", "GS_String:"},
        {"forty characters", forty, "GS_String:" + forty.substr(0, 32)},
        {"multi-byte characters count as characters", euroText, "GS_String:" + euroText.substr(0, 32 * 3)},
        {"a pair cut at the 32nd unit is left out", pairText, "GS_String:" + std::string(31, 'p')},
    };
    for (const Case& c : cases) {
        GS_String string(c.text.c_str());
        EXPECT_EQ(std::string(string.getDescription()), c.expected) << c.what;
    }
}

TEST(GS_String, DescriptionAreaIsShared)
{
    GS_String first("first");
    GS_String second("second");
    const char* description = first.getDescription();
    // Both calls return the same area, so a later call overwrites the text that an earlier caller
    // still holds.
    EXPECT_EQ(second.getDescription(), description);
    EXPECT_STREQ(description, "GS_String:second");
}

TEST(GS_String, CopiesOwnTheirBuffers)
{
    GS_String original("one");
    GS_String copy(original);
    copy.append(u"two");
    EXPECT_EQ(narrow(original), "one");
    EXPECT_EQ(narrow(copy), "onetwo");

    // Assigning copies the text, so the later append to copy leaves original at "onetwo".
    // Self-assignment through a reference keeps the text as well.
    original = copy;
    copy.append(u"three");
    EXPECT_EQ(narrow(original), "onetwo");
    const GS_String& itself = original;
    original = itself;
    EXPECT_EQ(narrow(original), "onetwo");
}

using GS_StringDeathTest = testing::Test;

TEST_F(GS_StringDeathTest, AppendOfNullStopsTheProcess)
{
    GS_String string("xy");
    // EXPECT_DEATH runs the statement in a child process and matches that child's error output
    // against the assertion text.
    EXPECT_DEATH(string.append(nullptr), "Assert failed at GS_Files/GS_String line 606: \"parameter error\"");
}

// A string whose buffer could not be grown has none left, and using it stops the process.
// The heap is made to fail by the address sanitizer's allocation limit, so this runs only in
// sanitizer builds.
GS_CHILD_SCENARIO(string_after_failed_append)
{
    GS_String string("ab");
    // 300 * 1024 units of two bytes each come to 600 KB, under the 1 MB limit. The second append
    // needs a buffer twice that size, which the limit refuses.
    std::u16string big(300 * 1024, u'x');  // 600 KB of units: the second append needs 1.2 MB
    string.append(big.c_str());
    // Exit code 3 marks that even the first append failed, so the scenario never reached the
    // failure it exists for.
    if (string.units() == nullptr) return 3;
    string.append(big.c_str());
    std::printf("buffer %s\n", string.units() == nullptr ? "gone" : "kept");
    // The output is flushed before the next call stops the process, so the line reaches the
    // parent's captured output.
    std::fflush(stdout);
    char target[8];
    // With no buffer left, this call asserts and ends the child.
    string.getCString(target, 7);
    return 0;
}

TEST(GS_String, FailedAppendLeavesNoBufferAndTheNextUseStops)
{
#if defined(__SANITIZE_ADDRESS__)
    gs::test::ChildResult child = gs::test::runChild(
        "string_after_failed_append", {{"ASAN_OPTIONS", "max_allocation_size_mb=1:allocator_may_return_null=1"}});
    EXPECT_EQ(child.out, "buffer gone\n");
    // The assertion ends the child through SIGILL; the expected exit code is 128 plus that signal
    // number.
    EXPECT_EQ(child.exitCode, 128 + SIGILL) << child.err;
    EXPECT_NE(child.err.find("Assert failed at GS_Files/GS_String line 175: \"string not valid\""), std::string::npos)
        << child.err;
#else
    GTEST_SKIP() << "needs the address sanitizer's allocation limit to make the heap fail";
#endif
}

}  // namespace
