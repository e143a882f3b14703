#include "GlimmersetFrame/GS_String.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/text/NarrowText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kStringSource = "GS_Files/GS_String";

std::size_t unitCount(const char16_t* units) { return std::char_traits<char16_t>::length(units); }

// A fresh heap copy of `count` units plus a terminator, or null when the heap is exhausted.
char16_t* copyUnits(const char16_t* units, std::size_t count)
{
    auto* copy = static_cast<char16_t*>(std::malloc((count + 1) * sizeof(char16_t)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, units, count * sizeof(char16_t));
    copy[count] = u'\0';
    return copy;
}

}  // namespace

GS_String::GS_String(const char* text)
{
    // A null text is read as an empty one: the string stays usable.
    std::string_view narrow = text != nullptr ? std::string_view(text) : std::string_view();

    // UTF-16 never needs more units than UTF-8 has bytes, and the '?' stand-in needs exactly
    // one per byte, so one unit per byte plus the terminator always suffices.
    buffer = static_cast<char16_t*>(std::malloc((narrow.size() + 1) * sizeof(char16_t)));
    if (buffer == nullptr) return;

    std::size_t count = 0;
    if (auto decoded = gs::plat::narrowToUtf16(narrow, {buffer, narrow.size()})) {
        count = *decoded;
    } else {
        count = narrow.size();
        std::fill_n(buffer, count, u'?');
    }
    buffer[count] = u'\0';
}

GS_String::GS_String(const GS_String& other)
{
    if (other.buffer != nullptr) buffer = copyUnits(other.buffer, unitCount(other.buffer));
}

GS_String& GS_String::operator=(const GS_String& other)
{
    if (this == &other) return *this;
    char16_t* copy = other.buffer != nullptr ? copyUnits(other.buffer, unitCount(other.buffer)) : nullptr;
    std::free(buffer);
    buffer = copy;
    return *this;
}

GS_String::~GS_String() { std::free(buffer); }

const char* GS_String::getDescription() const
{
    constexpr std::size_t kCharacters = 32;
    constexpr std::string_view kPrefix = "GS_String:";
    // Shared by every string; each call overwrites the previous description.
    static char description[kPrefix.size() + kCharacters * gs::plat::kMaxNarrowBytesPerUnit + 1];

    checkValid();
    std::memcpy(description, kPrefix.data(), kPrefix.size());
    std::size_t count = std::min(unitCount(buffer), kCharacters);
    // A pair cut at the 32nd unit would leave half a character: leave the pair out instead.
    if (count == kCharacters && buffer[count - 1] >= 0xD800 && buffer[count - 1] <= 0xDBFF) --count;
    char* text = description + kPrefix.size();
    std::size_t written = gs::plat::utf16ToNarrow({buffer, count}, {text, kCharacters * gs::plat::kMaxNarrowBytesPerUnit});
    text[written] = '\0';
    return description;
}

void GS_String::getCString(char* target, int size) const
{
    checkValid();
    if (target == nullptr) return;
    std::size_t capacity = size > 0 ? static_cast<std::size_t>(size) : 0;
    std::size_t written = gs::plat::utf16ToNarrow({buffer, unitCount(buffer)}, {target, capacity});
    target[written] = '\0';
}

void GS_String::append(const char16_t* text)
{
    GS_ASSERT(text != nullptr, kStringSource, 606, "parameter error");
    checkValid();

    std::size_t current = unitCount(buffer);
    std::size_t added = unitCount(text);
    // Appending a piece of this very string: the resize may move it, so keep its offset.
    bool ownText = !std::less<const char16_t*>()(text, buffer) && !std::greater<const char16_t*>()(text, buffer + current);
    std::size_t ownOffset = ownText ? static_cast<std::size_t>(text - buffer) : 0;

    auto* resized = static_cast<char16_t*>(std::realloc(buffer, (current + added + 1) * sizeof(char16_t)));
    if (resized == nullptr) {
        std::free(buffer);
        buffer = nullptr;
        return;
    }
    buffer = resized;
    const char16_t* source = ownText ? buffer + ownOffset : text;
    std::memmove(buffer + current, source, added * sizeof(char16_t));
    buffer[current + added] = u'\0';
}

int GS_String::length() const
{
    checkValid();
    return static_cast<int>(unitCount(buffer));
}

void GS_String::checkValid() const { GS_ASSERT(buffer != nullptr, kStringSource, 175, "string not valid"); }
