#include "GlimmersetFrame/GS_FileView.h"

#include "GlimmersetFrame/GS_STD.h"

#include <boost/iostreams/device/mapped_file.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace GS_FileView {

Buffer::Impl::~Impl() = default;

FileMap::Impl::Impl() : mapping_(std::make_unique<boost::iostreams::mapped_file_source>()) {}

FileMap::Impl::~Impl() = default;

const char* FileMap::Impl::data() const noexcept
{
    return mapping_->data();
}

std::uint64_t FileMap::Impl::size() const noexcept
{
    return mapping_->size();
}

std::unique_ptr<Buffer::Impl> FileMap::Impl::load(const boost::filesystem::path& path)
{
    try {
        std::unique_ptr<Impl> view(new Impl());
        view->mapping_->open(path.string(), boost::iostreams::mapped_file_source::max_length, 0);
        if (!view->mapping_->is_open() || view->mapping_->data() == nullptr) {
            GS_STD::printf("%s", fmt::format("ERROR: FileMap::Impl::load {} failed - is_open() returned false.", path.string()).c_str());
            return nullptr;
        }
        return view;
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("ERROR: FileMap::Impl::load {} failed - {}.", path.string(), error.what()).c_str());
        return nullptr;
    }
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
