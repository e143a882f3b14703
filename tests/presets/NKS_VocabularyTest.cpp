/*
 * Checks NKS_isKnownMode and NKS_isKnownSubType, which answer whether a mode, or a type with an
 * optional sub-type, belongs to the list of a given kind and version. Per the cases, versions 0
 * and 1 each have their own list, and an unknown version such as 2 knows no name. Names must match
 * exactly, including case and trailing spaces.
 */
#include "presets/NKS_Vocabulary.h"

#include <gtest/gtest.h>

namespace {

// Kind 0 selects the instrument list and 1 the effect list; kind 7 below still finds "Vocal" and
// "Reverb":"Hall".
constexpr int instrument = 0;
constexpr int effect = 1;

// Names are kept only when the version's own taxonomy has them, spelled exactly.
TEST(NKS_Vocabulary, ModesOfEachVersionAndKind)
{
    struct Case {
        const char* mode;
        int kind, version;
        bool known;
    };
    // The empty name is in no list; "Mastering" is known only for effects, and "Filtered" only in
    // version 1.
    const Case cases[] = {
        {"", instrument, 0, false},         {"", effect, 1, false},
        {"Filtered", instrument, 1, true},  {"Filtered", instrument, 0, false},
        {"Mastering", effect, 0, true},     {"Mastering", instrument, 0, false},
        {"Sample-based", instrument, 0, true}, {"Sample-based", instrument, 2, false},
        {"Tempo-synced", instrument, 1, true}, {"Wet", instrument, 1, true},
        {"Vocal", 7, 1, true},              {"mastering", effect, 0, false},
        {"Synth ", effect, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NKS_isKnownMode(c.mode, c.kind, c.version), c.known) << c.mode << " " << c.kind << " " << c.version;
}

TEST(NKS_Vocabulary, TypesAndSubTypes)
{
    struct Case {
        const char* type;
        const char* subType;
        int kind, version;
        bool known;
    };
    // An empty sub-type asks for the type alone, and a sub-type equal to its type is unknown.
    // Spellings differ by version: version 0 has "Plates" and "Piano/Keys", while version 1 has
    // "Plate" and "Piano / Keys".
    const Case cases[] = {
        {"Bass", "", instrument, 0, true},
        {"Bass", "", instrument, 1, true},
        {"Bass", "Fingered Bass", instrument, 0, true},
        {"Bass", "Fingered Bass", instrument, 1, false},
        {"Bass", "Fingered", instrument, 1, true},
        {"Plucked Strings", "koto", instrument, 0, true},
        {"Plucked Strings", "koto", instrument, 1, false},
        {"Plucked Strings", "Koto", instrument, 1, true},
        {"Plucked Strings", "Koto", instrument, 0, false},
        {"Piano/Keys", "", instrument, 0, true},
        {"Piano / Keys", "", instrument, 1, true},
        {"Piano/Keys", "", instrument, 1, false},
        {"Reverb", "Plates", effect, 0, true},
        {"Reverb", "Plates", effect, 1, false},
        {"Reverb", "Plate", effect, 1, true},
        {"Reverb", "Hall", effect, 1, true},
        {"Utilities", "Tuner", effect, 0, true},
        {"Utilities", "Tuner", effect, 1, false},
        {"Surround", "", effect, 0, true},
        {"Surround", "Surround", effect, 0, false},
        {"Reverb", "Hall", 7, 0, true},
        {"Reverb", "", instrument, 0, false},
        {"Bass ", "", instrument, 0, false},
        {"Bass", "Line", instrument, 2, false},
        {"Vocal", "Vocoded", instrument, 0, true},
        {"Drums", "Hip Hop / Trap Kit", instrument, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NKS_isKnownSubType(c.type, c.subType, c.kind, c.version), c.known)
            << c.type << ":" << c.subType << " " << c.kind << " " << c.version;
    }
}

}  // namespace
