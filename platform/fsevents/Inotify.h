#pragma once
// Watching folders with inotify, reported the way the desktop's file-system event streams report:
// one record per path with the event flags that path collected since the last drain, OR-ed
// together, in the order the paths first appeared. The owner decides which folders to watch
// (watchFolder); folders that appear later below a watched one are watched as they are reported,
// and the entries already inside them are reported as created (they may have appeared before the
// watch).
//
// The process has one inotify instance, shared by every tree: the kernel allows a user 128 of
// them, shared with every other program. The instance's queue is read by whichever tree drains
// first and each event handed to the trees that watch its folder.
//
// Threads: a tree belongs to one owner thread; several trees on several threads may share the
// instance (it takes its own lock).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace gs::plat::fsevents {

// The event flags, with the desktop's values, that this layer sets.
inline constexpr std::uint32_t kMustScanSubDirs = 0x1;
inline constexpr std::uint32_t kRootChanged = 0x20;
inline constexpr std::uint32_t kItemCreated = 0x100;
inline constexpr std::uint32_t kItemRemoved = 0x200;
inline constexpr std::uint32_t kItemRenamed = 0x800;
inline constexpr std::uint32_t kItemModified = 0x1000;
inline constexpr std::uint32_t kItemIsFile = 0x10000;
inline constexpr std::uint32_t kItemIsDir = 0x20000;
inline constexpr std::uint32_t kItemIsSymlink = 0x40000;

struct RawEvent {
    std::string path;         // absolute, as the watched folder was given; a root for MustScanSubDirs
    std::uint32_t flags = 0;  // every flag the path collected
};

// Why a watch could not be had.
enum class WatchFailure { None, NoInstance, Limit, Other };

class InotifyTree {
public:
    // At most `folderCap` folders are watched; beyond them watchFolder fails as at the kernel's
    // limit.
    explicit InotifyTree(std::size_t folderCap);
    ~InotifyTree();
    InotifyTree(const InotifyTree&) = delete;
    InotifyTree& operator=(const InotifyTree&) = delete;

    // False when the process has no inotify instance (lastError() says why); asked again at the
    // next tree.
    bool valid() const noexcept;
    // Watches one folder (not what lies below it). A root's own removal or move is reported as
    // RootChanged. False when the watch cannot be added; lastFailure() and lastError() say why:
    // "file watch limit reached at <folder>: <reason>" or "could not watch <folder>: <reason>".
    bool watchFolder(const std::string& folder, bool isRoot);
    const std::string& lastError() const noexcept { return error; }
    WatchFailure lastFailure() const noexcept { return failure; }
    // Everything that arrived for this tree since the last drain. A queue the kernel had to drop
    // arrives as MustScanSubDirs. Never blocks.
    std::vector<RawEvent> drain();
    std::size_t watchCount() const noexcept { return folders.size(); }

private:
    friend class SharedInstance;
    struct Pending {
        int wd;
        std::uint32_t mask;
        std::uint32_t cookie;
        std::string name;
    };
    void forgetBelow(const std::string& folder);
    void renameBelow(const std::string& from, const std::string& to);
    void watchNewTree(const std::string& folder, std::vector<std::pair<std::string, std::uint32_t>>& out);
    void fail(WatchFailure kind, std::string text);

    std::size_t folderCap;
    std::string error;
    WatchFailure failure = WatchFailure::None;
    std::unordered_map<int, std::string> folders;  // watch descriptor -> folder path
    std::unordered_map<int, bool> roots;            // watch descriptors of roots
    std::vector<Pending> pending;                   // handed over by the shared instance
};

}  // namespace gs::plat::fsevents
