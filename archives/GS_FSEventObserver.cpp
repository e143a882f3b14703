/*
 * Watches folder trees through an inotify-based stream and reports their changes to listeners in
 * batches. observe keeps the given paths that are folders and walks them breadth-first within
 * folderCap and depthCap. It maps each followed link's real path back to the link and watches each
 * distinct real folder. A run-loop timer calls handleEvents, which drains the stream, has
 * classifyEvents turn raw flags into created, removed, modified, renamed or moved events, drops
 * own writes unless asked for, and passes the batch to deliver. A rescan flag goes with a batch
 * when events could not be made sense of or the watch limit was met.
 */
#include "archives/GS_FSEventObserver.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/folders/FolderLinks.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace GS_FilesystemObserver {

namespace fsevents = gs::plat::fsevents;

namespace {

namespace fs = std::filesystem;

// Latency 0.0 still gathers this long, so that a file's creation and its first write arrive in
// one batch (else the new file, still empty, would be left out and its write reported for a file
// nobody saw created).
constexpr double kShortestLatency = 0.05;

// Flag bits tested directly by classifyEvents: a cloned item counts as created, and an event
// carrying only the info or attribute bits is skipped without a rescan.
constexpr std::uint32_t kItemFinderInfoMod = 0x2000;
constexpr std::uint32_t kItemXattrMod = 0x8000;
constexpr std::uint32_t kItemCloned = 0x400000;

// Holds the name of flag bit i at index i, so describeEventFlags covers bits 0 to 22 and reports
// any higher bit as unmapped.
constexpr std::array<const char*, 23> kFlagNames{
    "MustScanSubDirs", "UserDropped",     "KernelDropped",    "EventIdsWrapped", "HistoryDone",    "RootChanged",
    "Mount",           "Unmount",         "ItemCreated",      "ItemRemoved",     "ItemInodeMetaMod", "ItemRenamed",
    "ItemModified",    "ItemFinderInfoMod", "ItemChangeOwner", "ItemXattrMod",   "ItemIsFile",     "ItemIsDir",
    "ItemIsSymlink",   "ItemIsOwnEvent",  "ItemIsHardLink",   "ItemIsLastHardLink", "ItemCloned"};

void logObserverLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

// For a path without any '/', rfind gives npos: parentOf then returns the whole path, and
// fileNameOf, since npos + 1 wraps to 0, returns it as well.
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// lstat does not follow a last link, so a link whose target is gone still counts as existing.
bool entryExists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// True when `prefix` begins `path` part by part.
bool beginsWithParts(const std::string& path, const std::string& prefix)
{
    // With prefix "/a/b", both "/a/b" and "/a/b/c" match but "/a/bc" does not; a prefix ending in
    // '/' matches any path it begins.
    if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix.back() == '/';
}

// Text for the exception log in deliver; a dropped event gives empty text.
std::string eventText(const FileEvent& event)
{
    const char* what = event.isFolder ? "dir" : "file";
    switch (event.kind) {
    case FileEvent::Created: return fmt::format("{} '{}' created.", what, event.path);
    case FileEvent::Removed: return fmt::format("{} '{}' removed.", what, event.path);
    case FileEvent::Modified: return fmt::format("{} '{}' modified.", what, event.path);
    case FileEvent::Renamed: return fmt::format("{} '{}' renamed to '{}'.", what, event.path, event.newPath);
    case FileEvent::Moved: return fmt::format("{} '{}' moved to '{}'.", what, event.path, event.newPath);
    case FileEvent::Dropped: break;
    }
    return {};
}

// Pairs the renamed events of a batch (their arrivals exist now, their departures do not).
void pairRenames(std::vector<FileEvent>& events, bool& rescan)
{
    std::vector<std::size_t> arrivals, departures;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == FileEvent::Renamed) (events[i].exists ? arrivals : departures).push_back(i);
    if (arrivals.empty() && departures.empty()) return;
    if (departures.empty() || arrivals.empty()) {
        for (std::size_t i : arrivals) events[i].kind = FileEvent::Created;
        for (std::size_t i : departures) events[i].kind = FileEvent::Removed;
        return;
    }
    const auto pair = [&events](std::size_t departure, std::size_t arrival, FileEvent::Kind kind) {
        events[departure].kind = kind;
        events[departure].newPath = events[arrival].path;
        events[departure].hasNewPath = true;
        // The arrival is folded into its departure and is not delivered on its own.
        events[arrival].kind = FileEvent::Dropped;
    };
    // A lone pair in different folders goes on to the name match below: moving /a/x to /b/x
    // becomes one Moved event.
    if (arrivals.size() == 1 && departures.size() == 1 &&
        parentOf(events[arrivals[0]].path) == parentOf(events[departures[0]].path)) {
        pair(departures[0], arrivals[0], FileEvent::Renamed);
        return;
    }
    bool paired = arrivals.size() == departures.size();
    if (paired) {
        // Keyed by file name, so a batch of many moves pairs in linear time.
        std::unordered_map<std::string, std::deque<std::size_t>> byName;
        for (std::size_t i : arrivals) byName[fileNameOf(events[i].path)].push_back(i);
        for (std::size_t departure : departures) {
            auto& candidates = byName[fileNameOf(events[departure].path)];
            // With no arrival, or several, of this name, the batch cannot be paired; pairs already
            // made before this point stay paired.
            if (candidates.size() != 1) {
                paired = false;
                break;
            }
            pair(departure, candidates.front(), FileEvent::Moved);
            candidates.pop_front();
        }
    }
    if (paired) return;
    logObserverLine("ERROR: Can not process fs events. Non conclusive or unknown operation. Need rescan!");
    rescan = true;
    // The listeners rescan; a rename without its other half would only mislead them.
    for (FileEvent& event : events)
        if (event.kind == FileEvent::Renamed && !event.hasNewPath) event.kind = FileEvent::Dropped;
}

// Shared by every observer in the process, so the watch-limit message is logged once per process.
std::atomic<bool> limitLogged{false};

}  // namespace

void Observer::addListener(Listener* listener)
{
    // Null and an already listed listener are ignored, so each listener is called once per event.
    if (listener != nullptr && std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void Observer::removeListener(Listener* listener)
{
    const auto found = std::find(mListeners.begin(), mListeners.end(), listener);
    if (found != mListeners.end()) mListeners.erase(found);
}

// Names the set bits from lowest to highest, separated by commas: flags with bits 8 and 9 set give
// "ItemCreated, ItemRemoved".
std::string describeEventFlags(std::uint32_t flags)
{
    std::string text;
    for (std::size_t bit = 0; bit < kFlagNames.size(); ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += kFlagNames[bit];
    }
    // Every bit at position 23 or above lies outside the table.
    const std::uint32_t unmapped = flags & ~((1u << kFlagNames.size()) - 1);
    if (unmapped != 0) logObserverLine(fmt::format("ERROR: flags {:#b} contain unmapped flags {:#x}", flags, unmapped));
    return text;
}

namespace detail {

// Walks breadth-first from the given paths that are folders. A folder's real path is its parent's
// real path plus its name, unless it is a link or a root; those are resolved with canonical. Each
// visit is recorded, but only the first visit of a real path is entered, and only a link seen
// first adds a mapping from its real path to its link path. The first error ends the walk and is
// left in the result.
LinkWalk getSymLinkPathsAndUpdateMapping(const std::vector<std::string>& paths, SymlinkMapping& mapping,
                                         std::size_t folderCap, std::size_t depthCap)
{
    struct Queued {
        std::string path;
        std::string realPath;  // known for folders reached without a link, else empty
        std::size_t depth;
        bool isLink;           // known from the listing that found it; roots are asked
    };
    LinkWalk walk;
    std::deque<Queued> queue;
    std::error_code error;
    std::vector<std::string> realRoots;
    for (const std::string& path : paths)
        if (fs::is_directory(path, error)) {
            const bool isLink = fs::is_symlink(path, error);
            // A root whose link status cannot be read is not walked, though its real path may
            // still join realRoots.
            if (!error) queue.push_back({path, {}, 0, isLink});
            const fs::path realRoot = fs::canonical(path, error);
            if (!error) realRoots.push_back(realRoot.string());
        }
    std::unordered_set<std::string> seen;
    while (!queue.empty() && walk.error.empty()) {
        Queued next = std::move(queue.front());
        queue.pop_front();
        WalkedFolder folder{std::move(next.path), std::move(next.realPath), next.isLink, false};
        if (folder.isLink || folder.realPath.empty()) folder.realPath = fs::canonical(folder.path, error).string();
        if (error) {
            walk.error = fmt::format("{}: {}", folder.path, error.message());
            break;
        }
        // The preset walk's rule: no link back into or above an observed tree (its folders are
        // watched where they are), none into the kernel's file systems.
        if (folder.isLink && next.depth > 0 &&
            gs::plat::judgeFolderLink(folder.realPath, realRoots) != gs::plat::FolderLink::Follow)
            continue;
        // seenBefore marks a real path already reached, for instance by a second link to the same
        // place; such a folder is listed in the result but not entered again.
        folder.seenBefore = !seen.insert(folder.realPath).second;
        if (folder.isLink && !folder.seenBefore) mapping.emplace_back(folder.realPath, folder.path);
        const bool enter = !folder.seenBefore;
        walk.folders.push_back(std::move(folder));
        if (!enter) continue;
        // The count is taken after this folder joined seen: with folderCap 1, the first root is
        // recorded but not listed, and capped is set.
        if (next.depth >= depthCap || seen.size() >= folderCap) {
            walk.capped = true;
            continue;
        }
        // Only the queue grows below: the folder just listed stays in place.
        const std::string& path = walk.folders.back().path;
        const std::string& realPath = walk.folders.back().realPath;
        fs::directory_iterator listing(path, error);
        for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
            const bool isLink = listing->is_symlink(error);
            if (!error && listing->is_directory(error)) {
                const std::string& child = listing->path().native();
                const std::string_view name = std::string_view(child).substr(child.rfind('/') + 1);
                // A child reached by a link gets an empty realPath, which is resolved when it is
                // dequeued; other children reuse the parent's resolved path.
                queue.push_back({child, isLink ? std::string() : fmt::format("{}/{}", realPath, name), next.depth + 1, isLink});
            }
            if (error && (error == std::errc::no_such_file_or_directory || error == std::errc::too_many_symbolic_link_levels))
                error.clear();  // a broken or looping link is no folder
        }
        // An error left after the listing ends the walk through the loop condition.
        if (error) walk.error = fmt::format("{}: {}", path, error.message());
    }
    return walk;
}

// The first mapping whose real path begins the path wins: with ("/r/x", "/w/link"), "/r/x/f.wav"
// becomes "/w/link/f.wav". A path that matches none comes back unchanged.
std::string mapPath(const std::string& path, const SymlinkMapping& mapping)
{
    for (const auto& [realPath, linkPath] : mapping)
        if (beginsWithParts(path, realPath)) return linkPath + path.substr(realPath.size());
    return path;
}

// Turns raw events into FileEvents at mapped paths, at most one per raw event. It then pairs
// renames and drops a Modified for any path created in the same batch. rescan is only ever set to
// true here, never cleared.
std::vector<FileEvent> classifyEvents(const std::vector<fsevents::RawEvent>& raw, const SymlinkMapping& mapping,
                                      bool& rescan)
{
    std::vector<FileEvent> events;
    events.reserve(raw.size());
    // New files deleted again before their batch is read, replaced by folders of the same name,
    // or written and emptied again: a folder that changes fast has thousands of them, counted in
    // a line each.
    int vanished = 0, replaced = 0, emptied = 0;
    for (std::size_t index = 0; index < raw.size(); ++index) {
        const fsevents::RawEvent& event = raw[index];
        std::uint32_t flags = event.flags;
        // .DS_Store files never reach the listeners.
        if (fileNameOf(event.path) == ".DS_Store") continue;
        if (fsevents::isReplacementTemporary(event.path)) {
            // Only the rename that puts it in place is of interest: it pairs with its arrival.
            flags &= ~(fsevents::kItemCreated | fsevents::kItemRemoved | fsevents::kItemModified);
            if ((flags & fsevents::kItemRenamed) == 0) continue;
        }
        const std::string mapped = mapPath(event.path, mapping);
        std::int32_t isFolder = 0;
        // Decides folder or file from the flags first. With neither flag, it looks at what is on
        // disk at the mapped path; for a path gone from disk, it checks whether it was a mapped
        // link's path.
        if (flags & fsevents::kItemIsFile) {
            isFolder = 0;
        } else if (flags & fsevents::kItemIsDir) {
            isFolder = 1;
        } else {
            std::string trimmed = mapped;
            if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
            std::error_code error;
            if (fs::exists(trimmed, error))
                isFolder = fs::is_directory(trimmed, error) ? 1 : 0;
            else
                isFolder = std::any_of(mapping.begin(), mapping.end(),
                                       [&trimmed](const auto& pair) { return pair.second == trimmed; })
                               ? 1
                               : 0;
        }
        // Created and removed in one batch: deleted and written again, or new and deleted again.
        // Which came last is not recorded, so what is there now decides; dropping the event
        // would leave a listener without the new file, or holding the one that went.
        constexpr std::uint32_t kCreatedAndRemoved = fsevents::kItemCreated | fsevents::kItemRemoved;
        // A file deleted and written again exists now, so only Created is kept; a file made and
        // deleted again does not, so only Removed is kept. This tests the raw path, not the mapped
        // one.
        if ((flags & kCreatedAndRemoved) == kCreatedAndRemoved)
            flags &= entryExists(event.path) ? ~fsevents::kItemRemoved : ~fsevents::kItemCreated;

        FileEvent made;
        made.isFolder = isFolder;
        made.path = mapped;
        made.exists = entryExists(mapped);
        // A new file reaches the listeners only as an existing, non-empty regular file; a new
        // folder always passes.
        if (flags & fsevents::kItemCreated) {
            if (!isFolder) {
                struct stat status {};
                if (::stat(mapped.c_str(), &status) != 0) {
                    if (errno == ENOENT || errno == ENOTDIR) {
                        ++vanished;
                        continue;
                    }
                    logObserverLine(fmt::format("possible problem observing '{}': error accessing file size - '{}'.",
                                                mapped, std::strerror(errno)));
                    continue;
                }
                if (S_ISDIR(status.st_mode)) {
                    ++replaced;
                    continue;
                }
                if (!S_ISREG(status.st_mode)) {
                    logObserverLine(fmt::format("possible problem observing '{}': error accessing file size - '{}'.",
                                                mapped, std::strerror(ENOTSUP)));
                    continue;
                }
                // An empty new file is counted as emptied only when the same event also carries a
                // modification; an empty file that was never written is skipped without counting.
                if (status.st_size == 0) {
                    if (flags & fsevents::kItemModified) ++emptied;
                    continue;
                }
            }
            made.kind = FileEvent::Created;
        } else if (flags & kItemCloned) {
            made.kind = FileEvent::Created;
        } else if (flags & fsevents::kItemRemoved) {
            made.kind = FileEvent::Removed;
        } else if (flags & fsevents::kItemModified) {
            made.kind = FileEvent::Modified;
        } else if (flags & fsevents::kItemRenamed) {
            made.kind = FileEvent::Renamed;
        } else {
            // Events that only change Finder info or extended attributes are skipped quietly; any
            // other unknown combination asks for a rescan.
            if ((flags & (kItemFinderInfoMod | kItemXattrMod)) == 0) {
                logObserverLine(fmt::format("unprocessed fs event #{}:'{}' - {} ({:#x})", index, mapped,
                                            describeEventFlags(flags), index));
                rescan = true;
            }
            continue;
        }
        events.push_back(std::move(made));
    }
    if (vanished > 0) logObserverLine(fmt::format("{} new files went away before they were observed.", vanished));
    if (replaced > 0)
        logObserverLine(fmt::format("{} new files were replaced by folders before they were observed.", replaced));
    if (emptied > 0)
        logObserverLine(
            fmt::format("possible problem observing {} new files: written to, and empty when observed.", emptied));
    pairRenames(events, rescan);
    std::unordered_set<std::string> created;
    for (const FileEvent& event : events)
        if (event.kind == FileEvent::Created) created.insert(event.path);
    // A Modified of a path Created in this batch is dropped, because the creation already gives
    // listeners the file.
    if (!created.empty())
        for (FileEvent& event : events)
            if (event.kind == FileEvent::Modified && created.count(event.path) != 0) event.kind = FileEvent::Dropped;
    return events;
}

}  // namespace detail

// Runs on the run loop current at construction. The timer fires first after one period, then every
// max(latency, kShortestLatency) seconds; latency 0 gives 0.05 s, which is 50,000,000 ns.
FSEventObserver::FSEventObserver(double latency, bool withOwnEvents)
    : mLatency(latency), mWithOwnEvents(withOwnEvents), loop(gs::plat::RunLoop::current())
{
    const double seconds = std::max(latency, kShortestLatency);
    const auto interval = static_cast<std::uint64_t>(seconds * 1e9);
    timer = std::make_unique<gs::plat::RunLoopTimer>(gs::plat::monotonicNanoseconds() + interval, seconds,
                                                     &FSEventObserver::tick, this);
    loop->addTimer(timer.get());
}

FSEventObserver::~FSEventObserver()
{
    // Removing the timer first keeps tick from calling handleEvents on an observer that is being
    // destroyed.
    loop->removeTimer(timer.get());
    stop();
}

// Replaces whatever was observed. Paths that do not exist or are not folders are dropped without a
// log line; other status errors are logged. Returns false on a walk error, when no folder remains,
// or when the stream cannot be made. In each of those cases the old stream is gone once this
// returns, so nothing is observed until the next successful call.
bool FSEventObserver::observe(const std::vector<std::string>& paths)
{
    std::vector<std::string> kept;
    for (const std::string& path : paths) {
        std::error_code error;
        const bool isFolder = fs::is_directory(path, error);
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
            logObserverLine(fmt::format("error during filterForDirs for path '{}': {}", path, error.message()));
        if (isFolder) kept.push_back(path);
    }
    // restart observes this filtered list, not the paths first passed.
    mPaths = kept;
    // The old stream stops delivering now but keeps its watches until the new one holds them:
    // the watches are shared, so a restart re-uses them instead of removing and adding each
    // (the kernel takes milliseconds to drop one).
    const std::unique_ptr<fsevents::InotifyTree> previous = std::move(mStream);
    mSymlinkMapping.clear();
    const detail::LinkWalk walk = detail::getSymLinkPathsAndUpdateMapping(kept, mSymlinkMapping, folderCap, depthCap);
    if (!walk.error.empty()) {
        logObserverLine(fmt::format("Error collecting sym links: {}", walk.error));
        mSymlinkMapping.clear();
        return false;
    }
    if (walk.capped)
        logObserverLine(fmt::format("observing {} folders at most, {} deep: the rest of the tree gets no live updates.",
                                    folderCap, depthCap));
    if (walk.folders.empty()) return false;
    auto stream = std::make_unique<fsevents::InotifyTree>(folderCap);
    if (!stream->valid()) {
        limitReached(stream->lastError());
        return false;
    }
    // Tells watchFolder which folders were asked for directly.
    const std::unordered_set<std::string> roots(kept.begin(), kept.end());
    for (const detail::WalkedFolder& folder : walk.folders) {
        if (folder.seenBefore) continue;
        // A link is watched where it leads (inotify does not follow a last link); its events are
        // mapped back to the link's path.
        const std::string& watched = folder.isLink ? folder.realPath : folder.path;
        // Hitting the watch limit stops adding watches but keeps those already made: the stream is
        // still installed and true is returned, while the rest of the tree gets no live updates.
        if (stream->watchFolder(watched, roots.count(folder.path) != 0)) continue;
        if (stream->lastFailure() == fsevents::WatchFailure::Limit) {
            limitReached(stream->lastError());
            break;
        }
        logObserverLine(stream->lastError());  // vanished meanwhile: its parent's events still come
    }
    mStream = std::move(stream);
    return true;
}

// Takes effect at the next observe or restart; the current watches are kept.
void FSEventObserver::setCaps(std::size_t folders, std::size_t depth)
{
    folderCap = folders;
    depthCap = depth;
}

// Drops the stream and its watches; the timer keeps ticking and finds nothing to drain.
bool FSEventObserver::stop()
{
    mStream.reset();
    return true;
}

bool FSEventObserver::restart() { return observe(mPaths); }

std::size_t FSEventObserver::watchCount() const { return mStream ? mStream->watchCount() : 0; }

// Logs once per process through limitLogged. rescanRequested is set only the first time this
// observer meets the limit, since limitRescanSent is not cleared here.
void FSEventObserver::limitReached(const std::string& what)
{
    if (!limitLogged.exchange(true))
        logObserverLine(fmt::format("ERROR: {}. Raise fs.inotify.max_user_watches or fs.inotify.max_user_instances; "
                                    "until then folders that are not watched get no live updates.",
                                    what));
    // Once per observer: the listeners' rescan may restart the observer, which would meet the
    // same limit again.
    if (!limitRescanSent) rescanRequested = true;
    limitRescanSent = true;
}

// Run-loop callback: info is the observer passed at construction.
void FSEventObserver::tick(gs::plat::RunLoopTimer*, void* info)
{
    static_cast<FSEventObserver*>(info)->handleEvents();
}

void FSEventObserver::handleEvents()
{
    std::vector<fsevents::RawEvent> raw;
    if (mStream) {
        // A changed error text after draining shows a failure met during the drain, and it is
        // reported once.
        const std::string errorBefore = mStream->lastError();
        raw = mStream->drain();
        if (mStream->lastError() != errorBefore) {
            if (mStream->lastFailure() == fsevents::WatchFailure::Limit) limitReached(mStream->lastError());
            else logObserverLine(mStream->lastError());
        }
    }
    // Takes any pending rescan request, so a limit met in observe is delivered with the next tick
    // even without events.
    bool rescan = std::exchange(rescanRequested, false);
    if (raw.empty() && !rescan) return;
    std::vector<FileEvent> events = detail::classifyEvents(raw, mSymlinkMapping, rescan);
    // An event is dropped when isOwnWrite claims either of its paths.
    if (!mWithOwnEvents) {
        for (FileEvent& event : events) {
            if (event.kind == FileEvent::Dropped) continue;
            // Both ends are asked, so that both notes of an own rename are used up.
            const bool ownOld = fsevents::isOwnWrite(event.path);
            const bool ownNew = event.hasNewPath && fsevents::isOwnWrite(event.newPath);
            if (ownOld || ownNew) event.kind = FileEvent::Dropped;
        }
    }
    const bool anything = std::any_of(events.begin(), events.end(),
                                      [](const FileEvent& event) { return event.kind != FileEvent::Dropped; });
    // A batch of only dropped events, with no rescan, calls no listener.
    if (anything || rescan) deliver(events, rescan);
}

// Each listener in the snapshot that is still listed gets beginEvents, then every kept event in
// order, then endEvents(rescan). A listener added during the batch gets nothing of it.
void FSEventObserver::deliver(const std::vector<FileEvent>& events, bool rescan)
{
    // A listener may remove itself or another during the batch: each call asks the list again.
    const std::vector<Listener*> receivers = mListeners;
    const auto listening = [this](Listener* listener) {
        return std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end();
    };
    for (Listener* listener : receivers)
        if (listening(listener)) listener->beginEvents();
    for (const FileEvent& event : events) {
        if (event.kind == FileEvent::Dropped) continue;
        for (Listener* listener : receivers) {
            if (!listening(listener)) continue;
            // An exception from one listener's callback is logged and the other listeners still
            // get the event; beginEvents and endEvents are not guarded this way.
            try {
                switch (event.kind) {
                case FileEvent::Created: listener->fileCreated(event.path, event.isFolder); break;
                case FileEvent::Removed: listener->fileRemoved(event.path, event.isFolder); break;
                case FileEvent::Modified: listener->fileModified(event.path, event.isFolder); break;
                case FileEvent::Renamed: listener->fileRenamed(event.path, event.newPath, event.isFolder); break;
                case FileEvent::Moved: listener->fileMoved(event.path, event.newPath, event.isFolder); break;
                case FileEvent::Dropped: break;
                }
            } catch (const std::exception& error) {
                logObserverLine(
                    fmt::format("ERROR: Caught exception while handling file event [{}]: {}", eventText(event), error.what()));
            } catch (...) {
                logObserverLine(fmt::format("ERROR: Caught exception while handling file event [{}]: {}", eventText(event),
                                            "unknown exception"));
            }
        }
    }
    for (Listener* listener : receivers)
        if (listening(listener)) listener->endEvents(rescan);
}

}  // namespace GS_FilesystemObserver
