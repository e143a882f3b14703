/*
 * Scans the wavetable folder into one process-wide tree of WaveTableTree nodes and answers
 * questions about it: lookup by path, the neighbours of a file, and menu items for the whole tree
 * or only its folders. rebuild replaces the root, bumps a generation counter and marks the library
 * large when the scan's counts pass the limits. scanInto reads each folder, keeps files with an
 * accepted extension and folders that end up non-empty, sorts both and links files before folders
 * under the parent. A ScanPath carried through the recursion stops link loops and overly deep
 * nesting. The file also checks the shared window functions for a centre of 1 and symmetry, once
 * at load.
 */
#include "GS_View/Controls/text/GS_WavetableTree.h"

#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Math.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns the whole tree; rebuild is the only code here that replaces it, and every node pointer
// handed out dies with it.
std::unique_ptr<WaveTableTree> treeRoot;
// Set by rebuild when a scan finds more than kLargeFolderCount folders or kLargeFileCount files.
bool largeLibrary = false;
// Bumped each time rebuild replaces the root, even when no folder is found, so a holder of node
// pointers can tell they belong to a discarded tree.
std::uint32_t treeGeneration = 0;

// A node waiting to be sorted, with its order key computed once.
struct Candidate {
    std::unique_ptr<WaveTableTree> node;
    std::string key;  // upper-cased and decomposed; empty for a name that is not UTF-8
    bool decomposed = false;
};

// Computes the sort key once per node, so the sort's many comparisons do no string work.
Candidate makeCandidate(std::unique_ptr<WaveTableTree> node)
{
    Candidate candidate{std::move(node), {}, false};
    std::string upper = candidate.node->getNodeName();
    // Byte by byte, as the classic locale upper-cases: bytes of multi-byte characters stay.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Decomposition may grow a name to a few times its length; nothing is cut below this.
    candidate.decomposed = GS_STD::truncateUTF8(candidate.key, upper, upper.size() * 4 + 16) >= 0;
    return candidate;
}

// Names with a decomposed key come first, ordered by key and then by raw name; the rest follow,
// ordered by raw bytes. For example "abc" and "ABC" share the key "ABC", so the raw comparison
// puts "ABC" before "abc".
bool comesBefore(const Candidate& a, const Candidate& b)
{
    if (a.decomposed != b.decomposed) return a.decomposed;
    if (a.decomposed && a.key != b.key) return a.key < b.key;
    return a.node->getNodeName() < b.node->getNodeName();
}

// Sorts `nodes` and links them after the current last child of `parent`, answering the new
// last child. Linked here rather than by addChild, which would walk the chain for every file.
WaveTableTree* appendSorted(WaveTableTree* parent, WaveTableTree* last, std::vector<Candidate>& nodes)
{
    std::sort(nodes.begin(), nodes.end(), comesBefore);
    for (Candidate& candidate : nodes) {
        // Ownership passes to the sibling chain here; the destructor frees later siblings from
        // there.
        WaveTableTree* node = candidate.node.release();
        node->parent = parent;
        node->previousSibling = last;
        if (last != nullptr)
            last->nextSibling = node;
        else
            parent->firstChild = node;
        last = node;
    }
    return last;
}

}  // namespace

// The folders from the root down to the one being scanned.
struct WaveTableTree::ScanPath {
    // A folder's identity, to notice a link leading back to a folder being scanned.
    struct FolderId {
        // Device and inode together identify a folder, whatever path or link reached it.
        dev_t device;
        ino_t inode;
        bool operator==(const FolderId&) const = default;
    };
    std::vector<FolderId> folders;
    std::int32_t depth = 0;

    // The scan starts at `path`: a link back to it is a loop too.
    explicit ScanPath(const fs::path& path)
    {
        struct stat status {};
        // If the start cannot be stat'ed it is not recorded, so a link back to it is not caught by
        // this entry.
        if (::stat(path.c_str(), &status) == 0) folders.push_back({status.st_dev, status.st_ino});
    }
};

// Fills `node` from `path` and adds what it keeps to both counts. Only folders that end up with
// children are counted and kept, so a folder with no accepted files anywhere below it disappears.
void WaveTableTree::scanInto(WaveTableTree* node, const fs::path& path, std::int32_t& folderCount,
                             std::int32_t& fileCount, ScanPath& scanPath)
{
    std::vector<Candidate> files;
    std::vector<Candidate> folders;
    std::error_code error;
    // The non-throwing form: an unreadable folder logs and leaves `node` childless, and its parent
    // then drops it.
    fs::directory_iterator it(path, error);
    if (error) {
        GS_STD::printf("Wavetable folder %s skipped: %s", path.c_str(), error.message().c_str());
        return;
    }
    // increment(error) does not throw; on an error the loop breaks and keeps the entries read so
    // far.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            GS_STD::printf("Wavetable folder %s not read to its end: %s", path.c_str(), error.message().c_str());
            break;
        }
        const fs::path& entryPath = it->path();
        struct stat status {};
        // stat follows links, so a link to a folder is scanned as a folder, which is why the
        // ancestor check below is needed.
        if (::stat(entryPath.c_str(), &status) != 0) {
            GS_STD::printf("Wavetable entry %s skipped: its status cannot be read", entryPath.c_str());
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            const ScanPath::FolderId id{status.st_dev, status.st_ino};
            // Only ancestors are compared, so the same folder reached through two separate links
            // elsewhere is scanned under each.
            if (std::find(scanPath.folders.begin(), scanPath.folders.end(), id) != scanPath.folders.end()) {
                GS_STD::printf("Wavetable folder %s skipped: it leads back to a folder above it", entryPath.c_str());
                continue;
            }
            if (scanPath.depth >= WaveTableTree::kMaxScanDepth) {
                GS_STD::printf("Wavetable folder %s skipped: deeper than %d folders", entryPath.c_str(),
                               WaveTableTree::kMaxScanDepth);
                continue;
            }
            auto child = std::make_unique<WaveTableTree>();
            // The id and depth are pushed before the recursion and popped after it, so the stack
            // always matches the folders from the start down to this entry.
            scanPath.folders.push_back(id);
            ++scanPath.depth;
            nameSubFolder(child.get(), entryPath);
            scanInto(child.get(), entryPath, folderCount, fileCount, scanPath);
            --scanPath.depth;
            scanPath.folders.pop_back();
            if (child->firstChild != nullptr) folders.push_back(makeCandidate(std::move(child)));
        } else {
            // Anything that is not a folder is judged by its name alone.
            std::string fileName = entryPath.filename().string();
            if (WaveTableTree::isAcceptedFileName(fileName))
                files.push_back(makeCandidate(std::make_unique<WaveTableTree>(std::move(fileName), false)));
        }
    }
    // Files are linked first and folders after them, each group sorted on its own.
    WaveTableTree* last = appendSorted(node, nullptr, files);
    appendSorted(node, last, folders);
    folderCount += static_cast<std::int32_t>(folders.size());
    fileCount += static_cast<std::int32_t>(files.size());
}

namespace {

// Depth first from `node` through its children, then its later siblings; `parentPath` is the
// full path of `node`'s parent.
WaveTableTree* findFrom(WaveTableTree* node, const fs::path& parentPath, const fs::path& path)
{
    for (; node != nullptr; node = node->nextNode()) {
        // The root's name is its absolute path, so each full path is built from that path
        // downward.
        const fs::path full = node->parent == nullptr ? fs::path(node->getNodeName()) : parentPath / node->getNodeName();
        if (full == path) return node;
        if (WaveTableTree* found = findFrom(node->firstChildNode(), full, path)) return found;
    }
    return nullptr;
}

// Walks the whole tree in menu order; `passed` flips at `current`. With folders A{a1,a2} and B{b1}
// and current a2: previous is a1, lastOfEarlierFolder stays null because a1 shares a2's folder,
// next and firstOfLaterFolder are b1, first is a1 and last is b1.
void collectFrom(WaveTableTree* node, const WaveTableTree* current, bool& passed, WaveTableTree::Neighbours& out)
{
    for (; node != nullptr; node = node->nextNode()) {
        if (node == current) passed = true;
        // Only files count as neighbours; folders and the root are passed through.
        if (!node->isFolder() && node->parent != nullptr) {
            if (out.first == nullptr) out.first = node;
            out.last = node;
            // With no current file, every file counts as being in another folder.
            const bool otherFolder = current == nullptr || node->parent != current->parent;
            if (!passed) {
                out.previous = node;
                if (otherFolder) out.lastOfEarlierFolder = node;
            } else if (node != current) {
                if (out.next == nullptr) out.next = node;
                if (otherFolder && out.firstOfLaterFolder == nullptr) out.firstOfLaterFolder = node;
            }
        }
        collectFrom(node->firstChildNode(), current, passed, out);
    }
}

bool holdsNode(const WaveTableTree* folder, const WaveTableTree* node)
{
    // Direct children only; a file in a nested folder does not mark its grandparent.
    return node != nullptr && node->parent == folder;
}

}  // namespace

// Later siblings are deleted one at a time, each with its nextSibling cleared first, so a folder
// holding thousands of files does not recurse once per file.
WaveTableTree::~WaveTableTree()
{
    GS_Tree* next = nextSibling;
    nextSibling = nullptr;
    while (next != nullptr) {
        GS_Tree* after = next->nextSibling;
        next->nextSibling = nullptr;
        delete next;
        next = after;
    }
}

// The root stores the absolute folder path as its name but shows a fixed label.
const char* WaveTableTree::getName() const { return parent == nullptr ? "Wavetables" : name.c_str(); }

// The match is exact and case-sensitive: "a.b.wav" and "X.WAV" pass, ".wav" (a leading dot) and
// "x.Wav" do not.
bool WaveTableTree::isAcceptedFileName(std::string_view fileName)
{
    // The extension as the path library takes it: from the last dot, never a leading dot.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = fileName.substr(dot);
    return extension == ".wav" || extension == ".WAV" || extension == ".nlm" || extension == ".NLM";
}

// Only a root scan resets the counts; a subfolder scan adds to the caller's counts.
void WaveTableTree::scanFolder(WaveTableTree* node, const fs::path& path, bool isRoot, std::int32_t& folderCount,
                               std::int32_t& fileCount)
{
    if (node == nullptr) return;
    if (isRoot) {
        std::error_code error;
        const fs::path absolute = fs::absolute(path, error);
        // If the absolute form cannot be had, the path as given is kept.
        node->name = (error ? path : absolute).string();
        node->folder = true;
        folderCount = 0;
        fileCount = 0;
    } else {
        nameSubFolder(node, path);
    }
    ScanPath scanPath(path);
    scanInto(node, path, folderCount, fileCount, scanPath);
}

void WaveTableTree::nameSubFolder(WaveTableTree* node, const fs::path& path)
{
    node->name = path.filename().string();
    node->folder = true;
    GS_STD::printf("%s <- %s", node->name.c_str(), path.c_str());
}

// For root "/w", folder "Pads" and file "soft.wav" this gives "/w/Pads/soft.wav".
fs::path WaveTableTree::getFullPath(const WaveTableTree* node)
{
    if (node == nullptr) return {};
    if (node->parent == nullptr) return fs::path(node->name);
    return getFullPath(node->parentNode()) / node->name;
}

// Same example: "Pads/soft.wav". The root itself gives an empty path.
fs::path WaveTableTree::getRelativePath(const WaveTableTree* node)
{
    if (node == nullptr || node->parent == nullptr) return {};
    if (node->parent->parent == nullptr) return fs::path(node->name);
    return getRelativePath(node->parentNode()) / node->name;
}

WaveTableTree* WaveTableTree::findByPath(WaveTableTree* start, const fs::path& path)
{
    if (start == nullptr) return nullptr;
    // Passing the start's parent path lets findFrom build the same full paths it would build from
    // the root.
    return findFrom(start, start->parent != nullptr ? getFullPath(start->parentNode()) : fs::path(), path);
}

WaveTableTree::Neighbours WaveTableTree::collectNeighbours(WaveTableTree* root, const WaveTableTree* current)
{
    Neighbours found;
    // With no current file, or the root as current, `passed` starts true, so next is the first
    // file and previous stays null.
    bool passed = current == nullptr || current == root;
    collectFrom(root, current == root ? nullptr : current, passed, found);
    return found;
}

// Non-empty folders become submenus; anything else becomes an item carrying its node and checked
// when it is `current`. Without includeSiblings only `first` itself is added.
void WaveTableTree::addMenuItems(WaveTableTree* first, std::int32_t menu, GS_ViewMan& viewMan,
                                 const WaveTableTree* current, bool includeSiblings)
{
    for (WaveTableTree* node = first; node != nullptr; node = includeSiblings ? node->nextNode() : nullptr) {
        if (node->folder && node->firstChild != nullptr) {
            const std::int32_t sub = viewMan.addSubMenu(menu, node->getName(), nullptr, false);
            addMenuItems(node->firstChildNode(), sub, viewMan, current, true);
        } else {
            viewMan.addMenuItem(menu, kNodeCommand, node->getName(), nullptr, GS_Menu::checkableFlags(node == current),
                                node);
        }
    }
}

// Produces one flat menu: each non-empty folder, then its nested folders right after it, checked
// when the folder directly holds `current`.
void WaveTableTree::addFolderMenuItems(WaveTableTree* first, std::int32_t menu, GS_ViewMan& viewMan,
                                       const WaveTableTree* current, bool includeSiblings)
{
    for (WaveTableTree* node = first; node != nullptr; node = includeSiblings ? node->nextNode() : nullptr) {
        if (!node->folder || node->firstChild == nullptr) continue;
        viewMan.addMenuItem(menu, kNodeCommand, node->getName(), nullptr,
                            GS_Menu::checkableFlags(holdsNode(node, current)), node);
        addFolderMenuItems(node->firstChildNode(), menu, viewMan, current, true);
    }
}

void WaveTableTree::rebuild(const SFolderNames& names, bool force)
{
    // Without `force` an existing tree is kept, even an empty one.
    if (treeRoot != nullptr && !force) return;
    treeRoot.reset();
    treeRoot = std::make_unique<WaveTableTree>();
    ++treeGeneration;
    const std::optional<fs::path> found = findWavetableFolder(names);
    if (!found) {
        GS_STD::printf("No wavetable folder found: the wavetable list stays empty");
        return;
    }
    std::int32_t folderCount = 0;
    std::int32_t fileCount = 0;
    scanFolder(treeRoot.get(), *found, true, folderCount, fileCount);
    // The flag is only set here, never cleared.
    if (folderCount > kLargeFolderCount || fileCount > kLargeFileCount) largeLibrary = true;
}

std::optional<fs::path> WaveTableTree::findWavetableFolder(const SFolderNames& names)
{
    const std::optional<boost::filesystem::path> found =
        SFindPluginDirectory(SDirectoryType::Wavetables, kLocalDomain, &names, SDirectoryMode::ExistingOnly);
    if (!found) return std::nullopt;
    // The boost path is converted through its string form.
    return fs::path(found->string());
}

WaveTableTree* WaveTableTree::getRoot() { return treeRoot.get(); }

bool WaveTableTree::isLargeLibrary() { return largeLibrary; }

std::uint32_t WaveTableTree::getGeneration() { return treeGeneration; }

// --- the window functions' self-check -------------------------------------------------------------

namespace {

// Samples at k/200 for k from 0 to 200, so index 100 is x = 0.5.
constexpr std::size_t kWindowPoints = 201;
constexpr std::size_t kWindowCentre = 100;
constexpr double kWindowTolerance = 1e-7;

bool windowValuesClose(double a, double b) { return std::fabs(a - b) < kWindowTolerance; }

void logWindowBroken(std::size_t window) { GS_STD::printf("ALERT: %s window broken", GS_math::kWindows[window].name); }

}  // namespace

// Expects 201 samples: the centre must lie within 1e-7 of 1, and w[i] must lie within 1e-7 of
// w[200 - i] for every i below 100. The first failure is logged and ends the check.
bool checkWindowTable(std::size_t window, const float* w)
{
    if (window >= GS_math::kWindowCount || w == nullptr) return false;
    const double centre = w[kWindowCentre];
    if (!windowValuesClose(centre, 1.0)) {
        GS_STD::printf("Window center not 1, but %.10f instead", centre);
        logWindowBroken(window);
        return false;
    }
    for (std::size_t i = 0; i < kWindowCentre; ++i) {
        const double low = w[i];
        const double high = w[kWindowPoints - 1 - i];
        if (!windowValuesClose(low, high)) {
            GS_STD::printf("Window not symmetric - pos %d is %.7f vs %.7f", static_cast<std::int32_t>(i), low, high);
            logWindowBroken(window);
            return false;
        }
    }
    return true;
}

// Stops at the first broken window, so later windows go unchecked.
bool checkWindowFunctions()
{
    for (std::size_t window = 0; window < GS_math::kWindowCount; ++window) {
        float w[kWindowPoints];
        for (std::size_t k = 0; k < kWindowPoints; ++k)
            w[k] = static_cast<float>(GS_math::kWindows[window].function(static_cast<double>(k) / 200.0));
        if (!checkWindowTable(window, w)) return false;
    }
    return true;
}

namespace {

// Once at load, before any editor exists.
[[maybe_unused]] const bool windowsChecked = checkWindowFunctions();

}  // namespace
