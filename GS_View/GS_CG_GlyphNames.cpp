// The glyph names a font's 8-bit glyph table is filled from: three control glyphs, printable
// ASCII, the Windows-1252 upper half (without its unassigned codes and the two carons), and
// U+0100 to U+0124.

#include "GS_View/GS_CG_Context.h"

// Index i holds the name of glyph i, so a code finds its slot by offset. Printable ASCII c sits at
// c − 0x1D, so 'A' (0x41) is at 36. Codes 0xA0..0xFF sit at c − 0x25, so 0xE9 eacute is at 196.
// U+0100..U+0124 fill slots 219..255. The 0x80..0x9F names skip codes, so that block (slots
// 98..122) has no single offset.
const std::array<const char*, 256>& GS_CG_Context::glyphNames()
{
    // The groups hold 3 + 95 + 25 + 96 + 37 = 256 names, exactly the array's size, so no slot is
    // left as nullptr. One name more fails to compile, one fewer leaves the last slot null, and
    // any name added or removed moves every offset after it.
    static const std::array<const char*, 256> names{
        ".notdef", ".null", "nonmarkingreturn",
        // 0x20 .. 0x7E
        "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft",
        "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
        "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
        "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
        "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b",
        "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x",
        "y", "z", "braceleft", "bar", "braceright", "asciitilde",
        // 0x80 .. 0x9F
        "Euro", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl", "circumflex",
        "perthousand", "Scaron", "guilsinglleft", "OE", "quoteleft", "quoteright", "quotedblleft", "quotedblright",
        "bullet", "endash", "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe", "Ydieresis",
        // 0xA0 .. 0xFF
        "uni00A0", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis", "copyright",
        "ordfeminine", "guillemotleft", "logicalnot", "uni00AD", "registered", "macron", "degree", "plusminus",
        "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior",
        "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown", "Agrave", "Aacute",
        "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex",
        "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute",
        "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis",
        "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae",
        "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
        "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave",
        "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
        // U+0100 .. U+0124
        "Amacron", "amacron", "Abreve", "abreve", "Aogonek", "aogonek", "Cacute", "cacute", "Ccircumflex",
        "ccircumflex", "Cdotaccent", "cdotaccent", "Ccaron", "ccaron", "Dcaron", "dcaron", "Dcroat", "dcroat",
        "Emacron", "emacron", "Ebreve", "ebreve", "Edotaccent", "edotaccent", "Eogonek", "eogonek", "Ecaron",
        "ecaron", "Gcircumflex", "gcircumflex", "Gbreve", "gbreve", "Gdotaccent", "gdotaccent", "Gcommaaccent",
        "gcommaaccent", "Hcircumflex"};
    // The table is a function-local static, built on the first call (thread-safe since C++11) and
    // alive until exit. The returned reference and its string literals therefore stay valid, and
    // callers must not free them.
    return names;
}
