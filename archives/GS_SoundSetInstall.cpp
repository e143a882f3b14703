#include "archives/GS_SoundSetInstall.h"

#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_Staging.h"
#include "platform/fsevents/OwnWrites.h"
#include "platform/machine/ThreadName.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace GS_FileArchive {

namespace {

namespace fs = std::filesystem;

template <typename... Args>
void logInstallLine(fmt::format_string<Args...> format, Args&&... args)
{
    GS_STD::printf("%s\n", fmt::format(format, std::forward<Args>(args)...).c_str());
}

constexpr std::uint64_t kReceiptCap = std::uint64_t{1} << 20;
constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
// Left free beyond what a set needs, for whatever else writes to the volume meanwhile: a
// sixteenth of it, within these bounds, so that a small set fits a nearly full volume and a
// large one still leaves room.
constexpr std::uint64_t kSpareBytesLeast = kMegabyte;
constexpr std::uint64_t kSpareBytesMost = 64 * kMegabyte;
constexpr std::uint64_t kSpareItemsLeast = 64;
constexpr std::uint64_t kSpareItemsMost = 65536;
// A network volume may give its transfer size (a megabyte) as its block; no local file system
// stores a file's bytes in larger units than this.
constexpr std::uint64_t kLargestBlock = 64 * 1024;

std::int64_t secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

boost::filesystem::path boostPath(const fs::path& path) { return boost::filesystem::path(path.string()); }

// The path's parts as texts, the root left out.
std::vector<std::string> partsOf(const fs::path& path)
{
    std::vector<std::string> parts;
    for (const auto& part : path.relative_path())
        if (!part.empty()) parts.push_back(part.string());
    return parts;
}

// The folder can take new files: it exists (created when missing) and we may write there.
bool canTakeFiles(const std::string& folder)
{
    const auto resolved = resolveFolder(boost::filesystem::path(folder), SDirectoryMode::CreateMissing);
    return resolved && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// What statvfs gives for the volume of `asked` or of its nearest existing parent.
std::optional<VolumeSpace> volumeSpace(const fs::path& asked)
{
    fs::path path = asked;
    std::error_code error;
    while (!path.empty() && !fs::exists(path, error)) {
        if (path == path.parent_path()) break;
        path = path.parent_path();
    }
    struct statvfs volume {};
    if (path.empty() || ::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    VolumeSpace space;
    space.freeBytes = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    const std::uint64_t block = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    space.blockSize = std::clamp<std::uint64_t>(block, 1, kLargestBlock);
    // A volume that makes its files' records as they are needed counts none.
    if (volume.f_files != 0) space.freeItems = volume.f_favail;
    return space;
}

std::atomic<VolumeSpaceSource> volumeSpaceSource{&volumeSpace};

// zlib's CRC-32 of the file at `path`, read in pieces; a file that cannot be read throws.
std::uint32_t crcOfFile(const fs::path& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) throw std::runtime_error(fmt::format("crc of {}: {}", path.string(), std::strerror(errno)));
    uLong crc = crc32(0L, Z_NULL, 0);
    char piece[64 * 1024];
    for (;;) {
        const ssize_t read = ::read(file, piece, sizeof piece);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            const int error = errno;
            ::close(file);
            throw std::runtime_error(fmt::format("crc of {}: {}", path.string(), std::strerror(error)));
        }
        if (read == 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), static_cast<uInt>(read));
    }
    ::close(file);
    return static_cast<std::uint32_t>(crc);
}

// True when the file at `destination` holds the entry's content: of the same size, and of the
// same CRC-32: the one a ZIP directory stores, or, for a folder, whose listing reads no file,
// one of the entry's bytes. Both are read in pieces.
bool holdsEntry(const fs::path& destination, Reader& reader, const Reader::Entry& entry)
{
    std::error_code error;
    if (fs::file_size(destination, error) != entry.size || error) return false;
    const std::uint32_t present = crcOfFile(destination);
    if (entry.hasCrc) return present == entry.crc;
    uLong crc = crc32(0L, Z_NULL, 0);
    const bool read = reader.streamEntry(entry, [&crc](const char* data, std::size_t size) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
        return true;
    });
    return read && present == static_cast<std::uint32_t>(crc);
}

std::int64_t modificationSeconds(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw std::runtime_error(fmt::format("boost::filesystem::last_write_time: {}: {}", path.string(),
                                             std::strerror(errno)));
    return static_cast<std::int64_t>(status.st_mtim.tv_sec);
}

// The path without its first part.
fs::path belowFirstPart(const fs::path& path)
{
    fs::path rest;
    bool first = true;
    for (const auto& part : path.relative_path()) {
        if (!first && !part.empty()) rest /= part;
        first = false;
    }
    return rest;
}

// The one destination of an NKS preview archive: the running module's NKS preview folder on the
// machine, when it can be named.
std::vector<FolderMapEntry> previewFolderMap(const InstallTarget& target)
{
    const auto folder = SFindDirectory(SDirectoryType::NksPreviews, kLocalDomain, target.manufacturer,
                                       target.mainProduct, target.subProduct, SDirectoryMode::AllowMissing);
    if (!folder) {
        logInstallLine("FolderMap: Can't find mapping for sub-dir {}.", nksPreviewFolderName);
        return {};
    }
    return {{nksPreviewFolderName, kLocalDomain, static_cast<std::int32_t>(SDirectoryType::NksPreviews),
             FolderContent::Product, folder->string(), target.subProduct}};
}

bool isUnder(const std::string& entryPath, std::string_view top)
{
    const auto parts = partsOf(entryPath);
    return !parts.empty() && parts.front() == top;
}

// The stage folders of one set, one hidden folder inside each destination root; removed with
// whatever is left in them.
class Stage {
public:
    // The staged place of `relative` below `root`; the stage folder is made on first use. None,
    // with the system's error, when the stage or a folder in it cannot be made.
    std::optional<fs::path> placeFor(const std::string& root, const fs::path& relative, std::error_code& error)
    {
        auto found = folders.find(root);
        if (found == folders.end()) {
            std::error_code ignored;
            fs::create_directories(root, ignored);
            removeStaleTemporaries(root);
            // Hidden, named like every replacing temporary (observers leave those out), and
            // claimed for this run, so that no other job's sweep takes it for a leftover.
            std::string failure;
            found = folders.try_emplace(root, fs::path(root), "install", failure).first;
            if (!found->second.valid()) {
                error = found->second.error();
                folders.erase(found);
                return std::nullopt;
            }
        }
        if (!makeFoldersBelow(found->second.path(), relative.parent_path(), nullptr, &error)) return std::nullopt;
        return found->second.path() / relative;
    }
    // Makes every staged file durable, one sync per volume's stage rather than one per file;
    // false with the reason when a volume reports a failed write.
    bool sync(std::string& failure) const
    {
        for (const auto& [root, folder] : folders)
            if (!folder.sync(&failure)) return false;
        return true;
    }

private:
    std::map<std::string, StagingFolder> folders;
};

// What placing one set has done so far: folders made and files moved, undone in reverse when the
// set cannot be placed whole (its volume has run out of room), so that nothing of it stays.
class PlacedSoFar {
public:
    // Makes `folder` with its missing parents, one level at a time; a parent that is there gets
    // its owner's rights back first. False with the system's error.
    bool makeFolders(const fs::path& folder, std::error_code& error)
    {
        std::vector<fs::path> missing;
        for (fs::path at = folder; !at.empty() && at != at.parent_path(); at = at.parent_path()) {
            if (fs::symlink_status(at, error).type() != fs::file_type::not_found) break;
            missing.push_back(at);
        }
        error.clear();
        if (missing.empty()) {
            if (fs::is_directory(folder, error)) return true;
            if (!error) error = std::error_code(ENOTDIR, std::generic_category());
            return false;
        }
        std::error_code ignored;
        if (fs::is_directory(missing.back().parent_path(), ignored))
            GS_FilesystemSupport::fixPermissions(boostPath(missing.back().parent_path()));
        for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
            if (::mkdir(made->c_str(), 0755) != 0) {
                error = std::error_code(errno, std::generic_category());
                return false;
            }
            steps.push_back({{}, *made});
            gs::plat::fsevents::noteOwnWrite(made->string());
        }
        return true;
    }
    // Moves `from` to `to`, never over anything there. False with the system's error.
    bool move(const fs::path& from, const fs::path& to, std::error_code& error)
    {
        if (!GS_FilesystemSupport::move(boostPath(from), boostPath(to))) {
            error = std::error_code(errno, std::generic_category());
            return false;
        }
        steps.push_back({from, to});
        return true;
    }
    // Moves everything back where it was and removes the folders made, newest first.
    void undo()
    {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            std::error_code error;
            if (step->from.empty())
                fs::remove(step->to, error);  // only while empty
            else if (!GS_FilesystemSupport::move(boostPath(step->to), boostPath(step->from)))
                logInstallLine("ERROR: could not move '{}' back to '{}'.", step->to.string(), step->from.string());
        }
        steps.clear();
    }

private:
    struct Step {
        fs::path from;  // empty: `to` is a folder made
        fs::path to;
    };
    std::vector<Step> steps;
};

void noteError(InstallThreadContext& context, const std::string& text)
{
    ++context.errorCount;
    if (context.firstError.empty()) context.firstError = text;
}

// The plan of one reader (planning steps of a run).
InstallPlan planReader(Reader& reader, Verbose verbose, InstallThreadContext& context,
                       std::vector<FolderMapEntry>& rows)
{
    InstallPlan plan;
    const InstallTarget target{context.manufacturer, context.mainProduct, context.subProduct};
    const auto* subProducts = reader.getUserData<std::vector<std::string>>(std::string(soundSetKeys::subProduct));
    // An NKS preview archive has no manifest: all of it goes to the module's preview folder.
    const bool previews = subProducts == nullptr && isNksPreviewArchive(reader, context.subProduct);
    if (subProducts == nullptr && !previews) {
        logInstallLine("ERROR: soundset '{}' hasn't required key '{}'.", soundSetName(reader), soundSetKeys::subProduct);
        return plan;
    }
    rows = previews ? previewFolderMap(target) : resolveFolderMap(*subProducts, target);
    const bool withNks = previews || installsNksContent(reader, rows, *subProducts);
    const auto revision = reader.getUserData<std::int32_t>(std::string(soundSetKeys::revision));
    ReceiptWindow window;
    if (const auto receipt = installReceiptPath(context.manufacturer, context.mainProduct, soundSetName(reader)))
        window = readReceiptWindow(*receipt, revision != nullptr ? *revision : 0);
    const bool notes = verbose == Verbose::Notes;
    // A machine folder is checked (and made) only when some entry lands in it, once.
    std::map<std::string, bool> machineFolders;
    auto takesFiles = [&machineFolders](const FolderMapEntry& row) {
        if (row.domain == kUserDomain) return true;
        const auto known = machineFolders.find(row.destination);
        return known != machineFolders.end() ? known->second
                                             : (machineFolders[row.destination] = canTakeFiles(row.destination));
    };

    const auto& entries = reader.getEntries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Reader::Entry& entry = entries[index];
        const std::string entryPath = entry.path.generic_string();
        // Below ".previews" in a preview archive, what is hidden there is left alone.
        const fs::path named = previews ? belowFirstPart(entry.path) : entry.path;
        if (named.empty()) continue;  // the ".previews" folder itself is its row's destination
        if (isSkippedPath(named)) {
            if (notes) logInstallLine("note: skipping {} by name filter.", entryPath);
            continue;
        }
        const std::string extension = entry.path.extension().string();
        if (extension == ".plist" || extension == ".xml") continue;
        const auto placement = !previews       ? placeEntry(entry.path, rows, *subProducts, withNks)
                               : rows.empty() ? std::nullopt
                                              : std::optional<Placement>(Placement{&rows.front(), named});
        if (!placement) continue;
        // A link planted below a destination would lead the file elsewhere.
        std::string why;
        if (!placement->relativePath.empty() &&
            !safeEntryTarget(placement->row->destination, placement->relativePath.generic_string(), &why)) {
            const std::string text = fmt::format("ERROR: install refused {}: {}", printableName(entryPath), why);
            logInstallLine("{}", text);
            noteError(context, text);
            continue;
        }
        const auto parts = partsOf(entry.path);
        if (parts.size() >= 2 && parts[0] == "Modules") context.moduleFolders.insert(parts[1]);

        InstallOperation operation;
        operation.entryPath = entryPath;
        operation.destinationRoot = placement->row->destination;
        operation.relativePath = placement->relativePath.generic_string();
        operation.writable = takesFiles(*placement->row);
        operation.size = entry.size;
        operation.entryIndex = index;
        const fs::path destination = operation.destination();
        // A machine folder that cannot take files: its files are counted, its folders dropped.
        if (!operation.writable) {
            if (!entry.isDirectory) plan.operations.push_back(std::move(operation));
            continue;
        }
        std::error_code error;
        const bool present = fs::symlink_status(destination, error).type() != fs::file_type::not_found;
        if (entry.isDirectory) {
            if (present) {
                if (notes) logInstallLine("nothing to do for {} - directory already exists.", destination.string());
                continue;
            }
            operation.isFolder = true;
            if (notes) logInstallLine("marking directory {} for creation.", destination.string());
            plan.operations.push_back(std::move(operation));
            continue;
        }
        const char* suffix = ".";
        if (!present) {
            ++plan.filesToCopy;
        } else {
            operation.exists = true;
            if (window.contains(modificationSeconds(destination))) {
                operation.identical = true;
            } else {
                operation.identical = holdsEntry(destination, reader, entry);
            }
            if (operation.identical) {
                suffix = ", file already exists, but is identical.";
            } else {
                suffix = ", file already exists.";
                ++plan.conflicts;
                ++plan.filesToCopy;
            }
        }
        if (notes) logInstallLine("marking file {} to install{}", destination.string(), suffix);
        plan.operations.push_back(std::move(operation));
    }
    return plan;
}

// The replace question, on the main thread.
void askToReplace(InstallThreadContext& context, std::int32_t conflicts, std::int32_t operations)
{
    const std::string answer =
        context.askReplace ? context.askReplace("Items already exist in the location. Do you want to replace them?",
                                                "Replaced files will loose all user defined edits and tags.",
                                                {"Replace", "Skip", "Stop"})
                           : std::string();
    if (answer == "Replace") {
        context.overwriteMode = ThreadContext::Replace;
        logInstallLine("installing soundset overwriting {} of {} files.", conflicts, operations);
    } else if (answer == "Skip") {
        context.overwriteMode = ThreadContext::Skip;
        logInstallLine("installing soundset skipping {} of {} files, that already exist.", conflicts, operations);
    } else {
        context.overwriteMode = ThreadContext::Stop;
        logInstallLine("installing soundset aborted by user. {} of {} files already exist.", conflicts, operations);
    }
}

// What each destination volume must take for the set; false (logged, counted) when one is short.
// Folders are made twice over: in the stage, and at their places where they are missing; an
// archive without folder entries names them only in its files' names.
bool enoughSpaceFor(const InstallPlan& plan, const std::string& title, InstallThreadContext& context)
{
    struct Wanted {
        SpaceDemand demand;
        std::unordered_set<std::string> staged;
        std::unordered_set<std::string> placed;
    };
    std::map<std::string, Wanted> needed;
    for (const auto& operation : plan.operations) {
        if (operation.identical || !operation.writable) continue;
        if (operation.exists && context.overwriteMode == ThreadContext::Skip) continue;
        Wanted& wanted = needed[operation.destinationRoot];
        if (!operation.isFolder) {
            wanted.demand.fileSizes.push_back(operation.size);
            addImpliedFolders(wanted.staged, operation.relativePath, false);
        }
        addImpliedFolders(wanted.placed, operation.relativePath, operation.isFolder);
    }
    for (auto& [root, wanted] : needed) {
        wanted.demand.folders = wanted.staged.size();
        for (const std::string& folder : wanted.placed) {
            std::error_code error;
            if (fs::symlink_status(fs::path(root) / folder, error).type() == fs::file_type::not_found)
                ++wanted.demand.folders;
        }
        const auto shortfall = spaceShortfall(root, wanted.demand);
        if (!shortfall) continue;
        const std::string text = fmt::format("Not enough disk space to install '{}': {}", title, *shortfall);
        logInstallLine("{}", text);
        noteError(context, text);
        return false;
    }
    return true;
}

// What became of one set of a run: placed, or left out whole, and why.
enum class SetOutcome { Placed, NoRoom, NotWritten };

// Why a set was left out, in the few words of the run's end line.
std::string_view whyLeftOut(SetOutcome outcome)
{
    return outcome == SetOutcome::NoRoom ? "not enough disk space" : "its files could not be written";
}

// The end of a set whose volume ran out of room on the way (`why`, the system's reason): one
// line and the run's error; the caller has kept nothing of it. Gives NoRoom, for the caller to
// return.
SetOutcome stoppedForRoom(const std::string& title, const std::string& why, InstallThreadContext& context)
{
    const std::string text = fmt::format("Installing '{}' stopped: {}; nothing of it was kept.", title, why);
    logInstallLine("ERROR: {}", text);
    noteError(context, text);
    return SetOutcome::NoRoom;
}

// Applies one plan: stages the new files, makes the folders, then moves replaced files aside and
// renames the staged ones in. Placed, or why the set could not be placed whole: its staged files
// could not be written, or the volume ran out of room on the way (what was placed is then taken
// back).
SetOutcome applyPlan(Reader& reader, const InstallPlan& plan, const std::string& title, Verbose verbose,
                     Progress& progress, InstallThreadContext& context, const std::optional<fs::path>& backupFolder)
{
    const bool notes = verbose == Verbose::Notes;
    const std::int32_t mode = context.overwriteMode;
    const auto parentFailure = [&context](const fs::path& parent, const std::string& entryPath,
                                          const std::string& why) {
        const std::string text = fmt::format(
            "Destination parent directory '{}' could not be created. Could not copy '{}', error: '{}'", parent.string(),
            entryPath, why);
        logInstallLine("Error: {}", text);
        noteError(context, text);
    };
    Stage stage;
    std::vector<std::optional<fs::path>> staged(plan.operations.size());
    for (std::size_t i = 0; i < plan.operations.size(); ++i) {
        const auto& operation = plan.operations[i];
        if (operation.isFolder || operation.identical || !operation.writable) continue;
        if (operation.exists && mode == ThreadContext::Skip) continue;
        std::error_code error;
        const auto place = stage.placeFor(operation.destinationRoot, operation.relativePath, error);
        if (!place) {
            if (isNoRoom(error)) return stoppedForRoom(title, error.message(), context);
            parentFailure(operation.destination().parent_path(), operation.entryPath, error.message());
            continue;
        }
        if (!reader.extractEntry(reader.getEntries()[operation.entryIndex], *place)) {
            // A full disk fails the whole set: what was staged goes, nothing is placed.
            if (reader.failedForRoom()) return stoppedForRoom(title, reader.getLastError(), context);
            noteError(context, reader.getLastError());
            continue;
        }
        staged[i] = *place;
    }
    std::string failure;
    if (!stage.sync(failure)) {
        const std::string text = fmt::format("The installed files could not be written: {}", failure);
        logInstallLine("Error: {}", text);
        noteError(context, text);
        return SetOutcome::NotWritten;
    }

    // Replaced files under Delete: removed once the set is in place, or when an error ends the
    // run; moved back with everything else when the set is stopped.
    struct Doomed {
        std::vector<fs::path> files;
        ~Doomed()
        {
            std::error_code ignored;
            for (const fs::path& file : files) fs::remove(file, ignored);
        }
    } doomed;
    PlacedSoFar placement;
    const std::size_t replacedBefore = context.replacedPresets.size();
    const std::size_t newBefore = context.newPresets.size();
    const std::int32_t backedUpBefore = context.backedUpFiles;
    const auto stopped = [&](const std::error_code& error) {
        placement.undo();
        doomed.files.clear();
        context.replacedPresets.resize(replacedBefore);
        context.newPresets.resize(newBefore);
        context.backedUpFiles = backedUpBefore;
        return stoppedForRoom(title, error.message(), context);
    };
    // The folders first, all of them: a volume without room for one fails the set before any
    // file has been moved.
    const std::size_t count = plan.operations.size();
    fs::path lastFolder;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& operation = plan.operations[i];
        if (!(operation.isFolder && operation.writable && !operation.identical) && !staged[i]) continue;
        const fs::path folder = operation.isFolder ? operation.destination() : operation.destination().parent_path();
        if (folder == lastFolder) continue;
        std::error_code error;
        if (placement.makeFolders(folder, error)) {
            if (!operation.isFolder) GS_FilesystemSupport::fixPermissions(boostPath(folder));
            lastFolder = folder;
            continue;
        }
        if (isNoRoom(error)) return stopped(error);
        if (operation.isFolder) {
            noteError(context, error.message());
            logInstallLine("Error: Could not create directory at '{}', error: '{}'.", folder.string(), error.message());
        } else {
            parentFailure(folder, operation.entryPath, error.message());
            staged[i].reset();
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        const auto& operation = plan.operations[i];
        const fs::path destination = operation.destination();
        const bool preset = isUnder(operation.entryPath, "Presets");
        std::error_code error;
        if (operation.identical) {
            if (notes) logInstallLine("skipping identical file {}.", operation.entryPath);
        } else if (!operation.writable) {
            ++context.unwritableFiles;
            if (context.unwritableFolder.empty()) context.unwritableFolder = operation.destinationRoot;
        } else if (operation.isFolder) {
            // Made above.
        } else if (operation.exists && mode == ThreadContext::Skip) {
            if (notes) logInstallLine("skipping file {}.", operation.entryPath);
        } else if (staged[i]) {
            bool clear = !operation.exists;
            if (operation.exists && mode == ThreadContext::Delete) {
                if (notes) logInstallLine("deleting file {}.", destination.string());
                const fs::path deleted = destination.string() + "_delete";
                if (!placement.move(destination, deleted, error)) {
                    if (isNoRoom(error)) return stopped(error);
                    throw std::runtime_error(fmt::format("boost::filesystem::rename: {}", destination.string()));
                }
                doomed.files.push_back(deleted);
                clear = true;
            } else if (operation.exists && mode == ThreadContext::Replace && backupFolder) {
                const fs::path backup = *backupFolder / operation.entryPath;
                if (notes) logInstallLine("moving old file {} to {}.", destination.string(), backup.string());
                if (!placement.makeFolders(backup.parent_path(), error)) {
                    if (isNoRoom(error)) return stopped(error);
                    throw std::runtime_error(
                        fmt::format("boost::filesystem::create_directories: {}: {}", backup.string(), error.message()));
                }
                if (!placement.move(destination, backup, error)) {
                    if (isNoRoom(error)) return stopped(error);
                    throw std::runtime_error(fmt::format("boost::filesystem::rename: {}", destination.string()));
                }
                ++context.backedUpFiles;
                clear = true;
            } else if (operation.exists && mode != ThreadContext::Replace) {
                throw std::runtime_error("ERROR: overwrite mode invalid.");
            }
            if (clear && preset) (operation.exists ? context.replacedPresets : context.newPresets).push_back(destination.string());
            // Never over a file that appeared meanwhile.
            if (placement.move(*staged[i], destination, error)) {
                gs::plat::fsevents::noteOwnWrite(destination.string());
            } else {
                if (isNoRoom(error)) return stopped(error);
                const std::string text = fmt::format("Destination file '{}' already exists.", destination.string());
                logInstallLine("Error: {}", text);
                noteError(context, text);
            }
        }
        progress.setProgress(count > 1 ? 100.0f * static_cast<float>(i) / static_cast<float>(count - 1) : 100.0f);
    }
    for (const fs::path& file : std::exchange(doomed.files, {})) {
        std::error_code error;
        if (!fs::remove(file, error) || error)
            throw std::runtime_error(fmt::format("boost::filesystem::remove: {}", file.string()));
    }
    return SetOutcome::Placed;
}

std::string tmText(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("Y{}M{}D{}h{}m{}s{}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec);
}

// Ends every run: the progress, then the state the receiver waits for.
struct FinishRun {
    Progress* progress;
    ThreadContext* context;
    ~FinishRun()
    {
        if (progress != nullptr) progress->abort();
        if (context != nullptr) context->markFinished();
    }
};

}  // namespace

void setVolumeSpaceSource(VolumeSpaceSource source)
{
    volumeSpaceSource.store(source != nullptr ? source : &volumeSpace);
}

std::optional<VolumeSpace> volumeSpaceAt(const fs::path& path)
{
    return volumeSpaceSource.load()(path);
}

std::optional<std::string> spaceShortfall(const VolumeSpace& space, const SpaceDemand& demand)
{
    const std::uint64_t block = std::max<std::uint64_t>(space.blockSize, 1);
    std::uint64_t bytes = demand.folders * block;
    for (const std::uint64_t size : demand.fileSizes) bytes += (size + block - 1) / block * block;
    const std::uint64_t needed = bytes + std::clamp(bytes / 16, kSpareBytesLeast, kSpareBytesMost);
    if (space.freeBytes < needed)
        return fmt::format("{} MB needed, {} MB free", (needed + kMegabyte - 1) / kMegabyte, space.freeBytes / kMegabyte);
    const std::uint64_t items = demand.fileSizes.size() + demand.folders;
    const std::uint64_t neededItems = items + std::clamp(items / 16, kSpareItemsLeast, kSpareItemsMost);
    if (space.freeItems && *space.freeItems < neededItems)
        return fmt::format("{} files and folders needed, {} free", neededItems, *space.freeItems);
    return std::nullopt;
}

void addImpliedFolders(std::unordered_set<std::string>& folders, std::string_view relative, bool isFolder)
{
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    if (!isFolder) {
        const std::size_t slash = relative.rfind('/');
        relative = relative.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
    // Deepest first: a folder already counted brings its parents along.
    while (!relative.empty() && folders.emplace(relative).second) {
        const std::size_t slash = relative.rfind('/');
        relative = relative.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
}

std::optional<std::string> spaceShortfall(const fs::path& root, const SpaceDemand& demand)
{
    const auto space = volumeSpaceAt(root);
    return space ? spaceShortfall(*space, demand) : std::nullopt;
}

const std::vector<FolderMapEntry>& folderMap()
{
    using K = SDirectoryType;
    static const std::vector<FolderMapEntry> rows{
        {"Presets", kUserDomain, static_cast<std::int32_t>(K::ProductPresets), FolderContent::SubProduct, {}, {}},
        {"NKS Presets", kLocalDomain, static_cast<std::int32_t>(K::NksPresets), FolderContent::SubProduct, {}, {}},
        {"NKS Previews", kLocalDomain, static_cast<std::int32_t>(K::NksPresets), FolderContent::SubProductPreviews, {}, {}},
        {"Documentation", kLocalDomain, static_cast<std::int32_t>(K::Documentation), FolderContent::Product, {}, {}},
        {"Modules", kLocalDomain, static_cast<std::int32_t>(K::Modules), FolderContent::Product, {}, {}},
        {"Wavetables", kLocalDomain, static_cast<std::int32_t>(K::Wavetables), FolderContent::Product, {}, {}},
        {"Tunefiles", kLocalDomain, static_cast<std::int32_t>(K::Tunefiles), FolderContent::Maker, {}, {}},
    };
    return rows;
}

const FolderMapEntry* findFolderMapEntry(const std::vector<FolderMapEntry>& entries, const std::string& subFolder,
                                         const std::string& subProduct)
{
    for (const auto& entry : entries) {
        if (fs::path(entry.subFolder) != fs::path(subFolder)) continue;
        const bool perSubProduct =
            entry.contentKind == FolderContent::SubProduct || entry.contentKind == FolderContent::SubProductPreviews;
        if (perSubProduct && entry.subProduct != subProduct) continue;
        return &entry;
    }
    return nullptr;
}

std::vector<FolderMapEntry> resolveFolderMap(const std::vector<std::string>& subProducts, const InstallTarget& target)
{
    std::vector<FolderMapEntry> resolved;
    for (const auto& row : folderMap()) {
        for (const auto& sub : subProducts) {
            // The product alias list of this product is empty: the product name is always ours.
            const auto folder = SFindDirectory(static_cast<SDirectoryType>(row.folderKind), row.domain,
                                               target.manufacturer, target.mainProduct, sub, SDirectoryMode::AllowMissing);
            if (!folder) {
                logInstallLine("FolderMap: Can't find mapping for sub-dir {}.", row.subFolder);
                continue;
            }
            FolderMapEntry entry = row;
            entry.destination = folder->string();
            entry.subProduct = sub;
            resolved.push_back(std::move(entry));
        }
    }
    return resolved;
}

bool installsNksContent(const Reader& reader, const std::vector<FolderMapEntry>& entries,
                        const std::vector<std::string>& subProducts)
{
    if (reader.hasUserData(std::string(soundSetKeys::installNksContent))) return true;
    for (const auto& sub : subProducts) {
        const FolderMapEntry* row = findFolderMapEntry(entries, "NKS Presets", sub);
        std::error_code error;
        if (row != nullptr && fs::is_directory(row->destination, error)) return true;
    }
    return false;
}

std::optional<Placement> placeEntry(const fs::path& entryPath, const std::vector<FolderMapEntry>& entries,
                                    const std::vector<std::string>& subProducts, bool withNks)
{
    const auto parts = partsOf(entryPath);
    if (parts.empty()) return std::nullopt;
    const std::string& first = parts[0];
    const std::string second = parts.size() > 1 ? parts[1] : std::string();
    if (!withNks && (first == "NKS Presets" || first == "NKS Previews")) return std::nullopt;
    const FolderMapEntry* row = findFolderMapEntry(entries, first, second);
    if (row == nullptr) return std::nullopt;
    Placement placement{row, {}};
    std::size_t from = 1;
    if (row->contentKind == FolderContent::SubProduct || row->contentKind == FolderContent::SubProductPreviews) {
        if (parts.size() == 1) return std::nullopt;
        const auto match = std::find_if(parts.begin(), parts.end(), [&](const std::string& part) {
            return std::any_of(subProducts.begin(), subProducts.end(),
                               [&](const std::string& sub) { return ::strcasecmp(part.c_str(), sub.c_str()) == 0; });
        });
        if (match == parts.end()) {
            logInstallLine("ERROR[map]: no subproduct for path {}", entryPath.generic_string());
            return std::nullopt;
        }
        from = static_cast<std::size_t>(match - parts.begin()) + 1;
    }
    for (std::size_t i = from; i < parts.size(); ++i) placement.relativePath /= parts[i];
    if (row->contentKind == FolderContent::SubProductPreviews) {
        if (placement.relativePath.extension() == ".ogg")
            placement.relativePath =
                placement.relativePath.parent_path() / ".previews" / placement.relativePath.filename();
        else
            placement.relativePath /= ".previews";
    }
    return placement;
}

std::optional<fs::path> installReceiptPath(const std::string& manufacturer, const std::string& mainProduct,
                                           const std::string& title)
{
    const auto folder =
        SFindDirectory(SDirectoryType::Receipts, kUserDomain, manufacturer, mainProduct, "", SDirectoryMode::CreateMissing);
    if (!folder) return std::nullopt;
    return fs::path(folder->string()) / (safeComponent(title) + ".json");
}

ReceiptWindow readReceiptWindow(const fs::path& receipt, std::int32_t revision)
{
    std::error_code error;
    if (!fs::is_regular_file(receipt, error)) return {};
    std::string refusal;
    const auto bytes = GS_FileView::FileMap::Impl::load(boostPath(receipt), kReceiptCap, &refusal);
    // A receipt we cannot use only costs a full comparison of the existing files.
    if (!bytes) {
        logInstallLine("Install receipt {} ignored: {}", receipt.string(), refusal);
        return {};
    }
    const auto document = nlohmann::json::parse(bytes->data(), bytes->data() + bytes->size(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        logInstallLine("Install receipt {} ignored: not a JSON object", receipt.string());
        return {};
    }
    auto integer = [&document](const char* key) -> std::int64_t {
        const auto found = document.find(key);
        return found != document.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
    };
    // Files of an earlier revision of the set differ on purpose: they are compared, not trusted.
    if (integer("revision") != revision) return {};
    return {integer("LastInstallDateStarted"), integer("LastInstallDateFinished")};
}

bool writeReceipt(const fs::path& path, const Receipt& receipt)
{
    const nlohmann::json document{
        {"LastInstallDateFinished", receipt.finished},
        {"LastInstallDateStarted", receipt.started},
        {"main_product", receipt.mainProduct},
        {"manufacturer", receipt.manufacturer},
        {"min_product_version", static_cast<std::int32_t>(receipt.minProductVersion)},
        {"revision", receipt.revision},
        {"sub_product", receipt.subProduct},
        {"title", receipt.title},
    };
    const std::string text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    try {
        GS_FileReplace::replaceWithText(boostPath(path), text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::optional<fs::path> makeBackupFolder(const fs::path& backups, const std::string& title, std::time_t now)
{
    const std::string name = tmText(now) + "-install-" + safeComponent(title);
    fs::path folder = backups / name;
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::not_found) {
        const auto numbered = GS_STD::uniqueNumberedPath(boostPath(backups), name, GS_STD::kNoNameLengthLimit, "");
        if (!numbered) return std::nullopt;
        folder = numbered->string();
    }
    fs::create_directories(folder, error);
    if (error) return std::nullopt;
    return folder;
}

bool install(std::vector<std::unique_ptr<Reader>>& readers, Verbose verbose, const std::shared_ptr<Progress>& progress,
             const std::shared_ptr<InstallThreadContext>& context, const InstallCompletion& completion)
{
    FinishRun finish{progress.get(), context.get()};
    try {
        gs::plat::setCurrentThreadName("install-soundarchive");
        progress->setLastMessage("preparing installation");

        std::vector<InstallPlan> plans;
        std::vector<std::vector<FolderMapEntry>> rowsOf(readers.size());
        std::int32_t conflicts = 0, filesToCopy = 0, operations = 0;
        for (std::size_t r = 0; r < readers.size(); ++r) {
            plans.push_back(planReader(*readers[r], verbose, *context, rowsOf[r]));
            conflicts += plans.back().conflicts;
            filesToCopy += plans.back().filesToCopy;
            operations += static_cast<std::int32_t>(plans.back().operations.size());
            context->installedTitles.push_back(soundSetName(*readers[r]));
        }

        if (conflicts > 0) {
            context->modifiedFilesFound = true;
            if (context->overwriteMode == ThreadContext::Ask) {
                InstallThreadContext* asked = context.get();
                context->runOnMainThread([asked, conflicts, operations] { askToReplace(*asked, conflicts, operations); });
            }
            if (context->overwriteMode == ThreadContext::Stop) return false;
        }

        const auto backups = SFindDirectory(SDirectoryType::Backups, kUserDomain, context->manufacturer,
                                            context->mainProduct, context->subProduct, SDirectoryMode::CreateMissing);
        progress->setTotal(static_cast<std::int32_t>(readers.size()));
        // Sets refused for room or taken back whole leave the planned counts as they were, so the
        // end line counts the sets placed and names the first one left out, and why.
        std::size_t setsPlaced = 0;
        std::string firstLeftOut;
        const auto leftOut = [&firstLeftOut](const std::string& title, SetOutcome outcome) {
            if (firstLeftOut.empty())
                firstLeftOut = fmt::format("'{}' was not: {}", printableName(title), whyLeftOut(outcome));
        };
        for (std::size_t r = 0; r < readers.size(); ++r) {
            // The editor is closing: what is installed stays, the rest is left.
            if (context->isCancelled()) {
                logInstallLine("install: cancelled before '{}'", soundSetName(*readers[r]));
                break;
            }
            Reader& reader = *readers[r];
            const std::string title = soundSetName(reader);
            const std::int64_t started = secondsNow();
            progress->setCurrent(static_cast<std::int32_t>(r) + 1);
            progress->setProgress(0.0f);
            progress->setLastMessage(fmt::format("installing '{}'", title));
            if (!enoughSpaceFor(plans[r], title, *context)) {
                leftOut(title, SetOutcome::NoRoom);
                continue;
            }
            std::optional<fs::path> backupFolder;
            if (backups && conflicts > 0 && context->overwriteMode == ThreadContext::Replace)
                backupFolder = makeBackupFolder(fs::path(backups->string()), title, std::time(nullptr));
            const SetOutcome outcome = applyPlan(reader, plans[r], title, verbose, *progress, *context, backupFolder);
            if (backupFolder) {
                // A backup folder that took nothing is not kept.
                std::error_code error;
                if (fs::is_empty(*backupFolder, error)) fs::remove(*backupFolder, error);
            }
            if (outcome != SetOutcome::Placed) {
                leftOut(title, outcome);
                continue;
            }
            ++setsPlaced;
            Receipt receipt;
            receipt.started = started;
            receipt.finished = secondsNow();
            receipt.mainProduct = context->mainProduct;
            receipt.manufacturer = context->manufacturer;
            if (const auto* version = reader.getUserData<std::uint32_t>(std::string(soundSetKeys::minProductVersion)))
                receipt.minProductVersion = *version;
            if (const auto* revision = reader.getUserData<std::int32_t>(std::string(soundSetKeys::revision)))
                receipt.revision = *revision;
            receipt.subProduct = context->subProduct;
            receipt.title = title;
            if (reader.hasUserData(std::string(soundSetKeys::subProduct)))
                if (const auto path = installReceiptPath(context->manufacturer, context->mainProduct, title))
                    writeReceipt(*path, receipt);
            progress->setLastMessage(fmt::format("'{}' installed", title));
        }

        progress->setTotal(0);
        progress->setCurrent(0);
        if (context->unwritableFiles > 0)
            logInstallLine("{} files not installed: '{}' is not writable", context->unwritableFiles,
                           context->unwritableFolder);
        if (completion) completion(context.get(), progress.get());
        std::string result = "soundsets installed";
        if (context->overwriteMode == ThreadContext::Stop) result = "soundset installation aborted";
        else if (!firstLeftOut.empty() && setsPlaced == 0) result = "could not install soundset";
        else if (!firstLeftOut.empty())
            result = fmt::format("{} of {} soundsets installed; {}", setsPlaced, readers.size(), firstLeftOut);
        else if (operations == 0 && conflicts == 0 && filesToCopy == 0) result = "could not install soundset";
        else if (filesToCopy == 0) result = "soundset already installed";
        progress->setLastMessage(std::move(result));
        return true;
    } catch (const std::exception& failure) {
        logInstallLine("{}", failure.what());
    } catch (...) {
        logInstallLine("install: unknown exception");
    }
    return false;
}

void installThreadMain(std::vector<fs::path> paths, Verbose verbose, std::shared_ptr<Progress> progress,
                       std::shared_ptr<InstallThreadContext> context, InstallCompletion completion)
{
    try {
        std::vector<std::unique_ptr<Reader>> readers;
        for (const auto& path : paths) {
            std::unique_ptr<Reader> reader = makeReader(path);
            if (!reader) {
                logInstallLine("ERROR: install failed, archive path '{}' has no reader.", path.string());
                FinishRun finish{progress.get(), context.get()};
                return;
            }
            bool loaded = false;
            try {
                loaded = reader->load(path, Reader::RootPathType::ContentOnly);
            } catch (const std::exception& failure) {
                logInstallLine("{}", failure.what());
            }
            if (!loaded) {
                logInstallLine("ERROR: install failed to load archive at path '{}'.", path.string());
                FinishRun finish{progress.get(), context.get()};
                return;
            }
            readers.push_back(std::move(reader));
        }
        install(readers, verbose, progress, context, completion);
    } catch (...) {
        logInstallLine("install: unknown exception");
        FinishRun finish{progress.get(), context.get()};
    }
}

}  // namespace GS_FileArchive
