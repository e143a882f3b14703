#pragma once
// Read-only views of a whole file, or of an archive entry held in memory, as one block of
// bytes with its length. A view is owned through a unique pointer to Buffer::Impl; its bytes
// stay valid exactly as long as the view lives. Views never change after they are made, so
// several threads may read one, but only its owner destroys it.
//
// A mapped view shows the file as it is on disk, without a copy: a file that another program
// shortens while it is mapped makes reads past its new end fault.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace boost::iostreams {
class mapped_file_source;
}

namespace GS_FileView {

namespace Buffer {

// The bytes of a view. Callers check size() before they read.
class Impl {
public:
    virtual ~Impl();
    // The first byte, read-only. [any thread]
    virtual const char* data() const noexcept = 0;
    // The number of bytes. [any thread]
    virtual std::uint64_t size() const noexcept = 0;

protected:
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

}  // namespace Buffer

namespace FileMap {

// One read-only shared mapping of a whole file from offset 0; always at least one byte, since
// an empty file cannot be mapped.
class Impl final : public Buffer::Impl {
public:
    ~Impl() override;
    const char* data() const noexcept override;
    std::uint64_t size() const noexcept override;

    // A view of the file at `path`, or null after the log line
    // "ERROR: FileMap::Impl::load {} failed - {}." (missing, unreadable or empty file).
    // Never throws. [any thread]
    static std::unique_ptr<Buffer::Impl> load(const boost::filesystem::path& path);

private:
    Impl();
    std::unique_ptr<boost::iostreams::mapped_file_source> mapping_;
};

}  // namespace FileMap

namespace Buffered {

// Bytes decompressed into memory (an archive entry): owns the buffer, of which the first
// `length` bytes are valid. May be empty.
class Impl final : public Buffer::Impl {
public:
    // A length beyond the buffer is cut to the buffer's size, so a view never reads past its
    // bytes. [any thread]
    Impl(std::vector<char> bytes, std::uint64_t length);
    const char* data() const noexcept override;
    std::uint64_t size() const noexcept override;

private:
    std::vector<char> bytes_;
    const char* data_;
    std::uint64_t length_;
};

}  // namespace Buffered

}  // namespace GS_FileView
