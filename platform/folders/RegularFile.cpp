#include "platform/folders/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace gs::plat {

RegularFile::~RegularFile()
{
    if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), refusal_(std::move(other.refusal_))
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        refusal_ = std::move(other.refusal_);
    }
    return *this;
}

int RegularFile::release() noexcept
{
    return std::exchange(fd_, -1);
}

RegularFile RegularFile::open(const std::string& path, int flags, std::uint64_t cap, bool blocking)
{
    RegularFile file;
    // O_NONBLOCK makes opening a pipe or a device return at once; it means nothing for the
    // regular files that are kept. O_NOFOLLOW refuses a symbolic link in the last place.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) file.refusal_ = kNotFound;
        else if (error == ELOOP) file.refusal_ = "a symbolic link";
        else if (error == EISDIR || error == ENXIO) file.refusal_ = "not a regular file";
        else file.refusal_ = std::strerror(error);
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        file.refusal_ = "not a regular file";
        return file;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > cap) {
        ::close(fd);
        file.refusal_ = "larger than " + std::to_string(cap) + " bytes";
        return file;
    }
    // Later reads on the descriptor may block as regular-file reads do. A read of the whole file
    // (readRegularFile) needs no such change: O_NONBLOCK means nothing to a regular file, and a
    // scan of a large library reads a file in four system calls instead of six.
    if (blocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd_ = fd;
    file.size_ = size;
    return file;
}

RegularFile RegularFile::openForReading(const std::string& path, std::uint64_t cap)
{
    return open(path, O_RDONLY, cap, true);
}

RegularFile RegularFile::openForWholeReading(const std::string& path, std::uint64_t cap)
{
    return open(path, O_RDONLY, cap, false);
}

RegularFile RegularFile::openForAppending(const std::string& path, bool create)
{
    return open(path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0), UINT64_MAX, true);
}

bool readRegularFile(const std::string& path, std::uint64_t cap, std::string& bytes, std::string& refusal)
{
    bytes.clear();
    RegularFile file = RegularFile::openForWholeReading(path, cap);
    if (!file.isOpen()) {
        refusal = file.refusal();
        return false;
    }
    // Never more than the cap, even when the file grows while it is read.
    bytes.resize(static_cast<std::size_t>(file.size()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            refusal = std::strerror(errno);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

}  // namespace gs::plat
