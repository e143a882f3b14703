/*
 * Exercises the script record reader and the property record writer. readScriptRecord reads the
 * words of one record from a text, starting at a position that it moves past the record's end.
 * getScriptAttribute then looks a named attribute up among those words and parses its value into
 * the record's ints, floats or hexValues, reporting how many numbers it found. propertyRecord
 * writes the records the reader is checked against, and scriptSaysYes and scriptSaysNo judge a
 * value's yes or no.
 */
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

// Reads one record from text at start and returns its words with the position the reader left. A
// null first word means the record had no words, giving an empty list. Otherwise count is the
// index of the last word, not the number of words, so the loop runs to count inclusive.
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
    // The words show that '=' separates like a blank, so name='Author' yields the two words name
    // and Author. A separator at the end of the record leaves one empty word after it, as a
    // comment does in "a // b c".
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
    // The CR ends the first record at position 2; the LF that follows is read as an empty record
    // that ends at 3.
    const std::string text = "a\r\nb c\nd";
    const ReadResult first = readOne(text);
    EXPECT_EQ(first.words, Words{"a"});
    EXPECT_EQ(first.position, 2);
    const ReadResult empty = readOne(text, first.position);  // the LF after a CR is a record of its own
    EXPECT_EQ(empty.words, Words{});
    EXPECT_EQ(empty.position, 3);
    const ReadResult second = readOne(text, empty.position);
    // Braced so that the comma inside the initializer does not split the macro's arguments.
    EXPECT_EQ(second.words, (Words{"b", "c"}));
    EXPECT_EQ(readOne(text, second.position).words, Words{"d"});
}

TEST(ScriptRecord, LongRecordsAreCutButReadToTheirEnd)
{
    // Builds 40 words, "w0 " to "w39 ", ending in a blank; only the first 32 words are kept, yet
    // the position still moves past the whole line.
    std::string many;
    for (int i = 0; i < 40; ++i) many += fmt::format("w{} ", i);
    const ReadResult words = readOne(many + "\nnext");
    ASSERT_EQ(words.words.size(), 32u);
    EXPECT_EQ(words.words.back(), "w31");
    EXPECT_EQ(readOne(many + "\nnext", words.position).words, Words{"next"});

    // A single 3000-character word is cut to 1023 characters; the position is 3001, past the 3000
    // characters and the line break, so the rest of the word is skipped and not read as a record.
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

    // Starts at -1 so that each call is seen to set count; a text value reports 1 and "12 7"
    // reports 2 ints.
    std::int32_t count = -1;
    EXPECT_STREQ(getScriptAttribute(*record, kAttrVPropertyName, &count), "Preference");
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(getScriptAttribute(*record, kAttrVPropertyValue, &count), "All:Zoom:YES");
    EXPECT_STREQ(getScriptAttribute(*record, kAttrVPropertyId, &count), "12 7");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(record->ints[0], 12);
    EXPECT_EQ(record->ints[1], 7);

    // An attribute that the record does not hold answers null and sets count to 0.
    EXPECT_EQ(getScriptAttribute(*record, kAttrControlParent, &count), nullptr);  // no such word
    EXPECT_EQ(count, 0);
    // The key kAttrScriptAttributeRowCount itself is not an attribute and also answers null.
    EXPECT_EQ(getScriptAttribute(*record, kScriptAttributeRowCount, &count), nullptr);
}

TEST(ScriptRecord, AWordAtTheEndNamesNoAttribute)
{
    auto record = std::make_unique<GS_ScriptRecord>();
    // The last word, name, has no value after it, so looking name up finds nothing even though the
    // word is present.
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
    // The double blank in bounds still gives four floats, and the unquoted ff00 is parsed as
    // hexadecimal into hexValues.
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

// Guards the one writer of property records: the bytes scripts have always held, and that the
// reader gives back each attribute as it was written.
TEST(ScriptRecord, PropertyRecordsAsScriptsHoldThem)
{
    struct Case {
        const char* why;
        GS_PropertyOwner kind;
        std::string owner, name;
        std::int32_t id;
        std::string value, expected;
    };
    // Each case writes a record and reads it back; the empty value and the negative id check that
    // the writer quotes both the same way as any other value.
    const Case cases[] = {
        {"a control's setting", GS_PropertyOwner::kControl, "Knob 1", "pointerSize", 0, "2.50",
         "\nPROPERTY control='Knob 1' name='pointerSize' id='0' value='2.50'"},
        {"a graphic's setting", GS_PropertyOwner::kGraphic, "Stack", "Bounds", 3, "0.00 1.00 20.00 8.00",
         "\nGR_PROPERTY graphic='Stack' name='Bounds' id='3' value='0.00 1.00 20.00 8.00'"},
        {"an empty value stays a quoted word", GS_PropertyOwner::kControl, "Label", "labeltext", 0, "",
         "\nPROPERTY control='Label' name='labeltext' id='0' value=''"},
        {"a negative id", GS_PropertyOwner::kControl, "Pane", "layer", -1, "Layer 1",
         "\nPROPERTY control='Pane' name='layer' id='-1' value='Layer 1'"},
    };
    for (const Case& c : cases) {
        const std::string record = propertyRecord(c.kind, c.owner, c.name, c.id, c.value);
        EXPECT_EQ(record, c.expected) << c.why;

        auto read = std::make_unique<GS_ScriptRecord>();
        // The writer begins every record with a line break, so reading from 0 would first give an
        // empty record.
        std::int32_t position = 1;  // past the line break that opens the record
        readScriptRecord(position, record.c_str(), static_cast<std::int32_t>(record.size()), *read);
        const bool control = c.kind == GS_PropertyOwner::kControl;
        std::int32_t count = 0;
        EXPECT_STREQ(read->words[0], control ? "PROPERTY" : "GR_PROPERTY") << c.why;
        EXPECT_EQ(getScriptAttribute(*read, control ? kAttrPropertyControl : kAttrGrPropertyGraphic, &count), c.owner)
            << c.why;
        EXPECT_EQ(getScriptAttribute(*read, control ? kAttrPropertyName : kAttrGrPropertyName, &count), c.name)
            << c.why;
        // Only called for its side effect of parsing the id into ints[0]; the returned text is
        // ignored.
        getScriptAttribute(*read, control ? kAttrPropertyId : kAttrGrPropertyId, &count);
        EXPECT_EQ(read->ints[0], c.id) << c.why;
        EXPECT_EQ(getScriptAttribute(*read, control ? kAttrPropertyValue : kAttrGrPropertyValue, &count), c.value)
            << c.why;
    }
    // The four-argument propertyRecord writes a control's record, and graphicPropertyRecord writes
    // the same bytes as the kGraphic kind.
    EXPECT_EQ(propertyRecord("Knob 1", "touchSelect", 0, "NO"),
              propertyRecord(GS_PropertyOwner::kControl, "Knob 1", "touchSelect", 0, "NO"));
    EXPECT_EQ(graphicPropertyRecord("Stack", "Parent", 2, "Folder"),
              propertyRecord(GS_PropertyOwner::kGraphic, "Stack", "Parent", 2, "Folder"));
}

// Yes and no in any case; anything else, a near miss included, is neither.
TEST(ScriptRecord, YesAndNoValues)
{
    // Each value must match yes or no whole in any case; leading or trailing blanks, prefixes,
    // longer words and null all answer false to both.
    const struct {
        const char* value;
        bool yes;
        bool no;
    } cases[] = {
        {"yes", true, false}, {"YES", true, false}, {"Yes", true, false}, {"no", false, true},  {"NO", false, true},
        {"nO", false, true},  {"ye", false, false}, {"yess", false, false}, {" yes", false, false},
        {"no ", false, false}, {"none", false, false}, {"1", false, false}, {"", false, false},
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scriptSaysYes(c.value), c.yes) << (c.value != nullptr ? c.value : "null");
        EXPECT_EQ(scriptSaysNo(c.value), c.no) << (c.value != nullptr ? c.value : "null");
    }
}

}  // namespace
