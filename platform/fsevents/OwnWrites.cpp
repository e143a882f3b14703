#include "platform/fsevents/OwnWrites.h"

#include "platform/machine/MonotonicClock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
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

}  // namespace gs::plat::fsevents
