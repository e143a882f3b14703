#pragma once
// Texts between the engine (UTF-8) and the VST 3 interface (UTF-16 units).
// [any thread; nothing here allocates]

#include "platform/vst3/Unknown.h"

#include <cstddef>
#include <string_view>

namespace gs::vst3text {

// `text` (at most `bytes` bytes, or to its terminator) into `target` of `units` units, cut at
// a whole character and terminated. Text that is not valid UTF-8 gives one '?' for each byte
// that is not ASCII. A null text gives an empty one.
void toUtf16(const char* text, std::size_t bytes, gs::vst3::TChar* target, std::size_t units) noexcept;

// `text` (at most `units` units, or to its terminator) into `target` of `capacity` bytes as
// UTF-8, cut at a whole character and terminated; unpaired surrogates become '?'.
void toUtf8(const gs::vst3::TChar* text, std::size_t units, char* target, std::size_t capacity) noexcept;

// The UTF-8 form of a number typed by a user or host (`text`, at most 128 units) in `buffer`,
// blanks and a leading '+' skipped: what std::from_chars is to read. Null gives nothing.
std::string_view numberText(const gs::vst3::TChar* text, char* buffer, std::size_t capacity) noexcept;

// Whether the texts are equal, or `text` holds `part`, ignoring the case of ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;
bool containsIgnoringAsciiCase(std::string_view text, std::string_view part) noexcept;

}  // namespace gs::vst3text
