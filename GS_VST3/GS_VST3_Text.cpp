/*
 * Converts texts between the engine's UTF-8 and the VST 3 interface's UTF-16 units, and offers
 * ASCII-only case-insensitive comparison. Both conversions write into caller buffers of fixed size
 * and keep the last slot for the terminator. Whenever the target is non-null with a nonzero size,
 * they leave it terminated, even on null input. numberText builds on toUtf8 and then trims the
 * result for a number parser. containsIgnoringAsciiCase is built on equalsIgnoringAsciiCase.
 */
#include "GS_VST3/GS_VST3_Text.h"

#include "platform/text/NarrowText.h"

#include <utf8.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace gs::vst3text {

namespace {

char lowerAscii(char c) noexcept
{
    // Only 'A' to 'Z' change, so every byte of a multi-byte UTF-8 character compares unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void toUtf16(const char* text, std::size_t bytes, gs::vst3::TChar* target, std::size_t units) noexcept
{
    if (target == nullptr || units == 0) return;
    target[0] = 0;
    if (text == nullptr) return;
    // strnlen stops at `bytes`, so a source with no terminator inside that bound is still read
    // safely.
    const std::string_view source(text, strnlen(text, bytes));
    // One unit is held back for the terminator written at the end.
    const std::size_t room = units - 1;
    std::size_t written = 0;
    // Valid input is decoded whole characters at a time; anything else takes the byte-by-byte path
    // below.
    if (utf8::is_valid(source.begin(), source.end())) {
        for (auto it = source.begin(); it != source.end();) {
            std::uint32_t codePoint = utf8::unchecked::next(it);
            if (codePoint < 0x10000) {
                // The loop stops before a character that does not fit, so the output ends on a
                // whole character.
                if (written + 1 > room) break;
                target[written++] = static_cast<gs::vst3::TChar>(codePoint);
            } else {
                // A pair is written only when both units fit, never half of one.
                if (written + 2 > room) break;
                codePoint -= 0x10000;
                // For U+1F600: 0x1F600 - 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D =
                // 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
                target[written++] = static_cast<gs::vst3::TChar>(0xD800 + (codePoint >> 10));
                target[written++] = static_cast<gs::vst3::TChar>(0xDC00 + (codePoint & 0x3FF));
            }
        }
    } else {
        for (std::size_t i = 0; i < source.size() && written < room; ++i) {
            const auto byte = static_cast<unsigned char>(source[i]);
            // Each non-ASCII byte of invalid input becomes one '?', so the output has as many
            // units as source bytes, up to `room`.
            target[written++] = byte < 0x80 ? static_cast<gs::vst3::TChar>(byte) : u'?';
        }
    }
    target[written] = 0;
}

void toUtf8(const gs::vst3::TChar* text, std::size_t units, char* target, std::size_t capacity) noexcept
{
    if (target == nullptr || capacity == 0) return;
    target[0] = '\0';
    if (text == nullptr) return;
    std::size_t length = 0;
    while (length < units && text[length] != 0) ++length;
    const std::size_t written =
        gs::plat::utf16ToNarrow(std::u16string_view(text, length), std::span<char>(target, capacity - 1));
    target[written] = '\0';
}

std::string_view numberText(const gs::vst3::TChar* text, char* buffer, std::size_t capacity) noexcept
{
    if (text == nullptr || buffer == nullptr || capacity == 0) return {};
    // At most 128 units are read, the size of a VST 3 String128.
    toUtf8(text, 128, buffer, capacity);
    std::string_view number(buffer);
    while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
    // Only one '+' is dropped, after any leading blanks; trailing text stays for the parser to
    // judge.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    return number;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    // Texts of different lengths differ at once; two empty texts are equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool containsIgnoringAsciiCase(std::string_view text, std::string_view part) noexcept
{
    if (part.size() > text.size()) return false;
    // The window slides one byte at a time; an empty `part` matches at the start and gives true.
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        if (equalsIgnoringAsciiCase(text.substr(start, part.size()), part)) return true;
    }
    return false;
}

}  // namespace gs::vst3text
