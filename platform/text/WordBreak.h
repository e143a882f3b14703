#pragma once
// Where a word wider than a whole line is broken, so that all of it shows: text layouts break
// lines between words, and a word that does not fit a line of its own (a long path, a long
// name) would otherwise run past the line's end and be cut there.
// Reentrant and allocation-free. [any thread]

#include <cstddef>
#include <string_view>

namespace gs::plat {

// Whether a character starts at byte `at` of `text` (or the text ends there): not inside a
// UTF-8 sequence.
inline bool startsCharacter(std::string_view text, std::size_t at) noexcept
{
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The length in bytes of the head of `word` that goes on the line: the longest head that
// `fits(head)` answers true for, ending after its last '/' when one lies there (not as its first
// character), else after any whole UTF-8 character; at least the first character, however
// wide, so that every call takes something. `fits` is asked about a few heads (a binary search)
// and must answer true for every head shorter than one it answers true for.
template <typename Fits>
std::size_t wordBreak(std::string_view word, Fits&& fits)
{
    std::size_t low = 1;  // the first character: taken even when it does not fit
    while (!startsCharacter(word, low)) ++low;
    std::size_t high = word.size();
    while (low < high) {
        std::size_t middle = low + (high - low + 1) / 2;
        while (!startsCharacter(word, middle)) ++middle;
        if (fits(word.substr(0, middle))) {
            low = middle;
        } else {
            high = middle - 1;
            while (high > low && !startsCharacter(word, high)) --high;
        }
    }
    if (low >= word.size()) return word.size();
    const std::size_t slash = word.substr(0, low).rfind('/');
    return slash != std::string_view::npos && slash > 0 ? slash + 1 : low;
}

}  // namespace gs::plat
