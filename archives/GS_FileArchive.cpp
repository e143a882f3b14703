#include "archives/GS_FileArchive.h"

#include <system_error>

namespace GS_FileArchive {

bool hasConfigFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::is_directory(path, error)) return false;
    return std::filesystem::is_regular_file(path / "config.json", error);
}

}  // namespace GS_FileArchive
