#pragma once
// The pieces of a drop on a file folder that need no folder object: finding the jobs that
// conflict, registering one dropped file, unpacking a dropped archive and reading the sources of
// promised files. PresetFileFolder::getDropInfo and performDrop (GS_PresetDrop.cpp) put them
// together with the list's transfer planning (GS_PresetDropPlan.cpp).
//
// Archives are outside input: they are read only through the archive readers, which refuse
// unsafe names, links, encrypted entries and sizes past their limits, and every entry name
// becomes a place on disk only through safeEntryTarget.
//
// THREADS: the editor's thread.

#include "GS_Files/GS_ModulePresetList.h"
#include "archives/GS_ArchiveLimits.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace GS_Clipboard {
struct Item;
}

namespace MPL_detail {

// The items whose planned target exists (conflict 1), in order.
std::vector<ModulePresetList::TransferItem*> conflictingTransferItems(std::vector<ModulePresetList::TransferItem>& items);

// The kind of a listed entry, a link not followed: taken from the listing when the file system
// gives it there, so that walking a dropped folder of thousands of presets reads no status per
// file; otherwise read (and a failure to read it thrown, as symlink_status throws).
std::filesystem::file_type listedType(const std::filesystem::directory_entry& entry);

// Inserts the regular file `path` into the database folder of its parent when it has a preset
// extension (".qvp", ".aupreset", ".fxp", ".vstpreset", ".nksf", ".nksfx", ".tfx") and its name
// does not start with "._". No transaction of its own and no delegate told; true when a row was
// written. Database errors reach the caller.
bool addPresetFileToDatabase(GS_Presets::Database::Impl& database, const std::filesystem::path& path);

}  // namespace MPL_detail

namespace PresetFileFolder_detail {

// What every preset of an unpacked archive must be made for.
struct UnzipCheckInfo {
    std::string product;  // the plug-in's product name of its process description
    std::string module;   // the list's preset folder name ("main" for the main list)
};

// Unpacks the presets of the archive `source` (a ".zip", sound set or locale archive; folders
// are refused) into `destination`. Every preset is checked first: one made for another product
// or module refuses the whole archive with an "Import Error" alert, as does an archive without a
// preset it accepts ("Nothing to install."). Only folders holding accepted presets are made,
// files of unknown kind, "__MACOSX", hidden entries and ".json" files stay in the archive. The
// accepted entries are written into a hidden temporary folder beside their place, and each top
// level file or folder is then renamed into `destination` under a free name ("Factory 2",
// "Pad 2.qvp"), never over anything; a failure removes the temporary folder. The top-level
// paths made are appended to `created` in order. `limits` are the reader's (tests make them
// small).
void unzip(const std::filesystem::path& source, const std::filesystem::path& destination,
           std::vector<std::filesystem::path>& created, const std::optional<UnzipCheckInfo>& check,
           const GS_FileArchive::Limits& limits = GS_FileArchive::kDefaultLimits);

// For each path, the text the item's user data holds under that path (the preset the promised
// file was made from), or none.
std::vector<std::optional<std::string>> promisedSourcePaths(const std::vector<std::filesystem::path>& paths,
                                                            const GS_Clipboard::Item& item);

}  // namespace PresetFileFolder_detail
