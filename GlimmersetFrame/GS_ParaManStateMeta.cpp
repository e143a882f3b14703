// The meta header of a preset text read into the parameter manager's seven meta texts, and
// the conversion of old headers from Mac OS Roman to UTF-8.
//
// Every search stays inside the text: a value without its closing quote, or one that ends in a
// backslash, counts as absent, and a header without its "*/" lets line reading start at the
// beginning of the text.

#include "GlimmersetFrame/GS_ParaManState.h"

#include "GlimmersetFrame/GS_PresetMeta.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

enum class HeaderKind { Other, Legacy, Unicode };

struct Value {
    std::int32_t start = -1;  // behind the opening quote; -1 when the key is absent
    std::int32_t end = 0;     // at the closing quote
};

// The quoted value behind `key`, searched from the header mark on.
Value findValue(const char* text, std::int32_t end, std::int32_t mark, const char* key)
{
    Value value;
    if (mark < 0) return value;
    const std::int32_t keyAt = findInStateText(text, mark, end, key);
    if (keyAt < 0) return value;
    std::int32_t p = keyAt + static_cast<std::int32_t>(std::strlen(key));
    while (p < end && text[p] >= 1 && text[p] <= 32) ++p;
    if (p >= end || text[p] != '\'') return value;
    std::int32_t q = p + 1;
    while (q < end && text[q] != '\'') {
        if (text[q] == '\\') ++q;  // the escaped character belongs to the value
        ++q;
    }
    if (q >= end) return value;
    value.start = p + 1;
    value.end = q;
    return value;
}

// Undoes the writer's escapes in the first `length` bytes of `text`, in place. "\n" and "\r"
// are carriage returns, and a "\r\n" or "\n\r" pair is one; a backslash before any other
// character stays.
void unescapeInPlace(char* text, std::int32_t length)
{
    std::int32_t out = 0;
    char pairOpen = 0;  // 'n' or 'r' when the last escape began a line break pair
    std::int32_t at = 0;
    while (at < length) {
        const char c = text[at];
        if (c != '\\' || at + 1 >= length) {
            text[out++] = c;
            pairOpen = 0;
            ++at;
            continue;
        }
        const char escaped = text[at + 1];
        char pair = 0;
        switch (escaped) {
        case 't':
            text[out++] = '\t';
            at += 2;
            break;
        case 'n':
        case 'r':
            if (pairOpen == 0 || pairOpen == escaped) {
                text[out++] = '\r';
                pair = escaped;
            }
            at += 2;
            break;
        case '\\':
        case '"':
        case '\'':
            text[out++] = escaped;
            at += 2;
            break;
        default:
            text[out++] = '\\';
            ++at;
            break;
        }
        pairOpen = pair;
    }
    std::memset(text + out, 0, static_cast<std::size_t>(length - out));
}

}  // namespace

std::int32_t findInStateText(const char* text, std::int32_t from, std::int32_t end, std::string_view wanted) noexcept
{
    const std::int32_t start = std::max(from, 0);
    if (text == nullptr || wanted.empty() || end - start < static_cast<std::int64_t>(wanted.size())) return -1;
    const void* found = memmem(text + start, static_cast<std::size_t>(end - start), wanted.data(), wanted.size());
    return found == nullptr ? -1 : static_cast<std::int32_t>(static_cast<const char*>(found) - text);
}

void convertCodePageToUTF8(char* text, std::int32_t capacity, std::int32_t codePage)
{
    if (text == nullptr || capacity <= 0) return;
    const std::size_t length = strnlen(text, static_cast<std::size_t>(capacity));
    const auto limit = static_cast<std::size_t>(capacity);
    if (codePage != kMetaCodePageMacRoman) {
        if (length >= limit) text[limit - 1] = '\0';
        return;
    }
    // Byte by byte, so that the text is cut behind the last whole character that fits.
    std::string converted;
    for (std::size_t i = 0; i < length; ++i) {
        const std::string character = GS_STD::codePageToUTF8(text + i, 1, GS_STD::kCodePageMacRoman);
        if (converted.size() + character.size() >= limit) break;
        converted += character;
    }
    std::memcpy(text, converted.data(), converted.size());
    text[converted.size()] = '\0';
}

std::int32_t extractMetaHeader(const char* text, std::int32_t length, char* const buffers[],
                               const std::int32_t capacities[])
{
    const auto end = text != nullptr && length > 0 ? static_cast<std::int32_t>(strnlen(text, static_cast<std::size_t>(length))) : 0;
    HeaderKind kind = HeaderKind::Other;
    if (end >= 7 && std::memcmp(text, GS_PresetMeta::kOpenLegacy, 7) == 0) kind = HeaderKind::Legacy;
    if (end >= 7 && std::memcmp(text, GS_PresetMeta::kOpen, 7) == 0) kind = HeaderKind::Unicode;
    std::int32_t mark = end > 0 ? findInStateText(text, 0, end, "@Meta") : -1;
    if (mark < 0 && end > 0) mark = findInStateText(text, 0, end, "@meta");

    Value values[GS_PresetMeta::kKeyCount];
    for (std::int32_t k = 0; k < GS_PresetMeta::kKeyCount; ++k) {
        values[k] = findValue(text, end, mark, GS_PresetMeta::kKeys[k].key);
    }

    std::int32_t lastValueEnd = -1;
    for (std::int32_t k = 0; k < GS_PresetMeta::kKeyCount; ++k) {
        char* buffer = buffers[k];
        const std::int32_t capacity = capacities[k];
        if (buffer == nullptr || capacity <= 0) continue;
        std::memset(buffer, 0, static_cast<std::size_t>(capacity));
        const Value& value = values[k];
        if (value.start < 0) continue;
        lastValueEnd = value.end;
        const std::int32_t copied = std::min(value.end - value.start, capacity - 1);
        std::memcpy(buffer, text + value.start, static_cast<std::size_t>(copied));
        unescapeInPlace(buffer, copied);
        if (GS_PresetMeta::kKeys[k].legacyCodePage && kind != HeaderKind::Unicode) {
            convertCodePageToUTF8(buffer, capacity,
                                  kind == HeaderKind::Legacy ? kMetaCodePageMacRoman : kMetaCodePageNone);
        }
    }
    if (lastValueEnd < 0) return 0;
    const std::int32_t close = findInStateText(text, lastValueEnd, end, GS_PresetMeta::kClose);
    return close < 0 ? 0 : close + 2;
}
