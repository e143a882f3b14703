#pragma once
// The folder walk that the full scan and the folder-cache rebuild share, written as a loop over
// a stack of open folders rather than as a recursion, so that it can stop after any entry and go
// on later: the rebuild runs on the main thread in slices of a tick's share, and a library of a
// hundred thousand presets would otherwise hold the host's interface for the whole listing.
//
// Threads: its owner's (the scan thread for the full scan, the main thread for the rebuild).

#include "presets/GS_PresetDatabase.h"

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace GS_Presets {

class Database::Impl::FolderWalk {
public:
    static constexpr std::uint64_t noDeadline = std::numeric_limits<std::uint64_t>::max();

    // Walks below nodes of the tree whose root is `loopGuard` (the folders already in it are not
    // walked again through links); with scanFiles, every preset file found is appended to the
    // Impl's pendingFiles.
    FolderWalk(Impl& impl, bool scanFiles, const FolderCacheNode& loopGuard);

    // Adds a node for the root folder `folder` below `parent` (unless it is unreadable) and walks
    // it next; its files belong to the root (rootFsPath, rootDbPath). Below it, a link is
    // followed only to a folder outside and beside every root folder, on a file system of the
    // user's (gs::plat::judgeFolderLink), and a folder reached through links only once.
    void enter(FolderCacheNode& parent, const boost::filesystem::path& folder, const std::string& dbPath,
               const std::string& rootFsPath, const std::string& rootDbPath);
    // Walks the entries in the file system's order until none is left (true) or, after an entry,
    // the monotonic clock has reached `deadline` (false). Ends the walk when abortScan is set.
    bool advance(std::uint64_t deadline = noDeadline);
    // The directory entries looked at so far.
    std::uint64_t entries() const { return entryCount; }
    // The links not followed because they lead into or above a root folder, or into a kernel
    // file system.
    int linksLeftOut() const { return leftOut; }
    // The folders entered so far that were reached without following a link: what a watch of
    // the same trees that never follows links watches.
    const std::vector<std::string>& unlinkedFolders() const { return unlinked; }

private:
    struct Frame {
        FolderCacheNode* node;  // stays put: only the top frame's node gains children
        // The standard library's listing keeps each entry's kind as the file system gives it
        // with the names, where Boost's reads the status of every entry.
        std::filesystem::directory_iterator entry;
        std::error_code failure;  // of the step past the last entry taken
        bool viaLink;             // this folder or one above it is a link
    };

    // How the walk reached a folder.
    enum class Reached { AsRoot, Plainly, BelowLink };
    void descend(FolderCacheNode& parent, const boost::filesystem::path& folder, const std::string& dbPath,
                 Reached reached);
    void endFolder(std::size_t depth, const std::exception& failure);

    Impl& impl;
    const bool scanFiles;
    std::string rootFsPath, rootDbPath;
    std::vector<std::string> canonicalRoots;     // of every root folder of the Impl and of enter
    std::unordered_set<std::string> walked;      // canonical paths of the folders walked so far
    std::vector<Frame> frames;
    std::vector<std::string> unlinked;
    std::uint64_t entryCount = 0;
    int leftOut = 0;
};

// A rebuild of the folder cache under way on the main thread. Its tree is built aside: the
// caches keep the last complete tree until the new one is stored.
struct Database::Impl::FolderCacheRebuild {
    explicit FolderCacheRebuild(Impl& impl) : walk(impl, false, tree) {}

    FolderCacheNode tree;
    FolderWalk walk;
    std::size_t nextRoot = 0;  // the root folders before it are walked or being walked
};

}  // namespace GS_Presets
