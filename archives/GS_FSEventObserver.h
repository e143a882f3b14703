#pragma once
// The file-system observer: the observed folder trees are walked once, following links to folders
// (each real folder once, so a link back into the tree ends the descent; as in the preset walk,
// none into or above an observed tree nor into a kernel file system such as /proc:
// platform/folders/FolderLinks.h), and every folder found is watched through platform/fsevents. A
// run-loop timer of the creating thread drains the collected events every `latency` seconds (at
// least 50 ms, so that a file's creation and its first write arrive together) and classifies them:
// - ".DS_Store" and the hidden temporary files of replacing writes are left out, except the
//   rename that puts such a file in place;
// - a new file that is still empty is not reported, nor one found gone when its batch is read
//   (its removal comes in the next batch) or found a folder; those gone, those replaced by
//   folders and those written and empty again are counted, in one line each per batch; a
//   creation and a modification of one path arrive as the creation;
// - a path both created and removed within one batch (deleted and made again, or made and
//   deleted again) arrives as created when it exists when the batch is read, else as removed;
// - renames are paired: one departure and one arrival in one folder give fileRenamed, pairs
//   with the same name in different folders fileMoved, anything else a rescan request;
// - changes the process made itself (the own-writes registry, platform/fsevents/OwnWrites.h)
//   are not delivered unless the observer was made with own events;
// - a queue overflow, a watched root removed or moved, or the watch limit reached ask for a
//   rescan; events that carry no item change likewise.
// Every listener call is guarded: an exception is logged with the event and the others still
// hear it.
//
// Limits: at most 10,000 watched folders per observer and link chains at most 64 folders deep;
// the process's one inotify instance is shared by every observer. Reaching the kernel's limits
// is logged once per process (naming fs.inotify.max_user_watches and max_user_instances) and
// asks the listeners for one rescan; the folders not watched get no live updates.
//
// Threads: create, use and delete the observer on one thread, the one whose run loop delivers.
// The own-writes registry (platform/fsevents/OwnWrites.h) works from any thread.

#include "archives/GS_FilesystemObserver.h"
#include "platform/fsevents/Inotify.h"
#include "platform/fsevents/OwnWrites.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gs::plat {
class RunLoop;
class RunLoopTimer;
}  // namespace gs::plat

namespace GS_FilesystemObserver {

inline constexpr std::size_t kObservedFolderCap = 10'000;
inline constexpr std::size_t kLinkDepthCap = 64;

// The names of the set event flags, lowest bit first, joined by ", "; bits without a name are
// logged and left out.
std::string describeEventFlags(std::uint32_t flags);

namespace detail {

// (real path, link path) of the links to folders found below the observed paths, in walk order.
using SymlinkMapping = std::vector<std::pair<std::string, std::string>>;

struct WalkedFolder {
    std::string path;      // as the walk reached it
    std::string realPath;  // canonical
    bool isLink = false;
    bool seenBefore = false;  // its real folder was reached before: not entered again
};

struct LinkWalk {
    std::vector<WalkedFolder> folders;  // breadth first
    std::string error;                  // a failed status or listing ends the walk
    bool capped = false;                // the folder or depth cap ended part of the walk
};

// Walks the folder trees below `paths` breadth first, following links to folders; appends each
// link whose real folder was not reached before to `mapping`.
LinkWalk getSymLinkPathsAndUpdateMapping(const std::vector<std::string>& paths, SymlinkMapping& mapping,
                                         std::size_t folderCap = kObservedFolderCap,
                                         std::size_t depthCap = kLinkDepthCap);

// `path` with the real path of the first mapping pair that begins it (whole parts) replaced by
// the pair's link path.
std::string mapPath(const std::string& path, const SymlinkMapping& mapping);

// One batch as listener calls (before the own-writes registry is asked). `rescan` is set when
// some event could not be resolved.
std::vector<FileEvent> classifyEvents(const std::vector<gs::plat::fsevents::RawEvent>& events,
                                      const SymlinkMapping& mapping, bool& rescan);

}  // namespace detail

class FSEventObserver : public Observer {
public:
    // `withOwnEvents` false: changes this process noted as its own are not delivered.
    FSEventObserver(double latency, bool withOwnEvents);
    ~FSEventObserver() override;
    FSEventObserver(const FSEventObserver&) = delete;
    FSEventObserver& operator=(const FSEventObserver&) = delete;

    bool observe(const std::vector<std::string>& paths) override;
    bool stop() override;
    bool restart() override;

    // Smaller budgets than kObservedFolderCap and kLinkDepthCap, from the next observe on.
    void setCaps(std::size_t folders, std::size_t depth);

    // Watches in use (one per folder); 0 when stopped.
    std::size_t watchCount() const;
    bool isRunning() const { return mStream != nullptr; }

private:
    static void tick(gs::plat::RunLoopTimer* timer, void* info);
    void handleEvents();
    void deliver(const std::vector<FileEvent>& events, bool rescan);
    // Logs the kernel's limit once per process and asks the listeners for one rescan, once.
    void limitReached(const std::string& what);

    std::unique_ptr<gs::plat::fsevents::InotifyTree> mStream;
    double mLatency;
    bool mWithOwnEvents;
    std::vector<std::string> mPaths;
    detail::SymlinkMapping mSymlinkMapping;
    std::size_t folderCap = kObservedFolderCap;
    std::size_t depthCap = kLinkDepthCap;
    bool rescanRequested = false;
    bool limitRescanSent = false;
    std::shared_ptr<gs::plat::RunLoop> loop;
    std::unique_ptr<gs::plat::RunLoopTimer> timer;
};

}  // namespace GS_FilesystemObserver
