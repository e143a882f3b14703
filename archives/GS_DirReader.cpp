#include "archives/GS_FileArchive.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "archives/GS_SafeNames.h"

#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace GS_FileArchive::DIR {

namespace {

namespace fs = std::filesystem;

void logFolderLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

// The file's bytes mapped; an empty file, which cannot be mapped, as an empty buffer.
std::unique_ptr<GS_FileView::Buffer::Impl> mapWhole(const fs::path& source, std::uint64_t cap, std::string* refusal)
{
    std::error_code error;
    if (fs::is_regular_file(source, error) && fs::file_size(source, error) == 0 && !error)
        return std::make_unique<GS_FileView::Buffered::Impl>(std::vector<char>{}, 0);
    return GS_FileView::FileMap::Impl::load(boost::filesystem::path(source.string()), cap, refusal);
}

bool inside(const fs::path& inner, const fs::path& root)
{
    const auto [rootEnd, innerAt] = std::mismatch(root.begin(), root.end(), inner.begin(), inner.end());
    return rootEnd == root.end();
}

// The file of entry `name` below `base`, joined as `base / name` joins them, or empty (logged)
// when the name could leave it. Made as text: most entries are read at once.
std::string fileBelow(const fs::path& base, const fs::path& name, const Limits& limits, const fs::path& folder)
{
    std::string why;
    if (!isSafeEntryName(name.generic_string(), limits, &why)) {
        logFolderLine(fmt::format("ERROR: archive folder {}: refused entry name {} - {}.", folder.string(),
                                  printableName(name.string()), why));
        return {};
    }
    std::string file = base.native();
    if (!file.empty() && file.back() != '/') file += '/';
    return file += name.native();
}

// Where the file at `source` is read: there, or for a link where it leads, and only when that
// stays inside `root` (canonical), as when listing. Empty (logged) for a link leading elsewhere.
fs::path readFrom(const fs::path& source, const fs::path& root, const fs::path& folder, const fs::path& name)
{
    std::error_code error;
    if (!fs::is_symlink(source, error)) return source;
    const fs::path target = fs::weakly_canonical(source, error);
    if (error || root.empty() || !inside(target, root)) {
        logFolderLine(fmt::format("ERROR: archive folder {}: refused entry {}, a link leading outside.", folder.string(),
                                  name.string()));
        return {};
    }
    return target;
}

// Throws the file-system error of errno at `where`, as the walk of a folder does.
[[noreturn]] void throwFolderError(const char* what, const std::string& where)
{
    const std::error_code error(errno, std::generic_category());
    throw fs::filesystem_error(what, fs::path(where), error);
}

// Lists a folder source as the reader's entries, reading no file. The walk goes through open
// folders by their descriptors: the kind of an item comes with the folder's listing where the
// file system gives it, a file's size from a status call by its name in its folder, and names
// are made as text. Only a link, a rare thing in a sound set, is looked at by its whole path.
class FolderWalk {
public:
    FolderWalk(std::vector<Reader::Entry>& entries, LeftOutEntries& leftOut, const Limits& limits,
               const Reader::SkipFilter& skip, const fs::path& root, const fs::path& canonicalRoot)
        : entries(entries), leftOut(leftOut), limits(limits), skip(skip), root(root),
          canonicalRoot(canonicalRoot)
    {
    }

    // The folder `folder` (taken over) at `depth` below the root; its items are named `prefix`
    // followed by their own names, and lie at `full` followed by them. False when the source is
    // refused whole (logged); file-system errors throw, as the walk of a folder does.
    bool list(::DIR* folder, const std::string& prefix, const std::string& full, std::uint64_t depth)
    {
        const std::unique_ptr<::DIR, int (*)(::DIR*)> open(folder, &::closedir);
        for (;;) {
            errno = 0;
            const dirent* item = ::readdir(folder);
            if (item == nullptr) {
                if (errno == 0) return true;
                throwFolderError("cannot list a folder", full);
            }
            const char* itemName = item->d_name;
            if (std::strcmp(itemName, ".") == 0 || std::strcmp(itemName, "..") == 0) continue;
            if (entries.size() >= limits.entries) {
                logFolderLine(fmt::format("ERROR: folder {} holds more than {} items.", root.string(), limits.entries));
                return false;
            }
            if (depth >= limits.folderDepth) {
                logFolderLine(
                    fmt::format("ERROR: folder {} is nested deeper than {} folders.", root.string(), limits.folderDepth));
                return false;
            }
            const std::string itemPath = full + itemName;
            if (skip && skip(fs::path(itemPath))) continue;
            std::string name = prefix + itemName;
            const int at = ::dirfd(folder);
            unsigned char kind = item->d_type;
            struct stat status {};
            if (kind == DT_REG || kind == DT_UNKNOWN) {
                if (::fstatat(at, itemName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT) continue;  // gone since the folder was read
                    throwFolderError("cannot get the status of a listed item", itemPath);
                }
                kind = IFTODT(status.st_mode);
            }
            if (kind == DT_LNK) {
                // Someone else's folder may hold a link to a private file: only links that stay
                // inside the root are read.
                std::error_code error;
                const fs::path target = fs::weakly_canonical(itemPath, error);
                if (error || !inside(target, canonicalRoot)) {
                    logFolderLine(fmt::format("archive folder {}: skipped link {} leading outside.", root.string(), name));
                    leftOut.note(printableName(name), "a link leading outside");
                    continue;
                }
                if (::stat(itemPath.c_str(), &status) != 0) {
                    if (errno == ENOENT || errno == ENOTDIR) continue;  // a link to nothing
                    throwFolderError("cannot get the status of a listed link", itemPath);
                }
                // A link to a folder is listed as a folder and not entered.
                if (S_ISDIR(status.st_mode)) entries.push_back({fs::path(std::move(name)), 0, 0, 0, false, true, 0});
                else if (S_ISREG(status.st_mode) && !addFile(std::move(name), status)) return false;
                continue;
            }
            if (kind == DT_DIR) {
                entries.push_back({fs::path(name), 0, 0, 0, false, true, 0});
                const int inner = ::openat(at, itemName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                ::DIR* innerFolder = inner >= 0 ? ::fdopendir(inner) : nullptr;
                if (innerFolder == nullptr) {
                    const int error = errno;
                    if (inner >= 0) ::close(inner);
                    errno = error;
                    throwFolderError("cannot open a listed folder", itemPath);
                }
                if (!list(innerFolder, name + '/', itemPath + '/', depth + 1)) return false;
                continue;
            }
            // Anything else (a pipe, a device, a socket) is left out.
            if (kind == DT_REG && !addFile(std::move(name), status)) return false;
        }
    }

private:

    // The regular file `name` of that status; false when the source is refused whole (logged).
    bool addFile(std::string name, const struct stat& status)
    {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (size > limits.entryBytes) {
            logFolderLine(fmt::format("archive folder {}: skipped {}, larger than {} bytes.", root.string(), name,
                                      limits.entryBytes));
            leftOut.note(printableName(name), fmt::format("larger than {} bytes", limits.entryBytes));
            return true;
        }
        total += size;
        if (total > limits.totalBytes) {
            logFolderLine(fmt::format("ERROR: folder {} holds more than {} bytes.", root.string(), limits.totalBytes));
            return false;
        }
        // Listing reads no file: whoever needs a file's CRC reads it then (installation, for the
        // few files already at their destination), and a check that reads every file reads it once.
        entries.push_back({fs::path(std::move(name)), size, size, 0, false, false, 0});
        return true;
    }

    std::vector<Reader::Entry>& entries;
    LeftOutEntries& leftOut;
    const Limits& limits;
    const Reader::SkipFilter& skip;
    const fs::path& root;
    const fs::path& canonicalRoot;
    std::uint64_t total = 0;
};

}  // namespace

bool Reader::load(const fs::path& root, RootPathType rootType, const SkipFilter& skip)
{
    entries.clear();
    leftOut.clear();
    path = root;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        basePath = rootType == RootPathType::WithRoot ? root.parent_path() : root;
        loadConfig();
        return true;  // a missing root lists nothing
    }
    const fs::path canonicalRoot = fs::canonical(root);
    rootPath = canonicalRoot;
    basePath = rootType == RootPathType::WithRoot ? canonicalRoot.parent_path() : canonicalRoot;
    if (rootType == RootPathType::WithRoot) entries.push_back({canonicalRoot.filename(), 0, 0, 0, false, true, 0});
    if (manifestOnly) {
        // Nothing but the manifest is read: listing and checking a large folder takes its time.
        const fs::path config = canonicalRoot / std::string(soundSetKeys::manifestFileName);
        const fs::file_status status = fs::symlink_status(config, error);
        if (fs::is_regular_file(status)) {
            const std::uint64_t size = fs::file_size(config, error);
            if (!error) entries.push_back({config.lexically_relative(basePath), size, size, 0, false, false, 0});
        }
        loadConfig();
        return true;
    }

    ::DIR* folder = ::opendir(canonicalRoot.c_str());
    if (folder == nullptr) throwFolderError("cannot list a folder", canonicalRoot.native());
    // Names relative to the base: the root's own name first with WithRoot, nothing with ContentOnly.
    const std::string rootName = canonicalRoot.lexically_relative(basePath).native();
    const std::string prefix = rootName.empty() || rootName == "." ? std::string() : rootName + '/';
    std::string full = canonicalRoot.native();
    if (full.back() != '/') full += '/';
    FolderWalk walk(entries, leftOut, limits, skip, root, canonicalRoot);
    if (!walk.list(folder, prefix, full, 0)) {
        entries.clear();
        return false;
    }
    loadConfig();
    return true;
}

fs::path Reader::sourceOf(const fs::path& name) const
{
    const std::string source = fileBelow(basePath, name, limits, path);
    return source.empty() ? fs::path() : readFrom(source, rootPath, path, name);
}

std::unique_ptr<GS_FileView::Buffer::Impl> Reader::loadEntry(const fs::path& name)
{
    const std::string source = fileBelow(basePath, name, limits, path);
    if (source.empty()) return nullptr;
    // Most entries are plain files that map at once. The map itself refuses a link in the last
    // place and an empty file, so only a refused entry is looked at again, the long way: a link
    // is followed when it stays inside, an empty file gives an empty buffer, and any other
    // refusal is logged.
    std::string refusal;
    if (auto mapped = GS_FileView::FileMap::Impl::load(boost::filesystem::path(source), memoryCap(name), &refusal))
        return mapped;
    const fs::path target = readFrom(source, rootPath, path, name);
    if (target.empty()) return nullptr;
    return mapWhole(target, memoryCap(name), nullptr);
}

bool Reader::streamEntry(const Entry& entry, const PieceSink& sink)
{
    const fs::path source = sourceOf(entry.path);  // logs a refusal
    if (source.empty()) {
        lastError = fmt::format("Could not read file '{}' from archive.", entry.path.string());
        return false;
    }
    std::string failure;
    const int file = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) failure = std::strerror(errno);
    struct stat status {};
    if (file >= 0 && (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))) failure = "not a regular file";
    char* piece = failure.empty() ? pieceBuffer() : nullptr;
    bool stopped = false;
    for (std::uint64_t length = 0; failure.empty();) {
        const ssize_t read = ::read(file, piece, kPieceBytes);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) failure = std::strerror(errno);
        if (read <= 0) break;
        length += static_cast<std::uint64_t>(read);
        // The file may have grown since it was listed.
        if (length > limits.entryBytes) failure = fmt::format("larger than {} bytes", limits.entryBytes);
        else if (!sink(piece, static_cast<std::size_t>(read))) stopped = true;
        if (stopped) break;
    }
    if (file >= 0) ::close(file);
    if (failure.empty()) return !stopped;
    logFolderLine(fmt::format("ERROR: archive folder {}: could not read {} - {}.", path.string(), entry.path.string(),
                              failure));
    lastError = fmt::format("Could not read file '{}' from archive.", entry.path.string());
    return false;
}

bool Reader::extractEntry(const fs::path& name, const fs::path& destination)
{
    Entry entry;
    entry.path = name;
    if (GS_FileArchive::Reader::extractEntry(entry, destination)) return true;
    logFolderLine(fmt::format("ERROR: Could not copy file {} to {} - {}", (basePath / name).string(),
                              destination.string(), lastError));
    return false;
}

}  // namespace GS_FileArchive::DIR
