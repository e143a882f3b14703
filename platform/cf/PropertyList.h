#pragma once
// Property lists as the Audio Unit preset files hold them (XML or binary), through libplist:
// the one question the engine asks of them, and the XML form of a Core Foundation value that
// the editor saves as a preset file.

#include "platform/cf/CoreFoundation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gs::plat {

// A copy of the data value stored under `key` in the property list `bytes` whose root is a
// dictionary. Nothing when the bytes are no property list (or longer than a property list
// may be), the root is no dictionary, or the key is missing or holds another type. With
// `dictionaryRead`, whether the bytes were a property list with a dictionary at its root goes
// there, so a caller can tell an undecodable file from a missing key.
// [any thread but the audio thread: allocates]
std::optional<std::vector<std::uint8_t>> propertyListDictionaryData(const void* bytes, std::size_t size,
                                                                    const char* key, bool* dictionaryRead = nullptr);

// The XML property list of `root`: dictionaries (string keys), arrays, strings, numbers
// (whole or real) and data. Nothing when the root is null or holds any other value (a URL, a
// bundle, a dictionary key that is no string). [any thread but the audio thread: allocates]
std::optional<std::vector<std::uint8_t>> propertyListXMLData(CFPropertyListRef root);

}  // namespace gs::plat
