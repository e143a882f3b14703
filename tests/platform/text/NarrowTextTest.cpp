/*
 * Checks conversion between UTF-8 narrow text and UTF-16. `narrowToUtf16` writes into a caller
 * buffer and returns an optional unit count, empty on malformed input or too small a target.
 * `utf16ToNarrow` writes whole characters up to the buffer's size, returns the bytes written and
 * puts '?' for unpaired surrogates. The `decode` and `encode` helpers size the buffers and trim
 * them to the returned counts.
 */
#include "platform/text/NarrowText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using gs::plat::narrowToUtf16;
using gs::plat::utf16ToNarrow;

// `text.size()` units always suffice: each UTF-8 byte yields at most one unit, since 4 bytes
// become a 2-unit pair.
std::optional<std::u16string> decode(std::string_view text)
{
    std::u16string units(text.size(), u'\0');
    auto count = narrowToUtf16(text, units);
    if (!count) return std::nullopt;
    units.resize(*count);
    return units;
}

// `capacity` is the byte limit handed to `utf16ToNarrow`; the string is trimmed to the count it
// returns.
std::string encode(std::u16string_view units, std::size_t capacity)
{
    std::string bytes(capacity, '\0');
    bytes.resize(utf16ToNarrow(units, bytes));
    return bytes;
}

// Guards the decoding of the system encoding: every UTF-8 length and every kind of
// malformed input that must be refused rather than half-read.
TEST(NarrowText, DecodesValidAndRefusesInvalidUtf8)
{
    struct Case {
        const char* what;
        std::string_view input;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes become a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone continuation byte", "a\x80", std::nullopt},
        {"truncated sequence", "\xE2\x82", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"byte FF", "\xFF", std::nullopt},
        {"Latin-1 text", "Caf\xE9", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.input), c.expected) << c.what;
    }
}

TEST(NarrowText, DecodingRefusesATargetTooSmall)
{
    // With two units, "abc" needs 3 and fails, "a" plus a pair also needs 3 and fails, while the
    // pair alone fits exactly.
    std::array<char16_t, 2> units{};
    EXPECT_FALSE(narrowToUtf16("abc", units));
    EXPECT_FALSE(narrowToUtf16("a\xF0\x9F\x98\x80", units));  // the pair needs units 2 and 3
    EXPECT_EQ(narrowToUtf16("\xF0\x9F\x98\x80", units), 2u);
}

// Guards the encoding limit: whole characters only, '?' for halves of pairs.
TEST(NarrowText, EncodesWholeCharactersWithinTheLimit)
{
    struct Case {
        const char* what;
        std::u16string_view input;
        std::size_t capacity;
        std::string expected;
    };
    const Case cases[] = {
        {"fits", u"hello", 10, "hello"},
        {"cut at the limit", u"hello", 3, "hel"},
        {"no room", u"hello", 0, ""},
        {"two-byte character does not fit", u"h\u00E9llo", 2, "h"},
        {"two-byte character fits", u"h\u00E9llo", 3, "h\xC3\xA9"},
        {"three-byte character does not fit", u"\u20AC", 2, ""},
        {"pair needs four bytes", u"\U0001F600x", 3, ""},
        {"pair fits", u"\U0001F600x", 4, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", u"a\xD800" "b", 10, "a?b"},
        {"high surrogate at the end", u"a\xD800", 10, "a?"},
        {"lone low surrogate", u"\xDC00" "b", 10, "?b"},
        {"two high surrogates then a low one", u"\xD83D\xD83D\xDE00", 10, "?\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.input, c.capacity), c.expected) << c.what;
    }
}

TEST(NarrowText, ThreeBytesPerUnitHoldAnyText)
{
    // Five units (the pair counts two) encode to 3+3+4+1 = 11 bytes, within the budget of
    // `text.size()` times `kMaxNarrowBytesPerUnit`.
    const std::u16string text = u"\u20AC\uFFFF\U0001F600\xD800";
    std::string bytes = encode(text, text.size() * gs::plat::kMaxNarrowBytesPerUnit);
    EXPECT_EQ(bytes, "\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80?");
    // Round trip: 2+3+4 = 9 bytes fit in 20, and decoding restores the same units.
    EXPECT_EQ(decode(encode(u"\u00E9\u20AC\U0001F600", 20)), u"\u00E9\u20AC\U0001F600");
}

}  // namespace
