#include "GlimmersetFrame/GS_FileView.h"

#include "GlimmersetFrame/GS_STD.h"

#include "platform/folders/RegularFile.h"

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace GS_FileView {

namespace {

// A small file read whole into memory: its first `size` bytes, all of them read.
class ReadIn final : public Buffer::Impl {
public:
    ReadIn(std::unique_ptr<char[]> bytes, std::uint64_t size) : bytes_(std::move(bytes)), size_(size) {}
    const char* data() const noexcept override { return bytes_.get(); }
    std::uint64_t size() const noexcept override { return size_; }

private:
    std::unique_ptr<char[]> bytes_;
    std::uint64_t size_;
};

}  // namespace

Buffer::Impl::~Impl() = default;

FileMap::Impl::Impl(const char* data, std::uint64_t size) : data_(data), size_(size) {}

FileMap::Impl::~Impl()
{
    ::munmap(const_cast<char*>(data_), static_cast<std::size_t>(size_));
}

const char* FileMap::Impl::data() const noexcept
{
    return data_;
}

std::uint64_t FileMap::Impl::size() const noexcept
{
    return size_;
}

std::unique_ptr<Buffer::Impl> FileMap::Impl::load(const boost::filesystem::path& path, std::uint64_t cap,
                                                  std::string* refusal)
{
    const auto refuse = [&](const std::string& why) {
        if (refusal != nullptr) *refusal = why;
        else GS_STD::printf("%s", fmt::format("ERROR: FileMap::Impl::load {} failed - {}.", path.string(), why).c_str());
        return nullptr;
    };
    const gs::plat::RegularFile file = gs::plat::RegularFile::openForWholeReading(path.string(), cap);
    if (!file.isOpen()) return refuse(file.refusal());
    if (file.size() == 0) return refuse("the file is empty");
    if (file.size() < kMapFromSize) {
        // Not zero-filled first: the read overwrites it, and only what it read is shown.
        const auto size = static_cast<std::size_t>(file.size());
        auto bytes = std::make_unique_for_overwrite<char[]>(size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(file.fd(), bytes.get() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return refuse(std::strerror(errno));
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done == 0) return refuse("the file is empty");
        return std::make_unique<ReadIn>(std::move(bytes), done);
    }
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(file.size()), PROT_READ, MAP_SHARED, file.fd(), 0);
    if (mapped == MAP_FAILED) return refuse(std::strerror(errno));
    return std::unique_ptr<Buffer::Impl>(new Impl(static_cast<const char*>(mapped), file.size()));
}

Buffered::Impl::Impl(std::vector<char> bytes, std::uint64_t length)
    : bytes_(std::move(bytes)), data_(bytes_.data()), length_(std::min<std::uint64_t>(length, bytes_.size()))
{
}

const char* Buffered::Impl::data() const noexcept
{
    return data_;
}

std::uint64_t Buffered::Impl::size() const noexcept
{
    return length_;
}

}  // namespace GS_FileView
