#include "platform/text/ListingOrder.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace gs::plat {

namespace {

bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

int compareBytes(std::string_view a, std::string_view b) noexcept
{
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::string listingKey(std::string_view text)
{
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &folded, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE |
                                                             UTF8PROC_CASEFOLD));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    if (length >= 0) return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));

    // Not UTF-8 (a file name is only a byte string here): fold what can be folded safely.
    std::string key(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

int compareListingKeys(std::string_view keyA, std::string_view keyB) noexcept
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < keyA.size() && j < keyB.size()) {
        const auto a = static_cast<unsigned char>(keyA[i]);
        const auto b = static_cast<unsigned char>(keyB[j]);
        if (isDigit(a) && isDigit(b)) {
            // Compare the runs by value without converting them, so runs of any length work:
            // skip leading zeros, then the longer run is the larger number, else the digits decide.
            while (i < keyA.size() && keyA[i] == '0') ++i;
            while (j < keyB.size() && keyB[j] == '0') ++j;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < keyA.size() && isDigit(static_cast<unsigned char>(keyA[endA]))) ++endA;
            while (endB < keyB.size() && isDigit(static_cast<unsigned char>(keyB[endB]))) ++endB;
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            if (const int order = compareBytes(keyA.substr(i, endA - i), keyB.substr(j, endB - j)); order != 0) return order;
            i = endA;
            j = endB;
            continue;
        }
        // A digit run against any other byte compares as its first digit does; since the other
        // byte is no digit, every number sorts the same way against it.
        if (a != b) return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < keyA.size()) return 1;
    if (j < keyB.size()) return -1;
    return 0;
}

int compareForListing(std::string_view textA, std::string_view textB)
{
    if (const int order = compareListingKeys(listingKey(textA), listingKey(textB)); order != 0) return order;
    return compareBytes(textA, textB);
}

}  // namespace gs::plat
