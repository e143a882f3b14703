#include "platform/fsevents/OwnWrites.h"

#include "platform/machine/MonotonicClock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace gs::plat::fsevents {

namespace {

constexpr std::uint64_t kOwnWriteLifetime = 5'000'000'000u;

// What a path looked like right after our change.
struct Footprint {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    bool operator==(const Footprint&) const = default;
};

struct Note {
    Footprint footprint;
    std::uint64_t noted = 0;
};

Footprint footprintOf(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    return {true, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

std::mutex notesMutex;
std::unordered_map<std::string, Note>& notes()
{
    static auto* noted = new std::unordered_map<std::string, Note>;  // lives as long as the process
    return *noted;
}

// Expired notes are dropped at most once a second: a drop or an unpack notes thousands of files
// within one lifetime, and a walk over every note on each one would make that quadratic. A note
// past its lifetime that is still stored counts for nothing.
void pruneNotes(std::uint64_t now)
{
    static std::uint64_t lastPrune = 0;
    if (now - lastPrune < 1'000'000'000u && lastPrune != 0) return;
    lastPrune = now;
    auto& noted = notes();
    std::erase_if(noted, [now](const auto& entry) { return now - entry.second.noted > kOwnWriteLifetime; });
}

}  // namespace

void noteOwnWrite(const std::string& path)
{
    const Footprint footprint = footprintOf(path);
    const std::uint64_t now = gs::plat::monotonicNanoseconds();
    const std::lock_guard guard(notesMutex);
    pruneNotes(now);
    notes()[path] = {footprint, now};
}

bool isOwnWrite(const std::string& path)
{
    const std::uint64_t now = gs::plat::monotonicNanoseconds();
    {
        const std::lock_guard guard(notesMutex);
        pruneNotes(now);
        if (notes().find(path) == notes().end()) return false;
    }
    const Footprint footprint = footprintOf(path);
    const std::lock_guard guard(notesMutex);
    const auto found = notes().find(path);
    if (found == notes().end()) return false;
    const bool matches = found->second.footprint == footprint && now - found->second.noted <= kOwnWriteLifetime;
    notes().erase(found);
    return matches;
}

std::string replacementTemporaryName(const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    return "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
}

bool isReplacementTemporary(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.size() > 5 && name.front() == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

namespace {

// The process id in a name replacementTemporaryName made ("." name "." pid "." n ".tmp"), or 0.
pid_t temporaryOwner(std::string_view name)
{
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 6 || name.front() != '.' || !name.ends_with(suffix)) return 0;
    name.remove_suffix(suffix.size());
    const auto numberBefore = [&name](auto& value) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
        const std::string_view digits = name.substr(dot + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        name = name.substr(0, dot);
        return error == std::errc() && end == digits.data() + digits.size();
    };
    unsigned counter = 0;
    pid_t pid = 0;
    if (!numberBefore(counter) || !numberBefore(pid) || pid <= 0) return 0;
    return name.empty() ? 0 : pid;  // the leading "." of the name stays
}

// Whether a process of that id exists, whoever runs it.
bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::vector<std::string> removeStaleTemporaries(const std::string& folder)
{
    std::vector<std::string> removed;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return removed;
    DIR* listing = ::fdopendir(descriptor);
    if (listing == nullptr) {
        ::close(descriptor);
        return removed;
    }
    std::vector<std::string> stale;
    while (const dirent* item = ::readdir(listing)) {
        const pid_t owner = temporaryOwner(item->d_name);
        if (owner == 0 || processRuns(owner)) continue;
        struct stat status {};
        if (::fstatat(descriptor, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid())
            continue;
        stale.emplace_back(item->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : stale) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::error_code error;
        // Links inside a folder are removed, never followed.
        if (std::filesystem::remove_all(path, error) > 0 && !error) removed.push_back(path.string());
    }
    return removed;
}

}  // namespace gs::plat::fsevents
