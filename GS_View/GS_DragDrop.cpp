#include "GS_View/GS_DragDrop.h"

namespace GS_DragDrop {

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

std::int32_t SessionCore::countClipboardThings() const
{
    std::int32_t count = 0;
    for (const auto& item : mClipboard) {
        if (item == nullptr) continue;
        if (item->promised) {
            ++count;
        } else if (item->kind == GS_Clipboard::kFilePaths) {
            if (const auto* paths = item->paths()) count += static_cast<std::int32_t>(paths->size());
        }
    }
    return count;
}

}  // namespace GS_DragDrop
