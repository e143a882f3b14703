#include "platform/fsevents/Inotify.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace gs::plat::fsevents {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;

bool below(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

}  // namespace

InotifyTree::InotifyTree()
{
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) error = std::string("file watching unavailable: ") + std::strerror(errno);
}

InotifyTree::~InotifyTree()
{
    if (fd >= 0) close(fd);
}

bool InotifyTree::watchFolder(const std::string& folder)
{
    const int wd = inotify_add_watch(fd, folder.c_str(), kWatchMask);
    if (wd < 0) {
        const int code = errno;
        error = (code == ENOSPC ? "file watch limit reached at " : "could not watch ") + folder + ": " +
                std::strerror(code);
        return false;
    }
    folders[wd] = folder;
    return true;
}

bool InotifyTree::watchTree(const std::string& root)
{
    if (fd < 0) return false;
    // Listed with the kind each entry brings, no path made for anything but a folder: a tree of
    // presets holds a hundred thousand files for a few hundred folders, and the preset database
    // watches it afresh from the main thread. Links are not followed; a folder that cannot be
    // read is watched but not entered.
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        if (!watchFolder(folder)) return false;
        DIR* listing = ::opendir(folder.c_str());
        if (listing == nullptr) continue;
        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status {};
                isFolder = ::fstatat(::dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
            }
            if (isFolder) folders.push_back(folder.back() == '/' ? folder + name : folder + '/' + name);
        }
        ::closedir(listing);
    }
    return true;
}

bool InotifyTree::watchListed(const std::string& root, const std::vector<std::string>& listed)
{
    if (fd < 0 || !watchFolder(root)) return false;
    for (const std::string& folder : listed) {
        if (folder != root && below(folder, root) && !watchFolder(folder)) return false;
    }
    return true;
}

void InotifyTree::forgetBelow(const std::string& folder)
{
    for (auto it = folders.begin(); it != folders.end();) {
        if (below(it->second, folder)) {
            inotify_rm_watch(fd, it->first);
            it = folders.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyTree::renameBelow(const std::string& from, const std::string& to)
{
    for (auto& [wd, folder] : folders)
        if (below(folder, from)) folder = to + folder.substr(from.size());
}

void InotifyTree::watchNewTree(const std::string& folder, std::vector<RawEvent>& out)
{
    if (!watchFolder(folder)) return;
    std::error_code failed;
    std::filesystem::directory_iterator it(folder, failed);
    for (; !failed && it != std::filesystem::directory_iterator(); it.increment(failed)) {
        const bool isFolder = !it->is_symlink(failed) && it->is_directory(failed);
        out.push_back({RawEvent::Created, it->path().string(), isFolder, 0});
        if (isFolder) watchNewTree(it->path().string(), out);
    }
}

std::vector<RawEvent> InotifyTree::drain()
{
    std::vector<RawEvent> out;
    if (fd < 0) return out;
    std::unordered_map<std::uint32_t, std::string> movedFolders;  // cookie -> old path
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: the queue is empty
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                out.push_back({RawEvent::Overflow, {}, false, 0});
                continue;
            }
            if (event->mask & IN_IGNORED) {
                folders.erase(event->wd);
                continue;
            }
            const auto folder = folders.find(event->wd);
            if (folder == folders.end() || event->len == 0) continue;
            const std::string path = folder->second + "/" + event->name;
            const bool isFolder = (event->mask & IN_ISDIR) != 0;
            if (event->mask & IN_CREATE) {
                out.push_back({RawEvent::Created, path, isFolder, 0});
                if (isFolder) {
                    std::vector<RawEvent> inside;
                    watchNewTree(path, inside);
                    out.insert(out.end(), inside.begin(), inside.end());
                }
            } else if (event->mask & IN_DELETE) {
                out.push_back({RawEvent::Removed, path, isFolder, 0});
            } else if (event->mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
                out.push_back({RawEvent::Modified, path, isFolder, 0});
            } else if (event->mask & IN_MOVED_FROM) {
                out.push_back({RawEvent::MovedFrom, path, isFolder, event->cookie});
                if (isFolder) movedFolders[event->cookie] = path;
            } else if (event->mask & IN_MOVED_TO) {
                out.push_back({RawEvent::MovedTo, path, isFolder, event->cookie});
                if (!isFolder) continue;
                // The watches below a folder moved within the tree follow it at once, so that
                // later events of this read carry the new paths; a folder moved in is watched.
                const auto from = movedFolders.find(event->cookie);
                if (from != movedFolders.end()) {
                    renameBelow(from->second, path);
                    movedFolders.erase(from);
                } else {
                    std::vector<RawEvent> inside;
                    watchNewTree(path, inside);
                    out.insert(out.end(), inside.begin(), inside.end());
                }
            }
        }
    }
    // Folders moved out of the tree take their watches with them.
    for (const auto& [cookie, folder] : movedFolders) forgetBelow(folder);
    return out;
}

}  // namespace gs::plat::fsevents
