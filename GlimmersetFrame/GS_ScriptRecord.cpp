#include "GlimmersetFrame/GS_ScriptRecord.h"

#include "GlimmersetFrame/GS_STD.h"

#include <cstring>

namespace {

enum class ValueType { Text, Int, Float, Hex };

struct AttributeRow {
    const char* name;
    ValueType type;
};

// A row's index is its position here, grouped by record kind: CONTROL takes rows 0 to 4, GRAPHIC 5
// to 7, and so on to DEFAULT at 39 to 42. The same name may appear in several groups, so callers
// choose by row, never by name.
constexpr AttributeRow kAttributeRows[kScriptAttributeRowCount] = {
    // CONTROL
    {"type", ValueType::Text}, {"name", ValueType::Text}, {"bounds", ValueType::Float},
    {"parent", ValueType::Text}, {"layerMask", ValueType::Hex},
    // GRAPHIC
    {"type", ValueType::Text}, {"name", ValueType::Text}, {"path", ValueType::Int},
    // PROPERTY
    {"control", ValueType::Text}, {"name", ValueType::Text}, {"id", ValueType::Int}, {"value", ValueType::Text},
    // GR_PROPERTY
    {"graphic", ValueType::Text}, {"name", ValueType::Text}, {"id", ValueType::Int}, {"value", ValueType::Text},
    // V_PROPERTY
    {"name", ValueType::Text}, {"id", ValueType::Int}, {"value", ValueType::Text},
    // COLOUR
    {"name", ValueType::Text}, {"rgba", ValueType::Hex}, {"location", ValueType::Float},
    // COL_ELEMENT
    {"name", ValueType::Text}, {"parent", ValueType::Text}, {"rgba", ValueType::Hex},
    {"location", ValueType::Float},
    // LISTENER
    {"control", ValueType::Text}, {"port", ValueType::Text}, {"listento", ValueType::Text},
    {"extport", ValueType::Text},
    // PARAMETER
    {"control", ValueType::Text}, {"port", ValueType::Text}, {"module", ValueType::Text},
    {"parameter", ValueType::Text}, {"valuestring", ValueType::Text},
    // INCLUDE
    {"filename", ValueType::Text},
    // ALTERNATIVE
    {"filename", ValueType::Text}, {"name", ValueType::Text},
    // THEME
    {"name", ValueType::Text},
    // DEFAULT
    {"type", ValueType::Text}, {"property", ValueType::Text}, {"id", ValueType::Int}, {"value", ValueType::Text},
};

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '=';
}

// Builds the words of one record in its text area.
class RecordWriter {
public:
    explicit RecordWriter(GS_ScriptRecord& record) : record_(record) {}

    // An ordinary character (a separator inside quotes arrives here as a blank).
    void put(char c)
    {
        open();
        if (full_ || stored_ + 1 >= GS_ScriptRecord::kTextSize) {
            record_.truncated = true;
            return;
        }
        record_.text[stored_++] = c;
        touched_ = true;
    }

    // A quote belongs to the word it stands in, even when nothing is stored between a pair.
    void touch()
    {
        open();
        if (full_) record_.truncated = true;
        touched_ = true;
    }

    // A separator outside quotes: ends a word that has content and opens the next one.
    void separate()
    {
        // A second separator in a row finds touched_ false and adds nothing, so runs of blanks,
        // tabs and '=' give no empty words, while a quoted '' still closes as an empty word.
        if (!touched_ || full_) return;
        touched_ = false;
        if (stored_ + 1 >= GS_ScriptRecord::kTextSize) {
            full_ = true;
            return;
        }
        record_.text[stored_++] = '\0';
        // The next word's pointer is set here, before any of its characters arrive. After "type
        // button" the words are "type" and "button", with wordCount_ 2.
        if (wordCount_ == GS_ScriptRecord::kMaxWords) {
            full_ = true;
            return;
        }
        record_.words[wordCount_++] = record_.text + stored_;
    }

    void finish()
    {
        record_.text[stored_ < GS_ScriptRecord::kTextSize ? stored_ : GS_ScriptRecord::kTextSize - 1] = '\0';
        // count is wordCount_ - 1: every word below count has a following word, which makes
        // words[w + 1] valid in getScriptAttribute. "type button" gives count 1, a single word
        // gives 0, and a trailing separator adds an empty last word that can serve as a value.
        record_.count = wordCount_ > 0 ? wordCount_ - 1 : 0;
    }

private:
    void open()
    {
        // Opens the first word lazily, so a line without content leaves wordCount_ at 0.
        if (wordCount_ > 0) return;
        record_.words[wordCount_++] = record_.text + stored_;
    }

    GS_ScriptRecord& record_;
    std::size_t stored_ = 0;
    std::int32_t wordCount_ = 0;
    bool touched_ = false;
    bool full_ = false;
};

// Reads the blank-separated pieces of `value` with `format` into consecutive targets.
template <typename T>
std::int32_t readNumbers(GS_ScriptRecord& record, const char* value, const char* format, T* targets)
{
    // Only the truncated flag is set here; the number parse runs on whatever valueText holds after
    // the copy.
    if (std::strlen(value) >= GS_ScriptRecord::kValueTextSize) record.truncated = true;
    GS_STD::sprintf(record.valueText, "%s", value);
    std::int32_t found = 0;
    char* piece = record.valueText;
    // Pieces are split on spaces alone. A piece the format rejects does not advance `found`, so
    // the next good piece fills that slot: "1 x 3" with "%d" gives targets 1 and 3 and answers 2.
    while (*piece != '\0') {
        while (*piece == ' ') ++piece;
        if (*piece == '\0') break;
        if (found == GS_ScriptRecord::kMaxNumbers) {
            record.truncated = true;
            break;
        }
        char* end = piece;
        while (*end != '\0' && *end != ' ') ++end;
        const char saved = *end;
        *end = '\0';
        // The piece is terminated for the scan and the saved character is put back, so valueText
        // stays whole.
        if (GS_STD::SScanf(piece, format, &targets[found]) == 1) ++found;
        *end = saved;
        piece = end;
    }
    return found;
}

// `value` is `word` (given in small letters) in any mix of cases.
bool equalsWordIgnoringCase(const char* value, std::string_view word)
{
    if (value == nullptr) return false;
    for (const char w : word) {
        char c = *value++;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != w) return false;
    }
    // A shorter value fails at its terminator inside the loop, so the value is never read past its
    // end; a longer one fails here.
    return *value == '\0';
}

}  // namespace

void readScriptRecord(std::int32_t& position, const char* text, std::int32_t end, GS_ScriptRecord& record)
{
    record.text[0] = '\0';
    record.valueText[0] = '\0';
    std::memset(record.floats, 0, sizeof record.floats);
    std::memset(record.ints, 0, sizeof record.ints);
    std::memset(record.hexValues, 0, sizeof record.hexValues);
    std::memset(record.words, 0, sizeof record.words);
    record.count = 0;
    record.truncated = false;

    RecordWriter writer(record);
    if (text == nullptr) {
        writer.finish();
        return;
    }

    bool quoting = false;
    // A negative start position reads from 0.
    std::int32_t p = position < 0 ? 0 : position;
    while (p < end) {
        const char c = text[p];
        // The line end is consumed, so `position` afterwards names the first character of the next
        // record.
        if (c == '\n' || c == '\r' || c == '\0') {
            ++p;
            break;
        }
        const char next = p + 1 < end ? text[p + 1] : '\0';
        // Stops at the line end without consuming it; the next pass then ends the record there.
        if (c == '/' && next == '/') {
            // To the line end, which then ends the record.
            while (p < end && text[p] != '\n' && text[p] != '\r' && text[p] != '\0') ++p;
            continue;
        }
        if (c == '/' && next == '*') {
            p += 2;
            while (p < end && text[p] != '\0' && !(text[p] == '*' && p + 1 < end && text[p + 1] == '/')) ++p;
            // An unclosed comment runs to `end` or to a zero byte, which then ends the record; the
            // comment's characters never reach the writer.
            if (p < end && text[p] == '*') p += 2;
            continue;
        }
        // A quote is stored nowhere but still opens a word, so '' yields an empty word.
        if (c == '\'') {
            quoting = !quoting;
            writer.touch();
        } else if (isSeparator(c)) {
            if (quoting) {
                writer.put(' ');
            } else {
                writer.separate();
            }
        } else {
            writer.put(c);
        }
        ++p;
    }
    position = p;
    writer.finish();
}

const char* getScriptAttribute(GS_ScriptRecord& record, std::int32_t row, std::int32_t* count)
{
    if (count != nullptr) *count = 0;
    if (row < 0 || row >= kScriptAttributeRowCount) return nullptr;
    const AttributeRow& attribute = kAttributeRows[row];

    const char* value = nullptr;
    // Names are matched case-sensitively against every word, values included, and the first match
    // wins.
    for (std::int32_t w = 0; w < record.count; ++w) {
        if (record.words[w] != nullptr && std::strcmp(record.words[w], attribute.name) == 0) {
            value = record.words[w + 1];
            break;
        }
    }
    if (value == nullptr) return nullptr;

    // A text value always reports 1. A numeric one reports the pieces parsed, and they land in
    // record.ints, floats or hexValues from element 0; those arrays are cleared only by
    // readScriptRecord.
    std::int32_t found = 1;
    switch (attribute.type) {
    case ValueType::Text:
        break;
    case ValueType::Int:
        found = readNumbers(record, value, "%d", record.ints);
        break;
    case ValueType::Float:
        found = readNumbers(record, value, "%f", record.floats);
        break;
    case ValueType::Hex:
        found = readNumbers(record, value, "%x", record.hexValues);
        break;
    }
    if (count != nullptr) *count = found;
    return value;
}

// Accepts "yes", "YES" or "Yes" but not "yes " or "y"; a null value gives false, as it does for
// scriptSaysNo.
bool scriptSaysYes(const char* value) { return equalsWordIgnoringCase(value, "yes"); }

bool scriptSaysNo(const char* value) { return equalsWordIgnoringCase(value, "no"); }
