// Dragging a folder of the preset tree out of the editor: the folder puts a promise on the drag's
// clipboard and writes its content only when the drop target asks, as a folder of preset files or
// as one ZIP archive.
//
// Folder, author, bank, tag and search names are outside text (authors and banks come from the
// headers of third-party presets), so every name that becomes a file, a folder or an archive
// entry is made a single safe path component first. The content is written under a hidden
// temporary name beside the target and renamed into place only when it is complete: a failure
// leaves nothing behind and answers no path, and "Replace" puts the old target in the Trash only
// once the new content is there.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolder.h"

#include "GS_View/GS_Cocoa_Alerts.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "platform/appkit/Trash.h"
#include "platform/fsevents/OwnWrites.h"
#include "presets/GS_PresetFileKinds.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <system_error>

// Named, not anonymous: the unity build puts this file beside others with helpers of the same
// names.
namespace presetPromises {

namespace fs = std::filesystem;

void logLine(const std::string& text) { GS_STD::printf("%s\n", text.c_str()); }

// A name as one safe path component; a text that keeps nothing a file name may hold becomes
// `fallback`.
std::string componentOf(const std::string& text, const char* fallback)
{
    if (GS_STD::trim(GS_STD::sanitizeFileName(text)).empty()) return fallback;
    return GS_FileArchive::safeComponent(text);
}

// "{stem} {n}{extension}" for the first n from 2 on that `taken` does not hold.
std::string numberedName(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    const fs::path path(name);
    const std::string stem = path.stem().string();
    const std::string extension = path.extension().string();
    for (int number = 2;; ++number) {
        std::string candidate = fmt::format("{} {}{}", stem, number, extension);
        if (!taken(candidate)) return candidate;
    }
}

bool somethingAt(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Whether `inner` is `outer` or lies below it, by whole components of their resolved forms.
bool liesWithin(const fs::path& inner, const fs::path& outer)
{
    std::error_code error;
    const fs::path a = fs::weakly_canonical(inner, error);
    if (error) return false;
    const fs::path b = fs::weakly_canonical(outer, error);
    if (error) return false;
    return std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end();
}

// Whether a preset of `folder` or of any folder below it lies within `target`: replacing the
// target would take the sources the copy reads.
bool subtreeHasPresetWithin(PresetFolder& folder, const fs::path& target)
{
    std::deque<PresetFolder*> queue{&folder};
    while (!queue.empty()) {
        PresetFolder* next = queue.front();
        queue.pop_front();
        for (const PresetListItem& preset : next->getPresets())
            if (liesWithin(preset.getFullPath(), target)) return true;
        for (PresetFolder* child : next->getChildren()) queue.push_back(child);
    }
    return false;
}

// Adds files to a ZIP archive, which reads them when it is closed, one at a time. Each
// directory's names are kept, so that a name taken in it is numbered after the others.
class ArchivePacker {
public:
    explicit ArchivePacker(fs::path archivePath) : archivePath(std::move(archivePath)) {}
    // An archive left unclosed (a failure, an exception) is not written.
    ~ArchivePacker() { writer.discard(); }
    ArchivePacker(const ArchivePacker&) = delete;
    ArchivePacker& operator=(const ArchivePacker&) = delete;

    bool open()
    {
        if (writer.open(archivePath)) return true;
        logLine(fmt::format("ERROR: could not create zip archive at '{}'.", archivePath.string()));
        return false;
    }
    // Adds the file `source` as `name` in `directory` (empty: the top); a file that cannot be read
    // is logged and left out.
    void addFile(const std::string& directory, const std::string& name, const std::string& source)
    {
        const std::string entry = directory.empty() ? name : directory + "/" + name;
        if (!writer.addFileFromPath(entry, source, false)) {
            logLine(fmt::format("ERROR: Could not add file '{}' to archive '{}'.", source, archivePath.string()));
            return;
        }
        namesIn[directory].insert(name);
        ++entries;
    }
    // Adds each (source, name) of `files` into `directory`, names taken there numbered after the
    // others, in order.
    void addFiles(const std::string& directory, const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<std::pair<std::string, std::string>> kept;  // (source, name) of names taken
        for (const auto& [source, name] : files) {
            if (taken(directory, name)) kept.emplace_back(source, name);
            else addFile(directory, name, source);
        }
        for (const auto& [source, name] : kept)
            addFile(directory, numberedName(name, [&](const std::string& n) { return taken(directory, n); }), source);
    }
    bool addDirectory(const std::string& directory)
    {
        if (writer.addDirectory(directory)) {
            ++entries;
            return true;
        }
        logLine(fmt::format("ERROR: Could not add dir '{}' to archive '{}'.", directory, archivePath.string()));
        return false;
    }
    // Writes the archive; false, with the archive discarded, when that fails or nothing was added.
    bool close()
    {
        if (entries > 0 && writer.close()) return true;
        writer.discard();
        return false;
    }

private:
    bool taken(const std::string& directory, const std::string& name) const
    {
        const auto found = namesIn.find(directory);
        return found != namesIn.end() && found->second.count(name) != 0;
    }

    fs::path archivePath;
    GS_FileArchive::ZIP::Writer writer{"zip"};
    std::map<std::string, std::set<std::string>> namesIn;
    std::size_t entries = 0;
};

// Packs the tree below `root` into a ZIP archive at `archivePath`, breadth first: each folder a
// directory entry named by the folder names from the root down, its presets file entries in it
// (a file name taken in the directory numbered after the others). False, with the archive
// discarded, when the archive or a directory entry cannot be written; a preset whose file cannot
// be read is logged and left out.
bool packTree(PresetFolder& root, const fs::path& archivePath)
{
    ArchivePacker packer(archivePath);
    if (!packer.open()) return false;
    std::deque<std::pair<PresetFolder*, std::string>> queue{{&root, componentOf(root.getName(), "folder")}};
    while (!queue.empty()) {
        auto [folder, directory] = std::move(queue.front());
        queue.pop_front();
        if (!packer.addDirectory(directory)) return false;
        std::vector<std::pair<std::string, std::string>> files;
        for (const PresetListItem& preset : folder->getPresets()) {
            std::string source = preset.getFullPath();
            std::string name = componentOf(fs::path(source).filename().string(), "preset");
            files.emplace_back(std::move(source), std::move(name));
        }
        packer.addFiles(directory, files);
        // Sibling folders whose names become one component are numbered, so that no directory
        // entry is added twice.
        std::set<std::string> childNames;
        for (PresetFolder* child : folder->getChildren()) {
            const std::string base = componentOf(child->getName(), "folder");
            std::string name = base;
            for (int number = 2; childNames.count(name) != 0; ++number) name = fmt::format("{} {}", base, number);
            childNames.insert(name);
            queue.emplace_back(child, directory + "/" + name);
        }
    }
    return packer.close();
}

// After the content written at `written` was renamed to `target`: the user-data records of the
// copies name the files where they are now.
void moveCopyRecords(GS_Clipboard::Item& item, const fs::path& written, const fs::path& target)
{
    std::error_code error;
    for (fs::recursive_directory_iterator entry(target, error), end; !error && entry != end; entry.increment(error)) {
        if (!entry->is_regular_file(error)) continue;
        const fs::path relative = entry->path().lexically_relative(target);
        const std::string oldKey = (written / relative).string();
        if (const std::optional<std::string> source = item.getUserDataString(oldKey)) {
            item.removeUserData(oldKey);
            item.setUserData<std::string>(entry->path().string(), *source);
        }
    }
}

std::vector<fs::path> writePromise(PresetFolder& folder, GS_Clipboard::Item& item, const fs::path& destination)
{
    const std::string dropName = item.getUserDataString("DropName").value_or(folder.getExportName());
    const std::string name = componentOf(dropName, "folder");
    const char* kindWord = item.type == GS_Clipboard::Folder        ? "Folder"
                           : item.type == GS_Clipboard::ZipArchive ? "ZipArchive"
                                                                   : "File";
    fs::path target = destination / name;
    bool replace = false;
    if (somethingAt(target)) {
        const fs::path asName(name);
        if (item.type == GS_Clipboard::ZipArchive) {
            const auto numbered = GS_STD::uniqueNumberedPath(destination.string(), asName.stem().string(),
                                                             GS_STD::kNoNameLengthLimit, asName.extension().string());
            if (!numbered) return {};
            target = numbered->string();
        } else {
            std::vector<std::string> buttons{"Replace", "Keep Both", "Stop"};
            if (item.type == GS_Clipboard::Folder && subtreeHasPresetWithin(folder, target)) buttons.erase(buttons.begin());
            const std::string answer = runAlertWithButtons(
                fmt::format("At '{}' {} '{}' already exists.", destination.string(), kindWord, name), "What to do?",
                buttons, 2);
            if (answer == "Replace") {
                replace = true;
            } else if (answer == "Keep Both") {
                const auto numbered =
                    item.type == GS_Clipboard::Folder
                        ? GS_STD::uniqueNumberedPath(destination.string(), name, GS_STD::kNoNameLengthLimit, "")
                        : GS_STD::uniqueNumberedPath(destination.string(), asName.stem().string(),
                                                     GS_STD::kNoNameLengthLimit, asName.extension().string());
                if (!numbered) return {};
                target = numbered->string();
            } else {
                // "Stop", or the alert closed without an answer: nothing is written.
                return {};
            }
        }
    }

    const fs::path written = destination / gs::plat::fsevents::replacementTemporaryName(target.filename().string());
    const auto removeWritten = [&] {
        std::error_code ignored;
        fs::remove_all(written, ignored);
    };
    const bool complete = item.type == GS_Clipboard::ZipArchive ? packTree(folder, written)
                                                                : folder.writePromisedContent(item, written);
    if (!complete || !somethingAt(written)) {
        logLine(fmt::format("ERROR: '{}' could not be written into '{}'.", name, destination.string()));
        removeWritten();
        return {};
    }
    if (replace) {
        const gs::plat::TrashResult trashed = gs::plat::moveToTrash(target.string());
        if (!trashed.moved) {
            const std::string message = fmt::format("Could not move '{}' to the Trash: {}", target.string(), trashed.error);
            logLine(message);
            showAlert(message.c_str(), "");
            removeWritten();
            return {};
        }
        gs::plat::fsevents::noteOwnWrite(target.string());
        gs::plat::fsevents::noteOwnWrite(trashed.trashedPath);
    }
    if (!GS_FilesystemSupport::move(written.string(), target.string())) {
        removeWritten();
        return {};
    }
    gs::plat::fsevents::noteOwnWrite(target.string());
    if (item.type == GS_Clipboard::Folder) moveCopyRecords(item, written, target);
    return {target};
}

// Copies the presets of `folder` and its sub-folders into `directory`; see copyPromisedPresets.
bool copyInto(GS_Clipboard::Item& item, const fs::path& directory, PresetFolder& folder, std::uint64_t maxNameLength)
{
    std::error_code error;
    fs::create_directory(directory, error);
    if (error) {
        logLine(fmt::format("ERROR: Could not create folder '{}' - {}.", directory.string(), error.message()));
        return false;
    }
    const auto copyOne = [&](const std::string& source, const fs::path& target) {
        if (!GS_FilesystemSupport::copy(source, target.string())) return false;
        item.setUserData<std::string>(target.string(), source);
        return true;
    };
    std::vector<std::string> kept;
    for (const PresetListItem& preset : folder.getPresets()) {
        const std::string source = preset.getFullPath();
        if (!somethingAt(source)) {
            logLine(fmt::format("Skipping '{}': the file is gone.", source));
            continue;
        }
        const fs::path target = directory / componentOf(fs::path(source).filename().string(), "preset");
        if (target.lexically_normal() == fs::path(source).lexically_normal()) continue;
        if (somethingAt(target)) {
            kept.push_back(source);
        } else if (!copyOne(source, target)) {
            return false;
        }
    }
    for (PresetFolder* child : folder.getChildren())
        if (!copyInto(item, directory / componentOf(child->getExportName(), "folder"), *child, maxNameLength)) return false;
    for (const std::string& source : kept) {
        const fs::path name(componentOf(fs::path(source).filename().string(), "preset"));
        const auto target = GS_STD::uniqueNumberedPath(directory.string(), name.stem().string(),
                                                       maxNameLength == 0 ? GS_STD::kNoNameLengthLimit : maxNameLength,
                                                       name.extension().string());
        if (!target || !copyOne(source, target->string())) return false;
    }
    return true;
}

}  // namespace presetPromises

// --- PresetFolder ---------------------------------------------------------------------------------

void PresetFolder::fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser,
                                      std::int32_t dragKind)
{
    using namespace presetPromises;
    auto item = std::make_unique<GS_Clipboard::Item>();
    item->kind = GS_Clipboard::kFilePaths;
    item->promised = true;
    item->content = promiser;
    const std::string name = componentOf(getExportName(), "folder");
    if (dragKind == 2) {
        item->type = GS_Clipboard::ZipArchive;
        item->setUserData<std::string>("DropName", name + ".zip");
    } else {
        item->type = GS_Clipboard::Folder;
        item->setUserData<std::string>("DropName", name);
    }
    items.push_back(std::move(item));
}

std::vector<std::filesystem::path> PresetFolder::getPromisedPaths(GS_Clipboard::Item& item,
                                                                  const std::filesystem::path& destination)
{
    using namespace presetPromises;
    try {
        return writePromise(*this, item, destination);
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: the promise of '{}' was not written into '{}': {}", getName(), destination.string(),
                            error.what()));
        return {};
    }
}

bool PresetFolder::writePromisedContent(GS_Clipboard::Item& item, const std::filesystem::path& target)
{
    const ModulePresetList* list = getModulePresetList();
    return copyPromisedPresets(item, target, *this, list != nullptr ? list->maxNameLength : 0);
}

bool PresetFolder::copyPromisedPresets(GS_Clipboard::Item& item, const std::filesystem::path& directory,
                                       PresetFolder& folder, std::uint64_t maxNameLength)
{
    return presetPromises::copyInto(item, directory, folder, maxNameLength);
}

// --- PresetFileFolder -----------------------------------------------------------------------------

void PresetFileFolder::fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser,
                                          std::int32_t dragKind)
{
    if (dragKind == 2) {
        PresetFolder::fillClipboardItems(items, promiser, dragKind);
        return;
    }
    if (dragKind != 0 && dragKind != 1) return;
    auto item = std::make_unique<GS_Clipboard::Item>();
    item->kind = GS_Clipboard::kFilePaths;
    item->type = GS_Clipboard::Folder;
    item->content = std::vector<std::filesystem::path>{getDirectory()};
    items.push_back(std::move(item));
}

bool PresetFileFolder::writePromisedContent(GS_Clipboard::Item&, const std::filesystem::path& target)
{
    using namespace presetPromises;
    namespace fs = std::filesystem;
    const fs::path source = getDirectory();
    std::unique_ptr<GS_FileArchive::Reader> reader;
    const GS_FileArchive::Type typeOfSource = GS_FileArchive::typeOfPath(source);
    switch (typeOfSource) {
    case GS_FileArchive::Type::Folder:
        reader = std::make_unique<GS_FileArchive::DIR::Reader>();
        break;
    case GS_FileArchive::Type::Zip:
    case GS_FileArchive::Type::SoundSet:
    case GS_FileArchive::Type::Locale:
        reader = std::make_unique<GS_FileArchive::ZIP::Reader>();
        break;
    default:
        logLine(fmt::format("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.",
                            source.string()));
        return false;
    }
    logLine(fmt::format("packing '{}' into '{}'", source.string(), target.string()));
    // The folder reader asks with full paths: what is skipped is decided by the part below the
    // folder, so that a hidden folder above it does not leave everything out.
    const auto skipped = [&source](const fs::path& path) {
        const fs::path relative = path.is_absolute() ? path.lexically_relative(source) : path;
        if (relative.empty() || relative == ".") return false;
        return GS_FileArchive::isSkippedPath(relative);
    };
    if (!reader->load(source, GS_FileArchive::Reader::RootPathType::WithRoot, skipped)) {
        logLine(fmt::format("ERROR: pack failed, could not load source file list for '{}'.", source.string()));
        return false;
    }
    GS_FileArchive::ZIP::Writer writer("zip");
    if (!writer.open(target)) {
        logLine(fmt::format("ERROR: pack failed, writer could not create archive at '{}'.", target.string()));
        return false;
    }
    // A folder's entries are named from the folder itself on, an archive's from inside it.
    const fs::path namedFrom = typeOfSource == GS_FileArchive::Type::Folder ? source.parent_path() : source;
    try {
        for (const GS_FileArchive::Reader::Entry& entry : reader->getEntries()) {
            const std::string name = entry.path.generic_string();
            if (entry.size == 0) {
                if (!writer.addDirectory(name))
                    logLine(fmt::format("Error: could not add dir '{}' to archive '{}'.", name, target.string()));
                continue;
            }
            if (!writer.addFileFromPath(name, namedFrom / entry.path, false))
                logLine(fmt::format("Error: could not get file '{}' in archive '{}'.", name, target.string()));
        }
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: pack failed, {}.", error.what()));
        writer.discard();
        return false;
    }
    if (!writer.close()) {
        writer.discard();
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> packPresetFiles(const std::vector<std::string>& sources,
                                                     const std::filesystem::path& destination)
{
    using namespace presetPromises;
    const std::optional<boost::filesystem::path> free = GS_STD::uniquePath(
        destination.string(), "Presets.zip", [](int n) { return fmt::format("{} {}{}", "Presets", n, ".zip"); }, 1);
    if (!free) return std::nullopt;
    const fs::path target = free->string();
    const fs::path written = destination / gs::plat::fsevents::replacementTemporaryName(target.filename().string());
    const auto removeWritten = [&] {
        std::error_code ignored;
        fs::remove(written, ignored);
    };
    try {
        ArchivePacker packer(written);
        if (!packer.open()) return std::nullopt;
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& source : sources)
            files.emplace_back(source, componentOf(fs::path(source).filename().string(), "preset"));
        packer.addFiles({}, files);
        if (!packer.close() || !somethingAt(written)) {
            removeWritten();
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: could not create zip archive at '{}': {}", target.string(), error.what()));
        removeWritten();
        return std::nullopt;
    }
    if (!GS_FilesystemSupport::move(written.string(), target.string())) {
        removeWritten();
        return std::nullopt;
    }
    gs::plat::fsevents::noteOwnWrite(target.string());
    return target;
}
