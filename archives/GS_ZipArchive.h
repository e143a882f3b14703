#pragma once
// What the ZIP reader and writer share of a libzip archive handle (private to archives/).

#include <cstdint>
#include <filesystem>
#include <vector>

struct zip;
struct zip_source;
struct zip_error;

namespace GS_FileArchive::ZIP {

// libzip's close of `archive`: false when none is open, or when the close fails (logged with
// `path`; the archive then stays open). On success clears the handle and `path`.
bool closeArchive(zip*& archive, std::filesystem::path& path);

// The file a ZIP writer builds, offered to libzip as the source its archive is opened over.
//
// A writer closes its archive after every batch, so that the caller may free the batch's bytes.
// libzip's own file source would write each close into a new file, reading back and copying
// every entry written before: packing grew with the square of the entry count. This source tells
// libzip that it can clone: at a close libzip names the length of the part it keeps (the entries
// already in the file) and writes only the new entries and the central directory. That part is
// copied by the kernel (copy_file_range; plain reads and writes where it is refused) into a
// hidden temporary sibling, ".<name>.<pid>.<n>.tmp" as file observers expect, which replaces the
// file once libzip has written everything; a failed close removes the temporary and leaves the
// file as the last close left it. Until a close first writes the file nothing is at the path, and
// that close does not replace a file another program put there meanwhile.
//
// Reading and writing errors reach libzip as its own error codes with the system's errno.
//
// THREADS: the thread of the writer that owns it.
class ArchiveFile {
public:
    explicit ArchiveFile(std::filesystem::path path);
    // Removes a temporary that is still being written.
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // A new libzip source over the file, for zip_open_from_source; null with `error` set when
    // libzip cannot make one. Free the source, or the archive that took it, before this object.
    zip_source* makeSource(zip_error* error);
    // True once a close has written the file.
    bool isWritten() const { return written; }
    // Removes the file when a close of ours wrote it.
    void removeWritten();

    // What libzip asks of the source; called through its function source.
    std::int64_t call(void* data, std::uint64_t length, int command);

private:
    std::int64_t fail(int zipCode, int systemCode);
    std::int64_t stat(void* data, std::uint64_t length);
    std::int64_t openForReading();
    std::int64_t read(void* data, std::uint64_t length);
    // Moves `position` within `size` bytes as libzip's seek arguments in `data` ask.
    std::int64_t seek(std::uint64_t& position, std::uint64_t size, void* data, std::uint64_t length);
    void closeReading();
    // A new temporary holding the first `keep` bytes of the file, to write on from there.
    std::int64_t beginWrite(std::uint64_t keep);
    std::int64_t copyPrefix(std::uint64_t keep);
    std::int64_t write(const void* data, std::uint64_t length);
    bool flush();
    std::int64_t commitWrite();
    void rollbackWrite();
    std::int64_t remove();

    std::filesystem::path path;
    bool written = false;
    int readFd = -1;
    std::uint64_t readOffset = 0;
    std::uint64_t readSize = 0;
    // Opening an archive reads its central directory a few bytes at a time: those reads are
    // served from one larger read of the bytes from readAheadStart on.
    std::vector<char> readAhead;
    std::uint64_t readAheadStart = 0;
    std::filesystem::path temporary;
    int writeFd = -1;
    std::uint64_t writePosition = 0;  // where the next written byte goes
    std::uint64_t writeEnd = 0;       // the length of the temporary, counting pending bytes
    // Bytes not yet handed to the kernel; they belong at pendingStart.
    std::vector<char> pending;
    std::uint64_t pendingStart = 0;
    int errorZip = 0;     // libzip's code of the last failure
    int errorSystem = 0;  // its errno, when one caused it
};

}  // namespace GS_FileArchive::ZIP
