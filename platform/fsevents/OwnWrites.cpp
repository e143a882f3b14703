#include "platform/fsevents/OwnWrites.h"

#include "platform/machine/MonotonicClock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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

namespace fs = std::filesystem;

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kLockSuffix = ".lock.tmp";
// How long a temporary without a lock file, or an empty lock file, must have stayed unchanged
// before a sweep takes it for a leftover: no job keeps one unchanged that long.
constexpr std::int64_t kUnclaimedLifetimeSeconds = 24 * 60 * 60;

// A name replacementTemporaryName made, taken apart: ".<replaced>.<pid>.<n>.tmp".
struct TemporaryParts {
    std::string_view replaced;
    pid_t pid = 0;
};

std::optional<TemporaryParts> temporaryParts(std::string_view name)
{
    if (name.size() < 6 || name.front() != '.' || !name.ends_with(kTemporarySuffix)) return std::nullopt;
    name.remove_suffix(kTemporarySuffix.size());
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
    if (!numberBefore(counter) || !numberBefore(pid) || pid <= 0 || name.size() < 2) return std::nullopt;
    return TemporaryParts{name.substr(1), pid};
}

// The lock file's name of a claimed temporary, and back: ".<replaced>.<pid>.<n>.lock.tmp". The
// counter's place then holds no number, so no older sweep takes a lock file for a temporary.
std::string lockNameOf(std::string_view temporary)
{
    temporary.remove_suffix(kTemporarySuffix.size());
    return std::string(temporary) + std::string(kLockSuffix);
}

std::optional<std::string> temporaryOfLock(std::string_view name)
{
    if (!name.ends_with(kLockSuffix)) return std::nullopt;
    name.remove_suffix(kLockSuffix.size());
    std::string temporary = std::string(name) + std::string(kTemporarySuffix);
    if (!temporaryParts(temporary)) return std::nullopt;
    return temporary;
}

bool unchangedForADay(const struct stat& status)
{
    return static_cast<std::int64_t>(::time(nullptr)) - static_cast<std::int64_t>(status.st_mtim.tv_sec) >
           kUnclaimedLifetimeSeconds;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether a process of that id exists here, whoever runs it.
bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// For whoever finds a lock file: which process on which machine holds it.
bool writeOwner(int descriptor)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string owner = std::to_string(::getpid()) + " " + host + "\n";
    return ::write(descriptor, owner.data(), owner.size()) == static_cast<ssize_t>(owner.size());
}

// A claim's lock file as a sweep finds it. When no process holds it any more, the sweep holds it
// until it has removed what the claim held, so that a second sweep does not act on it meanwhile.
class LockProbe {
public:
    LockProbe(int directory, const std::string& name)
    {
        // Open for writing: NFS takes flock for a byte-range lock, which it grants exclusively
        // only on a descriptor that may write. A lock file made read-only is probed as it can be.
        int opened = ::openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0 && errno == EACCES)
            opened = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0) return;  // gone: its job ended and took its temporaries along
        struct stat status {};
        struct stat named {};
        // The owner locks its lock file before it says whose it is: an empty one may be in the
        // making. A lock file that is no longer under its name was let go while we opened it.
        const bool ended = ::fstat(opened, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
                           ::flock(opened, LOCK_EX | LOCK_NB) == 0 &&
                           (status.st_size > 0 || unchangedForADay(status)) &&
                           ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           sameFile(named, status);
        if (ended)
            descriptor = opened;
        else
            ::close(opened);
    }
    ~LockProbe()
    {
        if (descriptor >= 0) ::close(descriptor);
    }
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;

    bool ended() const { return descriptor >= 0; }
    bool removalFailed = false;

private:
    int descriptor = -1;
};

using Claims = std::map<std::string, LockProbe, std::less<>>;  // by the name of the temporary claimed

// The claim that holds the temporary `name`: its own, else that of the temporary it was made for.
Claims::iterator claimOf(Claims& claims, std::string_view name)
{
    for (;;) {
        if (const auto found = claims.find(name); found != claims.end()) return found;
        const auto parts = temporaryParts(name);
        if (!parts) return claims.end();
        name = parts->replaced;
    }
}

}  // namespace

TemporaryClaim::TemporaryClaim(const std::string& folder, const std::string& name)
{
    // Another namespace or machine may run a process of our pid: the lock file, made exclusively,
    // decides whose a name is.
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string candidate = replacementTemporaryName(name);
        const std::string lock = (fs::path(folder) / lockNameOf(candidate)).string();
        const int descriptor = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno == EEXIST) continue;
        if (descriptor < 0) {
            fail(errno);
            return;
        }
        int locked = 0;
        while ((locked = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
        }
        const int lockError = errno;
        const std::string path = (fs::path(folder) / candidate).string();
        struct stat opened {};
        struct stat named {};
        struct stat existing {};
        // A lock file taken from under us before we locked it holds nothing; a temporary of that
        // name without a lock file is an older writer's.
        const bool ours =
            ::fstat(descriptor, &opened) == 0 && ::lstat(lock.c_str(), &named) == 0 && sameFile(opened, named);
        const bool nameFree = ::lstat(path.c_str(), &existing) != 0;
        if (locked == 0 && ours && nameFree && writeOwner(descriptor)) {
            lockDescriptor = descriptor;
            temporary = path;
            lockFile = lock;
            return;
        }
        const int error = locked != 0 ? lockError : errno;
        if (ours) ::unlink(lock.c_str());
        ::close(descriptor);
        if (locked != 0 || (ours && nameFree)) {
            fail(error);
            return;
        }
    }
    reason = "no free temporary name";
    reasonNumber = EEXIST;
}

void TemporaryClaim::fail(int error)
{
    reason = std::strerror(error);
    reasonNumber = error;
}

TemporaryClaim::~TemporaryClaim()
{
    if (lockDescriptor < 0) return;
    // Removed while still locked: a sweep that opened it just before finds it gone from its name.
    ::unlink(lockFile.c_str());
    ::close(lockDescriptor);
}

std::vector<std::string> removeStaleTemporaries(const std::string& folder)
{
    std::vector<std::string> removed;
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return removed;
    const int listed = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (listing == nullptr) {
        if (listed >= 0) ::close(listed);
        ::close(directory);
        return removed;
    }
    std::vector<std::string> temporaries;
    Claims claims;
    while (const dirent* item = ::readdir(listing)) {
        if (const auto claimed = temporaryOfLock(item->d_name))
            claims.try_emplace(*claimed, directory, item->d_name);
        else if (temporaryParts(item->d_name))
            temporaries.emplace_back(item->d_name);
    }
    ::closedir(listing);

    std::vector<std::pair<std::string, Claims::iterator>> stale;
    for (const std::string& name : temporaries) {
        struct stat status {};
        if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid())
            continue;
        const auto claim = claimOf(claims, name);
        const bool ended = claim != claims.end() ? claim->second.ended()
                                                 : unchangedForADay(status) && !processRuns(temporaryParts(name)->pid);
        if (ended) stale.emplace_back(name, claim);
    }
    for (const auto& [name, claim] : stale) {
        const fs::path path = fs::path(folder) / name;
        std::error_code error;
        // Links inside a folder are removed, never followed.
        const auto count = fs::remove_all(path, error);
        // The lock file of what could not be removed stays for the next sweep.
        if (error && claim != claims.end()) claim->second.removalFailed = true;
        if (count > 0 && !error) removed.push_back(path.string());
    }
    for (const auto& [claimed, probe] : claims)
        if (probe.ended() && !probe.removalFailed) ::unlinkat(directory, lockNameOf(claimed).c_str(), 0);
    ::close(directory);
    return removed;
}

}  // namespace gs::plat::fsevents
