#pragma once
// Read-only views of a whole file, or of an archive entry held in memory, as one block of
// bytes with its length. A view is owned through a unique pointer to Buffer::Impl; its bytes
// stay valid exactly as long as the view lives. Views never change after they are made, so
// several threads may read one, but only its owner destroys it.
//
// A mapped view shows the file as it is on disk, without a copy: a file that another program
// shortens while it is mapped makes reads past its new end fault. Files below kMapFromSize are
// read into memory instead: for them a mapping and its removal cost more than the copy.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GS_FileView {

// The largest file of each kind the product reads. Every read is capped before a byte is read
// or allocated; a file above its cap is refused whole.
inline constexpr std::uint64_t kSettingsFileCap = std::uint64_t{1} << 20;  // MIDI assignment file, preferences, lists
inline constexpr std::uint64_t kPresetFileCap = std::uint64_t{16} << 20;   // preset text, program file
inline constexpr std::uint64_t kStateChunkCap = std::uint64_t{64} << 20;   // a state chunk from any host interface

// The smallest file that FileMap::Impl::load maps; smaller ones are read into a buffer.
inline constexpr std::uint64_t kMapFromSize = std::uint64_t{1} << 20;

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
// an empty file cannot be mapped. Only a regular file of at most the cap is mapped: a named
// pipe, a device, a folder, a symbolic link in the last place, an empty file and a file above
// the cap are refused at once, never waited on. load reads a file below kMapFromSize whole into
// memory instead, with the same refusals; a file that shrinks while it is read gives the bytes
// read (none: refused as empty).
class Impl final : public Buffer::Impl {
public:
    ~Impl() override;
    const char* data() const noexcept override;
    std::uint64_t size() const noexcept override;

    // A view of the file at `path`, or null after the log line
    // "ERROR: FileMap::Impl::load {} failed - {}." (missing, refused, unreadable or empty
    // file); with `refusal`, the reason goes there instead of into the log, for a caller that
    // reports it in its own words. Never throws. [any thread]
    static std::unique_ptr<Buffer::Impl> load(const boost::filesystem::path& path, std::uint64_t cap,
                                              std::string* refusal = nullptr);

private:
    Impl(const char* data, std::uint64_t size);
    const char* data_;
    std::uint64_t size_;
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
