#pragma once
// The order in which folder listings are shown to the user: letters compare without regard
// to case or width (full-width "Ａ" sits with "a"), runs of digits compare by their value
// ("Preset 9" before "Preset 10"), and texts that still compare equal fall back to plain
// byte order, so the order is total and never depends on the process's locale.
// Every function is reentrant. [any thread]

#include <string>
#include <string_view>

namespace gs::plat {

// The text with case and width folded away (Unicode NFKC with case folding). Text that is not
// valid UTF-8 keeps its bytes, with ASCII letters in lower case. Computing the key once per
// text and comparing keys with compareListingKeys saves work when sorting many texts.
std::string listingKey(std::string_view text);

// Compares two keys of listingKey, digit runs by value: < 0, 0 or > 0. Keys of texts that
// differ only in case, width or leading zeros compare equal.
int compareListingKeys(std::string_view keyA, std::string_view keyB) noexcept;

// The whole order: the keys first, then the bytes of the texts themselves. 0 only for equal
// texts.
int compareForListing(std::string_view textA, std::string_view textB);

}  // namespace gs::plat
