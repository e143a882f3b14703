/*
 * Walks the preset root folders depth first to build the folder cache tree, either at once
 * (recreateFolderCache) or in time-limited slices across calls (rebuildFolderCacheInSlices); with
 * file collection on, the same walk gathers preset files into pendingFiles. FolderWalk keeps a
 * stack of frames, each a cache node with its open directory listing, so it can stop at a deadline
 * and resume at the next entry. The canonical paths already walked and the canonical roots keep
 * links from listing a folder twice or looping. A finished tree is saved through the connection,
 * read back as the stored cache, and its folders reached without links go to restartObserver.
 */
#include "presets/GS_FolderWalk.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/folders/FolderLinks.h"
#include "platform/machine/MonotonicClock.h"
#include "presets/GS_PresetFileKinds.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace GS_Presets {

namespace {

void addCanonicalPaths(const FolderCacheNode& node, std::unordered_set<std::string>& paths)
{
    // Seeds the walk's set with every folder of an existing tree, so a link into one of them is
    // not walked again.
    if (!node.canonicalPath.empty()) paths.insert(node.canonicalPath.string());
    for (const FolderCacheNode& child : node.children) addCanonicalPaths(child, paths);
}

void addCanonicalRoot(const boost::filesystem::path& folder, std::vector<std::string>& roots)
{
    boost::system::error_code error;
    // Made absolute first so a relative root resolves against the current folder; a root that
    // cannot be resolved is left out instead of throwing.
    const boost::filesystem::path canonical = boost::filesystem::canonical(boost::filesystem::absolute(folder), error);
    // enter adds its folder once more, so duplicates are dropped here.
    if (!error && std::find(roots.begin(), roots.end(), canonical.string()) == roots.end())
        roots.push_back(canonical.string());
}

bool isCollectedExtension(const std::string& extension)
{
    static const char* const extensions[] = {".qvp", ".aupreset", ".fxp", ".vstpreset", ".nksf", ".nksfx", ".tfx"};
    // Exact, case-sensitive match: "song.FXP" is not collected.
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [&extension](const char* accepted) { return extension == accepted; });
}

}  // namespace

bool Database::Impl::recreateFolderCache()
{
    // During an event batch true is returned without a walk.
    if (inEventBatch) return true;
    // When a scan holds the mutex this does not wait; false tells the caller no rebuild happened.
    std::unique_lock<std::mutex> guard(mutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    // A sliced rebuild in progress is dropped, so it cannot later replace this fresh tree.
    folderRebuild.reset();
    mainFolderCacheReady = false;
    mainFolderCache.children.clear();
    // The cleared tree is also the loop guard, so walked starts empty; folders only, no preset
    // files.
    FolderWalk walk(*this, false, mainFolderCache);
    for (const auto& root : rootFolders) {
        enterRootFolder(walk, mainFolderCache, root);
        walk.advance();
    }
    storeFolderCache(walk.unlinkedFolders());
    return true;
}

bool Database::Impl::rebuildFolderCacheInSlices(bool restart)
{
    if (inEventBatch) return true;
    // restart discards a half-built tree; otherwise this slice goes on where the last one stopped.
    if (restart || !folderRebuild) folderRebuild = std::make_unique<FolderCacheRebuild>(*this);
    FolderCacheRebuild& rebuild = *folderRebuild;
    const std::uint64_t start = gs::plat::monotonicNanoseconds();
    const std::uint64_t deadline = start + folderRebuildShareNs;
    // advance returns true once no frames remain, meaning the current root is done or none is
    // entered yet, and false when the deadline passed mid-walk.
    while (rebuild.walk.advance(deadline)) {
        if (rebuild.nextRoot >= rootFolders.size()) {
            // Storing the tree and watching the folders afresh cost a few milliseconds of their
            // own: after a long slice they wait for the next tick.
            if (gs::plat::monotonicNanoseconds() - start > folderRebuildShareNs / 2) return false;
            // Only storing waits for a scan that holds the caches.
            std::unique_lock<std::mutex> guard(mutex, std::try_to_lock);
            // A held mutex only postpones the swap: the finished walk stays in folderRebuild, and
            // the next call, finding no frames, tries to store it again.
            if (!guard.owns_lock()) return false;
            mainFolderCacheReady = false;
            // The tree moves in whole; mainFolderCacheReady stays false until storeFolderCache has
            // saved it.
            mainFolderCache = std::move(rebuild.tree);
            storeFolderCache(rebuild.walk.unlinkedFolders());
            folderRebuild.reset();
            return true;
        }
        // enter only opens the root's listing; its entries are walked by the next advance,
        // possibly in a later slice.
        enterRootFolder(rebuild.walk, rebuild.tree, rootFolders[rebuild.nextRoot++]);
    }
    return false;
}

void Database::Impl::enterRootFolder(FolderWalk& walk, FolderCacheNode& top, const std::pair<std::string, std::string>& root)
{
    const auto& [rootDbPath, rootFsPath] = root;
    try {
        const boost::filesystem::path folder = boost::filesystem::absolute(rootFsPath);
        // A missing root or one that is no folder is passed over silently; other file-system
        // errors reach the log below.
        if (boost::filesystem::is_directory(folder)) walk.enter(top, folder, rootDbPath, folder.string(), rootDbPath);
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: during recreating folder cache '{}' - {}", rootFsPath, error.what()));
        logLine("       some folders and presets might be missing in the preset browser.");
    }
}

void Database::Impl::storeFolderCache(const std::vector<std::string>& walked)
{
    // The tree is saved, then read back into storedFolderCache, each ready flag false while its
    // cache is being filled.
    saveFolderCache(mainFolderCache, connection, false);
    mainFolderCacheReady = true;
    storedFolderCacheReady = false;
    restoreFolderCache(storedFolderCache, connection, false);
    storedFolderCacheReady = true;
    // Only folders reached without a link are watched.
    restartObserver(&walked);
    incrementChangeCounter();
}

void Database::Impl::scanDirectory(FolderCacheNode& parent, const boost::filesystem::path& folder,
                                   const std::string& dbPath, const std::string& rootFsPath,
                                   const std::string& rootDbPath, bool scanFiles, const FolderCacheNode& loopGuard)
{
    FolderWalk walk(*this, scanFiles, loopGuard);
    walk.enter(parent, folder, dbPath, rootFsPath, rootDbPath);
    walk.advance();
    // Links refused by this walk add to the scan's running count.
    scanLinksLeftOut += walk.linksLeftOut();
}

// --- the walk ---------------------------------------------------------------------------------

Database::Impl::FolderWalk::FolderWalk(Impl& impl, bool scanFiles, const FolderCacheNode& loopGuard)
    : impl(impl), scanFiles(scanFiles)
{
    addCanonicalPaths(loopGuard, walked);
    // Every root's canonical path is known to judgeFolderLink, whichever root is walked.
    for (const auto& root : impl.rootFolders) addCanonicalRoot(root.second, canonicalRoots);
}

void Database::Impl::FolderWalk::enter(FolderCacheNode& parent, const boost::filesystem::path& folder,
                                       const std::string& dbPath, const std::string& rootFs, const std::string& rootDb)
{
    rootFsPath = rootFs;
    rootDbPath = rootDb;
    // The entered folder counts as a root too, so a walk of one subfolder also refuses links back
    // above it.
    addCanonicalRoot(folder, canonicalRoots);
    descend(parent, folder, dbPath, Reached::AsRoot);
}

void Database::Impl::FolderWalk::descend(FolderCacheNode& parent, const boost::filesystem::path& folder,
                                         const std::string& dbPath, Reached reached)
{
    namespace bfs = boost::filesystem;
    boost::system::error_code error;
    const bfs::path canonical = bfs::canonical(folder, error);
    // A folder that cannot be resolved, such as a vanished one or a broken link, is dropped
    // without a message.
    if (error) return;
    const bool link = bfs::is_symlink(bfs::symlink_status(folder, error));
    // A link back to a root folder or above one would list the presets again under a second
    // name (a link to the home folder holds the preset folder itself), and one into /proc leads
    // through every process's folders to new names on every run.
    if (link && reached != Reached::AsRoot &&
        gs::plat::judgeFolderLink(canonical.string(), canonicalRoots) != gs::plat::FolderLink::Follow) {
        ++leftOut;
        return;
    }
    // What links lead to is walked once, under the name the walk met first.
    const bool viaLink = link || reached == Reached::BelowLink;
    // A folder reached without a link is added even if a link led there before; one reached
    // through a link is skipped once its target was walked under any name.
    if (viaLink && walked.count(canonical.string()) != 0) return;
    const bfs::file_status status = bfs::status(folder, error);
    // Only the owner read bit is checked.
    if (error || (status.permissions() & bfs::owner_read) == 0) return;

    // The node is added before listing, so a folder that cannot be listed still appears, without
    // children.
    parent.children.push_back({folder, dbPath, canonical, {}});
    walked.insert(canonical.string());
    if (!viaLink) unlinked.push_back(folder.string());
    std::error_code listingError;
    std::filesystem::directory_iterator entry(folder.native(), listingError);
    if (listingError) return;
    // The frame points into parent.children; a node gains children only while its frame is on top,
    // so the element a frame points to is not moved while that frame lives.
    frames.push_back({&parent.children.back(), std::move(entry), {}, viaLink});
}

bool Database::Impl::FolderWalk::advance(std::uint64_t deadline)
{
    namespace bfs = boost::filesystem;
    while (!frames.empty()) {
        // abortScan drops all open folders, and the walk then reports itself finished.
        if (impl.abortScan) {
            frames.clear();
            break;
        }
        const std::size_t depth = frames.size() - 1;
        Frame& frame = frames.back();
        // A listing failure stored by increment ends this folder only now, after any subfolder
        // entered from the same step has been walked.
        if (frame.failure) {
            endFolder(depth, std::filesystem::filesystem_error("directory iteration", frame.node->fsPath.native(),
                                                               frame.failure));
            continue;
        }
        // A default-constructed directory_iterator is the end of the listing.
        if (frame.entry == std::filesystem::directory_iterator()) {
            frames.pop_back();
            continue;
        }
        FolderCacheNode& node = *frame.node;
        try {
            const std::filesystem::directory_entry& listed = *frame.entry;
            const bfs::path path(listed.path().native());
            // The entry's kind comes with the listing (a link is followed): asking the file system
            // per name would cost the rebuild of the folder cache a query per preset. A kind that
            // cannot be had counts as neither.
            std::error_code kindError;
            const bool regular = listed.is_regular_file(kindError);
            // is_directory is asked only for what is not a file; a link to a folder counts as a
            // folder and then meets the link checks in descend.
            const bool directory = !regular && listed.is_directory(kindError);
            // Past this entry before a folder's frame goes on top; a failure ends this folder once
            // that folder is walked, as it would after the entry's own work.
            frame.entry.increment(frame.failure);
            ++entryCount;
            // Without scanFiles regular files are passed over and only folders are walked.
            if (scanFiles && regular) {
                impl.collectPresetFile(path, rootFsPath, rootDbPath);
            } else if (directory) {
                // A child inherits BelowLink when its folder was reached through a link, so a
                // whole linked subtree is deduplicated.
                descend(node, path, joinDbPath(node.dbPath, path.filename().string()),
                        frame.viaLink ? Reached::BelowLink : Reached::Plainly);
            }
        } catch (const std::exception& failure) {
            // The failing folder's frame and any frames above it are closed; the walk goes on in
            // its parent.
            endFolder(depth, failure);
        }
        // The deadline is checked only after an entry is handled, so each slice gets through at
        // least one entry.
        if (deadline != noDeadline && gs::plat::monotonicNanoseconds() >= deadline) return frames.empty();
    }
    return true;
}

void Database::Impl::FolderWalk::endFolder(std::size_t depth, const std::exception& failure)
{
    // The folder keeps the children found so far.
    logLine(fmt::format("ERROR: during directory scan '{}' - {}", frames[depth].node->fsPath.string(), failure.what()));
    // Erasing from depth closes the failed folder together with any subfolder frames opened above
    // it.
    frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(depth), frames.end());
}

// --- preset files -----------------------------------------------------------------------------

std::optional<Database::Impl::PendingFile> Database::Impl::describePresetFile(const boost::filesystem::path& file,
                                                                             const std::string& rootFsPath,
                                                                             const std::string& rootDbPath,
                                                                             SkippedFiles* skipped)
{
    // One status read gives existence, kind, size and time: a scan asks it for every preset.
    struct stat status {};
    // stat follows links, so a link to a preset is described by its target.
    const bool found = ::stat(file.c_str(), &status) == 0;
    // A file gone between the listing and this call is normal while folders change; any other stat
    // error is a real failure.
    const bool missing = !found && (errno == ENOENT || errno == ENOTDIR);
    if (!found && !missing) throw std::runtime_error(std::string("cannot read the file's status: ") + std::strerror(errno));
    // With a SkippedFiles sink a file replaced by a folder is only counted; without one, or for
    // any other kind, it is an error.
    if (!missing && !S_ISREG(status.st_mode)) {
        // Listed as a file, a folder now: the walk of a folder that changes meets many.
        if (skipped == nullptr || !S_ISDIR(status.st_mode)) throw std::runtime_error("not a regular file");
        ++skipped->replaced;
        return std::nullopt;
    }
    if (missing || status.st_size == 0) {
        // Without a sink both a vanished and an empty file print the size-0 message.
        if (skipped == nullptr)
            GS_STD::printf("scanPresetFile: skipping preset file %s with byte size 0.", file.string().c_str());
        else if (missing)
            ++skipped->vanished;
        else
            skipped->noteEmpty(file);
        return std::nullopt;
    }
    // default.qvp is never listed.
    if (file.filename() == "default.qvp") return std::nullopt;
    const std::string folder = file.parent_path().string();
    // Guards the substr below, which cuts rootFsPath off the front of the folder.
    if (!rootHolds(rootFsPath, folder)) throw std::out_of_range("the file lies outside its root folder " + rootFsPath);
    PendingFile pending;
    // The format is judged from the full path; 0 means no known preset format.
    pending.format = formatFromExtension(file.string());
    if (pending.format == 0) {
        GS_STD::printf("skipping scanning file %s", file.string().c_str());
        return std::nullopt;
    }
    pending.fsPath = file;
    // Example: root "/p" named "User" and file "/p/a/x.fxp" give folder "/p/a", whose remainder
    // "/a" is joined onto "User".
    pending.dbPath = joinDbPath(rootDbPath, folder.substr(rootFsPath.size()));
    // Only whole seconds of the modification time are kept.
    pending.last = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    return pending;
}

void Database::Impl::collectPresetFile(const boost::filesystem::path& file, const std::string& rootFsPath,
                                       const std::string& rootDbPath)
{
    // The name checks come first, so only likely presets pay for a stat.
    if (!isCollectedExtension(file.extension().string()) || !isVisibleFileName(file)) return;
    try {
        if (std::optional<PendingFile> pending = describePresetFile(file, rootFsPath, rootDbPath, &scanSkips))
            pendingFiles.push_back(std::move(*pending));
    } catch (const std::exception& error) {
        // A failing file is logged and the walk goes on with the next entry.
        logLine(fmt::format("ERROR: during preset scan of '{}' - {}", file.string(), error.what()));
    }
}

}  // namespace GS_Presets
