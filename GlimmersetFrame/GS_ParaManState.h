#pragma once
// The pieces of the parameter manager's state code that stand on their own: the packed
// section that carries complex-parameter records inside the text of a state blob, the
// extraction of the meta header, the code-page conversion of old headers, and the preset
// adapter through which a product may read presets of another product.
//
// A complex-parameter record, all fields 32-bit in the writing machine's byte order (records
// follow each other without padding; record k belongs to the parameter whose line says k):
//   0  tag "cbSG"      4  S, data bytes (signed)      8  bits of the minimum
//   12 bits of the default      16  S bytes of data
//
// THREADS: everything here runs on the thread that writes or reads a state (the host's main
// thread) and allocates only through the buffers it is given.

#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <cstdint>
#include <string_view>

// While a state is read, the records its text has not mentioned yet carry this mark; a script
// write counts as a mention and clears it.
inline constexpr std::uint32_t kUnmentioned = GS_ParamFlags::stateMark;

// Where `wanted` first lies wholly inside text[max(from, 0) .. end), or -1 (also for an empty
// `wanted`). One library search per call rather than a comparison at every position: the
// reader searches a state's whole text for each meta key and each packed section. [any thread]
std::int32_t findInStateText(const char* text, std::int32_t from, std::int32_t end, std::string_view wanted) noexcept;

namespace GS_StateRecord {
inline constexpr std::int32_t kHeadBytes = 16;
inline constexpr char kTag[4] = {'c', 'b', 'S', 'G'};
inline constexpr char kSwappedTag[4] = {'G', 'S', 'b', 'c'};  // written on a big-endian machine
}  // namespace GS_StateRecord

namespace GS_PackedSection {

// The largest record row a section may carry.
inline constexpr std::int32_t kMaxBytes = 1000000;
// Written behind the row and its 4 spare bytes; finding it changed means an overrun.
inline constexpr char kGuard[] = "DEADBEEF_HERE";

// Characters pack may need for n bytes: 2 per byte, the tables, the checksum and a newline per
// 64 characters, with room to spare. [any thread]
std::int32_t packedSizeBound(std::int32_t n) noexcept;

// Packs n bytes as "?", ten word entries, twenty-six byte entries, the data items, "=" and the
// checksum, with a newline after every 64th character. Writes no terminator. Answers the
// characters written, or -1 (nothing usable written) when `capacity` is below
// packedSizeBound(n) or n is outside 0..kMaxBytes. [main thread]
std::int32_t pack(const std::uint8_t* data, std::int32_t n, char* out, std::int32_t capacity);

// What unpack found.
struct Unpacked {
    const std::uint8_t* row = nullptr;  // the record row, or null when no section was accepted
    std::int32_t rowLength = 0;         // bytes of the row that may be read
    std::int32_t guardedSize = -1;      // N of the last section whose buffer got the guard
};

// Searches text[from .. length) for "$$$$" sections and unpacks each one that passes its
// checks into `buffer` (grown when too small, the guard written behind the row); a damaged
// section is logged and given up, the search goes on behind it. `text` holds at least
// `length` readable bytes; a zero byte ends it earlier. [main thread]
Unpacked unpack(const char* text, std::int32_t length, std::int32_t from, GS_StateRecordBuffer& buffer);

// True when the guard behind `size` bytes of `buffer` is intact; otherwise logs the three
// overrun lines. [main thread]
bool checkGuard(const GS_StateRecordBuffer& buffer, std::int32_t size);

}  // namespace GS_PackedSection

// The parameter manager's meta text buffer of each key of GS_PresetMeta::kKeys.
inline constexpr std::int32_t kMetaBufferOfKey[7] = {6, 0, 1, 2, 3, 4, 5};

// Code pages of convertCodePageToUTF8.
inline constexpr std::int32_t kMetaCodePageNone = 0;
inline constexpr std::int32_t kMetaCodePageMacRoman = 1;

// Converts the zero-terminated `text` in place from `codePage` to UTF-8 and shortens it, at
// whole characters of the input, until it fits in `capacity` bytes with its terminator; with
// code page 0 it is only shortened. [main thread]
void convertCodePageToUTF8(char* text, std::int32_t capacity, std::int32_t codePage);

// Copies the seven texts of a meta header in text[0 .. length) into `buffers` (in the order of
// GS_PresetMeta::kKeys, each with its capacity), every buffer emptied first, escapes undone and
// old headers converted. Answers where the lines behind the header begin (0 without a
// header). [main thread]
std::int32_t extractMetaHeader(const char* text, std::int32_t length, char* const buffers[],
                               const std::int32_t capacities[]);

// Lets presets of another product be read: registered with the engine (addListener) under that
// product's name; the state reader finds it by the name in the preset's "#GS=" line. No product
// of this system registers one. [main thread]
class PresetAdapter : public GS_Object {
public:
    // Asked at each "#cm" line; true sends the module's parameter keys through
    // translateParameterName.
    virtual bool translatesModule(const char* moduleName) = 0;
    // The key to use for `key`.
    virtual const char* translateParameterName(const char* key) = 0;
    // The text has been read.
    virtual void finish() = 0;
    // False: parameters the text does not name keep their values.
    virtual bool takesDefaults() = 0;
    // A text of the adapter's product begins.
    virtual void begin() = 0;
    // The text's "#Vers" value.
    virtual void versionRead(std::uint32_t version) = 0;
};
