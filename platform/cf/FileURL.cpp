/*
 * Checks whether a URL's text names a local file and decodes its percent escapes, with two small
 * helpers for hex digits and ASCII case-insensitive comparison.
 */
#include "platform/cf/FileURL.h"

#include <utf8.h>

namespace gs::plat {

namespace {

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) noexcept
{
    if (text.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<FileURL> FileURL::filePathURL() const
{
    constexpr std::string_view scheme = "file://";
    if (text_.size() <= scheme.size() || !equalsIgnoringCase(std::string_view(text_).substr(0, scheme.size()), scheme) ||
        text_[scheme.size()] != '/') {
        return std::nullopt;
    }
    // The URL comes back unchanged, escapes included.
    return *this;
}

std::optional<std::string> removingPercentEncoding(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // An escape needs two more characters: "%4" at the end gives nothing, "a%20b" decodes to
        // "a b".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked after decoding, because only escapes such as "%00" can bring these bytes in.
    if (decoded.find('\0') != std::string::npos || !utf8::is_valid(decoded.begin(), decoded.end())) return std::nullopt;
    return decoded;
}

}  // namespace gs::plat
