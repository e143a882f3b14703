#include "presets/GS_PresetDatabase.h"

#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetFileKinds.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace GS_Presets {

namespace {

bool holdsCanonical(const FolderCacheNode& node, const boost::filesystem::path& canonical)
{
    if (node.canonicalPath == canonical) return true;
    return std::any_of(node.children.begin(), node.children.end(),
                       [&canonical](const FolderCacheNode& child) { return holdsCanonical(child, canonical); });
}

bool isCollectedExtension(const std::string& extension)
{
    static const char* const extensions[] = {".qvp", ".aupreset", ".fxp", ".vstpreset", ".nksf", ".nksfx", ".tfx"};
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [&extension](const char* accepted) { return extension == accepted; });
}

}  // namespace

bool Database::Impl::recreateFolderCache()
{
    if (inEventBatch) return true;
    std::unique_lock<std::mutex> guard(mutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    mainFolderCacheReady = false;
    mainFolderCache.children.clear();
    for (const auto& [rootDbPath, rootFsPath] : rootFolders) {
        try {
            const boost::filesystem::path folder = boost::filesystem::absolute(rootFsPath);
            if (boost::filesystem::is_directory(folder)) {
                scanDirectory(mainFolderCache, folder, rootDbPath, folder.string(), rootDbPath, false, mainFolderCache);
            }
        } catch (const std::exception& error) {
            logLine(fmt::format("ERROR: during recreating folder cache '{}' - {}", rootFsPath, error.what()));
            logLine("       some folders and presets might be missing in the preset browser.");
        }
    }
    saveFolderCache(mainFolderCache, connection, false);
    mainFolderCacheReady = true;
    storedFolderCacheReady = false;
    restoreFolderCache(storedFolderCache, connection, false);
    storedFolderCacheReady = true;
    restartObserver();
    incrementChangeCounter();
    return true;
}

void Database::Impl::scanDirectory(FolderCacheNode& parent, const boost::filesystem::path& folder,
                                   const std::string& dbPath, const std::string& rootFsPath,
                                   const std::string& rootDbPath, bool scanFiles, const FolderCacheNode& loopGuard)
{
    namespace bfs = boost::filesystem;
    boost::system::error_code error;
    const bfs::path canonical = bfs::canonical(folder, error);
    if (error) return;
    if (bfs::is_symlink(bfs::symlink_status(folder, error)) && holdsCanonical(loopGuard, canonical)) return;
    const bfs::file_status status = bfs::status(folder, error);
    if (error || (status.permissions() & bfs::owner_read) == 0) return;

    parent.children.push_back({folder, dbPath, canonical, {}});
    // The reference stays valid: below this point only the node's own children grow.
    FolderCacheNode& node = parent.children.back();
    try {
        bfs::directory_iterator entry(folder, error);
        if (error) return;
        for (; entry != bfs::directory_iterator(); entry.increment(error)) {
            if (error) throw bfs::filesystem_error("directory iteration", folder, error);
            const bfs::path path = entry->path();
            const std::string childDbPath = joinDbPath(dbPath, path.filename().string());
            // The entry's kind comes with the listing (a link is followed): asking the file system
            // per name would cost the main thread's rebuild of the folder cache a query per preset.
            boost::system::error_code kindError;
            const bfs::file_status kind = entry->status(kindError);
            if (scanFiles && bfs::is_regular_file(kind)) {
                collectPresetFile(path, rootFsPath, rootDbPath);
            } else if (bfs::is_directory(kind)) {
                scanDirectory(node, path, childDbPath, rootFsPath, rootDbPath, scanFiles, loopGuard);
            }
            if (abortScan) break;
        }
        if (error) throw bfs::filesystem_error("directory iteration", folder, error);
    } catch (const std::exception& failure) {
        logLine(fmt::format("ERROR: during directory scan '{}' - {}", folder.string(), failure.what()));
    }
}

std::optional<Database::Impl::PendingFile> Database::Impl::describePresetFile(const boost::filesystem::path& file,
                                                                             const std::string& rootFsPath,
                                                                             const std::string& rootDbPath)
{
    namespace bfs = boost::filesystem;
    if (!bfs::exists(file) || bfs::file_size(file) == 0) {
        GS_STD::printf("scanPresetFile: skipping preset file %s with byte size 0.", file.string().c_str());
        return std::nullopt;
    }
    if (file.filename() == "default.qvp") return std::nullopt;
    const std::string folder = file.parent_path().string();
    if (!rootHolds(rootFsPath, folder)) throw std::out_of_range("the file lies outside its root folder " + rootFsPath);
    PendingFile pending;
    pending.format = formatFromExtension(file.string());
    if (pending.format == 0) {
        GS_STD::printf("skipping scanning file %s", file.string().c_str());
        return std::nullopt;
    }
    pending.fsPath = file;
    pending.dbPath = joinDbPath(rootDbPath, folder.substr(rootFsPath.size()));
    pending.last = static_cast<std::int64_t>(bfs::last_write_time(file));
    return pending;
}

void Database::Impl::collectPresetFile(const boost::filesystem::path& file, const std::string& rootFsPath,
                                       const std::string& rootDbPath)
{
    if (!isCollectedExtension(file.extension().string()) || !isVisibleFileName(file)) return;
    try {
        if (std::optional<PendingFile> pending = describePresetFile(file, rootFsPath, rootDbPath))
            pendingFiles.push_back(std::move(*pending));
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: during preset scan of '{}' - {}", file.string(), error.what()));
    }
}

}  // namespace GS_Presets
