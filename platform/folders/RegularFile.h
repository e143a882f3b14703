#pragma once
// Opening a file that must be a regular file of bounded size. A file the product reads may be
// anything a user or a hostile host put in its place: a named pipe (opening it waits for a
// writer for ever), a device that never ends (/dev/zero), a folder, a symbolic link to a file
// elsewhere, or a sparse file of many gigabytes. Every read goes through here, so that each of
// these is refused at once, before a byte is read or allocated. [any thread]

#include <cstdint>
#include <string>

namespace gs::plat {

// An open descriptor, closed with the object.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }
    // The size found when the file was opened. [any thread]
    std::uint64_t size() const noexcept { return size_; }
    // Why the file was refused: kNotFound, "a symbolic link", "not a regular file",
    // "larger than <cap> bytes" or the system's error text; empty when open.
    const std::string& refusal() const noexcept { return refusal_; }
    // The refusal of a path that names nothing (also when a folder on the way is gone or is a
    // file now): a reader of a folder that changes meets it for files deleted since the listing.
    static constexpr const char* kNotFound = "not found";
    // Hands the descriptor over; the object is closed afterwards.
    int release() noexcept;

    // Opens `path` for reading: the last name is never followed as a symbolic link, a pipe or
    // device is never waited on, and anything but a regular file of at most `cap` bytes is
    // refused.
    static RegularFile openForReading(const std::string& path, std::uint64_t cap);
    // The same for a caller that reads or maps the whole file at once: the descriptor stays
    // non-blocking, which means nothing to a regular file, and opening takes two system calls
    // fewer.
    static RegularFile openForWholeReading(const std::string& path, std::uint64_t cap);
    // Opens `path` for appending, creating it (mode 0644) when `create` and missing; the same
    // refusals, without a size cap. Never truncates.
    static RegularFile openForAppending(const std::string& path, bool create);

private:
    // `blocking` clears O_NONBLOCK again once the file is known to be regular.
    static RegularFile open(const std::string& path, int flags, std::uint64_t cap, bool blocking);

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string refusal_;
};

// Reads the whole of `path` into `bytes` through RegularFile::openForReading. False, with
// `refusal` set, when the file is refused or a read fails; `bytes` then holds nothing.
bool readRegularFile(const std::string& path, std::uint64_t cap, std::string& bytes, std::string& refusal);

}  // namespace gs::plat
