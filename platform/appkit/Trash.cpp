#include "platform/appkit/Trash.h"

#include "platform/folders/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace gs::plat {
namespace {

std::string errnoText(int error) { return std::strerror(error); }

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leafOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path without trailing slashes and without "." components, made absolute.
std::string absolutePath(const std::string& path)
{
    std::string result = path;
    if (result.empty() || result.front() != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr) return {};
        result = std::string(here) + "/" + result;
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

// The trash file's Path= value: every byte outside the unreserved set and "/" percent-encoded.
std::string percentEncoded(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A folder that exists as a real folder (no link) or is made with `mode`; false with the reason.
bool ensureFolder(const std::string& path, mode_t mode, std::string& error)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return true;
        error = "'" + path + "' is not a folder";
        return false;
    }
    if (errno != ENOENT) {
        error = "'" + path + "': " + errnoText(errno);
        return false;
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        error = "could not make '" + path + "': " + errnoText(errno);
        return false;
    }
    return true;
}

bool ensureFolders(const std::string& path, mode_t mode, std::string& error)
{
    // Parents first, from the top down.
    std::size_t at = 1;
    while (at < path.size()) {
        at = path.find('/', at);
        if (at == std::string::npos) break;
        if (!ensureFolder(path.substr(0, at), mode, error)) return false;
        ++at;
    }
    return ensureFolder(path, mode, error);
}

// The highest folder above `path` still on device `device`: the top of its file system.
std::string topFolderOf(const std::string& path, dev_t device)
{
    std::string current = path;
    while (current != "/") {
        const std::string up = parentOf(current);
        struct stat status {};
        if (stat(up.c_str(), &status) != 0 || status.st_dev != device) break;
        current = up;
    }
    return current;
}

// A trash folder on another device is used only when nobody else can have prepared it: a
// real folder owned by the user with mode 0700 (made so when missing).
bool safeTopTrash(const std::string& trash, std::string& error)
{
    struct stat status {};
    if (lstat(trash.c_str(), &status) != 0) {
        if (errno != ENOENT || mkdir(trash.c_str(), 0700) != 0) {
            error = "no trash can be made at '" + trash + "': " + errnoText(errno);
            return false;
        }
        if (lstat(trash.c_str(), &status) != 0) {
            error = "'" + trash + "': " + errnoText(errno);
            return false;
        }
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 07777) != 0700) {
        error = "the trash '" + trash + "' is not a private folder of this user";
        return false;
    }
    return true;
}

std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Reserves "<info>/<name>.trashinfo" exclusively for a free name and writes it; the name taken.
bool writeInfo(const std::string& trash, const std::string& leaf, const std::string& recordedPath, std::string& name,
               std::string& error)
{
    const std::string info = trash + "/info/";
    const std::string dot = leaf.find('.', 1) != std::string::npos ? leaf.substr(leaf.find('.', 1)) : "";
    const std::string stem = leaf.substr(0, leaf.size() - dot.size());
    for (int attempt = 1; attempt < 10000; ++attempt) {
        name = attempt == 1 ? leaf : stem + "." + std::to_string(attempt) + dot;
        const std::string infoPath = info + name + ".trashinfo";
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = "could not write '" + infoPath + "': " + errnoText(errno);
            return false;
        }
        const std::string text =
            "[Trash Info]\nPath=" + percentEncoded(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
        const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const int writeError = errno;
        if (close(fd) != 0 || !written) {
            unlink(infoPath.c_str());
            error = "could not write '" + infoPath + "': " + errnoText(written ? errno : writeError);
            return false;
        }
        // A name whose entry is somehow taken in files/ is not ours either.
        struct stat status {};
        if (lstat((trash + "/files/" + name).c_str(), &status) == 0) {
            unlink(infoPath.c_str());
            continue;
        }
        return true;
    }
    error = "no free name in the trash for '" + leaf + "'";
    return false;
}

}  // namespace

TrashResult moveToTrash(const std::string& given)
{
    TrashResult result;
    const std::string path = absolutePath(given);
    struct stat item {};
    if (path.empty() || path == "/" || lstat(path.c_str(), &item) != 0) {
        result.error = path.empty() || path == "/" ? "'" + given + "' cannot be moved to the Trash"
                                                   : "'" + given + "': " + errnoText(errno);
        return result;
    }
    const std::string leaf = leafOf(path);

    std::string trash;
    std::string recordedPath = path;
    const std::optional<std::string> data = searchPathFolder(SearchDomain::User, StandardFolder::ApplicationSupport);
    // The home trash's device is that of the nearest existing folder on its way.
    struct stat dataStatus {};
    bool dataKnown = false;
    for (std::string at = data ? *data : std::string(); !at.empty() && !dataKnown; at = at == "/" ? "" : parentOf(at))
        dataKnown = stat(at.c_str(), &dataStatus) == 0;
    const bool homeOnSameDevice = data && dataKnown && dataStatus.st_dev == item.st_dev;
    if (homeOnSameDevice) {
        trash = *data + "/Trash";
        if (!ensureFolders(trash, 0700, result.error)) return result;
    } else {
        struct stat parentStatus {};
        if (stat(parentOf(path).c_str(), &parentStatus) != 0) {
            result.error = "'" + parentOf(path) + "': " + errnoText(errno);
            return result;
        }
        const std::string top = topFolderOf(path, parentStatus.st_dev);
        trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(getuid());
        if (!safeTopTrash(trash, result.error)) return result;
        // Paths in a top folder's trash are recorded relative to that top folder.
        recordedPath = top == "/" ? path.substr(1) : path.substr(top.size() + 1);
    }
    if (!ensureFolders(trash + "/files", 0700, result.error) || !ensureFolders(trash + "/info", 0700, result.error))
        return result;

    std::string name;
    if (!writeInfo(trash, leaf, recordedPath, name, result.error)) return result;
    const std::string target = trash + "/files/" + name;
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        unlink((trash + "/info/" + name + ".trashinfo").c_str());
        result.error = error == EXDEV ? "'" + given + "' lies on another device than the trash"
                                      : "could not move '" + given + "' to the trash: " + errnoText(error);
        return result;
    }
    result.moved = true;
    result.trashedPath = target;
    return result;
}

bool putBack(const TrashResult& trashed, const std::string& path)
{
    if (!trashed.moved || trashed.trashedPath.empty()) return false;
    if (renameat2(AT_FDCWD, trashed.trashedPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) return false;
    // "<trash>/files/<name>" was recorded as "<trash>/info/<name>.trashinfo".
    const std::string files = parentOf(trashed.trashedPath);
    unlink((parentOf(files) + "/info/" + leafOf(trashed.trashedPath) + ".trashinfo").c_str());
    return true;
}

}  // namespace gs::plat
