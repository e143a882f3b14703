#include "GlimmersetFrame/GS_FileReplace.h"

#include "platform/fsevents/OwnWrites.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace GS_FileReplace {

namespace {

boost::filesystem::path temporaryPathFor(const boost::filesystem::path& target)
{
    return target.parent_path() / gs::plat::fsevents::replacementTemporaryName(target.filename().string());
}

void removeQuietly(const boost::filesystem::path& path)
{
    boost::system::error_code ignored;
    boost::filesystem::remove(path, ignored);
}

// The rename only makes the new file visible; without this a crash shortly after could leave
// an empty file under the target's name.
void flushToDisk(const boost::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw boost::filesystem::filesystem_error(
            "temporary file was not written", path, boost::system::error_code(errno, boost::system::system_category()));
    }
    // Some file systems report a full disk or a failing device only here.
    if (::fsync(fd) != 0) {
        const int reason = errno;
        ::close(fd);
        throw boost::filesystem::filesystem_error("temporary file could not be written to the disk", path,
                                                  boost::system::error_code(reason, boost::system::system_category()));
    }
    ::close(fd);
}

}  // namespace

void replaceViaTemporary(const boost::filesystem::path& target,
                         const std::function<void(const boost::filesystem::path& temporary)>& writeTemporary)
{
    const boost::filesystem::path temporary = temporaryPathFor(target);
    removeQuietly(temporary);  // a leftover of a crashed process that had the same pid
    try {
        writeTemporary(temporary);
        flushToDisk(temporary);
        boost::system::error_code statusError;
        boost::filesystem::file_status existing = boost::filesystem::status(target, statusError);
        if (!statusError && boost::filesystem::is_regular_file(existing)) {
            boost::system::error_code ignored;
            boost::filesystem::permissions(temporary, existing.permissions(), ignored);
        }
        boost::filesystem::rename(temporary, target);
        gs::plat::fsevents::noteOwnWrite(target.string());
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

void replaceWithText(const boost::filesystem::path& target, std::string_view text, const std::function<void()>& opened)
{
    replaceViaTemporary(target, [&](const boost::filesystem::path& temporary) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(temporary.c_str(), "wb"), &std::fclose);
        if (!file) throw CannotCreate("can't create " + temporary.string());
        if (opened) opened();
        const bool whole = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
        // Closing flushes: a full disk may show only here.
        if (std::fclose(file.release()) != 0 || !whole) throw CannotWrite("can't write " + temporary.string());
    });
}

}  // namespace GS_FileReplace
