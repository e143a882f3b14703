#pragma once
// libzip alone writing a new ZIP archive with one close, from bytes held in memory: the floor
// that the ZIP writer is measured against. Any failure ends the process, since no benchmark can
// run without it.

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace gs::bench {

class OneCloseZip {
public:
    explicit OneCloseZip(const std::filesystem::path& path)
    {
        int error = 0;
        archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        if (archive == nullptr) std::abort();
    }
    OneCloseZip(const OneCloseZip&) = delete;
    OneCloseZip& operator=(const OneCloseZip&) = delete;
    ~OneCloseZip()
    {
        if (archive != nullptr) zip_discard(archive);
    }

    // The bytes must stay valid until the close.
    void addFile(const std::string& name, const void* data, std::uint64_t size)
    {
        zip_source_t* source = zip_source_buffer(archive, data, size, 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) std::abort();
    }
    void addDirectory(const std::string& name)
    {
        if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) std::abort();
    }
    void close()
    {
        if (zip_close(archive) != 0) std::abort();
        archive = nullptr;
    }

private:
    zip_t* archive = nullptr;
};

}  // namespace gs::bench
