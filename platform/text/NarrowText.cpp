#include "platform/text/NarrowText.h"

#include <utf8.h>

#include <cstdint>

namespace gs::plat {

std::optional<std::size_t> narrowToUtf16(std::string_view text, std::span<char16_t> target) noexcept
{
    if (!utf8::is_valid(text.begin(), text.end())) return std::nullopt;

    std::size_t written = 0;
    for (auto it = text.begin(); it != text.end();) {
        std::uint32_t codePoint = utf8::unchecked::next(it);
        if (codePoint < 0x10000) {
            if (written + 1 > target.size()) return std::nullopt;
            target[written++] = static_cast<char16_t>(codePoint);
        } else {
            if (written + 2 > target.size()) return std::nullopt;
            codePoint -= 0x10000;
            target[written++] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            target[written++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        }
    }
    return written;
}

std::size_t utf16ToNarrow(std::u16string_view text, std::span<char> target) noexcept
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t unit = text[i];
        std::uint32_t codePoint = unit;
        bool representable = true;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            representable = false;  // half of a pair without its other half
        }

        char encoded[4];
        char* end = encoded;
        if (representable) end = utf8::unchecked::append(codePoint, encoded);
        else *end++ = '?';

        auto length = static_cast<std::size_t>(end - encoded);
        if (length > target.size() - written) break;
        for (std::size_t k = 0; k < length; ++k) target[written++] = encoded[k];
    }
    return written;
}

}  // namespace gs::plat
