#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_ZipArchive.h"

#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>
#include <zip.h>

#include <system_error>

namespace GS_FileArchive::ZIP {

namespace {

void logWriterLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

}  // namespace

Writer::Writer(std::string extension) : extension(std::move(extension)) {}

Writer::~Writer()
{
    if (archive == nullptr || !close()) discard();
}

bool Writer::reopen(int flags)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = file->makeSource(&error);
    if (source != nullptr) {
        archive = zip_open_from_source(source, flags, &error);
        if (archive == nullptr) zip_source_free(source);
    }
    if (archive == nullptr) {
        logWriterLine(fmt::format("ERROR: Could not open archive {} - {}", path.string(), zip_error_strerror(&error)));
        logWriterLine(fmt::format("ERROR: Could not create archive at {}.", path.string()));
    }
    zip_error_fini(&error);
    return archive != nullptr;
}

bool Writer::open(const std::filesystem::path& archivePath)
{
    if (archive != nullptr || file) {
        logWriterLine(fmt::format("ERROR: Zip archive already open at {}.", path.string()));
        return false;
    }
    std::error_code error;
    if (std::filesystem::symlink_status(archivePath, error).type() != std::filesystem::file_type::not_found) {
        logWriterLine(fmt::format("ERROR: Archive {} already exists.", archivePath.string()));
        return false;
    }
    path = archivePath;
    // libzip would only find out at the close, after every entry was added.
    if (!std::filesystem::is_directory(archivePath.parent_path(), error)) {
        logWriterLine(fmt::format("ERROR: Could not open archive {} - {}", path.string(), "No such folder"));
        logWriterLine(fmt::format("ERROR: Could not create archive at {}.", path.string()));
        path.clear();
        return false;
    }
    file = std::make_unique<ArchiveFile>(archivePath);
    if (reopen(ZIP_CREATE | ZIP_EXCL)) return true;
    file.reset();
    path.clear();
    return false;
}

bool Writer::close()
{
    if (!closeArchive(archive, path)) return false;
    file.reset();
    return true;
}

bool Writer::commit()
{
    if (archive == nullptr) return false;
    const std::filesystem::path written = path;
    if (!closeArchive(archive, path)) return false;
    path = written;
    // Until a commit wrote something, the path must stay free for this archive. What a commit
    // wrote was written here a moment ago: its local headers are not read again for a check.
    return reopen(file->isWritten() ? ZIP_CREATE : ZIP_CREATE | ZIP_EXCL);
}

void Writer::discard()
{
    if (archive != nullptr) zip_discard(archive);
    archive = nullptr;
    if (file) file->removeWritten();
    file.reset();
    path.clear();
}

bool Writer::addFileFromMemory(const std::string& name, const void* data, std::uint64_t size, bool overwrite)
{
    if (archive == nullptr) return false;
    std::string why;
    // Our own archives hold only names that every reader of ours accepts.
    if (!isSafeEntryName(name, kDefaultLimits, &why)) {
        logWriterLine(fmt::format("ERROR: Could not add file {} to archive, unsafe name - {}.", name, why));
        return false;
    }
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (source == nullptr) {
        logWriterLine(fmt::format("ERROR: Could not add file {} to archive, zip_source_buffer failed. - {}.", name,
                                  zip_strerror(archive)));
        return false;
    }
    const zip_flags_t flags = ZIP_FL_ENC_UTF_8 | (overwrite ? ZIP_FL_OVERWRITE : 0);
    if (zip_file_add(archive, name.c_str(), source, flags) < 0) {
        zip_source_free(source);
        logWriterLine(fmt::format("ERROR: Could not add file {} to archive, zip_file_add failed - {}.", name,
                                  zip_strerror(archive)));
        return false;
    }
    return true;
}

bool Writer::addFileFromBytes(const std::string& name, const std::vector<char>& bytes, bool overwrite)
{
    return addFileFromMemory(name, bytes.data(), bytes.size(), overwrite);
}

bool Writer::addFileFromBuffer(const std::string& name, const std::unique_ptr<GS_FileView::Buffer::Impl>& buffer,
                               bool overwrite)
{
    if (!buffer) return addFileFromMemory(name, nullptr, 0, overwrite);
    return addFileFromMemory(name, buffer->data(), buffer->size(), overwrite);
}

bool Writer::addDirectory(const std::string& name)
{
    if (archive == nullptr) return false;
    if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        logWriterLine(fmt::format("ERROR: Could not add directory {} to archive, zip_dir_add failed - {}.", name,
                                  zip_strerror(archive)));
        return false;
    }
    return true;
}

}  // namespace GS_FileArchive::ZIP
