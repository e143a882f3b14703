#pragma once
// The system's narrow (8-bit) text encoding and its conversion from and to UTF-16.
//
// On this platform the system encoding is UTF-8. Text that is not valid UTF-8 cannot be
// read in it; the caller decides what stands in for it (GS_String uses one '?' per byte).
// Every function is reentrant and allocation-free. [any thread]

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace gs::plat {

// A UTF-16 unit never needs more than three narrow bytes (a surrogate pair, two units,
// needs four), so a target of three bytes per unit holds any whole text.
inline constexpr std::size_t kMaxNarrowBytesPerUnit = 3;

// Decodes narrow text into UTF-16 units in `target`. UTF-16 never needs more units than
// the text has bytes. Returns the number of units written, or nothing when the text is not
// valid UTF-8 (overlong forms, encoded surrogates and values above U+10FFFF included) or
// does not fit; the target's contents are then unspecified. Writes no terminator. [any thread]
std::optional<std::size_t> narrowToUtf16(std::string_view text, std::span<char16_t> target) noexcept;

// Encodes UTF-16 units as narrow text into `target`, whole characters only: the conversion
// stops before the first character that does not fit, so a sequence is never split. An
// unpaired surrogate becomes '?'. Writes no terminator; returns the number of bytes
// written. [any thread]
std::size_t utf16ToNarrow(std::u16string_view text, std::span<char> target) noexcept;

}  // namespace gs::plat
