#pragma once
// Small text and file-name helpers shared by the engine, the preset code, the preference and
// assignment file readers and the editor.
//
// Every function is reentrant and may be called from any thread except the audio thread:
// they allocate, and the path helpers ask the file system.

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GS_STD {

// A line reader over a zero-terminated text in memory. The caller fills the fields; the reader
// advances `position` and `line`.
struct TextReader {
    const char* text = nullptr;  // not owned
    std::int32_t position = 0;   // index of the next character to read
    std::int32_t line = 0;       // lines read so far
    bool skipComments = false;   // drop "//" and "/* */" comments and leading blanks and tabs
    std::int32_t lineCount = 0;  // total number of lines, kept by the caller for its progress checks

    // Copies the next line, without its line end, into `buffer` (which holds maxLength + 1
    // bytes): at most maxLength characters and a terminator; the rest of a longer line is read
    // and dropped. Returns the number of characters stored plus 1, or 0 at the end of the text
    // (the buffer is then left alone). A CR LF pair yields an empty line on the next call.
    // A block comment ends the line; what follows it comes with the next call. [any thread]
    int readLine(char* buffer, int maxLength);
};

// --- fixed text fields ---------------------------------------------------------------------
// Records that cross into hosts and files keep names in char arrays that a name of full length
// fills without a terminator. These helpers never read past a field and never allocate.

// The text of a field of `size` bytes: up to its first zero byte or its end. [any thread]
inline std::string_view fieldText(const char* field, std::size_t size) noexcept
{
    return {field, strnlen(field, size)};
}
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) noexcept
{
    return fieldText(field, N);
}

// Copies the text of `field` (at most `limit` bytes, to its first zero byte) into `out`, cut to
// N - 1 bytes, and terminates it. [any thread]
template <std::size_t N>
void copyField(char (&out)[N], const char* field, std::size_t limit) noexcept
{
    const std::string_view text = fieldText(field, limit < N - 1 ? limit : N - 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
}

// `text`, or an empty text for null. [any thread]
constexpr const char* orEmpty(const char* text) noexcept
{
    return text != nullptr ? text : "";
}

// Whether `c` continues a UTF-8 character (10xxxxxx), so that a cut before it would split one.
// [any thread]
constexpr bool isContinuationByte(char c) noexcept
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Tab, LF, CR, both quotes and the backslash become backslash sequences. [any thread]
std::string escape(const std::string& text);

// The reverse of escape, except that "\n" and "\r" both give a CR and a "\r\n" or "\n\r" pair
// gives a single CR. A backslash before any other character gives a backslash and drops that
// character; a zero byte ends the text. [any thread]
std::string unescape(const std::string& text);

// Without leading and trailing blanks, tabs, LFs and CRs. [any thread]
std::string trim(const std::string& text);

// trim of every entry, in order; with dropEmpty, entries that trim to nothing are left out.
// [any thread]
std::vector<std::string> trimAll(const std::vector<std::string>& texts, bool dropEmpty);

// The pieces between delimiters that are not escaped by a backslash, backslashes kept; empty
// pieces are left out. [any thread]
std::vector<std::string> split(const std::string& text, char delimiter);

// A log line's short list of what a job passed over: `shown` joined by ", ", then how many of
// `total` it leaves out ("'a', 'b', 'c' and 7 more"), so that a user can find the first few
// while the line stays short however many there are. [any thread but audio]
std::string firstFewAndMore(const std::vector<std::string>& shown, std::size_t total);

// The UTF-8 `text` in canonical composition (NFC) or decomposition (NFD), or none when it is
// not valid UTF-8. The length is taken from the view, so a zero byte inside stays part of it.
// Names a user types are kept composed, so that two spellings of one name compare equal.
// [any thread]
std::optional<std::string> composedUTF8(std::string_view text);
std::optional<std::string> decomposedUTF8(std::string_view text);

// The byte length of the longest prefix of the UTF-8 `text` that holds at most maxCodePoints
// code points and at most maxBytes bytes, ending between two characters (a UTF-8 sequence is
// never split; a stray continuation byte stays with the character before it). A prefix of a
// composed (NFC) text cut here is composed too. Allocates nothing. [any thread]
std::size_t cutAtCharacter(std::string_view text, std::size_t maxCodePoints,
                           std::size_t maxBytes = static_cast<std::size_t>(-1)) noexcept;

// Copies the longest prefix of `text` that fits `capacity` bytes with a terminator into `target`,
// cut with cutAtCharacter, and terminates it. Allocates nothing. [any thread]
void copyAtCharacter(char* target, std::size_t capacity, std::string_view text) noexcept;

// The number of characters (code points) of the UTF-8 `text`, counted as cutAtCharacter
// counts them. Allocates nothing. [any thread]
std::size_t characterCount(std::string_view text) noexcept;

// `text` composed (NFC) and cut to at most maxCodePoints code points with cutAtCharacter: the
// form names a user types are kept in. None when `text` is not valid UTF-8. [any thread]
std::optional<std::string> composedName(std::string_view text, std::size_t maxCodePoints);

// Writes to `out` the canonical decomposition (NFD) of the UTF-8 `text`, cut after the last
// whole grapheme cluster that keeps it below maxBytes bytes (so at most maxBytes - 1 bytes).
// Returns 1, or utf8proc's negative error code with `out` empty. [any thread]
int truncateUTF8(std::string& out, const std::string& text, std::size_t maxBytes);

// Legacy 8-bit texts: kind 1 is Mac OS Roman, kind 2 Windows-1252. For these two, bytes below
// 0x80 are copied (zero bytes dropped) and the others become UTF-8; any other kind copies all
// bytes unchanged. [any thread]
inline constexpr std::int32_t kCodePageMacRoman = 1;
inline constexpr std::int32_t kCodePageWindows1252 = 2;
std::string codePageToUTF8(const char* bytes, std::size_t count, std::int32_t kind);
// The reverse, for kinds 1 and 2: the UTF-8 `text` as at most `maxBytes` bytes of the code
// page. Characters the code page has no byte for are left out; text that is not valid UTF-8
// gives nothing. Any other kind answers nothing. [any thread]
std::string utf8ToCodePage(std::string_view text, std::int32_t kind, std::size_t maxBytes);

// The extensions of every preset format the framework reads, for removeExtension.
inline constexpr const char* kPresetExtensions = "qvp,aupreset,vstpreset,fxp,fxb,nksf,nksfx";

// Cuts "." plus the first entry of the comma-separated `extensions` (case-sensitive, no dots)
// that ends `path`, in place. Empty entries and entries longer than 30 characters never match.
// [any thread]
void removeExtension(char* path, const char* extensions);

// folder / (name + extension), with a point put before an extension that lacks one (an empty
// extension leaves the name ending in a point). [any thread]
boost::filesystem::path makeFilePath(const boost::filesystem::path& folder, const std::string& name,
                                     const std::string& extension);

// False when the name holds any of " % * / : < = > ? \ | (true for an empty name). [any thread]
bool isValidFileName(const std::string& name);

// A copy with each character refused by isValidFileName replaced by a blank. [any thread]
std::string sanitizeFileName(const std::string& name);

// folder / name when nothing exists there, else folder / nameMaker(n) for the first free
// n = firstNumber, firstNumber + 1, ... up to 9998. Every failure (the numbers running out,
// a file-system error, an exception of the maker) is logged and gives no path. The name is not
// reserved: another process may take it before the caller creates it. [any thread but audio]
using NameMaker = std::function<std::string(int)>;
std::optional<boost::filesystem::path> uniquePath(const boost::filesystem::path& folder,
                                                  const std::string& name, const NameMaker& nameMaker,
                                                  int firstNumber);

// No limit for uniqueNumberedPath's maxLength.
inline constexpr std::size_t kNoNameLengthLimit = static_cast<std::size_t>(-1);

// The first free folder / (base + number + extension). A name ending in a blank and digits
// counts on from that number, keeping a leading zero's width ("Take 007", "Take 008"); any
// other name gets a blank and counts from 2 ("Preset 2"). A candidate of maxLength characters
// (code points) or more is cut at the end of its base to maxLength - 1 characters, never inside
// one, and the base stays cut. Gives no
// path, with a log line, when the base would be cut away entirely, after 10000 taken
// candidates, or on a file-system error. The name is not reserved. [any thread but audio]
std::optional<boost::filesystem::path> uniqueNumberedPath(const boost::filesystem::path& folder,
                                                          const std::string& name, std::size_t maxLength,
                                                          const std::string& extension);

}  // namespace GS_STD
