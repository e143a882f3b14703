// The meta header of preset texts: the seven texts it gives, their escapes, old Mac OS Roman
// headers, where line reading starts, and headers that end too early.

#include "GlimmersetFrame/GS_ParaManState.h"

#include "GlimmersetFrame/GS_PresetMeta.h"
#include "tests/GlimmersetFrame/StateTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::StateRig;

// The seven meta texts of one extraction, in the order of GS_PresetMeta::kKeys.
struct Meta {
    std::array<std::vector<char>, GS_PresetMeta::kKeyCount> storage;
    std::int32_t start = -1;

    explicit Meta(const std::string& text)
    {
        char* buffers[GS_PresetMeta::kKeyCount];
        std::int32_t capacities[GS_PresetMeta::kKeyCount];
        for (std::int32_t k = 0; k < GS_PresetMeta::kKeyCount; ++k) {
            // Filled with garbage: every buffer must come back emptied.
            storage[k].assign(static_cast<std::size_t>(GS_PresetMeta::kKeys[k].capacity), 'x');
            buffers[k] = storage[k].data();
            capacities[k] = GS_PresetMeta::kKeys[k].capacity;
        }
        start = extractMetaHeader(text.c_str(), static_cast<std::int32_t>(text.size()), buffers, capacities);
    }
    std::string operator[](std::int32_t k) const { return storage[k].data(); }
};

enum Key { kBank, kAuthor, kDescription, kUsage, kCategories, kFeatures, kCharacter };

TEST(StateMeta, AHeaderGivesItsTextsAndLinesStartBehindIt)
{
    const std::string text = "/*@Meta\n\nBank:\n'B1'\n\nAuthor:\n'Me'\n\nCharacter:\n'warm'\n\n*/\n\n#GS=Q\n";
    const Meta meta(text);
    EXPECT_EQ(meta[kBank], "B1");
    EXPECT_EQ(meta[kAuthor], "Me");
    EXPECT_EQ(meta[kCharacter], "warm");
    for (const Key k : {kDescription, kUsage, kCategories, kFeatures}) EXPECT_EQ(meta[k], "") << k;
    EXPECT_EQ(text.substr(static_cast<std::size_t>(meta.start)), "\n\n#GS=Q\n");
}

TEST(StateMeta, EscapesAreUndone)
{
    struct Case {
        const char* what;
        const char* value;     // as written between the quotes
        const char* expected;
    };
    // Guards the unescaping rules: line breaks are carriage returns, a pair of escapes is one.
    const Case cases[] = {
        {"newline", "line one\\nline two", "line one\rline two"},
        {"CR LF pair", "a\\r\\nb", "a\rb"},
        {"LF CR pair", "a\\n\\rb", "a\rb"},
        {"two newlines", "a\\n\\nb", "a\r\rb"},
        {"two pairs", "a\\r\\n\\r\\nb", "a\r\rb"},
        {"tab", "a\\tb", "a\tb"},
        {"backslash", "a\\\\b", "a\\b"},
        {"quotes", "it\\'s \\\"x\\\"", "it's \"x\""},
        {"an unknown escape stays", "a\\qb", "a\\qb"},
        {"UTF-8 passes", "Zo\xC3\xAB", "Zo\xC3\xAB"},
    };
    for (const Case& c : cases) {
        const Meta meta(std::string("/*@Meta\nDescription:\n'") + c.value + "'\n*/\n");
        EXPECT_EQ(meta[kDescription], c.expected) << c.what;
    }
}

TEST(StateMeta, OldHeadersAreConvertedFromMacRoman)
{
    const Meta meta("/*@meta\nAuthor:\n'\x8E'\nCategories:\n'\x8E'\n*/\n");
    EXPECT_EQ(meta[kAuthor], "\xC3\xA9");
    EXPECT_EQ(meta[kCategories], "\x8E") << "categories are kept as they are";

    // A UTF-8 header is never converted.
    EXPECT_EQ(Meta("/*@Meta\nAuthor:\n'\xC3\xA9'\n*/\n")[kAuthor], "\xC3\xA9");

    // 127 bytes from 0x80 up: the UTF-8 form is cut behind the last whole character that fits.
    std::string author;
    for (int b = 0x80; b < 0x80 + 127; ++b) author += static_cast<char>(b);
    const std::string converted = Meta("/*@meta\nAuthor:\n'" + author + "'\n*/\n")[kAuthor];
    EXPECT_LE(converted.size(), 127u);
    EXPECT_GE(converted.size(), 124u);
    EXPECT_EQ(static_cast<unsigned char>(converted[0]), 0xC3);  // 0x80 is A with diaeresis
    EXPECT_EQ(static_cast<unsigned char>(converted[1]), 0x84);
    // Every character is whole: no byte sequence is cut.
    std::size_t at = 0;
    while (at < converted.size()) {
        const auto lead = static_cast<unsigned char>(converted[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ASSERT_LE(at + length, converted.size());
        at += length;
    }
}

TEST(StateMeta, ConvertingShortensAtWholeCharacters)
{
    struct Case {
        const char* what;
        std::string text;
        std::int32_t capacity;
        std::int32_t codePage;
        std::string expected;
    };
    // Guards the cut: at whole input characters, always inside the capacity with a terminator.
    const Case cases[] = {
        {"fits", "ab\x8E", 8, 1, "ab\xC3\xA9"},
        {"a two-byte character that would not fit", "ab\x8E", 4, 1, "ab"},
        {"a three-byte character", "\xDB", 4, 1, "\xE2\x82\xAC"},
        {"the maker logo", "\xF0", 4, 1, "\xEF\xA3\xBF"},
        {"no code page only shortens", "abcdef", 4, 0, "abc"},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(64, '\0');
        std::memcpy(buffer.data(), c.text.data(), c.text.size());
        convertCodePageToUTF8(buffer.data(), c.capacity, c.codePage);
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.what;
    }
}

TEST(StateMeta, MissingOrMalformedHeadersLeaveTextsEmptyAndReadFromTheStart)
{
    struct Case {
        const char* what;
        std::string text;
        std::int32_t start;
        const char* author;
    };
    // Guards the refusals: nothing read past the text, the key counted as absent.
    const Case cases[] = {
        {"no header", "#GS=Q\nAuthor:\n'Me'\n", 0, ""},
        {"no closing quote", "/*@Meta\nAuthor:\n'Me\n*/\n", 0, ""},
        {"a backslash as the last byte", "/*@Meta\nAuthor:\n'Me\\", 0, ""},
        {"a value not in quotes", "/*@Meta\nAuthor:\nMe\n*/\n", 0, ""},
        {"no end of the header", "/*@Meta\nAuthor:\n'Me'\n#GS=Q\n", 0, "Me"},
        {"the key found in a later comment", "/*@Meta\n*/\n// Author: 'Late' */\n#GS=Q", 31, "Late"},
        {"an empty text", "", 0, ""},
    };
    for (const Case& c : cases) {
        const Meta meta(c.text);
        EXPECT_EQ(meta.start, c.start) << c.what;
        EXPECT_EQ(meta[kAuthor], c.author) << c.what;
        for (const Key k : {kBank, kDescription, kUsage, kCategories, kFeatures, kCharacter}) {
            EXPECT_EQ(meta[k], "") << c.what;
        }
    }
}

TEST(StateMeta, TextSearchesStayInsideTheirRange)
{
    struct Case {
        const char* what;
        std::int32_t from;
        std::int32_t end;
        const char* wanted;
        std::int32_t found;
    };
    // The text holds "$$$$" at 3 and 10, "@Meta" at 15; guards the ends of the range, which a
    // search must neither read beyond nor miss a match that ends exactly there.
    const std::string text = "ab $$$$ x $$$$ @Meta";
    const Case cases[] = {
        {"the first match", 0, 20, "$$$$", 3},
        {"a search behind the first match", 4, 20, "$$$$", 10},
        {"a match that ends at the end", 0, 20, "@Meta", 15},
        {"a match cut by the end", 0, 19, "@Meta", -1},
        {"a range shorter than the word", 3, 6, "$$$$", -1},
        {"a negative start searches from the beginning", -5, 20, "ab", 0},
        {"a start behind the end", 25, 20, "$$$$", -1},
        {"an empty word", 0, 20, "", -1},
        {"an absent word", 0, 20, "@meta", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findInStateText(text.c_str(), c.from, c.end, c.wanted), c.found) << c.what;
    }
    // A zero byte inside the range is text like any other.
    const std::string withZero("a\0b*/c", 6);
    EXPECT_EQ(findInStateText(withZero.data(), 0, 6, "*/"), 3);
    EXPECT_EQ(findInStateText(nullptr, 0, 6, "*/"), -1);
}

TEST(StateMeta, TheReaderTakesTheHeaderIntoTheMetaTextsAndEmptiesTheOthers)
{
    StateRig rig;
    rig.engage();
    rig.setMeta(0, "Zo\xC3\xAB");
    rig.setMeta(3, "it's \\ \"x\"");
    rig.setMeta(1, "two\rlines");
    const std::string written = rig.text();

    StateRig other;
    other.engage();
    other.setMeta(2, "usage to be emptied");
    other.read(written);
    EXPECT_EQ(other.meta(0), "Zo\xC3\xAB");
    EXPECT_EQ(other.meta(3), "it's \\ \"x\"");
    EXPECT_EQ(other.meta(1), "two\rlines");
    EXPECT_EQ(other.meta(2), "");
    EXPECT_EQ(other.text(), written);

    // A "*/" in a text must not end the block: it is written apart and every later key survives.
    rig.setMeta(2, "bright */ dark");
    other.read(rig.text());
    EXPECT_EQ(other.meta(2), "bright * / dark");
    EXPECT_EQ(other.meta(1), "two\rlines");

    // One module's settings leave the meta texts alone.
    other.setMeta(2, "kept");
    captureLog([&] {
        other.paraMan->receiveMessage(nullptr, GS_Message::kSelectedState, other.fdn->getModuleID(),
                                      const_cast<char*>("/*@Meta\nUsage:\n'new'\n*/\n#cm=FDN\nFB=1\n"));
    });
    EXPECT_EQ(other.meta(2), "kept");
    EXPECT_EQ(other.fdn->floatValue(gs::test::kFB), 1.0f);
}

}  // namespace
