#include "GS_View/GS_DragDrop.h"

#include <sys/stat.h>

namespace GS_Clipboard {

const std::vector<std::filesystem::path>& Item::getPaths() const { return std::get<std::vector<std::filesystem::path>>(content); }

const std::vector<std::uint8_t>& Item::getBytes() const { return std::get<std::vector<std::uint8_t>>(content); }

const std::string& Item::getText() const { return std::get<std::string>(content); }

std::vector<std::filesystem::path> Item::getPromisedPaths(const std::filesystem::path& destination)
{
    if (hasUserData("PromisedPath")) {
        const std::string& promisedPath = requireUserData<std::string>("PromisedPath");
        if (promisedPath == destination.string()) return {std::filesystem::path(promisedPath)};
    }
    Promiser* promiser = std::get<Promiser*>(content);
    if (promiser == nullptr) throw std::bad_variant_access();
    return promiser->getPromisedPaths(*this, destination);
}

std::int32_t countDropItems(const Items& items)
{
    std::int32_t count = 0;
    for (const auto& item : items) {
        if (item == nullptr) continue;
        if (item->promised) {
            ++count;
        } else if (item->kind == kFilePaths) {
            if (const auto* paths = item->paths()) count += static_cast<std::int32_t>(paths->size());
        }
    }
    return count;
}

std::filesystem::path droppedAs(const Item& item, const std::filesystem::path& path)
{
    const auto* links = item.getUserData<DroppedLinks>("DroppedLinks");
    if (links == nullptr) return path;
    const auto link = links->find(path);
    return link != links->end() ? link->second : path;
}

std::optional<bool> pathsOnSameVolume(const Item& item, const std::filesystem::path& destination)
{
    const std::vector<std::filesystem::path>* paths = item.kind == kFilePaths && !item.promised ? item.paths() : nullptr;
    if (paths == nullptr) return std::nullopt;
    // The paths are already in the file system's encoding: nothing here can throw.
    struct stat target {};
    const bool destinationExamined = ::lstat(destination.c_str(), &target) == 0;
    for (const std::filesystem::path& path : *paths) {
        struct stat source {};
        if (!destinationExamined || ::lstat(path.c_str(), &source) != 0) continue;
        if (source.st_dev != target.st_dev) return false;
    }
    return true;
}

void Clipboard::clear()
{
    while (!mItems.empty()) mItems.pop_back();
    mInitiator = nullptr;
    mAllowedOperations = 0;
}

}  // namespace GS_Clipboard

namespace GS_DragDrop {

void SessionCore::reset()
{
    mClipboard.clear();
    mState = 0;
    setNotAllowed();
}

void SessionCore::setInfo(const Info& info)
{
    if (info.mMessage != mInfo.mMessage || (!info.mMessage.empty() && info.mMessageArg != mInfo.mMessageArg))
        mInfoTextUpdated = true;
    mInfo = info;
}

void SessionCore::setNotAllowed()
{
    if (!mInfo.mMessage.empty()) mInfoTextUpdated = true;
    mInfo = Info{0, "Not Allowed", {}, 0};
}

void SessionCore::clearInfo()
{
    if (!mInfo.mMessage.empty()) mInfoTextUpdated = true;
    mInfo = Info{};
}

}  // namespace GS_DragDrop
