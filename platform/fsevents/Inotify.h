#pragma once
// Watching folder trees with inotify: every folder below a root gets its own watch, folders
// that appear later are watched as they are reported, and the raw events come back with their
// full paths. No thread: the owner drains the queue when it likes (drain never blocks).
//
// Threads: one owner thread per watcher.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace gs::plat::fsevents {

struct RawEvent {
    enum Kind : std::uint8_t { Created, Removed, Modified, MovedFrom, MovedTo, Overflow };
    Kind kind = Created;
    std::string path;           // absolute; empty for Overflow
    bool isFolder = false;
    std::uint32_t cookie = 0;   // pairs a MovedFrom with its MovedTo
};

class InotifyTree {
public:
    InotifyTree();
    ~InotifyTree();
    InotifyTree(const InotifyTree&) = delete;
    InotifyTree& operator=(const InotifyTree&) = delete;

    // False when the kernel gave no inotify instance (lastError() says why).
    bool valid() const noexcept { return fd >= 0; }
    // Watches `root` and every folder below it. False when a watch cannot be added (the
    // kernel's watch limit, a missing folder; lastError() says which); the watches added so far
    // stay.
    bool watchTree(const std::string& root);
    // Watches `root` and those of `folders` that lie below it, which the caller has just walked
    // (without following links), instead of listing the tree again. Failures as watchTree's.
    bool watchListed(const std::string& root, const std::vector<std::string>& folders);
    // The latest failure as one line: "file watch limit reached at <folder>: <reason>" or
    // "could not watch <folder>: <reason>"; empty before any. Folders added during drain that
    // fail set it too.
    const std::string& lastError() const noexcept { return error; }
    // Everything queued now, in the kernel's order. A folder that is created or moved in is
    // watched at once, and the entries already inside it are reported as created (they may
    // have appeared before the watch). A queue overflow arrives as one Overflow event.
    std::vector<RawEvent> drain();
    std::size_t watchCount() const noexcept { return folders.size(); }

private:
    bool watchFolder(const std::string& folder);
    void forgetBelow(const std::string& folder);
    void renameBelow(const std::string& from, const std::string& to);
    void watchNewTree(const std::string& folder, std::vector<RawEvent>& out);

    int fd = -1;
    std::string error;
    std::unordered_map<int, std::string> folders;  // watch descriptor -> folder path
};

}  // namespace gs::plat::fsevents
