// Unpacking a dropped archive of presets into a folder of the tree. The archive is checked whole
// before anything is written, and what it holds reaches the folder only complete: the accepted
// entries go into a hidden temporary folder beside their place, and each top-level file or
// folder is then renamed in under a free name.
#include "GS_Files/GS_PresetDrop.h"

#include "GS_View/GS_Cocoa_Alerts.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_Staging.h"
#include "platform/fsevents/OwnWrites.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"

#include <fmt/format.h>


#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_set>

namespace {

namespace fs = std::filesystem;
using UnpackReader = GS_FileArchive::Reader;

void unpackLog(const std::string& line) { GS_Presets::logLine(line); }

// (first part, the rest) of an entry name.
std::pair<fs::path, fs::path> unpackSplitFirst(const fs::path& name)
{
    auto part = name.begin();
    if (part == name.end()) return {};
    fs::path first = *part;
    fs::path rest;
    for (++part; part != name.end(); ++part) rest /= *part;
    return {first, rest};
}

// "C:" and the like: a name written on another system for a place outside any folder.
bool unpackNamesDrive(const fs::path& first)
{
    const std::string text = first.string();
    return text.size() == 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// Makes the folder `name` (relative) in the stage one level at a time; true when it is there.
bool unpackMakeFolders(const fs::path& stage, const fs::path& name, const fs::path& source)
{
    fs::path failedAt;
    if (GS_FileArchive::makeFoldersBelow(stage, name, &failedAt)) return true;
    unpackLog(fmt::format("ERROR: could not create directory {}:{}.", source.string(), failedAt.string()));
    return false;
}

// The checks of every entry before anything is written. False when the archive is refused
// (told or not); `accepted` then holds the folders of accepted presets and `rejected` the files
// of unknown kind.
bool unpackCheckEntries(UnpackReader& reader, const std::optional<PresetFileFolder_detail::UnzipCheckInfo>& check,
                  std::unordered_set<std::string>& accepted, std::unordered_set<std::string>& rejected)
{
    std::size_t acceptedCount = 0;
    for (const UnpackReader::Entry& entry : reader.getEntries()) {
        if (entry.isDirectory || entry.size == 0 || GS_FileArchive::isSkippedPath(entry.path)) continue;
        if (GS_FileArchive::isSkippedPath(unpackSplitFirst(entry.path).first)) continue;
        std::int32_t status = 0;
        if (check) {
            // One entry in memory at a time, within the reader's limit for preset-like files.
            const std::unique_ptr<GS_FileView::Buffer::Impl> bytes = reader.loadEntry(entry);
            if (!bytes) return false;  // the reader logged why
            status = GS_Parser::scanPresetType(boost::filesystem::path(entry.path.string()),
                                               std::string_view(bytes->data(), bytes->size()), check->product,
                                               check->module, 0, 1)
                         .status;
        }
        switch (status) {
        case 0:
        case 3:
            ++acceptedCount;
            for (fs::path folder = entry.path.parent_path(); !folder.empty(); folder = folder.parent_path())
                accepted.insert(folder.generic_string());
            break;
        case 1:
            runAlert("Import Error", "Presets inside of the ZIP archive are designed for a different product.");
            return false;
        case 2:
            runAlert("Import Error", "Presets inside of the ZIP archive are designed for a different module.");
            return false;
        case 4: rejected.insert(entry.path.generic_string()); break;
        default: break;
        }
    }
    if (acceptedCount == 0) {
        runAlert("Import Error", "Nothing to install.");
        return false;
    }
    return true;
}

// Renames the staged top-level item `name` into `destination` under a free name; the place it
// took, or none (logged).
std::optional<fs::path> unpackPlaceTopLevel(const fs::path& staged, const fs::path& destination, const std::string& name,
                                      bool folder)
{
    const std::string stem = fs::path(name).stem().string();
    const std::string extension = fs::path(name).extension().string();
    const GS_STD::NameMaker numbered = folder ? GS_STD::NameMaker([name](int n) { return fmt::format("{} {}", name, n); })
                                              : GS_STD::NameMaker([stem, extension](int n) {
                                                    return fmt::format("{} {}{}", stem, n, extension);
                                                });
    // A name taken between the look and the rename is tried again with the next free one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<boost::filesystem::path> free =
            GS_STD::uniquePath(boost::filesystem::path(destination.native()), name, numbered, 2);
        if (!free) {
            unpackLog(fmt::format("ERROR: failed to makeUniquePath for {}", name));
            return std::nullopt;
        }
        if (GS_FilesystemSupport::move(boost::filesystem::path(staged.native()), *free)) {
            gs::plat::fsevents::noteOwnWrite(free->string());
            return fs::path(free->native());
        }
        std::error_code error;
        if (fs::symlink_status(fs::path(free->native()), error).type() == fs::file_type::not_found) break;
    }
    unpackLog(fmt::format("ERROR: could not move {} into {}.", name, destination.string()));
    return std::nullopt;
}

}  // namespace

void PresetFileFolder_detail::unzip(const fs::path& source, const fs::path& destination, std::vector<fs::path>& created,
                                    const std::optional<UnzipCheckInfo>& check, const GS_FileArchive::Limits& limits)
{
    std::unique_ptr<UnpackReader> reader;
    switch (GS_FileArchive::typeOfPath(source)) {
    case GS_FileArchive::Type::Zip:
    case GS_FileArchive::Type::SoundSet:
    case GS_FileArchive::Type::Locale: reader = std::make_unique<GS_FileArchive::ZIP::Reader>(limits); break;
    case GS_FileArchive::Type::Folder:
        unpackLog(fmt::format("ERROR: unpack failed, source path '{}' is a folder, not an archive.", source.string()));
        return;
    case GS_FileArchive::Type::None: break;
    }
    if (reader == nullptr) {
        unpackLog(fmt::format("ERROR: unpack failed, source path '{}' has no reader.", source.string()));
        return;
    }
    if (!reader->load(source, UnpackReader::RootPathType::ContentOnly, {})) {
        unpackLog(fmt::format("ERROR: unpack failed, source path '{}' could not be loaded.", source.string()));
        return;
    }
    std::unordered_set<std::string> accepted;
    std::unordered_set<std::string> rejected;
    if (reader->getEntries().empty()) {
        runAlert("Import Error", "Nothing to install.");
        return;
    }
    if (!unpackCheckEntries(*reader, check, accepted, rejected)) return;

    GS_FileArchive::removeStaleTemporaries(destination);
    std::string failure;
    const GS_FileArchive::StagingFolder staging(destination, source.filename().string(), failure);
    if (!staging.valid()) {
        unpackLog(fmt::format("ERROR: unpack failed, could not create a temporary folder in '{}': {}",
                              destination.string(), failure));
        return;
    }
    // The top-level names in the order they were first written, and whether each is a folder.
    std::vector<std::pair<std::string, bool>> topLevel;
    std::unordered_set<std::string> topLevelNames;
    auto noteTopLevel = [&topLevel, &topLevelNames](const std::string& name, bool folder) {
        if (topLevelNames.insert(name).second) topLevel.emplace_back(name, folder);
    };

    // The stage is this unpacking's own (mode 0700) and holds nothing but what it made here, never
    // a link: a name checked as text stays inside it. A folder is made once for its run of files.
    fs::path madeFolder;
    auto makeFolder = [&](const fs::path& name) {
        if (name == madeFolder) return true;
        if (!unpackMakeFolders(staging.path(), name, source)) return false;
        madeFolder = name;
        return true;
    };
    for (const UnpackReader::Entry& entry : reader->getEntries()) {
        const auto [first, rest] = unpackSplitFirst(entry.path);
        if (GS_FileArchive::isSkippedPath(first)) continue;
        if (GS_FileArchive::isSkippedPath(entry.path)) {
            unpackLog(fmt::format("Skipping {}", entry.path.string()));
            continue;
        }
        if (unpackNamesDrive(first)) {
            unpackLog(fmt::format("ERROR: could not copy file {}:{} - a drive name.", source.string(), entry.path.string()));
            continue;
        }
        std::string why;
        const bool safe = GS_FileArchive::isSafeEntryName(entry.path.generic_string(), reader->getLimits(), &why);
        if (entry.isDirectory || entry.size == 0) {
            if (!entry.isDirectory || accepted.count(entry.path.generic_string()) == 0 || !safe) continue;
            if (makeFolder(entry.path)) noteTopLevel(first.string(), true);
            continue;
        }
        if (rejected.count(entry.path.generic_string()) != 0) continue;
        if (!safe) {
            unpackLog(fmt::format("ERROR: could not copy file {}:{} - {}.", source.string(), entry.path.string(), why));
            continue;
        }
        // Archives need not list a folder before its files: the folders of an accepted preset
        // are made as its file needs them.
        if (!rest.empty() && !makeFolder(entry.path.parent_path())) continue;
        if (!reader->extractEntry(entry, staging.path() / entry.path)) {
            unpackLog(fmt::format("ERROR: could not copy file {}:{} to {}. {}", source.string(), entry.path.string(),
                            (destination / entry.path).string(), reader->getLastError()));
            continue;
        }
        noteTopLevel(first.string(), !rest.empty());
    }

    std::string unsynced;
    if (!staging.sync(&unsynced)) {
        unpackLog(fmt::format("ERROR: unpack of {} failed, the files could not be written: {}", source.string(), unsynced));
        return;
    }
    for (const auto& [name, folder] : topLevel)
        if (const std::optional<fs::path> placed = unpackPlaceTopLevel(staging.path() / name, destination, name, folder))
            created.push_back(*placed);
}

std::vector<std::optional<std::string>> PresetFileFolder_detail::promisedSourcePaths(const std::vector<fs::path>& paths,
                                                                                     const GS_Clipboard::Item& item)
{
    std::vector<std::optional<std::string>> sources;
    sources.reserve(paths.size());
    for (const fs::path& path : paths) {
        const std::string* source = item.getUserData<std::string>(path.string());
        sources.push_back(source != nullptr ? std::optional<std::string>(*source) : std::nullopt);
    }
    return sources;
}
