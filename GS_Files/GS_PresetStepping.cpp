// Stepping through the presets of a list and keeping its folder list current: next and
// previous across folder boundaries with their wrap-around searches, the restore point, the
// folder list after changes on disk or in another process, and the small lookups the views and
// the folders ask for (a row by file name, a proposed save name, the dropped paths the tree
// knows).
//
// A step selects every folder it passes, as the user would, so the views follow it; the folders
// are walked in tree order with collapsed folders included.
#include "GS_Files/GS_ModulePresetList.h"

#include "GS_View/GS_View_Interface.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "presets/GS_PresetDatabase.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

// --- stepping ---------------------------------------------------------------------------------------

PresetFileFolder* ModulePresetList::localOrFirstFileFolder() const
{
    // A machine without the product's machine-wide presets has no "Local": the tree's first
    // child stands in for it, as in every other fall-back to "Local".
    PresetFolder* local = rootFolder->find("Local", true);
    if (local == nullptr) local = rootFolder->getFirstChild();
    return dynamic_cast<PresetFileFolder*>(local);
}

bool ModulePresetList::selectForStep(PresetFolder*& folder)
{
    if (folder == nullptr) return false;
    const std::string path = folder->getDBPath();
    const std::uint64_t generation = treeGeneration;
    setSelectedFolder(folder, true);
    if (treeGeneration != generation) folder = findFolder(path);
    // A file folder whose directory went away is not selected and leaves the rows of the folder
    // before it on show: those rows are not this folder's.
    return std::filesystem::path(selectedFolderPath) == std::filesystem::path(path) && !shownPresets.empty();
}

bool ModulePresetList::findStepStart(PresetFolder*& selected, std::int32_t& index)
{
    selected = nullptr;
    index = -1;
    if (currentFolderPath.empty()) return false;
    PresetFolder* currentFolder = findFolder(currentFolderPath);
    if (currentFolder == nullptr) return false;
    // The current preset counts as shown only by its own row: a file folder numbers its rows
    // itself, so another folder's row may carry the same presetID.
    if (!hasPresetID || findCurrentPreset() == nullptr) setSelectedFolder(currentFolder, true);
    const PresetListItem* row = findCurrentPreset(&index);
    if (row == nullptr) return false;
    selected = usableFolder(selectedFolderPath);
    // The rows of a selected folder whose directory is gone are not stepped through.
    if (selected == nullptr) return false;
    if (row->getFolder() != selected) {
        const std::string path = selected->getDBPath();
        setSelectedFolder(selected, true);
        // The rows were read again, and the folders may be new: both are looked up again.
        selected = usableFolder(path);
        if (selected == nullptr || findCurrentPreset(&index) == nullptr) return false;
    }
    return true;
}

std::int32_t ModulePresetList::loadNextPreset()
{
    if (database != nullptr && !databaseUsable()) return -1;
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
        PresetFolder* selected = nullptr;
        std::int32_t index = -1;
        if (findStepStart(selected, index)) {
            if (static_cast<std::size_t>(index) + 1 < shownPresets.size()) {
                loadPreset(shownPresets[static_cast<std::size_t>(index) + 1]);
                return index + 1;
            }
            if (selected->getSearchItem() != nullptr) {
                send(GS_Message::kSearchEnded, 0, moduleShortName.c_str());
                send(GS_Message::kFolderSelected, 0, moduleShortName.c_str());
            }
            for (PresetFolder* folder = selected->getNextFolder(true); folder != nullptr;
                 folder = folder->getNextFolder(true)) {
                if (selectForStep(folder)) {
                    loadPreset(shownPresets.front());
                    return 0;
                }
                if (folder == nullptr) break;
            }
        }
        // The search from "Local" on selects "Local" first.
        if (const PresetListItem* row = findFirstPresetFromLocal()) loadPreset(*row);
    } catch (const std::exception& error) {
        GS_Presets::logLine(fmt::format("Error: could not step to the next preset: {}", error.what()));
    }
    return -1;
}

std::int32_t ModulePresetList::loadPreviousPreset()
{
    if (database != nullptr && !databaseUsable()) return -1;
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
        PresetFolder* selected = nullptr;
        std::int32_t index = -1;
        if (!findStepStart(selected, index)) {
            if (const PresetListItem* row = findLastPreset(true)) loadPreset(*row);
            return -1;
        }
        if (index >= 1) {
            loadPreset(shownPresets[static_cast<std::size_t>(index) - 1]);
            return index - 1;
        }
        for (PresetFolder* folder = selected->getPreviousFolder(true); folder != nullptr;
             folder = folder->getPreviousFolder(true)) {
            if (selectForStep(folder)) {
                const auto last = static_cast<std::int32_t>(shownPresets.size()) - 1;
                loadPreset(shownPresets.back());
                return last;
            }
            if (folder == nullptr) break;
        }
        if (const PresetListItem* row = findLastPreset(false)) loadPreset(*row);
    } catch (const std::exception& error) {
        GS_Presets::logLine(fmt::format("Error: could not step to the previous preset: {}", error.what()));
    }
    return -1;
}

const PresetListItem* ModulePresetList::findFirstPresetFromLocal()
{
    for (PresetFolder* folder = localOrFirstFileFolder(); folder != nullptr; folder = folder->getNextFolder(true)) {
        if (dynamic_cast<PresetFileFolder*>(folder) == nullptr) return nullptr;
        if (selectForStep(folder)) return &shownPresets.front();
        if (folder == nullptr) break;
    }
    return nullptr;
}

const PresetListItem* ModulePresetList::findLastPreset(bool fileFoldersOnly)
{
    PresetFolder* from = currentFolderPath.empty() ? nullptr : findFolder(currentFolderPath);
    if (from == nullptr || from->isRoot()) from = localOrFirstFileFolder();
    if (from == nullptr) return nullptr;
    if (fileFoldersOnly) {
        for (PresetFolder* next = from->getNextFolder(true); dynamic_cast<PresetFileFolder*>(next) != nullptr;
             next = next->getNextFolder(true))
            from = next;
    } else {
        for (PresetFolder* next = from->getNextFolder(true); next != nullptr; next = next->getNextFolder(true)) from = next;
    }
    for (PresetFolder* folder = from; folder != nullptr; folder = folder->getPreviousFolder(true)) {
        if (selectForStep(folder)) return &shownPresets.back();
        if (folder == nullptr) break;
    }
    return nullptr;
}

// --- the restore point ------------------------------------------------------------------------------

void ModulePresetList::restoreFromRestorePoint()
{
    if (restorePoint == nullptr) return;
    // A copy: nothing below may swap the point while it is read.
    const RestorePoint point = *restorePoint;
    addPresetUndo();
    currentPresetName = point.name;
    currentPresetExtension = point.extension;
    hasPresetID = point.hasPresetID;
    currentPresetID = point.presetID;
    if (!point.folderPath.empty()) currentFolderPath = point.folderPath;
    const EchoScope echo(*this);
    handOnState(reinterpret_cast<const char*>(point.state.data()), point.state.size());
    if (selectedFolderPath != currentFolderPath && !currentFolderPath.empty()) {
        selectedFolderPath = currentFolderPath;
        refreshSelectedFolder(true);
        sendSelectedFolderToAudioMan();
        send(GS_Message::kFolderSelected, 0, moduleShortName.c_str());
    }
    if (moduleName == kPresetList) {
        sendPresetNameToAudioMan(currentPresetName.c_str(), currentPresetExtension.c_str());
        sendSelectedFolderToAudioMan();
    }
    multiSelection.clear();
    const PresetListItem* row = nullptr;
    if (hasPresetID)
        for (const PresetListItem& item : shownPresets)
            if (item.getPresetID() == currentPresetID) {
                row = &item;
                break;
            }
    if (row != nullptr) {
        const PresetListItem chosen = *row;
        addToSelection(chosen);
    } else {
        send(GS_Message::kPresetSelectionChanged, 0, this);
    }
    notifyPresetChanged(true);
}

// --- the folder list --------------------------------------------------------------------------------

namespace {

// Reads the tree again through `rescan` and logs how long it took.
template <typename Rescan>
void rescanTimed(Rescan&& rescan)
{
    const auto start = std::chrono::steady_clock::now();
    rescan();
    GS_STD::printf("update folder list in %.3f sec.\n",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

void ModulePresetList::updateFolderList()
{
    folderListOutdated = false;
    rescanTimed([this] { rescanFolderTree(); });
    if (database != nullptr && database->impl != nullptr) {
        try {
            database->impl->startScan(preferences->profilePresetScan.value, preferences->slowPresetScan.value, 0);
        } catch (const std::exception& error) {
            GS_Presets::logLine(fmt::format("Error: the preset scan did not start: {}", error.what()));
        }
    } else if (PresetFileFolder* local = localOrFirstFileFolder()) {
        setSelectedFolder(local, true);
    }
    setCountUpdateState(1);
}

void ModulePresetList::rescanIfNeeded()
{
    if (database == nullptr || database->impl == nullptr) return;
    // Copies: the refresh tells every list, and a list may leave the database meanwhile.
    const std::shared_ptr<GS_Presets::Database> held = database;
    GS_Presets::Database::Impl& impl = *held->impl;
    // This process's own scan is under way: its writing phase is not a scan left unfinished.
    if (impl.scanRunning.load()) return;
    try {
        if (!impl.lock.isLocked() && !impl.lock.lock()) {
            // Another process owns the database: only what it changed is taken over.
            if (impl.checkForExternalChanges()) refreshAfterExternalChanges();
            return;
        }
        const std::int64_t scan = impl.readScanState();
        if (scan == 3) {
            // The last holder stopped in the scan's writing phase: the rows are incomplete.
            impl.startScan(preferences->profilePresetScan.value, preferences->slowPresetScan.value, 0);
            return;
        }
        if (scan == 0 && impl.checkForExternalChanges()) refreshAfterExternalChanges();
    } catch (const std::exception& error) {
        GS_Presets::logLine(fmt::format("Error: looking for changes of the preset database failed: {}", error.what()));
    }
}

void ModulePresetList::refreshAfterExternalChanges()
{
    const std::shared_ptr<GS_Presets::Database> held = database;
    GS_Presets::Database& shared = *held;
    GS_Presets::Database::Impl& impl = *held->impl;
    folderListOutdated = false;
    rescanTimed([this] { rescanFolderTree(); });
    tellEveryList([&](ModulePresetList& list) { list.handlePresetFoldersChanged(shared, true); });
    tellLists([&](ModulePresetList& list) { list.handlePresetListChanged(shared); });
    tellLists([&](ModulePresetList& list) { list.handlePresetsChanged(shared); });
    if (impl.searchHistory != nullptr) impl.searchHistory->load();
    if (impl.savedSearches != nullptr) impl.savedSearches->load();
    tellEveryList([&](ModulePresetList& list) { list.handleSearchListChanged(shared); });
}

// --- small lookups ----------------------------------------------------------------------------------

std::pair<const PresetListItem*, std::int32_t> ModulePresetList::findPresetIndexByFileName(const std::string& path) const
{
    const std::string fileName = std::filesystem::path(path).filename().string();
    const std::size_t dot = fileName.find_last_of('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    for (std::size_t i = 0; i < shownPresets.size(); ++i)
        if (shownPresets[i].getName() == name && shownPresets[i].getExtension() == extension)
            return {&shownPresets[i], static_cast<std::int32_t>(i)};
    return {nullptr, -1};
}

std::string ModulePresetList::proposePresetName(bool makeUnique, const std::string& name) const
{
    const std::string proposal = !name.empty() ? name : !presetFolderName.empty() ? presetFolderName : "...";
    if (!makeUnique || !preferences->generationalSave.value || noGenerationalSave) return proposal;
    const PresetFileFolder* const folder = getDefaultSaveFolder();
    if (folder == nullptr) return proposal;
    const boost::filesystem::path directory(folder->getDirectory().string());
    const std::string extension = currentPresetExtension == "host" ? ".qvp" : currentPresetExtension;
    boost::system::error_code error;
    const boost::filesystem::path taken = GS_STD::makeFilePath(directory, proposal, extension);
    if (!boost::filesystem::exists(boost::filesystem::symlink_status(taken, error))) return proposal;
    const std::size_t limit = maxNameLength == 0 ? GS_STD::kNoNameLengthLimit : static_cast<std::size_t>(maxNameLength);
    const std::optional<boost::filesystem::path> free =
        GS_STD::uniqueNumberedPath(directory, proposal, limit, extension);
    if (!free) return proposal;
    std::string freeName = free->filename().string();
    if (!extension.empty() && freeName.size() > extension.size() && freeName.ends_with(extension))
        freeName.resize(freeName.size() - extension.size());
    return freeName;
}

std::int32_t ModulePresetList::countKnownPaths(const std::vector<std::filesystem::path>& paths,
                                               const std::function<bool(const std::filesystem::path&)>& isPreset) const
{
    std::int32_t known = 0;
    for (const std::filesystem::path& given : paths) {
        // A dropped folder may come with a trailing separator; the tree keeps none.
        std::filesystem::path path = given.lexically_normal();
        if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            if (rootFolder->findFSPathInPresets(path) != nullptr) ++known;
        } else if (isPreset && isPreset(path) && rootFolder->findFSPathInPresets(path.parent_path()) != nullptr) {
            ++known;
        }
    }
    return known;
}
