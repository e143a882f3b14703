// The preset list's operations on preset files: renaming, the Trash, duplicating and new
// folders. Each one changes the disk first, then the database rows, then the list, and tells
// the lists last; rows and marks follow only what really happened on disk.
#include "GS_Files/GS_ModulePresetList.h"

#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/Trash.h"
#include "platform/fsevents/OwnWrites.h"
#include "presets/GS_Sqlite.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void queueBox(GS_ViewMan* viewMan, const char* headline, const std::string& text)
{
    if (viewMan != nullptr) viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, headline, text.c_str()));
}

fs::path toStd(const boost::filesystem::path& path) { return fs::path(path.string()); }
boost::filesystem::path toBoost(const fs::path& path) { return boost::filesystem::path(path.string()); }

// The file folder "User" of the tree, or none.
PresetFileFolder* userFolderOf(const PresetFolder* root)
{
    return root != nullptr ? dynamic_cast<PresetFileFolder*>(root->find("User", true)) : nullptr;
}

// Whether something is in `directory` under a name that composes (NFC) to `composedName`: two
// spellings of one name look the same to the user, whichever form the disk keeps.
bool nameTaken(const fs::path& directory, const std::string& composedName)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(directory / composedName, error))) return true;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() < 2 || !std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; })) continue;
        if (const std::optional<std::string> composed = GS_STD::composedUTF8(name); composed && *composed == composedName)
            return true;
    }
    return false;
}

}  // namespace

// --- renaming ------------------------------------------------------------------------------------

bool ModulePresetList::renamePreset(const PresetListItem& row, const std::string& newName)
{
    // The row may be one of the shown rows, which the notifications below rebuild.
    const PresetListItem item = row;
    if (!GS_STD::isValidFileName(newName)) {
        queueBox(viewMan, "Renaming preset failed", "The name '" + newName + "' can't be used.");
        return false;
    }
    const std::string name = GS_STD::trim(GS_STD::sanitizeFileName(newName));
    // An empty name would make a hidden file of the bare extension.
    if (name.empty()) {
        queueBox(viewMan, "Renaming preset failed", "The name '" + name + "' can't be used.");
        return false;
    }
    // Names are limited in characters, not bytes: a script of many bytes per character gets as
    // many characters as any other.
    if (maxNameLength != 0 && GS_STD::characterCount(name) >= maxNameLength) {
        queueBox(viewMan, "Renaming preset failed",
                 "The name '" + name + "' is too long. A maximum of " + std::to_string(maxNameLength - 1) +
                     " characters are allowed.");
        return false;
    }
    const fs::path directory = toStd(item.getRow().fsFolder);
    const fs::path oldPath = item.getFullPath();
    const fs::path newPath = directory / (name + item.getExtension());
    if (!checkFileExists(oldPath)) return false;
    if (newPath == oldPath) return false;
    GS_Presets::Database::Impl* impl = nullptr;
    if (database != nullptr && database->impl != nullptr) {
        if (database->impl->state.load() != GS_Presets::Ready) {
            GS_STD::printf("Rename preset '%s': the preset database is not ready", oldPath.string().c_str());
            return false;
        }
        impl = database->impl.get();
    }

    const std::string refusal = "Can not rename preset from '" + oldPath.string() + "' to '" + name + "'.";
    // Something at the new path is another file, unless it is this very file under another
    // spelling (a volume that folds letter case answers for the old name).
    std::error_code error;
    const bool occupied = fs::exists(fs::symlink_status(newPath, error));
    const bool itself = occupied && fs::equivalent(oldPath, newPath, error) && !error;
    if (occupied && !itself) {
        queueBox(viewMan, "Rename Preset Error", refusal + " Preset already exists.");
        return true;
    }

    const auto selected = std::find(multiSelection.begin(), multiSelection.end(), oldPath.string());
    const bool wasSelected = selected != multiSelection.end();
    if (wasSelected) multiSelection.erase(selected);
    errno = 0;
    // The move never replaces: a file appearing at the new path meanwhile stays as it is.
    if (!GS_FilesystemSupport::move(toBoost(oldPath), toBoost(newPath))) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "the file could not be moved";
        GS_STD::printf("Rename preset from '%s' to '%s' error: %s", directory.string().c_str(), name.c_str(),
                       reason.c_str());
        queueBox(viewMan, "Rename Preset Error", refusal + " OS Error: '" + reason + "'.");
        return true;
    }
    gs::plat::fsevents::noteOwnWrite(oldPath.string());
    gs::plat::fsevents::noteOwnWrite(newPath.string());

    const std::shared_ptr<GS_Presets::Database> keep = database;
    try {
        if (impl != nullptr) impl->renamePreset(item.getPresetID(), name);
    } catch (const std::exception& failure) {
        // The next look at the folder finds the file under its new name.
        GS_STD::printf("Rename preset from '%s' to '%s' error: %s", directory.string().c_str(), name.c_str(),
                       failure.what());
    }
    if (impl != nullptr && hasPresetID && currentPresetID == item.getPresetID()) {
        currentPresetName = name;
        if (moduleName == kPresetList) sendPresetNameToAudioMan(name.c_str(), item.getExtension().c_str());
    } else if (item.getName() == currentPresetName && item.getExtension() == currentPresetExtension &&
               item.getDBFolder() == currentFolderPath) {
        currentPresetName = name;
    }
    refreshSelectedFolder(true);
    if (keep != nullptr) {
        GS_Presets::Database& owner = *keep;
        tellEveryList([&owner](ModulePresetList& list) { list.handlePresetMetaDataChanged(owner, GS_PresetMetaDataType::Name); });
        tellLists([](ModulePresetList& list) { list.presetsChanged(); });
    } else {
        presetsChanged();
    }
    notifyPresetChanged(true);
    if (wasSelected)
        if (const PresetListItem* renamed = findPresetForPath(newPath.string())) {
            const PresetListItem chosen = *renamed;
            addToSelection(chosen);
        }
    return true;
}

// --- the Trash -----------------------------------------------------------------------------------

bool ModulePresetList::moveToTrash(const std::vector<PresetListItem>& rows)
{
    const std::vector<PresetListItem> items = rows;
    for (const PresetListItem& item : items)
        if (!checkFileExists(item.getFullPath())) return false;
    GS_Presets::Database::Impl* impl = nullptr;
    if (database != nullptr && database->impl != nullptr) {
        if (database->impl->state.load() != GS_Presets::Ready) {
            GS_STD::printf("Move to Trash: the preset database is not ready; nothing was moved");
            return false;
        }
        impl = database->impl.get();
    }

    std::vector<std::int64_t> trashedIDs;
    std::vector<std::string> failures;
    for (const PresetListItem& item : items) {
        const std::string path = item.getFullPath();
        const gs::plat::TrashResult trashed = gs::plat::moveToTrash(path);
        if (!trashed.moved) {
            // The file stays, and so do its row, its marks and the current preset.
            GS_STD::printf("Could not move '%s' to the Trash: %s", path.c_str(), trashed.error.c_str());
            failures.push_back("Could not move '" + item.getName() + item.getExtension() + "' to the Trash: " +
                               trashed.error);
            continue;
        }
        gs::plat::fsevents::noteOwnWrite(path);
        gs::plat::fsevents::noteOwnWrite(trashed.trashedPath);
        if (impl == nullptr) continue;
        if (hasPresetID && item.getPresetID() == currentPresetID) hasPresetID = false;
        trashedIDs.push_back(item.getPresetID());
    }
    if (impl != nullptr && !trashedIDs.empty()) {
        try {
            GS_Sqlite::Transaction transaction(impl->connection);
            for (const std::int64_t presetID : trashedIDs)
                if (!impl->deletePresetRows(presetID, false))
                    GS_STD::printf("%s", fmt::format("Move to Trash: the row of preset {} stays", presetID).c_str());
            transaction.commit();
        } catch (const std::exception& error) {
            GS_STD::printf("Move to Trash: the rows of the trashed presets stay: %s", error.what());
        }
    }
    if (!failures.empty())
        queueBox(viewMan, "Move to Trash failed",
                 failures.size() == 1 ? failures.front()
                                      : failures.front() + " (and " + std::to_string(failures.size() - 1) +
                                            " more presets)");
    if (failures.size() == items.size()) return false;
    tellLists([](ModulePresetList& list) { list.presetListChanged(); });
    tellEveryList([](ModulePresetList& list) { list.presetFoldersChanged(true); });
    return failures.empty();
}

// --- duplicating ---------------------------------------------------------------------------------

bool ModulePresetList::allInUserFolder(const std::vector<PresetListItem>& items) const
{
    if (moduleName != kPresetList || !preferences->alwaysSaveIntoUserFolder.value) return true;
    const PresetFileFolder* user = userFolderOf(rootFolder.get());
    for (const PresetListItem& item : items) {
        const PresetFolder* folder = rootFolder->findDBPathInPresets(item.getDBFolder(), false);
        if (folder == nullptr || user == nullptr || !folder->liesWithin(user)) return false;
    }
    return true;
}

bool ModulePresetList::duplicatePresets(const std::vector<PresetListItem>& rows)
{
    if (rows.empty()) return false;
    const std::vector<PresetListItem> items = rows;
    GS_Presets::Database::Impl* impl = nullptr;
    if (database != nullptr && database->impl != nullptr) {
        if (database->impl->state.load() != GS_Presets::Ready) {
            GS_STD::printf("Duplicate presets: the preset database is not ready; nothing was copied");
            return false;
        }
        impl = database->impl.get();
    }
    const std::size_t limit = maxNameLength != 0 ? maxNameLength : GS_STD::kNoNameLengthLimit;
    const bool intoUser = moduleName == kPresetList && preferences->alwaysSaveIntoUserFolder.value;
    const PresetFileFolder* user = userFolderOf(rootFolder.get());

    // Folders by database path: the notifications below rebuild the tree.
    std::optional<std::string> firstFolder;
    bool oneFolder = true;
    std::vector<std::string> copies;
    std::optional<GS_Sqlite::Transaction> transaction;
    try {
        if (impl != nullptr) transaction.emplace(impl->connection);
        for (const PresetListItem& item : items) {
            fs::path directory = toStd(item.getRow().fsFolder);
            const PresetFolder* folder = rootFolder->findDBPathInPresets(item.getDBFolder(), true);
            const boost::filesystem::path source = GS_STD::makeFilePath(toBoost(directory), item.getName(), item.getExtension());
            std::optional<boost::filesystem::path> target =
                GS_STD::uniqueNumberedPath(toBoost(directory), item.getName(), limit, item.getExtension());
            if (target && intoUser && user != nullptr && (folder == nullptr || !folder->liesWithin(user))) {
                folder = user;
                directory = user->getDirectory();
                target = GS_STD::uniqueNumberedPath(toBoost(directory), target->stem().string(), limit, item.getExtension());
            }
            if (!target) continue;  // logged by the numbering
            const std::string folderPath = folder != nullptr ? folder->getDBPath() : std::string();
            if (!firstFolder) firstFolder = folderPath;
            else if (*firstFolder != folderPath) oneFolder = false;
            if (!checkFileExists(toStd(source))) continue;
            // The copy refuses a file that appeared at the target meanwhile and removes a
            // half-written one: only a copy that is complete gets a row and a mark. A folder
            // standing where the preset was is not copied whole.
            std::error_code kind;
            if (!fs::is_regular_file(toStd(source), kind) || !GS_FilesystemSupport::copy(source, *target)) {
                GS_STD::printf("Duplicate preset: could not copy '%s' to '%s'", source.string().c_str(),
                               target->string().c_str());
                queueBox(viewMan, "Duplicate Preset Error",
                         "Could not copy '" + source.string() + "' to '" + target->string() + "'.");
                continue;
            }
            gs::plat::fsevents::noteOwnWrite(target->string());
            if (impl != nullptr) {
                const auto [presetID, inserted] =
                    impl->insertPresetInFolder(target->parent_path(), target->stem().string(), target->extension().string());
                if (inserted)
                    if (const std::optional<std::int32_t> mark = impl->getFavourite(item.getPresetID()))
                        impl->setFavourite(presetID, *mark);
            }
            copies.push_back(target->string());
        }
        if (transaction) transaction->commit();
    } catch (const std::exception& error) {
        // The files copied stay; the next look at their folders gives them rows.
        GS_STD::printf("Duplicate presets: the rows of the copies were not written: %s", error.what());
        transaction.reset();
    }
    if (copies.empty()) return false;

    tellLists([](ModulePresetList& list) { list.presetListChanged(); });
    // The folder of the copies is shown before they are looked for among the shown rows: copies
    // made into "User" from elsewhere are then loaded and selected too.
    const auto* selected = dynamic_cast<const PresetFileFolder*>(findFolder(selectedFolderPath));
    PresetFolder* target = oneFolder && firstFolder ? findFolder(*firstFolder) : nullptr;
    std::error_code error;
    if (target != nullptr && selected != nullptr && fs::is_directory(selected->getDirectory(), error))
        setSelectedFolder(target, true);
    else
        refreshSelectedFolder(true);
    clearSelection();
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const PresetListItem* shown = findPresetForPath(copies[i]);
        if (shown == nullptr) continue;
        const PresetListItem chosen = *shown;
        if (i == 0) loadPreset(chosen);
        else addToSelection(chosen);
    }
    return true;
}

// --- new folders ---------------------------------------------------------------------------------

PresetFileFolder* ModulePresetList::createFolder(PresetFolder* parent, const std::string& name, bool makeUnique,
                                                 bool lenient)
{
    const auto* files = dynamic_cast<const PresetFileFolder*>(parent);
    if (files == nullptr) return nullptr;
    if (!GS_STD::isValidFileName(name) && !lenient) {
        queueBox(viewMan, "Creating folder failed", "The name '" + name + "' can't be used.");
        return nullptr;
    }
    std::string folderName = GS_STD::sanitizeFileName(name);
    if (lenient) folderName = GS_STD::trim(folderName);
    if (folderName.empty()) return nullptr;
    // Names are kept composed: the same name typed twice is one folder, whatever the input
    // method sent.
    const std::optional<std::string> composed = GS_STD::composedUTF8(folderName);
    if (!composed || *composed == "." || *composed == "..") {
        queueBox(viewMan, "Creating folder failed", "The name '" + name + "' can't be used.");
        return nullptr;
    }
    folderName = *composed;
    if (database != nullptr && database->impl != nullptr && database->impl->state.load() != GS_Presets::Ready) {
        GS_STD::printf("Create folder '%s': the preset database is not ready", folderName.c_str());
        return nullptr;
    }
    const fs::path directory = files->getDirectory();
    if (makeUnique && nameTaken(directory, folderName))
        if (const std::optional<boost::filesystem::path> numbered =
                GS_STD::uniqueNumberedPath(toBoost(directory), folderName, GS_STD::kNoNameLengthLimit, ""))
            folderName = numbered->filename().string();
    if (nameTaken(directory, folderName)) {
        queueBox(viewMan, "Create Folder Error", "Folder '" + folderName + "' already exists.");
        return nullptr;
    }
    const fs::path path = directory / folderName;
    std::error_code error;
    // A folder made by someone else meanwhile is not taken for ours.
    if (!fs::create_directory(path, error)) {
        if (!error) error = std::make_error_code(std::errc::file_exists);
        GS_STD::printf("Error: Could not create folder: %s", error.message().c_str());
        queueBox(viewMan, "Create Folder Error", "Could not access directory " + directory.string() + ".");
        return nullptr;
    }
    gs::plat::fsevents::noteOwnWrite(path.string());
    if (database != nullptr && database->impl != nullptr) {
        try {
            // When the scan holds the caches, the tree follows once it has ended.
            if (!database->impl->recreateFolderCache())
                GS_STD::printf("Create folder '%s': the folder list follows after the scan", folderName.c_str());
        } catch (const std::exception& failure) {
            GS_STD::printf("Create folder '%s': the folder list was not rebuilt: %s", folderName.c_str(), failure.what());
        }
    }
    setCountUpdateState(1);
    tellEveryList([](ModulePresetList& list) { list.presetFoldersChanged(true); });
    auto* made = dynamic_cast<PresetFileFolder*>(rootFolder->findFSPathInPresets(path));
    if (made != nullptr) setSelectedFolder(made, true);
    return made;
}
