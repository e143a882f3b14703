#include "GlimmersetFrame/GS_FilesystemSupport.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/Workspace.h"
#include "platform/cf/ErrorRecord.h"
#include "platform/text/ListingOrder.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace fs = boost::filesystem;

namespace GS_FilesystemSupport {

namespace {

using boost::system::error_code;
using boost::system::system_category;

constexpr const char* kCopyOperation = "GS_FilesystemSupport::copy";
constexpr std::size_t kNoFolder = std::numeric_limits<std::size_t>::max();

// A folder met on the walk, known by its device and inode so that a link leading back to a
// folder above it is recognised whatever path reached it.
struct WalkedFolder {
    dev_t device;
    ino_t inode;
    std::size_t parent;  // index of the folder it was found in, kNoFolder for the top
};

WalkedFolder identify(const fs::path& folder, std::size_t parent)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) throw fs::filesystem_error(kCopyOperation, folder, error_code(errno, system_category()));
    return {info.st_dev, info.st_ino, parent};
}

[[noreturn]] void throwCopyError(const fs::path& from, const fs::path& to, int error)
{
    throw fs::filesystem_error(kCopyOperation, from, to, error_code(error, system_category()));
}

// Closes its descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    ~FileDescriptor()
    {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return descriptor_; }
    // Closes now and reports the result: a write may only fail here (network file systems).
    int close() noexcept
    {
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        return result;
    }

private:
    int descriptor_;
};

void copyBytes(int source, int target, const fs::path& from, const fs::path& to)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            throwCopyError(from, to, errno);
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(target, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) continue;
                throwCopyError(from, to, errno);
            }
            written += put;
        }
    }
}

// Copies one regular file (links followed) to `to`, which must not exist, with the source's
// permission bits. Boost's copy_file cannot copy between file systems on current kernels and
// leaves an empty target behind when it fails, so the copy is done here: a target that cannot
// be completed is removed again, and a pipe is refused without waiting for a writer.
void copyFile(const fs::path& from, const fs::path& to)
{
    const FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (source.get() < 0) throwCopyError(from, to, errno);
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) throwCopyError(from, to, errno);
    if (!S_ISREG(info.st_mode)) throwCopyError(from, to, ENOSYS);
    const mode_t mode = info.st_mode & 07777;

    FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR));
    if (target.get() < 0) throwCopyError(from, to, errno);
    try {
        copyBytes(source.get(), target.get(), from, to);
        if (::fchmod(target.get(), mode) != 0) throwCopyError(from, to, errno);
        if (target.close() != 0) throwCopyError(from, to, errno);
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
}

// Walks the whole tree below `from` first and only then creates and copies, so a failure
// while walking leaves nothing but the top folder. Links are followed: a link to a folder
// becomes a real folder. A link back to a folder that is being walked would make the walk
// endless (sound sets come from users), so it is refused as a loop.
void copyTree(const fs::path& from, const fs::path& to)
{
    struct PendingFolder {
        fs::path source;
        fs::path target;
        std::size_t walked;  // its entry in `walkedFolders`
    };
    std::vector<WalkedFolder> walkedFolders{identify(from, kNoFolder)};
    std::vector<PendingFolder> pending{{from, to, 0}};
    std::vector<fs::path> foldersToCreate;
    std::vector<std::pair<fs::path, fs::path>> filesToCopy;

    while (!pending.empty()) {
        const PendingFolder folder = std::move(pending.back());
        pending.pop_back();
        for (fs::directory_iterator it(folder.source), end; it != end; ++it) {
            const fs::path& entry = it->path();
            fs::path target = folder.target / entry.filename();
            const fs::file_status state = fs::status(entry);
            if (fs::is_directory(state)) {
                const WalkedFolder walked = identify(entry, folder.walked);
                for (std::size_t above = folder.walked; above != kNoFolder; above = walkedFolders[above].parent) {
                    if (walkedFolders[above].device == walked.device && walkedFolders[above].inode == walked.inode) {
                        throw fs::filesystem_error(kCopyOperation, entry, error_code(ELOOP, system_category()));
                    }
                }
                walkedFolders.push_back(walked);
                pending.push_back({entry, target, walkedFolders.size() - 1});
                foldersToCreate.push_back(std::move(target));
            } else {
                filesToCopy.emplace_back(entry, std::move(target));
            }
        }
    }

    for (const fs::path& folder : foldersToCreate) fs::create_directory(folder);
    for (const auto& [source, target] : filesToCopy) copyFile(source, target);
}

bool hasAll(unsigned bits, unsigned mask) noexcept { return (bits & mask) == mask; }

}  // namespace

bool copy(const fs::path& from, const fs::path& to)
{
    try {
        if (!fs::exists(from)) return false;
        if (fs::exists(fs::symlink_status(to))) return false;
        if (!fs::is_directory(from)) {
            copyFile(from, to);
            return true;
        }
        if (!fs::create_directory(to)) return false;
        copyTree(from, to);
        return true;
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("Could not copy {} to {} - {}.", from.string(), to.string(), error.what()).c_str());
        return false;
    }
}

bool copyRegularFile(const fs::path& from, const fs::path& to, std::string* why)
{
    try {
        copyFile(from, to);
        return true;
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("Could not copy {} to {} - {}.", from.string(), to.string(), error.what()).c_str());
        if (why != nullptr) {
            const auto* failure = dynamic_cast<const fs::filesystem_error*>(&error);
            *why = failure != nullptr ? failure->code().message() : error.what();
        }
        return false;
    }
}

bool move(const fs::path& from, const fs::path& to)
{
    // Never replaces what is at `to`: moving onto an existing file or empty folder fails,
    // as a copy would.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int error = errno;
    if (error == EINVAL) {
        // Some file systems cannot rename without replacing; check first, then rename.
        error_code ignored;
        if (fs::exists(fs::symlink_status(to, ignored))) return false;
        if (std::rename(from.c_str(), to.c_str()) == 0) return true;
        error = errno;
    }
    if (error != EXDEV) return false;

    if (!GS_FilesystemSupport::copy(from, to)) return false;
    try {
        error_code removal;
        fs::remove_all(from, removal);
        return !removal;
    } catch (const std::exception&) {
        return false;
    }
}

bool fixPermissions(const fs::path& path)
{
    try {
        const fs::file_status state = fs::status(path);
        if (hasAll(static_cast<unsigned>(state.permissions()), fs::owner_all)) return true;
        // A missing path has no bits at all and fails here, where its mode is read again.
        fs::permissions(path, fs::add_perms | fs::owner_all);
        return true;
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("Error: Failed to fix permissions for '{}': {}", path.string(), error.what()).c_str());
        return false;
    }
}

std::string permissionsToString(fs::perms permissions)
{
    const auto bits = static_cast<unsigned>(permissions);
    if (bits == 0xFFFF) return "perms_not_known";
    if (bits == 0) return "no_perms";

    struct Words {
        unsigned all;
        const char* allWord;
        const char* single[3];  // read, write, execute
    };
    static constexpr Words classes[] = {
        {0700, "owner_all ", {"owner_read ", "owner_write ", "owner_exe "}},
        {0070, "group_all ", {"group_read ", "group_write ", "group_exe "}},
        {0007, "others_all ", {"others_read ", "others_write ", "others_exe "}},
    };
    static constexpr std::pair<unsigned, const char*> flags[] = {
        {0x4000, "symlink_perms "}, {04000, "set_uid_on_exe "}, {02000, "set_gid_on_exe "},
        {01000, "sticky_bit "},     {0x1000, "add_perms "},     {0x2000, "remove_perms "},
    };

    std::string text;
    for (const Words& words : classes) {
        if (hasAll(bits, words.all)) {
            text += words.allWord;
            continue;
        }
        const unsigned read = words.all & 0444;
        const unsigned singleBits[3] = {read, read >> 1, read >> 2};
        for (int i = 0; i < 3; ++i) {
            if (bits & singleBits[i]) text += words.single[i];
        }
    }
    for (const auto& [bit, word] : flags) {
        if (bits & bit) text += word;
    }
    return text;
}

std::pair<fs::path, fs::path> splitFirstComponent(const fs::path& path)
{
    std::string text = path.string();
    if (text.size() >= 2 && text.back() == '/') text.pop_back();
    const fs::path trimmed(text);

    auto element = trimmed.begin();
    if (element == trimmed.end()) return {};
    fs::path first = *element;
    fs::path rest;
    for (++element; element != trimmed.end(); ++element) rest /= *element;
    return {first, rest};
}

namespace {

EntryKind listedKindOf(const std::filesystem::directory_entry& entry)
{
    // The entry caches the kind the folder read reported; it looks at the entry itself only for
    // a link (followed) or a kind the file system left unknown.
    // (Its status() would ask every time: only these members use what it keeps.)
    std::error_code unreadable;
    if (entry.is_regular_file(unreadable)) return EntryKind::File;
    if (entry.is_directory(unreadable)) return EntryKind::Folder;
    return EntryKind::Other;
}

[[noreturn]] void throwListingError(const char* step, const fs::path& folder, const std::error_code& code)
{
    throw fs::filesystem_error(step, folder, error_code(code.value(), system_category()));
}

}  // namespace

std::vector<ListedEntry> listDirectoryEntries(const fs::path& folder)
{
    if (!fs::is_directory(fs::status(folder))) return {};

    struct Listed {
        std::string key;
        ListedEntry entry;
    };
    std::vector<Listed> listed;
    // The standard library's iterator keeps the kind of each entry from the folder read, which
    // Boost's asks of the file system again, one stat per entry.
    std::error_code failed;
    std::filesystem::directory_iterator it(folder.string(), failed);
    if (failed) throwListingError("directory_iterator::construct", folder, failed);
    for (const std::filesystem::directory_iterator end; it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.')) continue;
        fs::path path = folder / name;
        std::string key = gs::plat::listingKey(path.string());
        listed.push_back({std::move(key), {std::move(path), listedKindOf(*it)}});
    }
    // A failed step ends the iteration with the reason kept.
    if (failed) throwListingError("directory_iterator::operator++", folder, failed);
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (const int order = gs::plat::compareListingKeys(a.key, b.key); order != 0) return order < 0;
        return a.entry.path.string() < b.entry.path.string();
    });

    std::vector<ListedEntry> entries;
    entries.reserve(listed.size());
    for (Listed& each : listed) entries.push_back(std::move(each.entry));
    return entries;
}

std::vector<fs::path> listDirectory(const fs::path& folder)
{
    std::vector<fs::path> paths;
    for (ListedEntry& entry : listDirectoryEntries(folder)) paths.push_back(std::move(entry.path));
    return paths;
}

void revealInFinder(const fs::path& path, bool selectFolder)
{
    gs::plat::RevealRequest request;
    const fs::file_status state = fs::status(path);
    if (fs::exists(state)) {
        if (fs::is_directory(state) && !selectFolder) {
            request.rootFolder = path.string();
        } else {
            request.fileToSelect = path.string();
            request.rootFolder = path.parent_path().string();
        }
    } else {
        // Only a folder can be opened in its place: opening a file would launch its program.
        const fs::path parent = path.parent_path();
        if (parent.empty() || !fs::is_directory(fs::status(parent))) return;
        request.rootFolder = parent.string();
    }

    if (const std::error_code error = gs::plat::selectFile(request)) {
        GS_STD::printf("%s", fmt::format("ERROR: revealInFinder could not show '{}' - {}.", path.string(), error.message()).c_str());
    }
}

void revealInFinderLogged(const fs::path& path, bool selectFolder) noexcept
{
    try {
        revealInFinder(path, selectFolder);
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("ERROR: revealInFinder could not show '{}' - {}.", path.string(), error.what()).c_str());
    }
}

std::string errorText(const gs::plat::ErrorRecord& error)
{
    if (!error.description) return "'?'";
    if (!error.reason) return fmt::format("'{}'", *error.description);
    return fmt::format("('{}':'{}')", *error.description, *error.reason);
}

}  // namespace GS_FilesystemSupport

fmt::format_context::iterator fmt::formatter<gs::plat::ErrorRecord>::format(const gs::plat::ErrorRecord& error,
                                                                           fmt::format_context& context) const
{
    return fmt::formatter<std::string_view>::format(GS_FilesystemSupport::errorText(error), context);
}
