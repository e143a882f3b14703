#pragma once
// WaveTableTree: the process-wide catalogue of wavetable files that every wavetable selector
// browses. It mirrors the product's wavetable folder as a tree of folders and files, built by
// one recursive scan, sorted for display and kept until a selector asks for a fresh scan.
//
// Only files whose extension is exactly ".wav", ".WAV", ".nlm" or ".NLM" are kept; folders that
// end up without any are left out. A folder lists its files first, then its sub-folders, each
// group in the name order: the name upper-cased byte by byte (ASCII only, whatever locale a host
// set), then canonically decomposed (NFD), compared byte by byte, ties broken by the raw name.
// A name that is not valid UTF-8 (Linux names are bytes) cannot be decomposed: such names come
// after the valid ones of their folder, by their raw bytes, so the order stays total.
//
// The folder tree is outside input: links are followed, but a link back to a folder on the path
// being scanned is skipped, nothing deeper than kMaxScanDepth folders below the root is entered,
// and an entry or folder that cannot be read is skipped with a log line.
//
// The same unit runs, once at load, the self-check of the framework's window functions
// (GS_Math.h): a window whose centre is not 1 or that is not symmetric is reported in the log.
//
// THREADS: the editor's thread only; the tree and its large-library flag are shared by every
// editor of the process on that thread, without a lock. The self-check runs at load.

#include "GS_View/GS_MenuItemId.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_Object.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class GS_ViewMan;
struct SFolderNames;

class WaveTableTree : public GS_Tree {
public:
    // A scan finding more folders or files than these switches the selectors' menus to their
    // two-part form for the rest of the process.
    static constexpr std::int32_t kLargeFolderCount = 120;
    static constexpr std::int32_t kLargeFileCount = 8000;
    // Folders below the root that are still entered.
    static constexpr std::int32_t kMaxScanDepth = 16;
    // The id of a tree node's menu item.
    static constexpr GS_MenuItemId kNodeCommand = GS_ViewControl::ownCommand(0);

    WaveTableTree() = default;
    WaveTableTree(std::string name, bool folder) : name(std::move(name)), folder(folder) {}
    // Deletes the later siblings one after the other (a folder of thousands of files is one long
    // chain), then, as every tree node does, the children.
    ~WaveTableTree() override;

    // "Wavetables" for the root (the node without a parent), else the node's own name.
    const char* getName() const override;
    // The root's absolute folder path, or a file or folder name.
    const std::string& getNodeName() const { return name; }
    bool isFolder() const { return folder; }
    WaveTableTree* firstChildNode() const { return static_cast<WaveTableTree*>(firstChild); }
    WaveTableTree* nextNode() const { return static_cast<WaveTableTree*>(nextSibling); }
    WaveTableTree* parentNode() const { return static_cast<WaveTableTree*>(parent); }

    // True for the extensions the scan keeps (compared case-sensitively).
    static bool isAcceptedFileName(std::string_view fileName);

    // Fills `node` from the folder at `path`: as the root its name becomes the absolute path and
    // both counters start at 0; a sub-folder takes the path's last component and logs
    // "%s <- %s". Adds the folders and files it keeps to the counters.
    static void scanFolder(WaveTableTree* node, const std::filesystem::path& path, bool isRoot,
                           std::int32_t& folderCount, std::int32_t& fileCount);

    // The root's name for the root, else the parent's full path joined with the name.
    static std::filesystem::path getFullPath(const WaveTableTree* node);
    // Empty for the root, the name for a child of the root, else the parent's relative path
    // joined with the name.
    static std::filesystem::path getRelativePath(const WaveTableTree* node);
    // The first node, depth first from `start` through its children, then its later siblings,
    // whose full path equals `path`; null when none does.
    static WaveTableTree* findByPath(WaveTableTree* start, const std::filesystem::path& path);

    // The files around `current` in a depth-first walk of the whole tree (folders skipped);
    // with no current node pass the root.
    struct Neighbours {
        WaveTableTree* first = nullptr;                // the first file of the tree
        WaveTableTree* last = nullptr;                 // the last file of the tree
        WaveTableTree* previous = nullptr;             // the last file before current
        WaveTableTree* lastOfEarlierFolder = nullptr;  // the last before current with another parent
        WaveTableTree* next = nullptr;                 // the first file after current
        WaveTableTree* firstOfLaterFolder = nullptr;   // the first after current with another parent
    };
    static Neighbours collectNeighbours(WaveTableTree* root, const WaveTableTree* current);

    // The small-library menu: `first` (and, with `includeSiblings`, every later sibling) into
    // menu `menu`: a folder with children as a submenu of all its children, anything else as a
    // checkable item of command 5 with the node as its data, checked for `current`.
    static void addMenuItems(WaveTableTree* first, std::int32_t menu, GS_ViewMan& viewMan,
                             const WaveTableTree* current, bool includeSiblings);
    // The large library's folder list: every folder with children from `first` (and its later
    // siblings), in tree order, as flat items of command 5 with the folder as data, checked when
    // it holds `current`.
    static void addFolderMenuItems(WaveTableTree* first, std::int32_t menu, GS_ViewMan& viewMan,
                                   const WaveTableTree* current, bool includeSiblings);

    // --- the process-wide tree ---------------------------------------------------------------
    // Makes sure the tree exists; with `force` the old tree goes and a new one is scanned. The
    // wavetable folder is the machine's, looked up and never created; without it the tree is a
    // bare root and one line is logged.
    static void rebuild(const SFolderNames& names, bool force);
    // The product's wavetable folder: the machine's, looked up and never created (the installer
    // makes it; users cannot write there).
    static std::optional<std::filesystem::path> findWavetableFolder(const SFolderNames& names);
    // The root; null until the first rebuild.
    static WaveTableTree* getRoot();
    // Set by a scan past kLargeFolderCount folders or kLargeFileCount files; never cleared.
    static bool isLargeLibrary();
    // Counts the trees built, so that a holder of node pointers can tell whether they are
    // still the current tree's.
    static std::uint32_t getGeneration();

private:
    struct ScanPath;
    // Marks `node` a folder named after the path's last component and logs "%s <- %s".
    static void nameSubFolder(WaveTableTree* node, const std::filesystem::path& path);
    static void scanInto(WaveTableTree* node, const std::filesystem::path& path, std::int32_t& folderCount,
                         std::int32_t& fileCount, ScanPath& scanPath);

    std::string name;
    bool folder = false;
};

// The window functions' self-check over the table `w` of 201 values of window `window` (an
// index of GS_math::kWindows): logs "Window center not 1, but %.10f instead" or the first
// asymmetric pair, each followed by the window's ALERT line, and answers false; true when the
// table passes.
bool checkWindowTable(std::size_t window, const float* w);
// Computes every window over 201 points and checks each in turn; stops at the first failure.
bool checkWindowFunctions();
