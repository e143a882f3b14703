// The database's answer to the file-system observer: each event becomes a row operation, each
// batch ends with one folder-cache rebuild and one round of delegate calls.
//
// A renamed or moved file keeps its row only when the row still describes it afterwards (same
// format, visible name, below a root); otherwise the old row goes and the new name is read like
// a changed or a new file. So a replacing write, which arrives as a rename from a hidden
// temporary file, re-reads the preset once under its old identifier and keeps its marks.

#include "presets/GS_PresetDatabase.h"

#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetFileKinds.h"
#include "platform/machine/MonotonicClock.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <cerrno>

namespace GS_Presets {

namespace {

// Runs one listener operation; nothing escapes into the observer's delivery.
template <typename Body>
bool guarded(const char* what, const std::string& path, Body&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: file-system event {} of '{}' - {}", what, path, error.what()));
    } catch (...) {
        logLine(fmt::format("ERROR: file-system event {} of '{}' - unknown error", what, path));
    }
    return false;
}

}  // namespace

std::string Database::Impl::expectedProduct() const
{
    const std::string stem = boost::filesystem::path(connection.fileName()).stem().string();
    return stem.size() > 8 ? stem.substr(0, stem.size() - 8) : std::string();
}

bool Database::Impl::acceptEvent(const std::string& blockedLine)
{
    if (!lock.isLocked()) return false;
    if (state != Ready) {
        logLine(blockedLine);
        rescanPending = true;
        return false;
    }
    if (inEventBatch && !eventBatchCut && gs::plat::monotonicNanoseconds() - eventBatchStart > eventBatchShareNs) {
        GS_STD::printf("NOTE: file system changes beyond this tick's share are left to a rescan.");
        eventBatchCut = true;
        rescanPending = true;
    }
    return !eventBatchCut;
}

// --- files ----------------------------------------------------------------------------------

namespace {

// The database folder of a file-system path; empty (logged) outside every root.
std::string databaseFolder(const RootFolders& roots, const boost::filesystem::path& path)
{
    std::string folder = fsPathToDbPath(roots, path);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) logLine(fmt::format("ignoring '{}': outside the preset folders.", path.string()));
    return folder;
}

// Counts a file that cannot be read yet or any more: deleted since its event (or a folder on the
// way went), or still empty (being written; its write is another event). True when counted.
bool passedOver(const boost::filesystem::path& path, Database::Impl::SkippedFiles& skipped)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return false;  // the reader says what is wrong
        ++skipped.vanished;
        return true;
    }
    if (!S_ISREG(status.st_mode) || status.st_size != 0) return false;
    ++skipped.empty;
    return true;
}

}  // namespace

void Database::Impl::fileAppeared(const boost::filesystem::path& path)
{
    if (databaseFolder(rootFolders, path.parent_path()).empty()) return;
    // A new file where a row is: written again after a deletion the database did not see (both
    // in one batch of the observer), or already read by a scan. Read again like a changed file,
    // so the row describes what is there now and keeps its identifier and marks.
    if (findPresetIdForFile(path).second) return fileChanged(path);
    if (formatFromExtension(path.string()) != 0 && passedOver(path, eventSkips)) return;
    const std::int32_t type = determinteTypeFromFile(path, expectedProduct()).type;
    if (type != GS_Clipboard::MainModulePreset && type != GS_Clipboard::HostPreset) return;
    // The row and its tags in one commit, not one per tag.
    GS_Sqlite::Transaction transaction(connection);
    const bool inserted = insertPresetInFolder(path.parent_path(), path.stem().string(), path.extension().string()).second;
    transaction.commit();
    if (inserted) incrementChangeCounter();
    presetsChanged = true;
    presetListChanged = true;
}

void Database::Impl::fileChanged(const boost::filesystem::path& path)
{
    const auto [presetID, found] = findPresetIdForFile(path);
    // A file without a row was new and unreadable when it appeared (created empty, its contents
    // written after): this write is the first one that can give it a row.
    if (!found) return fileAppeared(path);
    // The row stays: a removal or the file's next write follows.
    if (passedOver(path, eventSkips)) return;
    // Both or neither: a file that cannot be read now (half written, broken header) keeps its
    // row and its marks, instead of leaving marks behind for the next new row to inherit.
    GS_Sqlite::Transaction transaction(connection);
    deletePresetRows(presetID, true);
    if (!insertPresetFromPath(path, presetID, true).second) {
        logLine(fmt::format("'{}' could not be read again; its row stays as it was.", path.string()));
        return;
    }
    transaction.commit();
    presetsChanged = true;
}

void Database::Impl::fileFollowed(const std::string& oldPath, const std::string& newPath)
{
    const boost::filesystem::path from(oldPath), to(newPath);
    const auto [presetID, found] = findPresetIdForFile(from);
    const int format = formatFromExtension(from.string());
    const std::string newFolder = fsPathToDbPath(rootFolders, to.parent_path());
    if (found && format != 0 && formatFromExtension(to.string()) == format && isVisibleFileName(to) &&
        !newFolder.empty()) {
        const auto [replacedID, replaced] = findPresetIdForFile(to);
        if (replaced && replacedID != presetID) deletePreset(replacedID, false);
        if (fsPathToDbPath(rootFolders, from.parent_path()) != newFolder) setPresetPath(presetID, newFolder);
        if (from.stem() != to.stem()) renamePreset(presetID, to.stem().string());
        presetsChanged = true;
        presetListChanged = true;
        return;
    }
    if (found) {
        deletePreset(presetID, false);
        presetsChanged = true;
        presetListChanged = true;
    }
    if (formatFromExtension(to.string()) == 0 || !isVisibleFileName(to)) return;
    fileAppeared(to);
}

void Database::Impl::folderFollowed(const std::string& oldPath, const std::string& newPath)
{
    const std::string from = fsPathToDbPath(rootFolders, oldPath);
    const std::string to = fsPathToDbPath(rootFolders, newPath);
    if (from.empty() && to.empty()) {
        databaseFolder(rootFolders, newPath);  // logs
    } else if (from.empty()) {
        // Moved in from outside: new to the database.
        foldersChanged = true;
        folderCreated = true;
    } else if (to.empty()) {
        // Moved out of the preset folders: gone for the database.
        deleteFolder(from);
        presetListChanged = true;
        foldersChanged = true;
    } else {
        movePresetFolder(from, to, true);
        foldersChanged = true;
    }
}

// --- the listener ---------------------------------------------------------------------------

void Database::Impl::fileCreated(const std::string& path, int kind)
{
    if ((kind != 0 && kind != 1) || !acceptEvent(fmt::format("-creation of '{}' blocked.", path))) return;
    if (!guarded("creation", path, [&] {
            if (kind == 0) return fileAppeared(path);
            if (databaseFolder(rootFolders, path).empty()) return;
            foldersChanged = true;
            folderCreated = true;
        }))
        rescanPending = true;
}

void Database::Impl::fileRemoved(const std::string& path, int kind)
{
    if ((kind != 0 && kind != 1) || !acceptEvent(fmt::format("-removal of '{}' blocked.", path))) return;
    if (!guarded("removal", path, [&] {
            if (kind == 0) {
                const auto [presetID, found] = findPresetIdForFile(path);
                if (found) deletePreset(presetID, false);
                presetsChanged = true;
                presetListChanged = true;
                return;
            }
            const std::string folder = databaseFolder(rootFolders, path);
            if (folder.empty()) return;
            deleteFolder(folder);
            presetListChanged = true;
            foldersChanged = true;
        }))
        rescanPending = true;
}

void Database::Impl::fileModified(const std::string& path, int kind)
{
    if ((kind != 0 && kind != 1) || !acceptEvent(fmt::format("-modification of '{}' blocked.", path))) return;
    if (kind == 0 && !guarded("modification", path, [&] { fileChanged(path); })) rescanPending = true;
}

void Database::Impl::fileRenamed(const std::string& oldPath, const std::string& newPath, int kind)
{
    pathChanged(oldPath, newPath, kind, fmt::format("-renaming of '{}' to '{}' blocked.", oldPath, newPath));
}

void Database::Impl::fileMoved(const std::string& oldPath, const std::string& newPath, int kind)
{
    pathChanged(oldPath, newPath, kind, fmt::format("-moving of '{}' to '{}' blocked.", oldPath, newPath));
}

void Database::Impl::pathChanged(const std::string& oldPath, const std::string& newPath, int kind,
                                 const std::string& blockedLine)
{
    // A rename and a move differ only in the columns that change, which the rows decide.
    if ((kind != 0 && kind != 1) || !acceptEvent(blockedLine)) return;
    if (!guarded("rename", oldPath, [&] { kind == 0 ? fileFollowed(oldPath, newPath) : folderFollowed(oldPath, newPath); }))
        rescanPending = true;
}

void Database::Impl::beginEvents()
{
    eventBatchStart = gs::plat::monotonicNanoseconds();
    eventBatchCut = false;
    eventSkips = {};
    if (!lock.isLocked() || rescanPending) return;
    presetsChanged = false;
    presetListChanged = false;
    foldersChanged = false;
    folderCreated = false;
    inEventBatch = true;
}

void Database::Impl::endEvents(bool rescan)
{
    inEventBatch = false;
    if (!lock.isLocked()) return;
    if (eventSkips.vanished > 0)
        GS_STD::printf("%d preset files went away before their events were applied.", eventSkips.vanished);
    if (eventSkips.empty > 0)
        GS_STD::printf("%d preset files were still empty when their events were applied.", eventSkips.empty);
    guarded("batch end", {}, [&] {
        if (rescanPending) {
            if (state != Ready) {
                GS_STD::printf("NOTE: file system changes blocked by database scan.");
                return;
            }
            // The full scan covers this batch too; its end rebuilds and tells everyone.
            rescanPending = false;
            startScan(false, false, 0);
            return;
        }
        if (rescan) {
            GS_STD::printf("NOTE: Encountered inconclusive filesystem event, rescan is required.");
            if (!rebuildFolderCacheInSlices(true)) folderCacheRebuildOwed = true;
            return;
        }
        if (foldersChanged) {
            if (rebuildFolderCacheInSlices(true))
                forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetFoldersChanged(owner, true); });
            else
                folderCacheRebuildOwed = true;
        }
        if (notifying) {
            // A delegate ended a batch from inside its state-change handler; the lists rebuild
            // from the rows on that state change anyway.
            GS_STD::printf("endEvents: called while the database state is being reported; delegates not told.");
        } else {
            if (presetsChanged) forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetsChanged(owner); });
            if (presetListChanged)
                forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetListChanged(owner); });
        }
        if (folderCreated) startScan(false, false, 1);
    });
}

}  // namespace GS_Presets
