#include "archives/GS_Staging.h"

#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/fsevents/OwnWrites.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace GS_FileArchive {

namespace fs = std::filesystem;

StagingFolder::StagingFolder(const fs::path& parent, const std::string& name, std::string& failure)
    : claim(parent.string(), name)
{
    if (!claim.valid()) {
        failure = claim.failure();
        failedWith = std::error_code(claim.failureNumber(), std::generic_category());
        return;
    }
    const fs::path candidate = claim.path();
    if (::mkdir(candidate.c_str(), 0700) != 0) {
        failedWith = std::error_code(errno, std::generic_category());
        failure = failedWith.message();
        return;
    }
    folder = candidate;
}

StagingFolder::~StagingFolder()
{
    if (folder.empty()) return;
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        GS_STD::printf("%s", fmt::format("ERROR: could not remove the temporary folder '{}': {}", folder.string(),
                                         error.message())
                                 .c_str());
}

bool StagingFolder::sync(std::string* failure) const { return !folder.empty() && syncVolumeOf(folder, failure); }

bool StagingFolder::moveTo(const fs::path& destination, std::error_code* failure)
{
    if (folder.empty()) return false;
    std::string unsynced;
    if (!sync(&unsynced)) {
        GS_STD::printf(
            "%s\n",
            fmt::format("ERROR: could not sync the temporary folder '{}': {}", folder.string(), unsynced).c_str());
        if (failure != nullptr) *failure = std::error_code(EIO, std::generic_category());
        return false;
    }
    // Asking for the umask would change it for every thread for a moment: the usual mode.
    ::chmod(folder.c_str(), 0755);
    if (!GS_FilesystemSupport::move(boost::filesystem::path(folder.native()), boost::filesystem::path(destination.native()))) {
        // A rename beside the stage: the error is the rename's own.
        if (failure != nullptr) *failure = std::error_code(errno, std::generic_category());
        ::chmod(folder.c_str(), 0700);
        return false;
    }
    folder.clear();
    return true;
}

bool syncVolumeOf(const fs::path& path, std::string* failure)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // One call for everything the job wrote: a sync of each file costs the disk a flush each.
    const bool synced = descriptor >= 0 && ::syncfs(descriptor) == 0;
    if (!synced && failure != nullptr) *failure = std::strerror(errno);
    if (descriptor >= 0) ::close(descriptor);
    return synced;
}

void removeStaleTemporaries(const fs::path& folder)
{
    for (const std::string& removed : gs::plat::fsevents::removeStaleTemporaries(folder.string()))
        GS_STD::printf("%s\n", fmt::format("removed '{}', left by a job that ended before it was done", removed).c_str());
}

bool makeFoldersBelow(const fs::path& root, const fs::path& relative, fs::path* failedAt, std::error_code* failure)
{
    fs::path place = root;
    for (const fs::path& part : relative) {
        if (part.empty()) continue;
        place /= part;
        if (::mkdir(place.c_str(), 0755) == 0) continue;
        int error = errno;
        if (error == EEXIST) {
            struct stat existing {};
            if (::lstat(place.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) continue;
            error = ENOTDIR;
        }
        if (failedAt != nullptr) *failedAt = place;
        if (failure != nullptr) *failure = std::error_code(error, std::generic_category());
        return false;
    }
    return true;
}

bool isNoRoom(const std::error_code& error)
{
    // Both categories carry errno values here.
    const bool errnoValue = error.category() == std::generic_category() || error.category() == std::system_category();
    return errnoValue && (error.value() == ENOSPC || error.value() == EDQUOT);
}

}  // namespace GS_FileArchive
