#pragma once
// Pieces shared by the formatter and the log printer: both walk formats with the same
// conversion rules and print numbers and note names the same way.
//
// THREADS: any.

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// `percent` points at a '%'. A malformed "%.N" form logs "format mismatch error"; the walk then resumes at the character after the digits.
Conversion parseConversion(const char* percent);

// Decimal or hexadecimal text of a 32-bit value (kinds Signed, Unsigned, Hex, HexUpper)
// or a note name and octave (Note, 60 gives C5). `out` holds at least 16 bytes; returns
// the length written (no terminator).
int formatInteger(char* out, Conversion::Kind kind, std::int32_t value);

// The text of %S: empty for an empty string or one longer than 10000 units. A string
// without buffer stops the process.
void wideToNarrow(const GS_String* text, std::vector<char>& out);

// Walks `format`, taking the arguments from `args` (getNextInt, getNextPtr, getNextDouble),
// and hands what it prints to `out`:
//   plain(c)                a character of the format itself;
//   whole(text, n)          a conversion's result ("%", a character, a number, "NULL");
//   copied(text, n)         the characters of %s and %S;
//   number(value, decimals) the value of %f;
//   special(conversion, f)  the kinds the printers treat apart (Vector, Record, Other), `f`
//                           at the '%'; answers where the walk goes on.
// Mismatch prints nothing. The same rules hold for the formatter and the log printer.
template <class Args, class Out>
void walkFormat(const char* format, Args& args, Out& out)
{
    char scratch[24];
    std::vector<char> wide;
    for (const char* f = format; *f != '\0';) {
        if (*f != '%') {
            out.plain(*f++);
            continue;
        }
        const Conversion conversion = parseConversion(f);
        switch (conversion.kind) {
        case Conversion::Percent: out.whole("%", 1); break;
        case Conversion::Char: {
            const char c = static_cast<char>(args.getNextInt() & 0xFF);
            out.whole(&c, 1);
            break;
        }
        case Conversion::Signed:
        case Conversion::Unsigned:
        case Conversion::Hex:
        case Conversion::HexUpper:
        case Conversion::Note: {
            const int n = formatInteger(scratch, conversion.kind, args.getNextInt());
            out.whole(scratch, static_cast<std::size_t>(n));
            break;
        }
        case Conversion::Text: {
            const char* text = static_cast<const char*>(args.getNextPtr());
            if (text == nullptr) text = "NULL";
            out.copied(text, std::strlen(text));
            break;
        }
        case Conversion::Wide: {
            const auto* text = static_cast<const GS_String*>(args.getNextPtr());
            if (text == nullptr) {
                out.whole("NULL", 4);
                break;
            }
            wideToNarrow(text, wide);
            out.copied(wide.data(), wide.size());
            break;
        }
        case Conversion::Float: out.number(args.getNextDouble(), conversion.precision); break;
        case Conversion::Mismatch: break;
        case Conversion::Vector:
        case Conversion::Record:
        case Conversion::Other: f = out.special(conversion, f); continue;
        }
        f = conversion.resume;
    }
}

}  // namespace GS_STD::detail
