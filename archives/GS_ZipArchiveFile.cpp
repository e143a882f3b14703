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
// The read-and-write copy of a kept part, where the kernel refuses to copy it itself.
constexpr std::size_t kCopyChunk = 1024 * 1024;
// Reads of the archive shorter than this are served from one read of this many bytes.
constexpr std::size_t kReadAhead = 64 * 1024;
// The most one read or kernel copy is asked for.
constexpr std::uint64_t kLargestCall = std::uint64_t{1} << 30;

constexpr zip_int64_t kSupported =
    ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_BEGIN_WRITE_CLONING);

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

// Moves `from` to `to`; replaces a file there only when `replace`. 0, or the errno of the failure.
int renameInto(const std::filesystem::path& from, const std::filesystem::path& to, bool replace)
{
    if (replace) return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system that cannot refuse to replace: look first.
    struct ::stat existing;
    if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The errno of a failed copy as libzip's code: the side that failed, as far as the code tells.
int copyFailure(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG ? ZIP_ER_WRITE : ZIP_ER_READ; }

}  // namespace

ArchiveFile::ArchiveFile(std::filesystem::path path) : path(std::move(path)) {}

ArchiveFile::~ArchiveFile()
{
    closeReading();
    rollbackWrite();
}

zip_source* ArchiveFile::makeSource(zip_error* error) { return zip_source_function_create(&callArchiveFile, this, error); }

void ArchiveFile::removeWritten()
{
    if (written) ::unlink(path.c_str());
    written = false;
}

std::int64_t ArchiveFile::call(void* data, std::uint64_t length, int command)
{
    switch (static_cast<zip_source_cmd_t>(command)) {
    case ZIP_SOURCE_SUPPORTS: return kSupported;
    case ZIP_SOURCE_STAT: return stat(data, length);
    case ZIP_SOURCE_OPEN: return openForReading();
    case ZIP_SOURCE_READ: return read(data, length);
    case ZIP_SOURCE_SEEK: return seek(readOffset, readSize, data, length);
    case ZIP_SOURCE_TELL: return static_cast<std::int64_t>(readOffset);
    case ZIP_SOURCE_CLOSE: closeReading(); return 0;
    case ZIP_SOURCE_BEGIN_WRITE: return beginWrite(0);
    case ZIP_SOURCE_BEGIN_WRITE_CLONING: return beginWrite(length);
    case ZIP_SOURCE_WRITE: return write(data, length);
    case ZIP_SOURCE_SEEK_WRITE:
        return writeFd < 0 ? fail(ZIP_ER_INTERNAL, 0) : seek(writePosition, writeEnd, data, length);
    case ZIP_SOURCE_TELL_WRITE: return static_cast<std::int64_t>(writePosition);
    case ZIP_SOURCE_COMMIT_WRITE: return commitWrite();
    case ZIP_SOURCE_ROLLBACK_WRITE: rollbackWrite(); return 0;
    case ZIP_SOURCE_REMOVE: return remove();
    case ZIP_SOURCE_ERROR: {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(&error, errorZip, errorSystem);
        const zip_int64_t size = zip_error_to_data(&error, data, length);
        zip_error_fini(&error);
        return size;
    }
    case ZIP_SOURCE_FREE:
        // The file outlives its sources; a write left open by a failed close goes with the source.
        closeReading();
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
    if (::stat(path.c_str(), &status) != 0) return fail(ZIP_ER_READ, errno);
    zip_stat_t* answer = static_cast<zip_stat_t*>(data);
    zip_stat_init(answer);
    answer->size = static_cast<zip_uint64_t>(status.st_size);
    answer->mtime = status.st_mtime;
    answer->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return static_cast<std::int64_t>(sizeof(zip_stat_t));
}

std::int64_t ArchiveFile::openForReading()
{
    closeReading();
    readFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (readFd < 0) return fail(ZIP_ER_OPEN, errno);
    struct ::stat status;
    if (::fstat(readFd, &status) != 0) {
        const int code = errno;
        closeReading();
        return fail(ZIP_ER_READ, code);
    }
    readSize = static_cast<std::uint64_t>(status.st_size);
    readOffset = 0;
    readAhead.clear();
    return 0;
}

std::int64_t ArchiveFile::read(void* data, std::uint64_t length)
{
    if (readFd < 0) return fail(ZIP_ER_INTERNAL, 0);
    const auto fromReadAhead = [&]() -> std::int64_t {
        const std::uint64_t skip = readOffset - readAheadStart;
        const std::uint64_t size = std::min<std::uint64_t>(length, readAhead.size() - skip);
        std::copy_n(readAhead.data() + skip, size, static_cast<char*>(data));
        readOffset += size;
        return static_cast<std::int64_t>(size);
    };
    if (length == 0) return 0;
    if (readOffset >= readAheadStart && readOffset < readAheadStart + readAhead.size()) return fromReadAhead();
    if (length < kReadAhead) {
        readAhead.resize(kReadAhead);
        readAheadStart = readOffset;
        for (;;) {
            const ssize_t got = ::pread(readFd, readAhead.data(), kReadAhead, static_cast<off_t>(readOffset));
            if (got < 0 && errno == EINTR) continue;
            readAhead.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
            if (got < 0) return fail(ZIP_ER_READ, errno);
            return got == 0 ? 0 : fromReadAhead();
        }
    }
    for (;;) {
        const ssize_t got = ::pread(readFd, data, std::min(length, kLargestCall), static_cast<off_t>(readOffset));
        if (got >= 0) {
            readOffset += static_cast<std::uint64_t>(got);
            return got;
        }
        if (errno != EINTR) return fail(ZIP_ER_READ, errno);
    }
}

std::int64_t ArchiveFile::seek(std::uint64_t& position, std::uint64_t size, void* data, std::uint64_t length)
{
    zip_error_t error;
    zip_error_init(&error);
    const zip_int64_t offset = zip_source_seek_compute_offset(position, size, data, length, &error);
    if (offset < 0) fail(zip_error_code_zip(&error), zip_error_code_system(&error));
    else position = static_cast<std::uint64_t>(offset);
    zip_error_fini(&error);
    return offset < 0 ? -1 : 0;
}

void ArchiveFile::closeReading()
{
    if (readFd >= 0) ::close(readFd);
    readFd = -1;
    readAhead.clear();
}

std::int64_t ArchiveFile::beginWrite(std::uint64_t keep)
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
    // libzip leaves the temporary to us when beginning fails.
    if (keep > 0 && copyPrefix(keep) < 0) {
        rollbackWrite();
        return -1;
    }
    return 0;
}

std::int64_t ArchiveFile::copyPrefix(std::uint64_t keep)
{
    // The kept part comes from the file libzip read the entries from, also when the path no
    // longer leads to it.
    const bool opened = readFd < 0;
    const int from = opened ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : readFd;
    if (from < 0) return fail(ZIP_ER_OPEN, errno);
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0) ::close(fd);
        }
    } closer{opened ? from : -1};
    loff_t in = 0;
    loff_t out = 0;
    bool byKernel = true;
    std::vector<char> chunk;
    while (static_cast<std::uint64_t>(out) < keep) {
        const std::uint64_t left = keep - static_cast<std::uint64_t>(out);
        if (byKernel) {
            const ssize_t copied = ::copy_file_range(from, &in, writeFd, &out, std::min(left, kLargestCall), 0);
            if (copied > 0) continue;
            if (copied == 0) return fail(ZIP_ER_EOF, 0);
            if (errno == EINTR) continue;
            // Across file systems, on older kernels and on some file systems the kernel declines.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return fail(copyFailure(errno), errno);
            byKernel = false;
            chunk.resize(kCopyChunk);
        }
        const ssize_t got = ::pread(from, chunk.data(), std::min<std::uint64_t>(left, chunk.size()), in);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(ZIP_ER_READ, errno);
        if (got == 0) return fail(ZIP_ER_EOF, 0);
        if (const int code = writeAt(writeFd, chunk.data(), static_cast<std::uint64_t>(got), static_cast<std::uint64_t>(out)))
            return fail(ZIP_ER_WRITE, code);
        in += got;
        out += got;
    }
    writePosition = keep;
    writeEnd = keep;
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
    // The first write creates the archive and must not replace anything; later ones replace our own.
    if (const int code = renameInto(temporary, path, written)) {
        rollbackWrite();
        return fail(ZIP_ER_RENAME, code);
    }
    temporary.clear();
    written = true;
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

std::int64_t ArchiveFile::remove()
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(ZIP_ER_REMOVE, errno);
    written = false;
    return 0;
}

}  // namespace GS_FileArchive::ZIP
