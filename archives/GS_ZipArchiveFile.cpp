#include "archives/GS_ZipArchive.h"

#include "platform/fsevents/OwnWrites.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace GS_FileArchive::ZIP {

namespace {

// libzip writes each local header, name and entry on its own: small writes are gathered up to
// this many bytes before they reach the kernel.
constexpr std::size_t kWriteGather = 256 * 1024;
// The most one write is asked for.
constexpr std::uint64_t kLargestCall = std::uint64_t{1} << 30;

// libzip opens only archives it can read; the reading commands are never asked of a new one.
constexpr zip_int64_t kSupported = ZIP_SOURCE_SUPPORTS_WRITABLE;

zip_int64_t callArchiveFile(void* file, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<ArchiveFile*>(file)->call(data, length, command);
}

// Writes all `size` bytes at `offset`; 0, or the errno of the failure.
int writeAt(int fd, const char* data, std::uint64_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, std::min(size, kLargestCall), static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        if (done == 0) return EIO;
        data += done;
        size -= static_cast<std::uint64_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return 0;
}

// Moves `from` to `to` unless something is there; 0, or the errno of the failure.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system that cannot refuse to replace: look first.
    struct ::stat existing;
    if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

ArchiveFile::ArchiveFile(std::filesystem::path path) : path(std::move(path)) {}

ArchiveFile::~ArchiveFile() { rollbackWrite(); }

zip_source* ArchiveFile::makeSource(zip_error* error) { return zip_source_function_create(&callArchiveFile, this, error); }

std::int64_t ArchiveFile::call(void* data, std::uint64_t length, int command)
{
    switch (static_cast<zip_source_cmd_t>(command)) {
    case ZIP_SOURCE_SUPPORTS: return kSupported;
    case ZIP_SOURCE_STAT: return stat(data, length);
    case ZIP_SOURCE_BEGIN_WRITE: return beginWrite();
    case ZIP_SOURCE_WRITE: return write(data, length);
    case ZIP_SOURCE_SEEK_WRITE: return seekWrite(data, length);
    case ZIP_SOURCE_TELL_WRITE: return static_cast<std::int64_t>(writePosition);
    case ZIP_SOURCE_COMMIT_WRITE: return commitWrite();
    case ZIP_SOURCE_ROLLBACK_WRITE: rollbackWrite(); return 0;
    // An archive left without entries: nothing of ours is at the path, and what is there stays.
    case ZIP_SOURCE_REMOVE: return 0;
    case ZIP_SOURCE_ERROR: {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(&error, errorZip, errorSystem);
        const zip_int64_t size = zip_error_to_data(&error, data, length);
        zip_error_fini(&error);
        return size;
    }
    case ZIP_SOURCE_FREE:
        // The file outlives its source; a write left open by a failed close goes with the source.
        rollbackWrite();
        return 0;
    default: return fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

std::int64_t ArchiveFile::fail(int zipCode, int systemCode)
{
    errorZip = zipCode;
    errorSystem = systemCode;
    return -1;
}

std::int64_t ArchiveFile::stat(void* data, std::uint64_t length)
{
    if (data == nullptr || length < sizeof(zip_stat_t)) return fail(ZIP_ER_INVAL, 0);
    struct ::stat status;
    // A missing file must read as ZIP_ER_READ with ENOENT: that is how libzip tells a new archive.
    if (::lstat(path.c_str(), &status) != 0) return fail(ZIP_ER_READ, errno);
    zip_stat_t* answer = static_cast<zip_stat_t*>(data);
    zip_stat_init(answer);
    answer->size = static_cast<zip_uint64_t>(status.st_size);
    answer->mtime = status.st_mtime;
    answer->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return static_cast<std::int64_t>(sizeof(zip_stat_t));
}

std::int64_t ArchiveFile::beginWrite()
{
    rollbackWrite();
    temporary = path.parent_path() / gs::plat::fsevents::replacementTemporaryName(path.filename().string());
    writeFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (writeFd < 0) {
        temporary.clear();
        return fail(ZIP_ER_TMPOPEN, errno);
    }
    pending.reserve(kWriteGather);
    writePosition = 0;
    writeEnd = 0;
    return 0;
}

std::int64_t ArchiveFile::write(const void* data, std::uint64_t length)
{
    if (writeFd < 0) return fail(ZIP_ER_INTERNAL, 0);
    // libzip writes a local header, the entry, then seeks back to write the header again with
    // the sizes and CRC: while those bytes are still gathered, they are patched in place.
    const bool outside = writePosition < pendingStart || writePosition > pendingStart + pending.size() ||
                         writePosition + length > pendingStart + kWriteGather;
    if (!pending.empty() && (outside || length >= kWriteGather) && !flush()) return -1;
    if (pending.empty()) pendingStart = writePosition;
    if (length >= kWriteGather) {
        if (const int code = writeAt(writeFd, static_cast<const char*>(data), length, writePosition))
            return fail(ZIP_ER_WRITE, code);
    } else {
        const std::size_t at = static_cast<std::size_t>(writePosition - pendingStart);
        if (at + length > pending.size()) pending.resize(at + length);
        std::copy_n(static_cast<const char*>(data), length, pending.data() + at);
    }
    writePosition += length;
    writeEnd = std::max(writeEnd, writePosition);
    return static_cast<std::int64_t>(length);
}

std::int64_t ArchiveFile::seekWrite(void* data, std::uint64_t length)
{
    if (writeFd < 0) return fail(ZIP_ER_INTERNAL, 0);
    zip_error_t error;
    zip_error_init(&error);
    const zip_int64_t offset = zip_source_seek_compute_offset(writePosition, writeEnd, data, length, &error);
    if (offset < 0) fail(zip_error_code_zip(&error), zip_error_code_system(&error));
    else writePosition = static_cast<std::uint64_t>(offset);
    zip_error_fini(&error);
    return offset < 0 ? -1 : 0;
}

bool ArchiveFile::flush()
{
    if (pending.empty()) return true;
    const int code = writeAt(writeFd, pending.data(), pending.size(), pendingStart);
    pending.clear();
    if (code != 0) fail(ZIP_ER_WRITE, code);
    return code == 0;
}

std::int64_t ArchiveFile::commitWrite()
{
    if (writeFd < 0) return fail(ZIP_ER_INTERNAL, 0);
    if (!flush()) {
        rollbackWrite();
        return -1;
    }
    const int closed = ::close(writeFd);
    writeFd = -1;
    if (closed != 0) {
        const int code = errno;
        rollbackWrite();
        return fail(ZIP_ER_WRITE, code);
    }
    if (const int code = renameWithoutReplacing(temporary, path)) {
        rollbackWrite();
        return fail(ZIP_ER_RENAME, code);
    }
    temporary.clear();
    return 0;
}

void ArchiveFile::rollbackWrite()
{
    if (writeFd >= 0) ::close(writeFd);
    writeFd = -1;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
    pending.clear();
}

}  // namespace GS_FileArchive::ZIP
