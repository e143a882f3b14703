#pragma once
// The framework's special folders: where the product keeps its files outside the host's
// project (support folders of the maker and the product, preset roots, plug-in folders,
// documentation, the user's Desktop and Downloads).
//
// A lookup names a folder by its type, a domain and the three folder names of the plug-in's
// description. The base folder comes from the platform's standard folders; most levels
// appended below it pass through a mode rule (resolveFolder) that creates, refuses or accepts
// a missing level, and repairs the owner's rights on every level that exists. A type built
// on another fails when any level of that one fails.
//
// Domains: 0 the user's, 1 the machine's, 2 the network's; any other value counts as 1.
//
// The lookups keep no state and run on any thread, also at the same time. They never throw:
// no value means that the folder cannot be given, and unexpected failures are logged.

#include <boost/filesystem/path.hpp>

#include <optional>
#include <string_view>
#include <vector>

// The domains a lookup names.
inline constexpr int kUserDomain = 0;
inline constexpr int kLocalDomain = 1;
inline constexpr int kNetworkDomain = 2;

// The folder types. Values that are not listed (21, negatives, above 24) give no folder.
enum class SDirectoryType : int {
    ProductSupport = 0,   // <Application Support>/<manufacturer>/<main>
    ProductPresets = 1,   // <Library>/Audio/Presets/<manufacturer>/<sub, or main when sub is empty>
    Modules = 2,          // ProductSupport/Modules
    NksPresets = 3,       // ProductSupport/NKS/<sub>
    MetaAssignment = 4,   // ProductSupport/MetaAssignment
    Tunefiles = 5,        // <Application Support>/<manufacturer>/Tunefiles
    CCMaps = 6,           // <Application Support>/<manufacturer>/CCMaps
    Library = 7,          // <Library>, as it is
    MakerSupport = 8,     // <Application Support>/<manufacturer>
    VstPlugIns = 9,       // <Library>/Audio/Plug-Ins/VST
    Components = 10,      // <Library>/Audio/Plug-Ins/Components
    Desktop = 11,         // the user's Desktop in every domain, as it is
    Documentation = 12,   // <Documentation>/<manufacturer>/<main>
    Downloads = 13,       // the user's Downloads in every domain, as it is
    PresetDatabase = 14,  // ProductSupport/PresetDatabase
    Wavetables = 15,      // ProductSupport/Wavetables
    NksPreviews = 16,     // NksPresets/.previews
    UserLibrary = 17,     // the user's <Library> in every domain, as it is
    NIServiceCenter = 18, // the machine's <Application Support>/Native Instruments/Service Center
                          // in every domain, only when both exist; mode ignored, nothing created
    Backups = 19,         // ProductSupport/Backups
    Receipts = 20,        // ProductSupport/Receipts
    Themes = 22,          // <Application Support>/<manufacturer>/Themes
    Locale = 23,          // ProductSupport/Locale
    MidiPrograms = 24,    // the machine's ProductPresets in every domain, + MIDI Programs
};

// The program banks' folder inside a product's presets folder (SDirectoryType::MidiPrograms).
inline constexpr const char* kMidiProgramsFolderName = "MIDI Programs";

// What a lookup does with each level it resolves. Any other value counts as CreateMissing.
enum class SDirectoryMode : int {
    CreateMissing = 0,  // a missing level is created with its parents
    ExistingOnly = 1,   // a missing level gives no value
    AllowMissing = 2,   // a missing level is handed on as it is, not created
};

// The three folder names of a plug-in description: the maker's folder, the product's folder
// and the module's folder (which may be empty).
struct SFolderNames {
    std::string_view manufacturer;
    std::string_view main;
    std::string_view sub;
};

// The folder of `type` in `domain` for the given names; each name is appended as it is, as
// one path component. A failure is logged as "SFindDirectory failed for domain:{} type:{} - {}".
// [any thread]
std::optional<boost::filesystem::path> SFindDirectory(SDirectoryType type, int domain, std::string_view manufacturer,
                                                      std::string_view main, std::string_view sub,
                                                      SDirectoryMode mode);

// SFindDirectory with the names of a plug-in description; without one, all three names are
// empty. [any thread]
std::optional<boost::filesystem::path> SFindPluginDirectory(SDirectoryType type, int domain,
                                                            const SFolderNames* description, SDirectoryMode mode);

// Every place the product's read-only resources (the skin's Scripts, Images and Fonts) may lie,
// in the order they are searched: the product folder <data>/<manufacturer>/<main> of each data
// search folder (the user's $XDG_DATA_HOME, then each of $XDG_DATA_DIRS: a user install and a
// system install both work), then the "Contents/Resources" folder of the bundle this code was
// loaded from, when it was loaded from one. Nothing is created or looked at. [any thread]
std::vector<boost::filesystem::path> SProductResourceFolders(const SFolderNames& names);

// The folder of the presets that come with the product, the machine's content in every install:
// the machine's ProductPresets folder when it exists (a system install puts them there), else
// the first "Presets" folder of SProductResourceFolders (an install for one user keeps them
// beside the skin, since its ProductPresets folder is the user's own). Nothing when neither
// exists; nothing is created. [any thread]
std::optional<boost::filesystem::path> SFindFactoryPresetsDirectory(const SFolderNames& names);

// The folder of one module: Modules/<moduleName> below the product's folder, resolved as one
// more level; the module "Tuning" (exactly) keeps its files in the maker's Tunefiles folder
// instead. A failure is logged as "SFindModuleDirectory failed for module :{} - {}".
// [any thread]
std::optional<boost::filesystem::path> SFindModuleDirectory(int domain, std::string_view manufacturer,
                                                            std::string_view main, std::string_view sub,
                                                            std::string_view moduleName, SDirectoryMode mode);

// The mode rule for one level at `path`:
// - missing (or unreadable): AllowMissing hands `path` on, ExistingOnly gives no value,
//   CreateMissing creates it with its parents and gives it when it is a folder afterwards
//   (also when another thread created it first);
// - a folder (also through a symbolic link): given as it is;
// - anything else: no value (there are no bookmark files to follow here).
// Every folder it gives that exists gets its owner's read, write and execute rights repaired.
// File-system trouble shows only in the result; only exhausted memory escapes. [any thread]
std::optional<boost::filesystem::path> resolveFolder(const boost::filesystem::path& path, SDirectoryMode mode);
