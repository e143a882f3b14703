#pragma once
// Pieces shared by the formatter and the log printer: both walk formats with the same
// conversion rules and print numbers and note names the same way.

#include <cstddef>
#include <cstdint>
#include <vector>

class GS_String;

namespace GS_STD::detail {

struct Conversion {
    enum Kind : std::uint8_t {
        Percent,   // %%
        Char,      // %c
        Signed,    // %d
        Unsigned,  // %u
        Hex,       // %x
        HexUpper,  // %X
        Text,      // %s
        Wide,      // %S
        Note,      // %m %M
        Float,     // %f %.Nf
        Vector,    // %v (the log only)
        Record,    // %R (the log only)
        Mismatch,  // a malformed %.N form; already reported
        Other,     // any other character after '%', or none
    };
    Kind kind;
    int precision;       // decimals of Float
    const char* resume;  // where the walk goes on
};

// `percent` points at a '%'. A malformed "%.N" form prints "format mismatch error" on
// standard output; the walk then resumes at the character after the digits.
Conversion parseConversion(const char* percent);

// Decimal or hexadecimal text of a 32-bit value (kinds Signed, Unsigned, Hex, HexUpper)
// or a note name and octave (Note, 60 gives C5). `out` holds at least 16 bytes; returns
// the length written (no terminator).
int formatInteger(char* out, Conversion::Kind kind, std::int32_t value);

// The text of %S: empty for an empty string or one longer than 10000 units. A string
// without buffer stops the process.
void wideToNarrow(const GS_String* text, std::vector<char>& out);

}  // namespace GS_STD::detail
