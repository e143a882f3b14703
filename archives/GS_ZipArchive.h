#pragma once
// What the ZIP reader and writer share of a libzip archive handle (private to archives/).

#include "archives/GS_FileArchive.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct zip;
struct zip_file;
struct zip_source;
struct zip_error;

namespace GS_FileArchive::ZIP {

// libzip's close of `archive`: false when none is open, or when the close fails (logged with
// `path`; the archive then stays open). On success clears the handle and `path`.
bool closeArchive(zip*& archive, std::filesystem::path& path);

// One listed entry of a ZIP reader's open archive, read piece by piece as its caller asks for the
// next one: the reading of Reader::streamEntry for a caller that pulls, as libzip does when an
// entry of one archive is written into another. Never more than the declared size is handed
// out, and the entry is read on to its end so that libzip checks its CRC; a failure is logged
// with the reader's lines.
//
// THREADS: the thread of the reader it reads from, which must stay open while it lives.
class EntryReading {
public:
    // Opens `entry` of the open `archive`, the archive at `archivePath`; isOpen() tells whether
    // it could (logged when not).
    EntryReading(zip* archive, const std::filesystem::path& archivePath, const Reader::Entry& entry);
    // Lets go of an entry not read to its end, without a line.
    ~EntryReading();
    EntryReading(const EntryReading&) = delete;
    EntryReading& operator=(const EntryReading&) = delete;

    bool isOpen() const { return file != nullptr; }
    // At most `room` next bytes into `data`: their count; 0 at the end of an entry read whole
    // and intact; -1 when it could not be (logged once; every later call gives -1 again).
    std::int64_t read(char* data, std::uint64_t room);

private:
    // Closes the entry and checks what was read; 0 or -1 as read gives them.
    std::int64_t finish();

    zip_file* file = nullptr;
    const std::filesystem::path& archivePath;
    const Reader::Entry& entry;
    std::uint64_t length = 0;  // bytes read so far
    std::string readError;
    bool ended = false;  // read to its end and checked
};

// The file a ZIP writer creates, offered to libzip as the source its new archive is opened over.
//
// libzip's own file source would replace whatever is at the path when the archive is closed.
// This one writes into a hidden temporary sibling, ".<name>.<pid>.<n>.tmp" as file observers
// expect, and at the end of a close moves it into place without replacing anything: a file
// another program put at the path since the open stays, and the close fails. A failed close
// removes the temporary, so that nothing of it is left. It never reads: a writer only creates
// archives.
//
// Writing errors reach libzip as its own error codes with the system's errno.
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

    // What libzip asks of the source; called through its function source.
    std::int64_t call(void* data, std::uint64_t length, int command);

private:
    std::int64_t fail(int zipCode, int systemCode);
    std::int64_t stat(void* data, std::uint64_t length);
    std::int64_t beginWrite();
    std::int64_t write(const void* data, std::uint64_t length);
    std::int64_t seekWrite(void* data, std::uint64_t length);
    bool flush();
    std::int64_t commitWrite();
    void rollbackWrite();

    std::filesystem::path path;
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
