// Turning dropped paths into copy or move jobs: their targets in the destination folder, what
// already lies there, free numbered names, the files and folders inside a dropped folder, and
// moving an existing target to the Trash before a drop replaces it.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetDrop.h"

#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/Trash.h"
#include "platform/fsevents/OwnWrites.h"
#include "presets/GS_PresetDatabase.h"

#include <fmt/format.h>

#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Builds the Boost path from the native string, so both path libraries see the same bytes.
boost::filesystem::path planBoostPath(const fs::path& path) { return boost::filesystem::path(path.native()); }

// The path without trailing separators or a trailing "." part: "/a/b/" and "/a/b/." are "/a/b".
fs::path planWithoutTrailing(fs::path path)
{
    // The root stays as it is, because "/" has no relative path. For example, "/a/b/." drops the
    // "." to give "/a/b/", whose empty filename then drops to "/a/b".
    while (path.has_relative_path() && (path.filename().empty() || path.filename() == "."))
        path = path.parent_path();
    return path;
}

// The database when the list has one that is ready.
GS_Presets::Database::Impl* planReadyDatabase(const ModulePresetList& list)
{
    // A database that is missing, has no impl or is not Ready gives null. Callers then plan the
    // drop without rows or folder knowledge.
    const auto& database = list.getDatabase();
    if (database == nullptr || database->impl == nullptr) return nullptr;
    return database->impl->state.load() == GS_Presets::Ready ? database->impl.get() : nullptr;
}

// Depth-first search of the cache tree by exact fsPath equality. The first match ends the walk.
bool planCacheHolds(const GS_Presets::FolderCacheNode& node, const boost::filesystem::path& folder)
{
    if (node.fsPath == folder) return true;
    for (const GS_Presets::FolderCacheNode& child : node.children)
        if (planCacheHolds(child, folder)) return true;
    return false;
}

// Whether `folder` is a directory of the database's folder tree. While the scan holds the
// caches, a folder below a root counts as one.
bool planDatabaseKnows(GS_Presets::Database::Impl& impl, const fs::path& folder)
{
    const boost::filesystem::path wanted = planBoostPath(folder);
    // try_to_lock never waits on the scan. The main cache is preferred over the stored one, and
    // with neither ready the folder counts as unknown.
    std::unique_lock lock(impl.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return !GS_Presets::fsPathToDbPath(impl.rootFolders, wanted).empty();
    if (impl.mainFolderCacheReady.load()) return planCacheHolds(impl.mainFolderCache, wanted);
    if (impl.storedFolderCacheReady.load()) return planCacheHolds(impl.storedFolderCache, wanted);
    return false;
}

// With no database, or when the lookup throws, this gives {0, false}. The exception is logged and
// not passed on, so one bad row never stops a drop plan.
std::pair<std::int64_t, bool> planRowOf(GS_Presets::Database::Impl* impl, const fs::path& file)
{
    if (impl == nullptr) return {0, false};
    try {
        return impl->findPresetIdForFile(planBoostPath(file));
    } catch (const std::exception& error) {
        GS_Presets::logSqliteError(error);
        return {0, false};
    }
}

// The target folder is recorded before anything inside it, so parents always come before their
// children in `folders`. Entries that are neither regular files nor directories are skipped.
void planCollectBelow(std::vector<ModulePresetList::TransferItem>& files, std::vector<fs::path>& folders,
                  const fs::path& sourceFolder, const fs::path& targetFolder, GS_Presets::Database::Impl* database,
                  std::int32_t depth)
{
    folders.push_back(targetFolder);
    // A folder at kMaxFolderDepth is still recorded as a target but stays empty. With depth 0 at
    // the dropped folder, that depth counts levels below it.
    if (depth >= kMaxFolderDepth) {
        GS_Presets::logLine(fmt::format("Drop: '{}' lies too deep; nothing below it is copied", sourceFolder.string()));
        return;
    }
    // This iterator has no error_code, so a folder that can't be read throws out to the caller.
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceFolder)) {
        const fs::file_type type = MPL_detail::listedType(entry);
        const fs::path target = targetFolder / entry.path().filename();
        if (type == fs::file_type::regular) {
            // The row is looked up for the source file. Every file found below a dropped folder is
            // planned as kFree with nested 1.
            const auto [presetID, found] = planRowOf(database, entry.path());
            files.push_back(ModulePresetList::TransferItem::makePresetItem(entry.path(), target,
                                                                           ModulePresetList::TransferItem::kFree,
                                                                           presetID, found, 1));
        } else if (type == fs::file_type::directory) {
            planCollectBelow(files, folders, entry.path(), target, database, depth + 1);
        }
    }
}

}  // namespace

// --- the jobs ------------------------------------------------------------------------------------

ModulePresetList::TransferItem ModulePresetList::TransferItem::makeFolderItem(const fs::path& source,
                                                                              const fs::path& planned,
                                                                              std::int32_t conflict, bool known)
{
    TransferItem item;
    item.source = planWithoutTrailing(source);
    item.plannedTarget = planWithoutTrailing(planned);
    // finalTarget starts as the planned path. makeTargetUnique may replace it later with a
    // numbered name.
    item.finalTarget = item.plannedTarget;
    item.conflict = conflict;
    item.kind = kFolder;
    item.knownToDatabase = known;
    return item;
}

ModulePresetList::TransferItem ModulePresetList::TransferItem::makePresetItem(const fs::path& source,
                                                                              const fs::path& planned,
                                                                              std::int32_t conflict,
                                                                              std::int64_t presetID, bool hasPresetID,
                                                                              std::int32_t nested)
{
    TransferItem item;
    item.source = planWithoutTrailing(source);
    item.plannedTarget = planWithoutTrailing(planned);
    item.finalTarget = item.plannedTarget;
    item.conflict = conflict;
    item.kind = kPreset;
    item.nested = nested;
    item.presetID = presetID;
    item.hasPresetID = hasPresetID;
    return item;
}

// A folder is numbered on its whole name with no length limit. A preset is numbered on its stem,
// keeps its extension and is limited to maxNameLength, where 0 means no limit. On failure,
// finalTarget is left unchanged.
bool ModulePresetList::TransferItem::makeTargetUnique(TransferItem& item, std::uint64_t maxNameLength)
{
    const boost::filesystem::path folder = planBoostPath(item.plannedTarget.parent_path());
    std::optional<boost::filesystem::path> free;
    if (item.kind == kFolder) {
        free = GS_STD::uniqueNumberedPath(folder, item.plannedTarget.filename().string(), GS_STD::kNoNameLengthLimit, "");
    } else {
        const std::size_t limit = maxNameLength != 0 ? static_cast<std::size_t>(maxNameLength) : GS_STD::kNoNameLengthLimit;
        free = GS_STD::uniqueNumberedPath(folder, item.plannedTarget.stem().string(), limit,
                                          item.plannedTarget.extension().string());
    }
    if (!free) return false;  // logged by the numbering
    item.finalTarget = fs::path(free->native());
    return true;
}

void ModulePresetList::makeTransferItems(std::vector<TransferItem>& items, const std::vector<fs::path>& sources,
                                         const fs::path& destination) const
{
    GS_Presets::Database::Impl* impl = planReadyDatabase(*this);
    for (const fs::path& dropped : sources) {
        // Trimming first makes filename() the last real part. "/x/Bass/" gives "Bass", not an
        // empty name, and the planned target becomes destination/Bass.
        const fs::path source = planWithoutTrailing(dropped);
        std::error_code error;
        // The error_code overloads never throw. A source that is missing or can't be read counts
        // as no folder and is planned as a preset item.
        const bool folder = fs::is_directory(source, error);
        const fs::path planned = destination / source.filename();
        std::int32_t conflict = TransferItem::kFree;
        // kSelf means dropping an item into the folder it already lies in. lexically_normal
        // compares without touching the disk, so "/a/./b" equals "/a/b", but symlinks are not
        // resolved.
        if (planned.lexically_normal() == source.lexically_normal())
            conflict = TransferItem::kSelf;
        else if (fs::symlink_status(planned, error).type() != fs::file_type::not_found)
            conflict = TransferItem::kExists;
        if (folder) {
            items.push_back(TransferItem::makeFolderItem(source, planned, conflict,
                                                         impl != nullptr && planDatabaseKnows(*impl, source)));
        } else {
            const bool regular = fs::is_regular_file(source, error);
            // Only regular files get a row lookup. Nested 0 marks a dropped item itself, while
            // items collected below a folder get 1.
            const auto [presetID, found] = regular ? planRowOf(impl, source) : std::pair<std::int64_t, bool>{0, false};
            items.push_back(TransferItem::makePresetItem(source, planned, conflict, presetID, found, 0));
        }
    }
}

void ModulePresetList::collectFolderTransfers(std::vector<TransferItem>& files, std::vector<fs::path>& folders,
                                              const fs::path& sourceFolder, const fs::path& targetFolder,
                                              GS_Presets::Database::Impl* database)
{
    // Both paths are trimmed, and the walk starts at depth 0 from the dropped folder.
    planCollectBelow(files, folders, planWithoutTrailing(sourceFolder), planWithoutTrailing(targetFolder),
                 database, 0);
}

std::vector<ModulePresetList::TransferItem*> MPL_detail::conflictingTransferItems(
    std::vector<ModulePresetList::TransferItem>& items)
{
    // The pointers point into `items`. They stay valid only while that vector is not resized.
    std::vector<ModulePresetList::TransferItem*> conflicting;
    for (ModulePresetList::TransferItem& item : items)
        if (item.conflict == ModulePresetList::TransferItem::kExists) conflicting.push_back(&item);
    return conflicting;
}

// --- replacing -----------------------------------------------------------------------------------

bool ModulePresetList::trashExistingTarget(const fs::path& path)
{
    // With no database, only the disk is changed. A database that exists but is not Ready refuses
    // the replacement.
    GS_Presets::Database::Impl* impl = database != nullptr ? database->impl.get() : nullptr;
    if (impl != nullptr && impl->state.load() != GS_Presets::Ready) {
        GS_Presets::logLine(fmt::format("Drop: the preset database is not ready; '{}' is not replaced", path.string()));
        return false;
    }
    std::error_code error;
    const fs::file_type type = fs::symlink_status(path, error).type();
    // A target that is already gone counts as replaced, so the drop can go ahead.
    if (type == fs::file_type::not_found) return true;

    // After a successful move, both the old path and the Trash path are noted as own writes.
    auto trash = [&path]() {
        const gs::plat::TrashResult trashed = gs::plat::moveToTrash(path.string());
        if (!trashed.moved) {
            GS_Presets::logLine(fmt::format("Drop: could not move '{}' to the Trash: {}", path.string(), trashed.error));
            return false;
        }
        gs::plat::fsevents::noteOwnWrite(path.string());
        gs::plat::fsevents::noteOwnWrite(trashed.trashedPath);
        return true;
    };

    if (type == fs::file_type::directory) {
        PresetFolder* folder = rootFolder->findFSPathInPresets(path);
        if (folder == nullptr) {
            // Without its folder the rows and the tree could not follow: the drop keeps both.
            GS_Presets::logLine(fmt::format("Drop: '{}' is no folder of the preset tree; it is not replaced", path.string()));
            return false;
        }
        PresetFolder* select = nullptr;
        // A selected folder hands the selection to its previous neighbour, else its next. With
        // neither, this refuses before anything on disk changes.
        if (fs::path(folder->getDBPath()) == fs::path(selectedFolderPath)) {
            select = folder->getPreviousFolder(false);
            if (select == nullptr) select = folder->getNextFolder(false);
            if (select == nullptr) {
                GS_Presets::logLine(fmt::format("Drop: '{}' is the only folder shown; it is not replaced", path.string()));
                return false;
            }
        }
        // The disk goes first. A failed move leaves the rows, the tree and the selection
        // untouched.
        if (!trash()) return false;
        const std::string dbPath = folder->getDBPath();
        if (impl != nullptr) {
            try {
                // A failure here is only logged. The folder is already in the Trash, so the drop
                // still goes on.
                impl->deleteFolder(dbPath);
            } catch (const std::exception& failure) {
                GS_Presets::logLine(fmt::format("Drop: the rows of '{}' stay: {}", dbPath, failure.what()));
            }
        }
        // The selection moves before the node leaves the tree. A folder without a parent is not
        // removed from any.
        if (select != nullptr) setSelectedFolder(select, true);
        if (PresetFolder* owner = folder->getParent()) owner->removeChild(folder);
        // A sub-folder of the trashed one was selected: "Local" takes its place.
        if (impl != nullptr && !selectedFolderPath.empty() && findFolder(selectedFolderPath) == nullptr)
            if (PresetFolder* local = rootFolder->find("Local", true)) setSelectedFolder(local, true);
    } else {
        // The row is looked up before the move, while the file can still be found at `path`.
        const auto [presetID, found] = planRowOf(impl, path);
        if (!trash()) return false;
        if (impl != nullptr && found) {
            // The current preset loses its ID, so it no longer names the deleted row.
            if (hasPresetID && presetID == currentPresetID) hasPresetID = false;
            try {
                impl->deletePreset(presetID, false);
            } catch (const std::exception& failure) {
                GS_Presets::logLine(fmt::format("Drop: the row of '{}' stays: {}", path.string(), failure.what()));
            }
        }
    }
    // Both the preset rows and the folder tree changed, so both kinds of list are told.
    tellLists([](ModulePresetList& list) { list.presetListChanged(); });
    tellEveryList([](ModulePresetList& list) { list.presetFoldersChanged(true); });
    return true;
}
