/*
 * Checks the fixed-size name tables and the groups of text constants that other code reads by
 * index or by text. Three strings are copied out by namespace-scope initialisers before any test
 * runs, and they show that the tables were already filled at that point. The other tests check
 * chosen entries at their indices, and that each counted entry is non-empty, terminated and
 * unique. They also check the formula behind the controller-number names, and that each constant
 * group holds only distinct texts.
 */
#include "GlimmersetFrame/GS_NameTables.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Read by this unit's own static initialiser. Units are initialised in link order, and the
// table unit lies in a library linked after this one: a table built at run time would still
// be empty here. Constant initialisation makes it complete regardless.
const std::string blendModeSeenAtLoad = blendModeNames[12].c_str();
// Index 158 is the last combined controller name, 127 + 31.
const std::string ccNameSeenAtLoad = midiCCNumberNames[158].c_str();
const std::string threadCountSeenAtLoad = threadCountOptions[2].c_str();

TEST(NameTables, AreCompleteBeforeAnyInitialiserRuns)
{
    // These copies were taken before main ran, so matching texts mean the entries were set by
    // then.
    EXPECT_EQ(blendModeSeenAtLoad, "erase");
    EXPECT_EQ(ccNameSeenAtLoad, "31+63");
    EXPECT_EQ(threadCountSeenAtLoad, "4");
}

// Guards the entries that readers address by number: index = value named.
TEST(NameTables, EntriesAtTheirIndices)
{
    struct Case {
        const char* table;
        const FixedString32* entries;
        int index;
        const char* expected;
    };
    // Entry 13 of blendModeNames is expected to be empty. Because the next test demands a
    // non-empty name for every counted entry, blendModeNameCount can be at most 13.
    const Case cases[] = {
        {"blendModeNames", blendModeNames, 0, "selected"},
        {"blendModeNames", blendModeNames, 1, "normal"},
        {"blendModeNames", blendModeNames, 12, "erase"},
        {"blendModeNames", blendModeNames, 13, ""},
        {"midiAssignModeNames", midiAssignModeNames, 7, "fineSelected"},
        {"midiAssignModeNames", midiAssignModeNames, 8, "page"},
        {"midiAssignModeNames", midiAssignModeNames, 14, "pageDown"},
        {"midiControllerTypeNames", midiControllerTypeNames, 3, "Continuous14bit"},
        {"midiChannelNames", midiChannelNames, 0, "1"},
        {"midiChannelNames", midiChannelNames, 15, "16"},
        {"midiCCNumberNames", midiCCNumberNames, 126, "127"},
        {"midiCCNumberNames", midiCCNumberNames, 127, "00+32"},
        {"midiCCNumberNames", midiCCNumberNames, 158, "31+63"},
        {"noYesOptions", noYesOptions, 0, "NO"},
        {"noYesOptions", noYesOptions, 1, "YES"},
        {"scrollDirectionOptions", scrollDirectionOptions, 0, "standard"},
        {"controllerSmoothingOptions", controllerSmoothingOptions, 0, "OFF"},
        {"controllerSmoothingOptions", controllerSmoothingOptions, 1, "LIGHT"},
        {"controllerSmoothingOptions", controllerSmoothingOptions, 2, "SMOOTH"},
        {"autoActionOptions", autoActionOptions, 2, "if empty"},
        {"threadCountOptions", threadCountOptions, 2, "4"},
        {"uiSizeOptions", uiSizeOptions, 3, "100%"},
        {"uiSizeOptions", uiSizeOptions, 13, "200%"},
        {"graphicsGammaOptions", graphicsGammaOptions, 2, "neutral"},
        {"tempoSyncNames", tempoSyncNames, 6, "1/1"},
        {"tempoSyncNames", tempoSyncNames, 7, "1/32 dot"},
        {"tempoSyncNames", tempoSyncNames, 12, "1/16 trip"},
        {"tempoSyncNames", tempoSyncNames, 17, "2/1"},
        {"tempoSyncNames", tempoSyncNames, 23, "8/1"},
    };
    // The table name and index go into the failure message, since all cases share one loop.
    for (const Case& c : cases) {
        EXPECT_STREQ(c.entries[c.index].c_str(), c.expected) << c.table << "[" << c.index << "]";
    }
}

// Guards lookup by text: within a table every name is present, terminated, and distinct, so
// finding a name gives back exactly one index.
TEST(NameTables, NamesAreDistinctAndTerminated)
{
    struct Table {
        const char* name;
        const FixedString32* entries;
        int count;
    };
    // Each table is paired with its own count constant, so a count that runs past the filled
    // entries shows up as an empty name.
    const Table tables[] = {
        {"blendModeNames", blendModeNames, blendModeNameCount},
        {"midiAssignModeNames", midiAssignModeNames, midiAssignModeNameCount},
        {"midiControllerTypeNames", midiControllerTypeNames, midiControllerTypeNameCount},
        {"midiChannelNames", midiChannelNames, midiChannelNameCount},
        {"midiCCNumberNames", midiCCNumberNames, midiCCNumberNameCount},
        {"noYesOptions", noYesOptions, noYesOptionCount},
        {"scrollDirectionOptions", scrollDirectionOptions, scrollDirectionOptionCount},
        {"controllerSmoothingOptions", controllerSmoothingOptions, controllerSmoothingOptionCount},
        {"autoActionOptions", autoActionOptions, autoActionOptionCount},
        {"threadCountOptions", threadCountOptions, threadCountOptionCount},
        {"uiSizeOptions", uiSizeOptions, uiSizeOptionCount},
        {"graphicsGammaOptions", graphicsGammaOptions, graphicsGammaOptionCount},
        {"tempoSyncNames", tempoSyncNames, tempoSyncNameCount},
    };
    for (const Table& table : tables) {
        std::set<std::string> seen;
        for (int i = 0; i < table.count; ++i) {
            const FixedString32& entry = table.entries[i];
            // The view spans the whole fixed buffer. When no NUL exists, find returns npos and
            // substr keeps the full length, which the EXPECT_LT below then catches.
            std::string_view name(entry.text, sizeof entry.text);
            name = name.substr(0, name.find('\0'));
            EXPECT_LT(name.size(), sizeof entry.text) << table.name << "[" << i << "] has no terminator";
            EXPECT_FALSE(name.empty()) << table.name << "[" << i << "]";
            // insert returns false for a name already seen in this table, so a repeat fails and
            // shows the duplicate.
            EXPECT_TRUE(seen.insert(std::string(name)).second) << table.name << "[" << i << "] repeats " << name;
        }
    }
}

TEST(NameTables, CounterNamesFollowTheControllerNumbers)
{
    // Entries 0 to 126 name controllers 1 to 127, one past their index.
    for (int k = 0; k < 127; ++k) {
        EXPECT_EQ(std::string(midiCCNumberNames[k].c_str()), std::to_string(k + 1)) << k;
    }
    // Entries 127 to 158 pair controller n, written with two digits, with n + 32. For example, n =
    // 0 gives "00+32" and n = 31 gives "31+63".
    for (int n = 0; n < 32; ++n) {
        const std::string expected = fmt::format("{:02}+{}", n, n + 32);
        EXPECT_EQ(std::string(midiCCNumberNames[127 + n].c_str()), expected) << n;
    }
}

// Guards the text constants that files and databases are written with: each group holds
// distinct texts, so no two keys of a file can be confused.
TEST(NameTables, TextConstantsAreDistinctWithinTheirGroup)
{
    // Collecting the constants as string_views makes the set compare their texts rather than their
    // addresses.
    const std::vector<std::string_view> soundSet = {
        soundSetKeys::type, soundSetKeys::localeKind, soundSetKeys::soundSetKind, soundSetKeys::title,
        soundSetKeys::author, soundSetKeys::revision, soundSetKeys::manufacturer, soundSetKeys::mainProduct,
        soundSetKeys::subProduct, soundSetKeys::minProductVersion, soundSetKeys::copyright,
        soundSetKeys::description, soundSetKeys::installNksContent, soundSetKeys::language, soundSetKeys::options,
        soundSetKeys::presets, soundSetKeys::nksSupport, soundSetKeys::nksPresets, soundSetKeys::nksPreviews,
        soundSetKeys::manifestFileName, soundSetKeys::soundSetExtension, soundSetKeys::factoryContent,
        soundSetKeys::localeExtension,
    };
    const std::vector<std::string_view> presetDatabase = {
        presetDatabaseLabels::noAuthor,   presetDatabaseLabels::noBank,
        presetDatabaseLabels::noTags,     presetDatabaseLabels::categories,
        presetDatabaseLabels::categoriesHidden, presetDatabaseLabels::features,
        presetDatabaseLabels::application, presetDatabaseLabels::character,
        favouritesFileKeys::favouritesGroup, favouritesFileKeys::fileExtension,
        favouritesFileKeys::fileType,     favouritesFileKeys::favourites,
        favouritesFileKeys::dbPath,       favouritesFileKeys::name,
        favouritesFileKeys::extension,    favouritesFileKeys::tagCategoryFav,
    };
    // A set drops equal texts, so its size equals the list length (23 and 16 here) only when every
    // text in the group differs.
    EXPECT_EQ(std::set<std::string_view>(soundSet.begin(), soundSet.end()).size(), 23u);
    EXPECT_EQ(std::set<std::string_view>(presetDatabase.begin(), presetDatabase.end()).size(), 16u);
}

}  // namespace
