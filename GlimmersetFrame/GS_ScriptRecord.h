#pragma once
// The record reader of the GUI Script syntax: one line of text becomes one record of words,
// and attributes of the form name='value' are looked up in it. The editor's scripts and the
// preferences file share this syntax. Also the one writer of the records that set a setting of
// a control or a graphic.
//
// Words are separated by blanks, tabs and '='. A single quote switches quoting on and off
// (it is not stored); inside quotes a separator is stored as a blank. "//" comments run to the
// line end, "/* */" comments may span lines and the record goes on behind them. A line end
// (LF or CR) or a zero byte ends a record.
//
// THREADS: no shared state; any thread but the audio thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One record: the words of one line and the numbers converted from one attribute.
struct GS_ScriptRecord {
    static constexpr std::int32_t kMaxWords = 32;
    static constexpr std::int32_t kMaxNumbers = 16;
    static constexpr std::size_t kTextSize = 1024;       // at most 1023 characters are stored
    static constexpr std::size_t kValueTextSize = 128;   // a numeric value of at most 127 characters

    char text[kTextSize];                  // the words, each ended by a zero byte
    char valueText[kValueTextSize];        // copy of the numeric value being converted
    float floats[kMaxNumbers];             // numbers of the last converted float attribute
    std::int32_t ints[kMaxNumbers];        // numbers of the last converted integer attribute
    std::uint32_t hexValues[kMaxNumbers];  // numbers of the last converted hexadecimal attribute
    std::int32_t count;                    // words after the first
    const char* words[kMaxWords];          // start of each word in text; word 0 is the record kind
    bool truncated;                        // words, characters or numbers beyond the limits were dropped
};

// Rows of the attribute table (getScriptAttribute): each names one attribute of one record kind.
enum GS_ScriptAttributeRow : std::int32_t {
    kAttrControlType, kAttrControlName, kAttrControlBounds, kAttrControlParent, kAttrControlLayerMask,
    kAttrGraphicType, kAttrGraphicName, kAttrGraphicPath,
    kAttrPropertyControl, kAttrPropertyName, kAttrPropertyId, kAttrPropertyValue,
    kAttrGrPropertyGraphic, kAttrGrPropertyName, kAttrGrPropertyId, kAttrGrPropertyValue,
    kAttrVPropertyName, kAttrVPropertyId, kAttrVPropertyValue,
    kAttrColourName, kAttrColourRgba, kAttrColourLocation,
    kAttrColElementName, kAttrColElementParent, kAttrColElementRgba, kAttrColElementLocation,
    kAttrListenerControl, kAttrListenerPort, kAttrListenerListenTo, kAttrListenerExtPort,
    kAttrParameterControl, kAttrParameterPort, kAttrParameterModule, kAttrParameterParameter,
    kAttrParameterValueString,
    kAttrIncludeFilename,
    kAttrAlternativeFilename, kAttrAlternativeName,
    kAttrThemeName,
    kAttrDefaultType, kAttrDefaultProperty, kAttrDefaultId, kAttrDefaultValue,
    kScriptAttributeRowCount
};

// Reads one record of `text` from `position` (never at or past `end`) into `record` and moves
// `position` past the record's line end. At most 32 words and 1023 characters are kept; the
// rest of a longer record is read and dropped. A quote pair counts as (empty) word content,
// so an empty quoted value stays a word of its own. [any thread but audio]
void readScriptRecord(std::int32_t& position, const char* text, std::int32_t end, GS_ScriptRecord& record);

// The value word of the attribute of table row `row`: the word after the first word (before
// the last) that equals the attribute's name, or null (count 0) when there is none or the row
// is unknown. A text attribute gives count 1; a numeric one also reads each blank-separated
// piece of the value into the record's array of its type (at most 16) and gives their count.
// [any thread but audio]
const char* getScriptAttribute(GS_ScriptRecord& record, std::int32_t row, std::int32_t* count);

// Whether a yes/no value of a script says yes, or says no. Scripts, ours and those written by
// hand, spell these values in capitals and in small letters alike ("YES", "yes", "Yes"), so
// every reader of such a value asks here and the case plays no part. Null or any other text
// says neither. [any thread but audio]
bool scriptSaysYes(const char* value);
bool scriptSaysNo(const char* value);

// Whose setting a property record sets: PROPERTY records name a control, GR_PROPERTY records a
// graphic.
enum class GS_PropertyOwner { kControl, kGraphic };

// One property record as a GUI Script holds it, line break first:
// "\nPROPERTY control='<owner>' name='<name>' id='<id>' value='<value>'", or
// "\nGR_PROPERTY graphic='<owner>' …" for a graphic. Texts go in as given: every writer of
// these records builds them here, so the bytes of a script stay as they always were.
// [editor thread]
inline std::string propertyRecord(GS_PropertyOwner kind, std::string_view owner, std::string_view name,
                                  std::int32_t id, std::string_view value)
{
    std::string record = kind == GS_PropertyOwner::kControl ? "\nPROPERTY control='" : "\nGR_PROPERTY graphic='";
    record.append(owner).append("' name='").append(name).append("' id='").append(std::to_string(id));
    return record.append("' value='").append(value).append("'");
}

// The PROPERTY record of a control's setting.
inline std::string propertyRecord(std::string_view control, std::string_view name, std::int32_t id,
                                  std::string_view value)
{
    return propertyRecord(GS_PropertyOwner::kControl, control, name, id, value);
}

// The GR_PROPERTY record of a graphic's setting.
inline std::string graphicPropertyRecord(std::string_view graphic, std::string_view name, std::int32_t id,
                                         std::string_view value)
{
    return propertyRecord(GS_PropertyOwner::kGraphic, graphic, name, id, value);
}
