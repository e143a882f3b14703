#pragma once
// A fuzz input as a file that lives only in memory, for readers that open files by path: the
// fuzzers stay off the disk. Header-only, so that a fuzz program needs no test library.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace gs::test {

class MemoryFile {
public:
    // Holds a copy of `bytes`; aborts when the system gives no memory file (a fuzz run cannot go on).
    MemoryFile(const std::uint8_t* bytes, std::size_t size) : fd(memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        if (fd < 0) std::abort();
        for (std::size_t written = 0; written < size;) {
            const ssize_t n = ::write(fd, bytes + written, size - written);
            if (n <= 0) std::abort();
            written += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // A path that opens the file afresh from its start.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }

private:
    int fd;
};

}  // namespace gs::test
