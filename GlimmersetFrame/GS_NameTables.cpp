/*
 * Defines the constant name tables declared in the header and builds the 159 MIDI controller
 * labels at compile time from their entry numbers. Static assertions check every table, so a short
 * initialiser list or a wrong label stops the build. It also formats the text of an interface size
 * option from the root size and the matching scale factor.
 */
#include "GlimmersetFrame/GS_NameTables.h"

#include "GlimmersetFrame/GS_STD.h"

// Every table is constexpr: the compiler builds it, so no static initialiser of any unit can
// see it unbuilt. The earlier extern declarations give each table external linkage.

namespace {

// A counted table must have no empty entry: an initialiser list shorter than its count would
// leave one at the end.
constexpr bool allNamed(const FixedString32* table, int count)
{
    // Stops at the first empty entry. Its only uses here are the static_asserts below, so a false
    // answer is a compile error.
    for (int i = 0; i < count; ++i) {
        if (table[i].empty()) return false;
    }
    return true;
}

constexpr bool sameText(const FixedString32& entry, const char* text)
{
    // Walks `text` to its terminator, then requires the entry to end at the same place, so "1"
    // does not match an entry "10".
    int i = 0;
    for (; text[i] != '\0'; ++i) {
        if (entry.text[i] != text[i]) return false;
    }
    return entry.text[i] == '\0';
}

// Entries 0 to 126 are the controller numbers 1 to 127 in decimal; entries 127 to 158 pair
// controller n (0 to 31) with its fine partner n + 32, both in two digits.
constexpr FixedString32 ccNumberName(int entry)
{
    char text[8] = {};
    // Example: entry 9 gives number 10, so the hundreds digit is skipped, the tens digit is '1'
    // and the units digit is '0', giving "10". Entry 126 gives "127".
    if (entry < 127) {
        int number = entry + 1;
        int i = 0;
        if (number >= 100) text[i++] = static_cast<char>('0' + number / 100);
        if (number >= 10) text[i++] = static_cast<char>('0' + number / 10 % 10);
        text[i] = static_cast<char>('0' + number % 10);
    } else {
        // Entry 127 gives coarse 0 and fine 32, written "00+32". Entry 158 gives coarse 31 and
        // fine 63, written "31+63". Both halves are always two digits.
        int coarse = entry - 127;
        int fine = coarse + 32;
        text[0] = static_cast<char>('0' + coarse / 10);
        text[1] = static_cast<char>('0' + coarse % 10);
        text[2] = '+';
        text[3] = static_cast<char>('0' + fine / 10);
        text[4] = static_cast<char>('0' + fine % 10);
    }
    return FixedString32(text);
}

}  // namespace

// Thirteen names and a final empty entry, which ends the table for readers that walk it without a
// count.
constexpr FixedString32 blendModeNames[blendModeNameCount + 1] = {
    "selected", "normal",     "multiply", "screen", "overlay", "darken", "lighten",
    "colourdodge", "colourburn", "difference", "colour", "alpha", "erase", "",
};

constexpr FixedString32 midiAssignModeNames[midiAssignModeNameCount] = {
    "none",  "normal",     "integer",       "fine",     "octaves",   "semitone", "selected", "fineSelected",
    "page", "pageUpDown", "pageLeftRight", "pageLeft", "pageRight", "pageUp",   "pageDown",
};

constexpr FixedString32 midiControllerTypeNames[midiControllerTypeNameCount] = {
    "Encoder127", "Encoder64", "Continuous7bit", "Continuous14bit",
};

constexpr FixedString32 midiChannelNames[midiChannelNameCount] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
};

// Each use gives ten consecutive labels. Fifteen uses cover entries 0 to 149 and the nine single
// calls cover 150 to 158, making the 159 that the count requires.
#define GS_CC_NAMES_10(first)                                                                  \
    ccNumberName(first), ccNumberName(first + 1), ccNumberName(first + 2), ccNumberName(first + 3), \
        ccNumberName(first + 4), ccNumberName(first + 5), ccNumberName(first + 6),                   \
        ccNumberName(first + 7), ccNumberName(first + 8), ccNumberName(first + 9)

constexpr FixedString32 midiCCNumberNames[midiCCNumberNameCount] = {
    GS_CC_NAMES_10(0),   GS_CC_NAMES_10(10),  GS_CC_NAMES_10(20),  GS_CC_NAMES_10(30),
    GS_CC_NAMES_10(40),  GS_CC_NAMES_10(50),  GS_CC_NAMES_10(60),  GS_CC_NAMES_10(70),
    GS_CC_NAMES_10(80),  GS_CC_NAMES_10(90),  GS_CC_NAMES_10(100), GS_CC_NAMES_10(110),
    GS_CC_NAMES_10(120), GS_CC_NAMES_10(130), GS_CC_NAMES_10(140), ccNumberName(150),
    ccNumberName(151),   ccNumberName(152),   ccNumberName(153),   ccNumberName(154),
    ccNumberName(155),   ccNumberName(156),   ccNumberName(157),   ccNumberName(158),
};

#undef GS_CC_NAMES_10

constexpr FixedString32 noYesOptions[noYesOptionCount] = {"NO", "YES"};

constexpr FixedString32 scrollDirectionOptions[scrollDirectionOptionCount] = {"standard", "inverted"};

constexpr FixedString32 controllerSmoothingOptions[controllerSmoothingOptionCount] = {"OFF", "LIGHT", "SMOOTH"};

constexpr FixedString32 autoActionOptions[autoActionOptionCount] = {"never", "on load", "if empty"};

constexpr FixedString32 threadCountOptions[threadCountOptionCount] = {"2", "3", "4", "5", "6", "7", "8"};

constexpr FixedString32 uiSizeOptions[uiSizeOptionCount] = {
    "70%", "80%", "90%", "100%", "110%", "120%", "130%", "140%", "150%", "160%", "170%", "180%", "190%", "200%",
};

constexpr FixedString32 graphicsGammaOptions[graphicsGammaOptionCount] = {
    "brighter", "bright", "neutral", "dark", "darker",
};

constexpr FixedString32 tempoSyncNames[tempoSyncNameCount] = {
    "1/64",     "1/32",     "1/16",     "1/8",      "1/4",       "1/2",      "1/1",      "1/32 dot",
    "1/16 dot", "1/8 dot",  "1/4 dot",  "1/2 dot",  "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip",
    "1/1 trip", "2/1",      "3/1",      "4/1",      "5/1",       "6/1",      "7/1",      "8/1",
};

// The blend table must also keep its empty end entry after the thirteen names.
static_assert(allNamed(blendModeNames, blendModeNameCount) && blendModeNames[blendModeNameCount].empty());
static_assert(allNamed(midiAssignModeNames, midiAssignModeNameCount));
static_assert(allNamed(midiControllerTypeNames, midiControllerTypeNameCount));
static_assert(allNamed(midiChannelNames, midiChannelNameCount));
static_assert(allNamed(midiCCNumberNames, midiCCNumberNameCount));
// These checks pin both ends of each range of controller labels, so a change in ccNumberName that
// shifts a digit fails here.
static_assert(sameText(midiCCNumberNames[0], "1") && sameText(midiCCNumberNames[126], "127"));
static_assert(sameText(midiCCNumberNames[127], "00+32") && sameText(midiCCNumberNames[158], "31+63"));
static_assert(allNamed(noYesOptions, noYesOptionCount));
static_assert(allNamed(scrollDirectionOptions, scrollDirectionOptionCount));
static_assert(allNamed(controllerSmoothingOptions, controllerSmoothingOptionCount));
static_assert(allNamed(autoActionOptions, autoActionOptionCount));
static_assert(allNamed(threadCountOptions, threadCountOptionCount));
static_assert(allNamed(uiSizeOptions, uiSizeOptionCount));
static_assert(allNamed(graphicsGammaOptions, graphicsGammaOptionCount));
static_assert(allNamed(tempoSyncNames, tempoSyncNameCount));

std::string uiSizeItemText(int entry, float width, float height)
{
    // The entry is 1-based: entry 1 reads the factor and label at index 0. Example: entry 4 with a
    // root of 1000 by 500 uses factor 1.0 and gives "100% - 1000 x 500".
    if (entry < 1 || entry > uiSizeOptionCount) return {};
    const float factor = guiScaleFactors[entry - 1];
    const float w = width * factor;
    const float h = height * factor;
    char text[64];
    GS_STD::sprintf(text, "%s - %d x %d", uiSizeOptions[entry - 1].c_str(), static_cast<std::int32_t>(w),
                    static_cast<std::int32_t>(h));
    return text;
}
