#include "archives/GS_FileArchive.h"

#include <algorithm>
#include <system_error>

namespace GS_FileArchive {

bool hasConfigFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::is_directory(path, error)) return false;
    return std::filesystem::is_regular_file(path / "config.json", error);
}

std::string Progress::getLastMessage() const
{
    const std::lock_guard guard(messageLock);
    return lastMessage;
}

void Progress::setLastMessage(std::string text)
{
    const std::lock_guard guard(messageLock);
    lastMessage = std::move(text);
}

void Progress::setCount(std::int32_t done, std::int32_t all)
{
    const std::int32_t clampedAll = std::max(all, 0);
    const std::int32_t clampedDone = std::clamp(done, 0, clampedAll);
    current.store(clampedDone);
    total.store(clampedAll);
    percent.store(clampedAll > 0 ? static_cast<std::int32_t>(static_cast<std::int64_t>(clampedDone) * 100 / clampedAll)
                                 : 0);
}

}  // namespace GS_FileArchive
