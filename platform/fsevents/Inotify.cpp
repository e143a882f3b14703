/*
 * Turns the kernel's inotify events into per-path event records for each InotifyTree, through one
 * inotify descriptor the whole process shares. SharedInstance owns that descriptor, the list of
 * enrolled trees and, for each watch descriptor, the trees that use it; all of this is guarded by
 * one mutex. A tree enrols when it is built and leaves when it is destroyed. drain() asks the
 * instance to read the whole queue, which copies each event into the pending list of every tree
 * that uses its watch. drain() then maps the masks to flags, merges them per path with Collected,
 * and adds, renames or drops watches as folders appear, move or go.
 */
#include "platform/fsevents/Inotify.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace gs::plat::fsevents {

namespace {

// No IN_ATTRIB: metadata-only changes would make every touch of a file an event nobody can
// act on.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// True for the folder itself or any path under it: "/a/b/c" is below "/a/b", while "/a/bc" is not,
// because the next character must be '/'.
bool below(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// lstat does not follow the link, so only the entry itself is judged; a path that is already gone
// yields 0.
std::uint32_t symlinkFlag(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) ? kItemIsSymlink : 0;
}

// The per-path records of one drain, in the order the paths first appeared.
class Collected {
public:
    void add(const std::string& path, std::uint32_t flags)
    {
        // The value stored is the record's position in `events`, so a path's flags keep the place
        // where it first appeared. A create followed by a close-write gives one record with 0x100
        // | 0x1000.
        const auto [found, added] = index.try_emplace(path, events.size());
        if (added) events.push_back({path, flags});
        else events[found->second].flags |= flags;
    }
    // The index is left stale, so each Collected serves exactly one drain.
    std::vector<RawEvent> take() { return std::move(events); }

private:
    std::vector<RawEvent> events;
    std::unordered_map<std::string, std::size_t> index;
};

}  // namespace

// The process's one inotify instance and which trees use each of its watches.
class SharedInstance {
public:
    static SharedInstance& get()
    {
        static auto* instance = new SharedInstance;  // lives as long as the process
        return *instance;
    }

    // The descriptor, opened at the first use (and again after a failed attempt); -1 with the
    // reason in `code`.
    int descriptor(int& code)
    {
        const std::lock_guard guard(lock);
        return openLocked(code);
    }

    // inotify returns the existing descriptor when the same folder is watched again on the one
    // instance. Several trees can therefore share a wd, and a tree that adds the same folder twice
    // is listed once.
    int addWatch(const std::string& folder, InotifyTree* tree, int& code)
    {
        const std::lock_guard guard(lock);
        if (openLocked(code) < 0) return -1;
        const int wd = inotify_add_watch(fd, folder.c_str(), kWatchMask);
        if (wd < 0) {
            code = errno;
            return -1;
        }
        auto& using_ = users[wd];
        if (std::find(using_.begin(), using_.end(), tree) == using_.end()) using_.push_back(tree);
        return wd;
    }

    // The tree no longer uses `wd`; the last user's release removes the watch.
    void release(int wd, InotifyTree* tree)
    {
        const std::lock_guard guard(lock);
        releaseLocked(wd, tree);
    }

    void enrol(InotifyTree* tree)
    {
        const std::lock_guard guard(lock);
        trees.push_back(tree);
    }

    // Releasing every watch and delisting the tree under one lock means no later pump can push
    // events into a destroyed tree.
    void leave(InotifyTree* tree)
    {
        const std::lock_guard guard(lock);
        for (const auto& [wd, folder] : tree->folders) releaseLocked(wd, tree);
        std::erase(trees, tree);
    }

    // Reads the whole queue and hands each event to the trees that watch its folder; then gives
    // `tree` what it was handed.
    std::vector<InotifyTree::Pending> take(InotifyTree* tree)
    {
        const std::lock_guard guard(lock);
        pumpLocked();
        // The tree's pending list is swapped out empty, so each event is handed to it only once.
        return std::exchange(tree->pending, {});
    }

private:
    // Reopening is tried on every call while fd is still -1. `code` is written only when an open
    // is attempted; once fd is open it is left as the caller set it.
    int openLocked(int& code)
    {
        if (fd < 0) {
            fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            code = fd < 0 ? errno : 0;
        }
        return fd;
    }

    // A wd the kernel already dropped (IN_IGNORED, see pumpLocked) is no longer in `users`, so it
    // is skipped without calling inotify_rm_watch.
    void releaseLocked(int wd, InotifyTree* tree)
    {
        const auto found = users.find(wd);
        if (found == users.end()) return;
        std::erase(found->second, tree);
        if (!found->second.empty()) return;
        users.erase(found);
        inotify_rm_watch(fd, wd);
    }

    void pumpLocked()
    {
        if (fd < 0) return;
        // Aligned so the headers read from the buffer are properly aligned for inotify_event.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = read(fd, buffer, sizeof buffer);
            // With IN_NONBLOCK an empty queue ends the loop. So do a read error and a zero-length
            // read.
            if (length <= 0) break;  // EAGAIN: the queue is empty
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Each record is its header followed by `len` bytes of NUL-padded name. The next
                // record starts right after those bytes.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                InotifyTree::Pending pending{event->wd, event->mask, event->cookie,
                                             event->len > 0 ? std::string(event->name) : std::string()};
                // An overflow event belongs to no watch, so every enrolled tree gets a copy.
                if (event->mask & IN_Q_OVERFLOW) {
                    for (InotifyTree* tree : trees) tree->pending.push_back(pending);
                    continue;
                }
                const auto found = users.find(event->wd);
                if (found == users.end()) continue;
                for (InotifyTree* tree : found->second) tree->pending.push_back(pending);
                // The trees still receive IN_IGNORED, so they can drop the folder. Erasing the
                // entry here keeps later releases from removing a descriptor the kernel already
                // freed.
                if (event->mask & IN_IGNORED) users.erase(found);  // the kernel dropped the watch
            }
        }
    }

    std::mutex lock;
    int fd = -1;
    std::unordered_map<int, std::vector<InotifyTree*>> users;
    std::vector<InotifyTree*> trees;
};

InotifyTree::InotifyTree(std::size_t folderCap) : folderCap(folderCap)
{
    SharedInstance::get().enrol(this);
    // When the instance cannot be opened, descriptor() is called again only to learn the errno,
    // because valid() discards it.
    if (!valid()) {
        int code = 0;
        SharedInstance::get().descriptor(code);
        fail(WatchFailure::NoInstance, std::string("file watching unavailable: ") + std::strerror(code));
    }
}

InotifyTree::~InotifyTree()
{
    SharedInstance::get().leave(this);
}

bool InotifyTree::valid() const noexcept
{
    int code = 0;
    return SharedInstance::get().descriptor(code) >= 0;
}

void InotifyTree::fail(WatchFailure kind, std::string text)
{
    failure = kind;
    error = std::move(text);
}

bool InotifyTree::watchFolder(const std::string& folder, bool isRoot)
{
    // The cap is checked before any kernel call. With folderCap 2 and two folders already held,
    // the third fails as Limit.
    if (folders.size() >= folderCap) {
        fail(WatchFailure::Limit, "file watch limit reached at " + folder + ": more than " + std::to_string(folderCap) +
                                      " folders watched");
        return false;
    }
    int code = 0;
    const int wd = SharedInstance::get().addWatch(folder, this, code);
    if (wd < 0) {
        // Running out of watches or descriptors counts as a limit; any other errno counts as
        // Other.
        const bool limit = code == ENOSPC || code == EMFILE || code == ENFILE;
        fail(limit ? WatchFailure::Limit : WatchFailure::Other,
             (limit ? "file watch limit reached at " : "could not watch ") + folder + ": " + std::strerror(code));
        return false;
    }
    folders[wd] = folder;
    // Passing false for a folder that is already a root leaves its root mark as it was.
    if (isRoot) roots[wd] = true;
    return true;
}

void InotifyTree::forgetBelow(const std::string& folder)
{
    for (auto it = folders.begin(); it != folders.end();) {
        if (below(it->second, folder)) {
            SharedInstance::get().release(it->first, this);
            roots.erase(it->first);
            // erase returns the next iterator, so removing entries during the walk is sound.
            it = folders.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyTree::renameBelow(const std::string& from, const std::string& to)
{
    for (auto& [wd, folder] : folders)
        if (below(folder, from)) folder = to + folder.substr(from.size());
}

void InotifyTree::watchNewTree(const std::string& folder, std::vector<std::pair<std::string, std::uint32_t>>& out)
{
    // When the folder cannot be watched, nothing inside it is listed, and lastError() says why.
    if (!watchFolder(folder, false)) return;
    std::error_code failed;
    std::filesystem::directory_iterator it(folder, failed);
    for (; !failed && it != std::filesystem::directory_iterator(); it.increment(failed)) {
        const bool isLink = it->is_symlink(failed);
        // The error from these tests also ends the loop. Symlinked folders are reported but never
        // entered, so link cycles cannot recurse forever.
        const bool isFolder = !isLink && it->is_directory(failed);
        out.emplace_back(it->path().string(),
                         kItemCreated | (isFolder ? kItemIsDir : kItemIsFile) | (isLink ? kItemIsSymlink : 0));
        if (isFolder) watchNewTree(it->path().string(), out);
    }
}

std::vector<RawEvent> InotifyTree::drain()
{
    Collected out;
    std::vector<std::pair<std::string, std::uint32_t>> inside;
    std::unordered_map<std::uint32_t, std::string> movedFolders;  // cookie -> old path
    for (const Pending& event : SharedInstance::get().take(this)) {
        if (event.mask & IN_Q_OVERFLOW) {
            // A dropped queue may have lost anything, so each root is marked for a rescan. A tree
            // with no roots gets a single record with an empty path.
            for (const auto& [wd, isRoot] : roots) out.add(folders[wd], kMustScanSubDirs);
            if (roots.empty()) out.add({}, kMustScanSubDirs);
            continue;
        }
        const auto folder = folders.find(event.wd);
        // Events for watches this tree has already dropped are ignored.
        if (folder == folders.end()) continue;
        if (event.mask & IN_IGNORED) {
            roots.erase(event.wd);
            folders.erase(folder);
            continue;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // A non-root folder's own removal also appears as IN_DELETE in its parent, so only
            // roots are reported here.
            if (roots.count(event.wd) != 0) out.add(folder->second, kRootChanged | kItemIsDir);
            continue;
        }
        // Events without a name concern the watched folder itself and carry nothing more here.
        if (event.name.empty()) continue;
        const std::string path = folder->second + "/" + event.name;
        const bool isFolder = (event.mask & IN_ISDIR) != 0;
        const std::uint32_t kind = isFolder ? kItemIsDir : kItemIsFile;
        if (event.mask & IN_CREATE) {
            out.add(path, kItemCreated | kind | symlinkFlag(path));
            if (isFolder) {
                inside.clear();
                // The new folder's contents are watched and reported as created, because they may
                // have appeared before its watch existed.
                watchNewTree(path, inside);
                for (const auto& [each, flags] : inside) out.add(each, flags);
            }
        } else if (event.mask & IN_DELETE) {
            out.add(path, kItemRemoved | kind);
        } else if (event.mask & IN_CLOSE_WRITE) {
            out.add(path, kItemModified | kind);
        } else if (event.mask & IN_MOVED_FROM) {
            out.add(path, kItemRenamed | kind);
            // The cookie pairs this event with its IN_MOVED_TO. The pairing lasts only for this
            // drain.
            if (isFolder) movedFolders[event.cookie] = path;
        } else if (event.mask & IN_MOVED_TO) {
            out.add(path, kItemRenamed | kind | symlinkFlag(path));
            if (!isFolder) continue;
            // The watches below a folder moved within the tree follow it at once, so that later
            // events carry the new paths; a folder moved in is watched.
            const auto from = movedFolders.find(event.cookie);
            if (from != movedFolders.end()) {
                renameBelow(from->second, path);
                movedFolders.erase(from);
            } else {
                inside.clear();
                watchNewTree(path, inside);
                for (const auto& [each, flags] : inside) out.add(each, flags);
            }
        }
    }
    // Folders moved out of the tree take their watches with them.
    for (const auto& [cookie, folder] : movedFolders) forgetBelow(folder);
    return out.take();
}

}  // namespace gs::plat::fsevents
