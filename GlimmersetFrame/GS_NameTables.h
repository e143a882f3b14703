#pragma once
// The vocabulary that several subsystems share: blend-mode names, sound-set keys, the names
// of the MIDI assignment map, the preference option lists, tempo-sync names, the labels and
// keys of the preset database and its favourites file, and two four-lane float constants.
//
// Every object here has one definition for the whole program and is constant-initialised,
// so it is complete before any static initialiser or entry point runs and is never written
// afterwards: every thread reads it without a lock. Readers find a name by comparing texts;
// an entry's index in its table is the value it names. A name table either has a count
// that its users carry (option lists, tempo-sync names) or ends with an empty entry.
//
// Name tables are arrays of FixedString32 defined in GS_NameTables.cpp; text constants are
// string views of literals (terminated, so `.data()` is a C string).

#include "GlimmersetFrame/GS_Types.h"

#include <string>
#include <string_view>

// --- vector constants --------------------------------------------------------------------

// Four float lanes, aligned for four-lane loads.
struct alignas(16) GS_Float4 {
    float lanes[4];
};
static_assert(sizeof(GS_Float4) == 16 && alignof(GS_Float4) == 16);

inline constexpr GS_Float4 vecZero{{0.0f, 0.0f, 0.0f, 0.0f}};
inline constexpr GS_Float4 vecOne{{1.0f, 1.0f, 1.0f, 1.0f}};

// --- blend modes -------------------------------------------------------------------------

// Index = value of a blend-mode property, 0 "selected" to 12 "erase"; entry 13 is the empty
// end entry.
inline constexpr int blendModeNameCount = 13;
extern const FixedString32 blendModeNames[blendModeNameCount + 1];

// --- sound-set manifest --------------------------------------------------------------------

namespace soundSetKeys {
inline constexpr std::string_view type = "type";                    // names the archive's kind
inline constexpr std::string_view localeKind = "nolt-locale";       // value of "type": locale package
inline constexpr std::string_view soundSetKind = "nolt-soundset";   // value of "type": sound set
inline constexpr std::string_view title = "title";
inline constexpr std::string_view author = "author";
inline constexpr std::string_view revision = "revision";
inline constexpr std::string_view manufacturer = "manufacturer";    // also a favourites-file key
inline constexpr std::string_view mainProduct = "main_product";     // also a favourites-file key
inline constexpr std::string_view subProduct = "sub_product";       // also a favourites-file key
inline constexpr std::string_view minProductVersion = "min_product_version";
inline constexpr std::string_view copyright = "copyright";
inline constexpr std::string_view description = "description";
inline constexpr std::string_view installNksContent = "install_nks_content";
inline constexpr std::string_view language = "language";            // locale packages
inline constexpr std::string_view options = "options";
inline constexpr std::string_view presets = "presets";
inline constexpr std::string_view nksSupport = "nks_support";
inline constexpr std::string_view nksPresets = "nks_presets";
inline constexpr std::string_view nksPreviews = "nks_previews";
inline constexpr std::string_view manifestFileName = "config.json"; // the manifest inside an archive
inline constexpr std::string_view soundSetExtension = ".nolt-soundset";
inline constexpr std::string_view factoryContent = "factory_content";
inline constexpr std::string_view localeExtension = ".nolt-locale";
}  // namespace soundSetKeys

// --- MIDI assignment names ---------------------------------------------------------------

// Index = assignment mode. The assignment file reads entries 0 to 7 back; the parameter
// manager offers the same 8 as value names.
inline constexpr int midiAssignModeNameCount = 15;
extern const FixedString32 midiAssignModeNames[midiAssignModeNameCount];

// Index = controller type.
inline constexpr int midiControllerTypeNameCount = 4;
extern const FixedString32 midiControllerTypeNames[midiControllerTypeNameCount];

// Entry k names MIDI channel k + 1 ("1" to "16").
inline constexpr int midiChannelNameCount = 16;
extern const FixedString32 midiChannelNames[midiChannelNameCount];

// Entries 0 to 126: "1" to "127" (controller k + 1); entries 127 to 158: the fourteen-bit
// pairs "00+32" to "31+63".
inline constexpr int midiCCNumberNameCount = 159;
extern const FixedString32 midiCCNumberNames[midiCCNumberNameCount];

// --- preference option lists (counted) ---------------------------------------------------

inline constexpr int noYesOptionCount = 2;
extern const FixedString32 noYesOptions[noYesOptionCount];

inline constexpr int scrollDirectionOptionCount = 2;
extern const FixedString32 scrollDirectionOptions[scrollDirectionOptionCount];

inline constexpr int controllerSmoothingOptionCount = 3;
extern const FixedString32 controllerSmoothingOptions[controllerSmoothingOptionCount];

inline constexpr int autoActionOptionCount = 3;
extern const FixedString32 autoActionOptions[autoActionOptionCount];

inline constexpr int threadCountOptionCount = 7;
extern const FixedString32 threadCountOptions[threadCountOptionCount];

inline constexpr int uiSizeOptionCount = 14;
extern const FixedString32 uiSizeOptions[uiSizeOptionCount];
// The GUI scale of each interface size option ("70%" is 0.7, ..., "200%" is 2.0); also the
// scale of "PCore"/"GScale" value v at index v + 3.
inline constexpr float guiScaleFactors[uiSizeOptionCount] = {0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f,
                                                             1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};
// The text of size entry `entry` (1 to 14) for a root of `width` × `height`: "70% - 840 x
// 420" and so on, the products taken in single precision and cut to whole numbers (in double
// precision 1200 × 0.7 would give 839). Empty for an entry outside the list.
std::string uiSizeItemText(int entry, float width, float height);

inline constexpr int graphicsGammaOptionCount = 5;
extern const FixedString32 graphicsGammaOptions[graphicsGammaOptionCount];

// --- tempo sync (counted) ------------------------------------------------------------------

// Index = note value: straight, dotted, triplets, then the multiples "2/1" to "8/1".
inline constexpr int tempoSyncNameCount = 24;
extern const FixedString32 tempoSyncNames[tempoSyncNameCount];

// --- preset database -------------------------------------------------------------------------

namespace presetDatabaseLabels {
inline constexpr std::string_view noAuthor = "[no Author]";  // stands for a missing author
inline constexpr std::string_view noBank = "[no Bank]";      // stands for a missing bank
inline constexpr std::string_view noTags = "[no Tags]";      // stands for an empty tag set
// Tag groups and meta-header keys.
inline constexpr std::string_view categories = "Categories";
inline constexpr std::string_view categoriesHidden = "CategoriesHidden";
inline constexpr std::string_view features = "Features";
inline constexpr std::string_view application = "Application";
inline constexpr std::string_view character = "Character";
}  // namespace presetDatabaseLabels

namespace favouritesFileKeys {
inline constexpr std::string_view favouritesGroup = "Favourites";  // the favourites tag group
inline constexpr std::string_view fileExtension = ".nolt-fav";
inline constexpr std::string_view fileType = "file_type";
inline constexpr std::string_view favourites = "favourites";
inline constexpr std::string_view dbPath = "db_path";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view extension = "extension";
inline constexpr std::string_view tagCategoryFav = "tag-category-fav";
}  // namespace favouritesFileKeys
