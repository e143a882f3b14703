/*
 * Tells whether a file has stayed unwritten since mark(), by comparing the device, inode, size and
 * modification time from an fstat of a descriptor held open with those noted at the mark. mark()
 * opens or reopens the path when needed and decides whether the mark counts; unchangedSinceMark()
 * only compares.
 */
#include "presets/GS_QuietFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <utility>

namespace GS_Presets {

namespace {

std::int64_t nanosecondsOf(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

QuietFile::QuietFile(std::string file) : path(std::move(file)) {}

QuietFile::~QuietFile()
{
    if (descriptor >= 0) ::close(descriptor);
}

bool QuietFile::stampNow(Stamp& out) const
{
    struct stat s {};
    // A link count of zero means the held file was unlinked, which fails like a closed descriptor.
    if (descriptor < 0 || ::fstat(descriptor, &s) != 0 || s.st_nlink == 0) return false;
    out = {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino), static_cast<std::int64_t>(s.st_size),
           nanosecondsOf(s.st_mtim)};
    return true;
}

void QuietFile::mark()
{
    counts = false;
    if (path.empty()) return;
    Stamp now;
    if (!stampNow(now)) {
        // Not open yet, or the file we held was unlinked: whatever is at the path now.
        if (descriptor >= 0) ::close(descriptor);
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (!stampNow(now)) return;
    }
    timespec wall {};
    if (::clock_gettime(CLOCK_REALTIME, &wall) != 0) return;
    marked = now;
    // Example: a file last modified 3 s before the mark gives quiet 3e9 ns, at least
    // kQuietNanoseconds, so the mark counts.
    const std::int64_t quiet = nanosecondsOf(wall) - now.modified;
    counts = quiet >= kQuietNanoseconds;
}

bool QuietFile::unchangedSinceMark() const
{
    if (!counts) return false;
    Stamp now;
    if (!stampNow(now)) return false;
    return now.device == marked.device && now.inode == marked.inode && now.size == marked.size &&
           now.modified == marked.modified;
}

}  // namespace GS_Presets
