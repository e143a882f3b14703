/*
 * Text helpers for the framework: a line reader that can skip comments; escaping, trimming and
 * splitting of std::string; UTF-8 normalisation and cutting at code-point or cluster boundaries;
 * conversion between UTF-8 and two single-byte code pages; and building file names and free paths
 * in a folder. The functions do not depend on each other's state. Both code-page directions index
 * the same byte tables by byte - 0x80, and the file-name check and the sanitiser share one
 * forbidden-character set. The two path finders check existence through boost::filesystem, catch
 * any std::exception, log it and return no path.
 */
#include "GlimmersetFrame/GS_TextUtils.h"

#include "GlimmersetFrame/GS_STD.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <utf8.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace GS_STD {

namespace {

// A terminator counts as a line end, so every scan over the text also stops at its end.
bool isLineEnd(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

// Mac OS Roman, bytes 0x80 to 0xFF, as the system maps it today (0xDB is the euro sign, 0xF0
// the private-use maker logo).
constexpr char32_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// Windows-1252, bytes 0x80 to 0xFF. Its undefined bytes 0x81, 0x8F, 0x90 and 0x9D become a
// blank; 0x8D is dropped (0 here).
constexpr char32_t kWindows1252[128] = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0020,  // 0x88
    0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,  // 0x98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // 0xA8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // 0xB8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // 0xC0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // 0xC8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // 0xD0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // 0xD8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // 0xE0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // 0xE8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // 0xF0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // 0xF8
};

constexpr const char* kForbiddenFileNameCharacters = "\"%*/:<=>?\\|";

// removeExtension skips list entries longer than this; they never match.
constexpr std::size_t kMaxExtensionLength = 30;

// Numbers 1 to 9998 may be handed out; reaching 9999 means the folder is full of the name.
constexpr int kUniquePathNumberLimit = 9999;

// How many taken candidates uniqueNumberedPath walks past before it gives up.
constexpr int kNumberedPathTries = 10000;

// Anything at the path counts, a dangling symbolic link included. A failing query throws.
bool entryExists(const boost::filesystem::path& path)
{
    return boost::filesystem::exists(boost::filesystem::symlink_status(path));
}

void logText(const std::string& text)
{
    // The text goes in as the argument of "%s", so a percent sign in a path or message is printed
    // as it stands.
    GS_STD::printf("%s", text.c_str());
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number in decimal, with leading zeros up to `width` digits.
std::string numberText(long long number, std::size_t width)
{
    // 24 characters hold any long long in decimal with its sign, so to_chars always has room here.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    std::string text(digits, result.ptr);
    // numberText(7, 2) gives "07"; a number already wider, as in numberText(123, 2), stays "123".
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

// --- line reader ------------------------------------------------------------------------

int TextReader::readLine(char* buffer, int maxLength)
{
    // Returns 0 at the end of the text or for a null text or buffer. Otherwise it returns the
    // number of stored characters plus one for the terminator, so an empty line returns 1. buffer
    // must hold maxLength + 1 bytes.
    if (text == nullptr || buffer == nullptr) return 0;
    // A negative maxLength stores nothing but still consumes the line.
    const int limit = std::max(maxLength, 0);
    std::int32_t p = position;

    // Leading blanks are skipped only in comment-skipping mode; a last line of blanks then returns
    // 0.
    if (skipComments)
        while (text[p] == ' ' || text[p] == '\t') ++p;
    if (text[p] == '\0') {
        position = p;
        return 0;
    }

    int stored = 0;
    while (!isLineEnd(text[p])) {
        // A line comment drops the rest of the line; what was stored before it is returned.
        if (skipComments && text[p] == '/' && text[p + 1] == '/') {
            p += 2;
            while (!isLineEnd(text[p])) ++p;
            break;
        }
        if (skipComments && text[p] == '/' && text[p + 1] == '*') {
            // The closing pair is looked for from the second and third characters after the
            // opening on, so "/**/" does not close itself.
            std::int32_t s = p + 2;
            if (text[s] != '\0' && text[s + 1] != '\0') {
                for (s += 2; text[s] != '\0'; ++s) {
                    // Newlines inside the comment are still counted in `line`.
                    if (text[s] == '\n') ++line;
                    if (text[s - 1] == '*' && text[s] == '/') {
                        ++s;
                        break;
                    }
                }
            } else if (text[s] != '\0') {
                ++s;
            }
            p = s;
            break;  // a block comment ends the line
        }
        // Characters beyond the limit are consumed but not stored, so a long line is cut, not
        // split over calls.
        if (stored < limit) buffer[stored++] = text[p];
        ++p;
    }

    ++line;
    if (text[p] == '\n' || text[p] == '\r') ++p;
    position = p;
    buffer[stored] = '\0';
    return stored + 1;
}

// --- escaping, trimming, splitting ------------------------------------------------------

std::string escape(const std::string& text)
{
    // Tab, newline, return, both quote marks and backslash each become a backslash pair; every
    // other byte, zero included, is copied.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
        }
    }
    return out;
}

// Both "\n" and "\r" become a carriage return, and a zero byte ends the text. Any other escaped
// character, a backslash included, gives a single backslash.
std::string unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // 'n' or 'r' when the previous pair was "\n" or "\r" and gave a carriage return: the other
    // one right after it completes the pair and gives nothing.
    char lineBreakPair = 0;
    for (std::size_t i = 0; i < text.size() && text[i] != '\0';) {
        const char c = text[i];
        if (c != '\\') {
            out += c;
            lineBreakPair = 0;
            ++i;
            continue;
        }
        // A lone backslash at the very end is kept.
        if (i + 1 >= text.size() || text[i + 1] == '\0') {
            out += '\\';
            break;
        }
        const char escaped = text[i + 1];
        i += 2;
        char pair = 0;
        switch (escaped) {
            case '"':
            case '\'': out += escaped; break;
            case 't': out += '\t'; break;
            case 'n':
            case 'r':
                // For "\r\n", the first escape adds a carriage return and remembers 'r'. The 'n'
                // differs, adds nothing and clears the memory, so the pair gives one carriage
                // return while "\n\n" gives two.
                if (lineBreakPair == 0 || lineBreakPair == escaped) {
                    out += '\r';
                    pair = escaped;
                }
                break;
            default: out += '\\'; break;
        }
        lineBreakPair = pair;
    }
    return out;
}

std::string trim(const std::string& text)
{
    constexpr const char* kSpace = " \t\n\r";
    const auto first = text.find_first_not_of(kSpace);
    // An empty or all-blank text gives an empty string; blanks, tabs, newlines and returns count
    // as blank.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> trimAll(const std::vector<std::string>& texts, bool dropEmpty)
{
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& text : texts) {
        std::string trimmed = trim(text);
        // With dropEmpty, texts that trim to nothing are left out, so the result can be shorter
        // than the input.
        if (dropEmpty && trimmed.empty()) continue;
        out.push_back(std::move(trimmed));
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::string piece;
    bool escaped = false;
    for (const char c : text) {
        if (c == '\\') {
            // Backslashes toggle, so after "\\\\" a delimiter splits again, while after a single
            // backslash it stays in the piece. Backslashes themselves are kept.
            escaped = !escaped;
            piece += c;
            continue;
        }
        if (c == delimiter && !escaped) {
            // Empty pieces are dropped: splitting "a,,b" at ',' gives "a" and "b", and an empty
            // text gives no pieces.
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        escaped = false;
        piece += c;
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::string firstFewAndMore(const std::vector<std::string>& shown, std::size_t total)
{
    std::string text;
    for (const std::string& item : shown) text += (text.empty() ? "" : ", ") + item;
    // Two shown items "a" and "b" with total 5 give "a, b and 3 more"; a total not above
    // shown.size() adds nothing.
    if (total > shown.size()) text += " and " + std::to_string(total - shown.size()) + " more";
    return text;
}

// --- UTF-8 and code pages ---------------------------------------------------------------

namespace {

std::optional<std::string> normalForm(std::string_view text, int options)
{
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &mapped, static_cast<utf8proc_option_t>(options));
    // A negative length is a utf8proc error and gives no value; no buffer is owned then.
    if (length < 0) return std::nullopt;
    // utf8proc_map allocates the result with malloc; the unique_ptr frees it after the copy into
    // the string.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

} // namespace

// Canonical composition (NFC); no value when the text is not valid UTF-8 or the mapping fails.
std::optional<std::string> composedUTF8(std::string_view text)
{
    return normalForm(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

// Canonical decomposition (NFD), with the same failure rule as composedUTF8.
std::optional<std::string> decomposedUTF8(std::string_view text)
{
    return normalForm(text, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE);
}

// Byte length of the longest prefix with at most maxCodePoints code points and at most maxBytes
// bytes. A code point is its lead byte plus the continuation bytes after it, taken whole or not at
// all. With "aé" and maxBytes 2, the two-byte 'é' does not fit, so 1 is returned.
std::size_t cutAtCharacter(std::string_view text, std::size_t maxCodePoints, std::size_t maxBytes) noexcept
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < maxCodePoints; ++characters) {
        std::size_t next = end + 1;
        while (next < text.size() && isContinuationByte(text[next])) ++next;
        if (next > maxBytes) break;
        end = next;
    }
    return end;
}

void copyAtCharacter(char* target, std::size_t capacity, std::string_view text) noexcept
{
    if (target == nullptr || capacity == 0) return;
    // capacity - 1 leaves room for the terminator; the code-point limit is set to the maximum, so
    // only bytes limit the copy.
    const std::size_t n = cutAtCharacter(text, static_cast<std::size_t>(-1), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

std::size_t characterCount(std::string_view text) noexcept
{
    std::size_t characters = 0;
    // Each step takes one byte and the continuation bytes after it, so in valid UTF-8 the count is
    // the number of code points.
    for (std::size_t at = 0; at < text.size(); ++characters) {
        ++at;
        while (at < text.size() && isContinuationByte(text[at])) ++at;
    }
    return characters;
}

std::optional<std::string> composedName(std::string_view text, std::size_t maxCodePoints)
{
    std::optional<std::string> composed = composedUTF8(text);
    // The cut counts code points of the composed text, so a letter and mark that compose into one
    // count as one.
    if (composed) composed->resize(cutAtCharacter(*composed, maxCodePoints));
    return composed;
}

// Decomposes the text (NFD) and keeps the longest run of whole grapheme clusters that stays under
// maxBytes bytes. Returns 1, or the negative utf8proc error with out left empty.
int truncateUTF8(std::string& out, const std::string& text, std::size_t maxBytes)
{
    out.clear();
    utf8proc_uint8_t* mapped = nullptr;
    // Length 0 together with UTF8PROC_NULLTERM makes utf8proc read up to the terminator of c_str.
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()), 0, &mapped,
                     static_cast<utf8proc_option_t>(UTF8PROC_NULLTERM | UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    if (length < 0) return static_cast<int>(length);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);

    const char* const begin = reinterpret_cast<const char*>(mapped);
    const char* const end = begin + length;
    // The result is always a prefix of the normalised text ending at a cluster boundary.
    std::size_t kept = 0;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;
    for (const char* it = begin; it != end;) {
        const char* const codePointStart = it;
        const auto codePoint = static_cast<utf8proc_int32_t>(utf8::next(it, end));
        // A break before a code point ends the cluster that precedes it; the first code point has
        // no predecessor and opens no boundary.
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codePoint, &state)) {
            const auto clusterEnd = static_cast<std::size_t>(codePointStart - begin);
            // With "abcdef" and maxBytes 4, the boundaries at 1, 2 and 3 are kept; the one at 4
            // reaches the limit, and out becomes "abc".
            if (clusterEnd >= maxBytes) {
                out.assign(begin, kept);
                return 1;
            }
            kept = clusterEnd;
        }
        previous = codePoint;
    }
    // The end of the text counts as a boundary only when the whole text is under maxBytes;
    // otherwise the last boundary found stands.
    if (static_cast<std::size_t>(length) < maxBytes) kept = static_cast<std::size_t>(length);
    out.assign(begin, kept);
    return 1;
}

std::string codePageToUTF8(const char* bytes, std::size_t count, std::int32_t kind)
{
    if (bytes == nullptr) return {};
    // Any other kind returns the bytes unchanged, zero bytes included.
    if (kind != kCodePageMacRoman && kind != kCodePageWindows1252) return std::string(bytes, count);

    const char32_t* const table = kind == kCodePageMacRoman ? kMacRoman : kWindows1252;
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Zero bytes and table entries of 0 are dropped; ASCII is copied; other bytes become their
        // table code point in UTF-8.
        if (byte == 0) continue;
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        const char32_t codePoint = table[byte - 0x80];
        if (codePoint != 0) utf8::append(codePoint, std::back_inserter(out));
    }
    return out;
}

std::string utf8ToCodePage(std::string_view text, std::int32_t kind, std::size_t maxBytes)
{
    // An unknown kind or invalid UTF-8 gives an empty string.
    if (kind != kCodePageMacRoman && kind != kCodePageWindows1252) return {};
    if (!utf8::is_valid(text.begin(), text.end())) return {};
    const char32_t* const table = kind == kCodePageMacRoman ? kMacRoman : kWindows1252;
    std::string out;
    // The size is checked before each code point and each adds at most one byte, so the result
    // never exceeds maxBytes bytes.
    for (auto it = text.begin(); it != text.end() && out.size() < maxBytes;) {
        const char32_t codePoint = utf8::next(it, text.end());
        if (codePoint == 0) continue;
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
            continue;
        }
        // Only keys and short names come this way: a walk of the 128 entries is enough.
        const char32_t* found = std::find(table, table + 128, codePoint);
        // Code points missing from the table are dropped; a found entry's index + 0x80 is the
        // byte, the reverse lookup of codePageToUTF8.
        if (found != table + 128) out += static_cast<char>(0x80 + (found - table));
    }
    return out;
}

// --- file names and paths ---------------------------------------------------------------

void removeExtension(char* path, const char* extensions)
{
    if (path == nullptr || extensions == nullptr) return;
    const std::size_t length = std::strlen(path);
    const char* entry = extensions;
    while (true) {
        const char* const comma = std::strchr(entry, ',');
        const std::size_t entryLength = comma != nullptr ? static_cast<std::size_t>(comma - entry) : std::strlen(entry);
        // Strips the first listed extension the path ends with after a dot, comparing bytes
        // case-sensitively: "x.txt" with "wav,txt" becomes "x". Empty and over-long entries are
        // skipped. entryLength < length keeps the dot's index inside the path.
        if (entryLength > 0 && entryLength <= kMaxExtensionLength && entryLength < length &&
            path[length - entryLength - 1] == '.' &&
            std::memcmp(path + length - entryLength, entry, entryLength) == 0) {
            path[length - entryLength - 1] = '\0';
            return;
        }
        if (comma == nullptr) return;
        entry = comma + 1;
    }
}

boost::filesystem::path makeFilePath(const boost::filesystem::path& folder, const std::string& name,
                                     const std::string& extension)
{
    std::string fileName = name;
    // ("a", "wav") and ("a", ".wav") both give "a.wav", while an empty extension gives "a.".
    if (extension.empty() || extension.front() != '.') fileName += '.';
    fileName += extension;
    return folder / fileName;
}

bool isValidFileName(const std::string& name)
{
    // A name holding any byte of the forbidden set is invalid; an empty name is valid.
    return name.find_first_of(kForbiddenFileNameCharacters) == std::string::npos;
}

std::string sanitizeFileName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c != '\0' && std::strchr(kForbiddenFileNameCharacters, c) != nullptr) c = ' ';
    return out;
}

std::optional<boost::filesystem::path> uniquePath(const boost::filesystem::path& folder,
                                                  const std::string& name, const NameMaker& nameMaker,
                                                  int firstNumber)
{
    try {
        // Tries folder/name first, then nameMaker(firstNumber), nameMaker(firstNumber + 1) and so
        // on, until a path is free.
        boost::filesystem::path candidate = folder / name;
        int number = firstNumber;
        while (entryExists(candidate)) {
            // A first number beyond the limit leaves nothing to count with.
            if (number > kUniquePathNumberLimit)
                throw std::overflow_error(fmt::format("too many files '{}'", candidate.string()));
            candidate = folder / nameMaker(number);
            // The counter is checked right after each name is made, so the last name ever tested
            // is nameMaker(9998).
            if (++number > kUniquePathNumberLimit)
                throw std::overflow_error(fmt::format("too many files '{}'", candidate.string()));
        }
        return candidate;
    } catch (const std::exception& e) {
        logText(fmt::format("ERROR[GS_STD::uniquePath({},{})]: {}", folder.string(), name, e.what()));
    }
    return std::nullopt;
}

std::optional<boost::filesystem::path> uniqueNumberedPath(const boost::filesystem::path& folder,
                                                          const std::string& name, std::size_t maxLength,
                                                          const std::string& extension)
{
    try {
        std::string base;
        bool hasNumber = false;
        long long number = 2;
        std::size_t width = 0;

        // A trailing " <digits>" is split off and counted on from its own value: "Take 07" tries
        // "Take 07", then "Take 08", keeping the two-digit width. Without one, counting starts at
        // 2 after an added blank, so "Take" gives "Take 2".
        const auto blank = name.rfind(' ');
        // An empty run after the last blank also passes all_of, so "Take " keeps "Take " as base
        // with no number and starts at 2.
        if (blank != std::string::npos && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(blank) + 1,
                                                      name.end(), isAsciiDigit)) {
            base = name.substr(0, blank + 1);
            const std::string countText = name.substr(blank + 1);
            if (!countText.empty()) {
                int value = 0;
                const auto result = std::from_chars(countText.data(), countText.data() + countText.size(), value);
                if (result.ec == std::errc()) {
                    hasNumber = true;
                    number = value;
                    if (countText.front() == '0') width = countText.size();
                } else {
                    GS_STD::printf("Can't convert countStr for string '%s':%s", base.c_str(),
                                   std::make_error_code(result.ec).message().c_str());
                    // Digits too large for int keep the whole name as base, with no blank added.
                    base = name;
                }
            }
        }
        if (!hasNumber && base.empty()) base = name + ' ';

        std::string candidateName;
        for (int tries = 0; tries < kNumberedPathTries; ++tries, ++number) {
            const std::string count = numberText(number, width);
            // Lengths are counted in code points; cutAtCharacter turns the kept count into the
            // byte length to resize at.
            const std::size_t baseLength = characterCount(base);
            const std::size_t length = baseLength + characterCount(count) + characterCount(extension);
            if (length >= maxLength) {
                // With maxLength 10, base "Recording ", count "2" and ".wav", the length is 15 and
                // the cut 6, so the base becomes "Reco" and the name "Reco2.wav". The shortened
                // base stays for later tries.
                const std::size_t cut = length - maxLength + 1;
                const std::size_t kept = cut < baseLength ? cutAtCharacter(base, baseLength - cut) : 0;
                // When the base would lose all its characters, there is no room for a number and
                // the search ends with an error.
                if (kept == 0)
                    throw std::length_error(fmt::format("no room for a number in {} characters", maxLength));
                base.resize(kept);
            }
            candidateName = base + count + extension;
            const boost::filesystem::path candidate = folder / candidateName;
            // Each number is tried once; after 10000 taken candidates the search gives up with an
            // overflow error.
            if (!entryExists(candidate)) return candidate;
        }
        throw std::overflow_error(fmt::format("too many files '{}'", (folder / candidateName).string()));
    } catch (const std::exception& e) {
        logText(fmt::format("ERROR[GS_STD::uniqueNumberedPath({},{})]: {}", folder.string(), name, e.what()));
    }
    return std::nullopt;
}

}  // namespace GS_STD
