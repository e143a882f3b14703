#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ReadResult {
    std::vector<std::string> words;
    std::int32_t position;
};

ReadResult readOne(const std::string& text, std::int32_t start = 0)
{
    auto record = std::make_unique<GS_ScriptRecord>();
    std::int32_t position = start;
    readScriptRecord(position, text.c_str(), static_cast<std::int32_t>(text.size()), *record);
    ReadResult result{{}, position};
    if (record->words[0] == nullptr) return result;
    for (std::int32_t w = 0; w <= record->count; ++w) result.words.emplace_back(record->words[w]);
    return result;
}

using Words = std::vector<std::string>;

// Guards the word rules: separators, quoting, comments and record ends.
TEST(ScriptRecord, WordsOfOneRecord)
{
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {"V_PROPERTY name='Author' id='0' value='X'", {"V_PROPERTY", "name", "Author", "id", "0", "value", "X"}},
        {"  \t= a  b", {"a", "b"}},                                     // leading separators skipped
        {"a b ", {"a", "b", ""}},                                       // ends after a separator
        {"k='a b\tc=d'", {"k", "a b c d"}},                             // quoted separators become blanks
        {"k=it''s", {"k", "its"}},                                      // quotes are not stored
        {"v='' id='3'", {"v", "", "id", "3"}},                          // an empty quoted value stays a word
        {"a // b c", {"a", ""}},                                        // line comment
        {"a/* x\ny */b c", {"ab", "c"}},                                // block comment across lines
        {"a/b", {"a/b"}},                                               // a lone slash is a character
        {"k='open quote", {"k", "open quote"}},                         // unclosed quote lasts to the end
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(readOne(c.text).words, c.words) << c.text;
}

TEST(ScriptRecord, RecordEndsMovePastTheLineEnd)
{
    const std::string text = "a\r\nb c\nd";
    const ReadResult first = readOne(text);
    EXPECT_EQ(first.words, Words{"a"});
    EXPECT_EQ(first.position, 2);
    const ReadResult empty = readOne(text, first.position);  // the LF after a CR is a record of its own
    EXPECT_EQ(empty.words, Words{});
    EXPECT_EQ(empty.position, 3);
    const ReadResult second = readOne(text, empty.position);
    EXPECT_EQ(second.words, (Words{"b", "c"}));
    EXPECT_EQ(readOne(text, second.position).words, Words{"d"});
}

TEST(ScriptRecord, LongRecordsAreCutButReadToTheirEnd)
{
    std::string many;
    for (int i = 0; i < 40; ++i) many += fmt::format("w{} ", i);
    const ReadResult words = readOne(many + "\nnext");
    ASSERT_EQ(words.words.size(), 32u);
    EXPECT_EQ(words.words.back(), "w31");
    EXPECT_EQ(readOne(many + "\nnext", words.position).words, Words{"next"});

    const std::string longWord(3000, 'x');
    auto record = std::make_unique<GS_ScriptRecord>();
    std::int32_t position = 0;
    const std::string text = longWord + "\nnext";
    readScriptRecord(position, text.c_str(), static_cast<std::int32_t>(text.size()), *record);
    EXPECT_EQ(std::strlen(record->words[0]), 1023u);
    EXPECT_EQ(position, 3001);
}

TEST(ScriptRecord, AttributesOfAVProperty)
{
    auto record = std::make_unique<GS_ScriptRecord>();
    const std::string text = "V_PROPERTY value='All:Zoom:YES' id='12 7' name='Preference'";
    std::int32_t position = 0;
    readScriptRecord(position, text.c_str(), static_cast<std::int32_t>(text.size()), *record);

    std::int32_t count = -1;
    EXPECT_STREQ(getScriptAttribute(*record, kAttrVPropertyName, &count), "Preference");
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(getScriptAttribute(*record, kAttrVPropertyValue, &count), "All:Zoom:YES");
    EXPECT_STREQ(getScriptAttribute(*record, kAttrVPropertyId, &count), "12 7");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(record->ints[0], 12);
    EXPECT_EQ(record->ints[1], 7);

    EXPECT_EQ(getScriptAttribute(*record, kAttrControlParent, &count), nullptr);  // no such word
    EXPECT_EQ(count, 0);
    EXPECT_EQ(getScriptAttribute(*record, kScriptAttributeRowCount, &count), nullptr);
}

TEST(ScriptRecord, AWordAtTheEndNamesNoAttribute)
{
    auto record = std::make_unique<GS_ScriptRecord>();
    const std::string text = "V_PROPERTY id='4' name";
    std::int32_t position = 0;
    readScriptRecord(position, text.c_str(), static_cast<std::int32_t>(text.size()), *record);
    std::int32_t count = -1;
    EXPECT_EQ(getScriptAttribute(*record, kAttrVPropertyName, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(ScriptRecord, NumericAttributesFillTheirArrays)
{
    auto record = std::make_unique<GS_ScriptRecord>();
    const std::string text = "CONTROL bounds='1 2.5  3 4' layerMask=ff00";
    std::int32_t position = 0;
    readScriptRecord(position, text.c_str(), static_cast<std::int32_t>(text.size()), *record);
    std::int32_t count = 0;
    getScriptAttribute(*record, kAttrControlBounds, &count);
    ASSERT_EQ(count, 4);
    EXPECT_FLOAT_EQ(record->floats[1], 2.5f);
    EXPECT_FLOAT_EQ(record->floats[3], 4.0f);
    getScriptAttribute(*record, kAttrControlLayerMask, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(record->hexValues[0], 0xff00u);
}

}  // namespace
