#pragma once
// The manifest of a sound set or locale pack: "config.json" at the archive's root, read by every
// reader at the end of its load into the reader's user data. Under each key's own name:
// texts as std::string, "revision" as std::int32_t, "min_product_version" packed into a
// std::uint32_t, "sub_product" as std::vector<std::string> (a single text becomes a list of
// one). A key that is missing or of the wrong type leaves no value; nothing in a manifest makes
// the load fail: what is wrong is logged and the users decide what a missing value means.
//
// THREADS: the reader's thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace GS_FileArchive {

class Reader;

// A version text of one to three dot-separated decimal parts packed as
// major << 16 | (minor << 8, cut to 16 bits) | (patch, cut to 8 bits), in unsigned 32 bits; a
// missing part counts 0 and one trailing dot adds no part. Each part converts as a decimal
// integer (leading blanks and a sign allowed, characters after the digits ignored).
// No value without a part or with more than three; `error` gets the conversion's message when
// a part is empty, not a number or out of range.
std::optional<std::uint32_t> packVersion(const std::string& text, std::string* error = nullptr);

// The sound-set keys, in the manifest's order, into the reader's user data (logging what is
// missing or of the wrong type). Throws nlohmann::json::exception for a list of sub-products
// holding something other than texts.
void readSoundSetConfig(const nlohmann::json& document, Reader& reader);
// One text key.
void readConfigString(const nlohmann::json& document, std::string_view key, Reader& reader);
// The integer key "revision", which must fit 32 signed bits.
void readConfigInt(const nlohmann::json& document, Reader& reader);

}  // namespace GS_FileArchive
