#pragma once
// Installing sound sets: the content of opened archives (ZIP sound sets or folders) copied into
// the folders where the product and the system look for presets, NKS presets and previews,
// documentation, modules, wavetables and tune files, on a worker thread.
//
// A run plans every archive first (where each entry goes, and whether the destination already holds
// the same file), then applies the plans archive by archive: it checks that each destination volume
// takes the set (its files, and every folder the names imply, in the stage and in place), stages
// the new files in a hidden folder inside each destination root, makes the folders they land in,
// and only then moves replaced files into a dated backup folder and renames the staged files in,
// never over a file that appeared meanwhile. A volume that runs out of room anywhere on the way
// stops the set: what was placed goes back, and one line ("Installing '{}' stopped: {reason};
// nothing of it was kept.") is the run's error. A set stopped so, or refused for room, leaves the
// planned counts as they were, so the run then ends "{placed} of {sets} soundsets installed;
// '{title}' was not: {why}", naming the first such set ("could not install soundset" when it
// placed none); other runs end on their planned counts.
// A receipt per sound set records when it was last installed; the next run takes files not
// touched since (same revision) as identical without reading them.
//
// Destinations: presets, receipts and backups live in the user's folders. NKS content,
// documentation, modules, wavetables and tune files go to the machine's folders when those
// exist or can be created and are writable; otherwise their files are skipped and counted, and
// the run names the folder. Presets still install.
//
// THREADS: the planning and placement functions run on the install worker; the context follows
// GS_ThreadContext.h (its results are read after the join).

#include "archives/GS_FileArchive.h"
#include "archives/GS_ThreadContext.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace GS_FileArchive {

// How much a sound-set worker writes to the log: Notes adds a line per item; any other value
// only errors and progress lines.
enum class Verbose : std::int32_t { Notes = 0, Quiet = 1 };

// How the entries below one top-level folder of a sound set are placed.
enum class FolderContent : std::int32_t { Maker = 0, Product = 1, SubProduct = 2, SubProductPreviews = 3 };

// One destination: a top-level folder of the set, where it goes and, once resolved, the
// folder and the sub-product it was resolved for.
struct FolderMapEntry {
    std::string subFolder;
    std::int32_t domain = 0;
    std::int32_t folderKind = 0;        // an SDirectoryType
    FolderContent contentKind = FolderContent::Maker;
    std::string destination;
    std::string subProduct;
};

// The rows, in order: Presets, NKS Presets, NKS Previews, Documentation, Modules, Wavetables,
// Tunefiles.
const std::vector<FolderMapEntry>& folderMap();

// The first row named `subFolder` (compared as paths) that, for a per-sub-product kind, was
// resolved for exactly `subProduct`; null when none.
const FolderMapEntry* findFolderMapEntry(const std::vector<FolderMapEntry>& entries, const std::string& subFolder,
                                         const std::string& subProduct);

// The running product a run installs for.
struct InstallTarget {
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
};

// The folder map of one set: every row resolved for every sub-product the set names, without
// creating anything. A machine row is checked for writing (and created) by the install only
// when some entry lands in it.
std::vector<FolderMapEntry> resolveFolderMap(const std::vector<std::string>& subProducts, const InstallTarget& target);

// Whether the set's NKS content installs: the manifest asks for it, or some sub-product's NKS
// preset folder exists.
bool installsNksContent(const Reader& reader, const std::vector<FolderMapEntry>& entries,
                        const std::vector<std::string>& subProducts);

// Where one entry goes: the row it lands in and the path below the row's destination.
struct Placement {
    const FolderMapEntry* row = nullptr;
    std::filesystem::path relativePath;
    std::filesystem::path destination() const { return std::filesystem::path(row->destination) / relativePath; }
};
std::optional<Placement> placeEntry(const std::filesystem::path& entryPath, const std::vector<FolderMapEntry>& entries,
                                    const std::vector<std::string>& subProducts, bool withNks);

// The receipt of a set with `title`: the user's Receipts folder of the product (created when
// missing) joined with the title made safe as a file name, plus ".json"; none when the folder
// cannot be had.
std::optional<std::filesystem::path> installReceiptPath(const std::string& manufacturer, const std::string& mainProduct,
                                                        const std::string& title);

// The window of the last install of a set: files whose modification time lies in it (whole
// seconds, both ends included) are untouched since. Both 0 without a usable receipt, or when
// the receipt is for another revision of the set.
struct ReceiptWindow {
    std::int64_t started = 0;
    std::int64_t finished = 0;
    bool contains(std::int64_t time) const { return started <= time && time <= finished; }
};
ReceiptWindow readReceiptWindow(const std::filesystem::path& receipt, std::int32_t revision);

struct Receipt {
    std::int64_t started = 0;
    std::int64_t finished = 0;
    std::string mainProduct;
    std::string manufacturer;
    std::uint32_t minProductVersion = 0;
    std::int32_t revision = 0;
    std::string subProduct;
    std::string title;
};
// Writes (replacing) the receipt; false when it could not be written.
bool writeReceipt(const std::filesystem::path& path, const Receipt& receipt);

// A new backup folder for one install of `title` inside `backups`, named from the local time
// `now`: "Y2026M3D7h9m5s1-install-<title>", numbered when that exists; none on failure.
std::optional<std::filesystem::path> makeBackupFolder(const std::filesystem::path& backups, const std::string& title,
                                                      std::time_t now);

// One planned step.
struct InstallOperation {
    std::string entryPath;
    std::string destinationRoot;
    std::string relativePath;
    bool isFolder = false;
    bool exists = false;     // the destination file existed when planned
    bool identical = false;  // ... and equals the entry
    bool writable = true;    // false: its row cannot take files; counted, not installed
    std::uint64_t size = 0;
    std::size_t entryIndex = 0;  // of the entry in its reader's listing
    std::filesystem::path destination() const { return std::filesystem::path(destinationRoot) / relativePath; }
};

// The plan of one set.
struct InstallPlan {
    std::int32_t conflicts = 0;
    std::int32_t filesToCopy = 0;
    std::vector<InstallOperation> operations;
};

class InstallThreadContext : public ThreadContext {
public:
    // Runs finalizeAction (std::bad_function_call when it is empty).
    void finalize() override { finalizeAction(); }

    std::vector<std::string> replacedPresets;
    std::vector<std::string> newPresets;
    std::unordered_set<std::string> moduleFolders;
    std::vector<std::string> installedTitles;
    std::function<void()> finalizeAction;
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    std::int32_t errorCount = 0;
    std::string firstError;
    bool modifiedFilesFound = false;
    // Files that were not installed because their machine folder cannot take files, and the
    // first such folder: "{} files not installed: '{}' is not writable".
    std::int32_t unwritableFiles = 0;
    std::string unwritableFolder;
    // Replaced files moved into backup folders.
    std::int32_t backedUpFiles = 0;
};

using InstallCompletion = std::function<void(InstallThreadContext*, Progress*)>;

// The room on the volume that holds a path, as a job that is about to write there asks for it.
struct VolumeSpace {
    std::uint64_t freeBytes = 0;                   // free to an unprivileged writer
    std::uint64_t blockSize = 4096;                // the unit a file's bytes are stored in
    std::optional<std::uint64_t> freeItems;        // files and folders that can still be made;
                                                   // none where the volume does not count them
};

// What a job asks of one volume: the sizes of the files it writes there and the folders it makes.
struct SpaceDemand {
    std::vector<std::uint64_t> fileSizes;
    std::uint64_t folders = 0;
};

// Adds to `folders` every folder the "/"-separated name `relative` implies below its root: each
// leading part ("a/b/c.qvp" gives "a" and "a/b") and, for a folder, the name itself. Archives
// written without folder entries name their folders only this way, and each is made all the
// same. Time grows with the folders added, not with the depth of every name.
void addImpliedFolders(std::unordered_set<std::string>& folders, std::string_view relative, bool isFolder);

// The room of the volume that holds `path` or, when it does not exist yet, its nearest existing
// parent; none when it cannot be had. A job asks it once per destination root before it writes
// anything, on its worker: the volume's figures (statvfs) unless a test has set another source.
// setVolumeSpaceSource(nullptr) goes back to the volume's; set it only while no job runs.
using VolumeSpaceSource = std::optional<VolumeSpace> (*)(const std::filesystem::path& path);
void setVolumeSpaceSource(VolumeSpaceSource source);
std::optional<VolumeSpace> volumeSpaceAt(const std::filesystem::path& path);

// Nothing when `space` takes `demand`: every file rounded up to whole blocks and a block per
// folder, plus a reserve that grows with that (a sixteenth of it, at least 1 MiB, at most
// 64 MiB), and, where the volume counts them, a file or folder for each with a reserve alike
// (at least 64, at most 65,536). Else the shortfall for the log line of a job that does not
// start: "{} MB needed, {} MB free" or "{} files and folders needed, {} free".
std::optional<std::string> spaceShortfall(const VolumeSpace& space, const SpaceDemand& demand);
// The same for the volume of `root` (volumeSpaceAt); nothing when its room cannot be had.
std::optional<std::string> spaceShortfall(const std::filesystem::path& root, const SpaceDemand& demand);

// Installs the loaded readers. True when the run came to its end (also with failed
// operations); false when the user stopped it or an error ended it. Whatever happens, its last
// two steps are progress->abort() and the context's state set to Finished.
bool install(std::vector<std::unique_ptr<Reader>>& readers, Verbose verbose, const std::shared_ptr<Progress>& progress,
             const std::shared_ptr<InstallThreadContext>& context, const InstallCompletion& completion);

// The body of the install worker: opens and loads a reader for every path, then installs them.
// A path without a reader or one that does not load installs nothing.
void installThreadMain(std::vector<std::filesystem::path> paths, Verbose verbose, std::shared_ptr<Progress> progress,
                       std::shared_ptr<InstallThreadContext> context, InstallCompletion completion);

}  // namespace GS_FileArchive
