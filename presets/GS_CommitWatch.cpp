#include "presets/GS_CommitWatch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GS_Presets {

namespace {

// What is mapped: the first page, which holds the header.
constexpr std::size_t kMappedBytes = 4096;

}  // namespace

CommitWatch::CommitWatch(const std::string& database) : path(database.empty() ? std::string() : database + "-shm") {}

CommitWatch::~CommitWatch()
{
    if (shared != nullptr) ::munmap(const_cast<std::uint32_t*>(shared), kMappedBytes);
}

CommitWatch::Header CommitWatch::readHeader() const
{
    // Word by word as other processes write it, never cached by the compiler.
    Header header;
    for (std::size_t i = 0; i < header.size(); ++i) header[i] = __atomic_load_n(shared + i, __ATOMIC_RELAXED);
    return header;
}

void CommitWatch::mark()
{
    counts = false;
    if (shared == nullptr) {
        if (path.empty()) return;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return;
        struct stat s {};
        // A file shorter than the page is one SQLite has not set up (or has reset): not mapped,
        // since reading past its end would fault.
        if (::fstat(descriptor, &s) == 0 && S_ISREG(s.st_mode) && s.st_size >= static_cast<off_t>(kMappedBytes)) {
            void* mapped = ::mmap(nullptr, kMappedBytes, PROT_READ, MAP_SHARED, descriptor, 0);
            if (mapped != MAP_FAILED) shared = static_cast<const std::uint32_t*>(mapped);
        }
        ::close(descriptor);
        if (shared == nullptr) return;
    }
    marked = readHeader();
    counts = true;
}

bool CommitWatch::unchangedSinceMark() const
{
    return counts && readHeader() == marked;
}

}  // namespace GS_Presets
