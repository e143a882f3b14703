#include "platform/appkit/Pasteboard.h"

namespace gs::plat::appkit {

Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

void Pasteboard::setText(std::string_view text)
{
    const std::lock_guard lock(mutex);
    content = std::string(text);
}

std::optional<std::string> Pasteboard::text() const
{
    const std::lock_guard lock(mutex);
    return content;
}

void Pasteboard::clear()
{
    const std::lock_guard lock(mutex);
    content.reset();
}

}  // namespace gs::plat::appkit
