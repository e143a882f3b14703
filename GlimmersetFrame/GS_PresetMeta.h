#pragma once
// The preset meta header block: the part of a preset text that names its bank, author,
// description, usage, categories, features and character.
//
//   /*@Meta
//
//   Author:
//   'Me'
//
//   Description:
//   'line one\nline two'
//
//   */
//
// One key line per non-empty text, the text on the next line between single quotes with the
// escapes of GS_STD::escape, an empty line after each. Older presets open the block with
// "/*@meta" and keep their texts in the Mac OS Roman code page. The parameter manager writes
// and reads the block from its seven meta texts; the preset database reads and writes the same
// block in preset files, so the key list lives here, once.

#include "GlimmersetFrame/GS_TextUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace GS_PresetMeta {

inline constexpr const char* kOpen = "/*@Meta";        // a block in UTF-8
inline constexpr const char* kOpenLegacy = "/*@meta";  // a block in Mac OS Roman
inline constexpr const char* kClose = "*/";

struct Key {
    const char* key;        // the key line, colon included
    const char* parameter;  // the parameter manager's text parameter that holds the text
    std::int32_t capacity;  // bytes of that text, terminator included
    bool legacyCodePage;    // kept in Mac OS Roman in "/*@meta" blocks
};

// In the order in which the block lists them.
inline constexpr std::int32_t kKeyCount = 7;
inline constexpr Key kKeys[kKeyCount] = {
    {"Bank:", "MetaB", 128, true},
    {"Author:", "MetaA", 128, true},
    {"Description:", "MetaD", 512, true},
    {"Usage:", "MetaH", 512, true},
    {"Categories:", "MetaCat", 512, false},
    {"Features:", "MetaF", 512, false},
    {"Character:", "MetaCha", 512, false},
};

// The text with every "*/" written as "* /": the first "*/" ends the block wherever it
// stands, inside quotes too. [any thread but audio]
inline std::string withoutClose(std::string text)
{
    for (std::size_t at = text.find(kClose); at != std::string::npos; at = text.find(kClose, at + 3)) text.insert(at + 1, 1, ' ');
    return text;
}

// A text as it stands between the quotes of the block: GS_STD::escape, then withoutClose.
// [any thread but audio]
inline std::string escapeValue(std::string_view text)
{
    return withoutClose(GS_STD::escape(std::string(text)));
}

}  // namespace GS_PresetMeta
