#pragma once
// Whether a file has certainly not been written since it was last marked, told by one fstat of a
// descriptor kept open: no path lookup, no lock, no read of its contents. A timer that would
// otherwise read a database on every tick asks this first and reads only when the answer is no.
//
// A write leaves its trace in the file's size or modification time. Both can stay equal only
// for a write within the file system's timestamp granularity of the mark (a rewrite in place of
// the same length), so a mark counts only once the file has been quiet for kQuietNanoseconds
// when it is taken: until then every question answers "maybe written". Any doubt (no file, a
// failed fstat, the file unlinked or replaced) answers the same.
//
// Threads: one owner thread.

#include <cstdint>
#include <string>

namespace GS_Presets {

class QuietFile {
public:
    // Longer than the timestamp granularity of any file system a database is kept on.
    static constexpr std::int64_t kQuietNanoseconds = 2'000'000'000;

    explicit QuietFile(std::string path);
    ~QuietFile();
    QuietFile(const QuietFile&) = delete;
    QuietFile& operator=(const QuietFile&) = delete;

    // Notes the file as it is now; call it before reading what the file holds, so that a write
    // during the read shows as a change at the next question. Opens the file when it is not open.
    void mark();
    // True only when the file is the one marked, still linked, of the same size and modification
    // time, and the mark counts (see above). Never opens anything.
    bool unchangedSinceMark() const;

private:
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds of the wall clock
    };
    bool stampNow(Stamp& out) const;

    const std::string path;
    int descriptor = -1;
    Stamp marked;
    bool counts = false;  // the mark was taken after kQuietNanoseconds of quiet
};

}  // namespace GS_Presets
