#include "GlimmersetFrame/GS_TextUtils.h"

#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using testing::StartsWith;

using Lines = std::vector<std::string>;

// Every line the reader gives, checking that each return value is the line's length plus 1.
Lines readAllLines(const char* text, bool skipComments, int maxLength = 255)
{
    GS_STD::TextReader reader;
    reader.text = text;
    reader.skipComments = skipComments;
    Lines lines;
    std::vector<char> buffer(static_cast<std::size_t>(maxLength) + 1);
    for (int n; (n = reader.readLine(buffer.data(), maxLength)) != 0;) {
        lines.emplace_back(buffer.data());
        EXPECT_EQ(n, static_cast<int>(lines.back().size()) + 1) << "line " << lines.size() << " of " << text;
        if (lines.size() > 100) break;
    }
    return lines;
}

boost::filesystem::path makeFolder(const char* hint)
{
    return boost::filesystem::path(gs::test::makeTempDir(hint).string());
}

void touch(const boost::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

// --- line reader ------------------------------------------------------------------------

TEST(TextReader, SplitsLinesAndSkipsComments)
{
    // Guards line ends, comment handling and where the next call resumes.
    struct Case {
        const char* text;
        bool skipComments;
        Lines expected;
    };
    const Case cases[] = {
        {"a // b\nc", true, {"a ", "c"}},               // the blank before the comment stays
        {"x /* y */ z", true, {"x ", "z"}},             // a block comment ends the line
        {"a\r\nb", false, {"a", "", "b"}},              // CR LF gives an extra empty line
        {"a\n\nb\n", false, {"a", "", "b"}},            // a final line feed adds no line
        {"/**/ a */ b", true, {"", "b"}},               // "/**/" does not close itself
        {"a /* never closed\nb", true, {"a "}},         // the text ends inside the comment
        {"/*", true, {""}},                             // no read past the end
        {"/*x", true, {""}},
        {"a/", true, {"a/"}},                           // a lone slash is a character
        {"a // b\nc /* d */", false, {"a // b", "c /* d */"}},  // no skipping: slashes are text
        {"  \tlead\t// c", true, {"lead\t"}},           // only leading blanks are skipped
        {"  lead", false, {"  lead"}},
        {"", false, {}},
        {"x /* y */\nz", true, {"x ", "z"}},            // the line feed after the comment is used up
    };
    for (const auto& c : cases) EXPECT_EQ(readAllLines(c.text, c.skipComments), c.expected) << c.text;
}

TEST(TextReader, CutsLongLinesAndLeavesBufferAloneAtEnd)
{
    GS_STD::TextReader reader;
    reader.text = "abcdef\ng";
    char buffer[5] = {'#', '#', '#', '#', '#'};
    EXPECT_EQ(reader.readLine(buffer, 3), 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');  // maxLength + 1 bytes at most
    EXPECT_EQ(reader.readLine(buffer, 3), 2);
    EXPECT_STREQ(buffer, "g");

    std::memcpy(buffer, "keep", 5);
    EXPECT_EQ(reader.readLine(buffer, 3), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(reader.line, 2);
}

TEST(TextReader, CountsLineFeedsInsideBlockComments)
{
    GS_STD::TextReader reader;
    reader.text = "a /* 1\n2\n3 */ b\nc";
    reader.skipComments = true;
    char buffer[16];
    EXPECT_EQ(reader.readLine(buffer, 15), 3);
    EXPECT_STREQ(buffer, "a ");
    EXPECT_EQ(reader.line, 3);  // the line itself and the two line feeds in the comment
    EXPECT_EQ(reader.readLine(buffer, 15), 2);
    EXPECT_STREQ(buffer, "b");
    EXPECT_EQ(reader.readLine(buffer, 15), 2);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(reader.line, 5);
    EXPECT_EQ(reader.readLine(buffer, 15), 0);
}

// --- escaping, trimming, splitting ------------------------------------------------------

TEST(Escape, WritesBackslashSequences)
{
    EXPECT_EQ(GS_STD::escape("a\tb\nc\rd\"e'f\\g"), "a\\tb\\nc\\rd\\\"e\\'f\\\\g");
    EXPECT_EQ(GS_STD::escape("plain %s"), "plain %s");
}

TEST(Escape, UnescapeRules)
{
    // Guards the line-break pairs, the doubled and the lone backslash, and the zero byte.
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"\\r\\n", "\r"},
        {"\\n\\r", "\r"},
        {"\\n\\n", "\r\r"},
        {"\\r\\n\\r\\n", "\r\r"},  // two pairs, two line breaks
        {"\\n x\\r", "\r x\r"},
        {"\\x", "\\"},
        {"\\\\", "\\"},
        {"\\t\\\"\\'", "\t\"'"},
        {"end\\", "end\\"},
        {std::string("a\0b", 3), "a"},
        {std::string("a\\\0b", 4), "a\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(GS_STD::unescape(c.text), c.expected) << c.text;
}

TEST(Escape, RoundTripTurnsLineFeedsIntoCarriageReturns)
{
    const std::string text = "tab\t\"quoted\" 'single' back\\slash";
    EXPECT_EQ(GS_STD::unescape(GS_STD::escape(text)), text);
    EXPECT_EQ(GS_STD::unescape(GS_STD::escape("one\ntwo\r\nthree")), "one\rtwo\rthree");
}

TEST(Trim, RemovesBlanksTabsAndLineEndsOnly)
{
    EXPECT_EQ(GS_STD::trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(GS_STD::trim("\x01 a \x01"), "\x01 a \x01");
    EXPECT_EQ(GS_STD::trim(" \n\t\r"), "");
    EXPECT_EQ(GS_STD::trim(""), "");

    const std::vector<std::string> texts = {" a ", " \t", "b\n"};
    EXPECT_EQ(GS_STD::trimAll(texts, true), (Lines{"a", "b"}));
    EXPECT_EQ(GS_STD::trimAll(texts, false), (Lines{"a", "", "b"}));
}

TEST(Split, CutsAtUnescapedDelimiters)
{
    // Guards escaping by odd runs of backslashes and dropping of empty pieces.
    struct Case {
        std::string text;
        char delimiter;
        Lines expected;
    };
    const Case cases[] = {
        {"a,,b", ',', {"a", "b"}},
        {"a\\,b,c", ',', {"a\\,b", "c"}},
        {"a\\\\,b", ',', {"a\\\\", "b"}},
        {"a\\\\\\,b", ',', {"a\\\\\\,b"}},
        {",a,", ',', {"a"}},
        {"", ',', {}},
        {"Pads:Soft", ':', {"Pads", "Soft"}},
        {"no delimiter", ',', {"no delimiter"}},
    };
    for (const auto& c : cases) EXPECT_EQ(GS_STD::split(c.text, c.delimiter), c.expected) << c.text;
}

// --- UTF-8 and code pages ---------------------------------------------------------------

TEST(TruncateUTF8, KeepsWholeClustersBelowTheLimit)
{
    // Guards the n - 1 byte bound and that no grapheme cluster is ever split.
    const std::string eAcuteNFD = "e\xCC\x81";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // two regional indicators
    const std::string hangulJamo = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";  // one syllable, decomposed
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"\xC3\xA9", 3, ""},  // precomposed e acute becomes 3 bytes
        {"\xC3\xA9", 4, eAcuteNFD},
        {"abc", 3, "ab"},
        {"abc", 4, "abc"},
        {"abcd", 3, "ab"},
        {"abc", 0, ""},
        {"", 5, ""},
        {eAcuteNFD + "x", 4, eAcuteNFD},
        {"a" + flag, 5, "a"},
        {"a" + flag, 10, "a" + flag},
        {"\xED\x95\x9C", 9, ""},
        {"\xED\x95\x9C", 10, hangulJamo},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(GS_STD::truncateUTF8(out, c.text, c.limit), 1) << c.text;
        EXPECT_EQ(out, c.expected) << c.text << " limit " << c.limit;
    }
}

TEST(TruncateUTF8, RefusesInvalidText)
{
    std::string out = "stale";
    EXPECT_LT(GS_STD::truncateUTF8(out, "ab\xFF", 10), 0);
    EXPECT_EQ(out, "");
}

TEST(NormalForms, ComposeAndDecomposeBothWaysAndRefuseInvalidText)
{
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81";
    EXPECT_EQ(GS_STD::composedUTF8(decomposed), composed);
    EXPECT_EQ(GS_STD::composedUTF8(composed), composed);
    EXPECT_EQ(GS_STD::decomposedUTF8(composed), decomposed);
    EXPECT_EQ(GS_STD::composedUTF8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(GS_STD::composedUTF8("ab\xFF"), std::nullopt);
    EXPECT_EQ(GS_STD::decomposedUTF8("\xC3"), std::nullopt);
}

// Cuts by characters and by bytes, never inside a UTF-8 sequence; a composed name stays
// composed after the cut.
TEST(CutAtCharacter, CutsBetweenCharactersByCountAndBytes)
{
    constexpr std::size_t none = GS_STD::kNoNameLengthLimit;
    const std::string grusse = "Gr\xC3\xBC\xC3\x9F" "e";  // 5 characters, 7 bytes
    struct Case {
        std::string text;
        std::size_t characters;
        std::size_t bytes;
        std::size_t kept;  // bytes kept
    } cases[] = {
        {grusse, none, none, 7},
        {grusse, 5, none, 7},
        {grusse, 3, none, 4},
        {grusse, 0, none, 0},
        {grusse, none, 6, 6},
        {grusse, none, 5, 4},  // the second byte of the sharp s stays with it
        {grusse, none, 3, 2},
        {grusse, 4, 5, 4},
        {"\xF0\x9F\x8E\xB9x", 1, none, 4},
        {"\xF0\x9F\x8E\xB9x", none, 3, 0},
        {"\x80\x80" "ab", 1, none, 2},  // stray continuation bytes stay together
        {"", 3, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GS_STD::cutAtCharacter(c.text, c.characters, c.bytes), c.kept) << c.text << " " << c.characters << " " << c.bytes;
    }
    EXPECT_EQ(GS_STD::characterCount(grusse), 5u);

    // Copies into fixed fields keep whole characters and always end with a terminator.
    const struct {
        std::size_t capacity;
        const char* copied;
    } copies[] = {{8, "Gr\xC3\xBC\xC3\x9F" "e"}, {7, "Gr\xC3\xBC\xC3\x9F"}, {6, "Gr\xC3\xBC"}, {4, "Gr"}, {1, ""}};
    for (const auto& c : copies) {
        char field[8];
        std::memset(field, 'x', sizeof field);
        GS_STD::copyAtCharacter(field, c.capacity, grusse);
        EXPECT_STREQ(field, c.copied) << c.capacity;
    }
    EXPECT_EQ(GS_STD::characterCount("\xF0\x9F\x8E\xB9x"), 2u);

    // "e" with a combining acute accent composes to one character before the cut.
    EXPECT_EQ(GS_STD::composedName("Cafe\xCC\x81 Noir", 4), std::optional<std::string>("Caf\xC3\xA9"));
    EXPECT_EQ(GS_STD::composedName("Caf\xC3\xA9", 3), std::optional<std::string>("Caf"));
    EXPECT_EQ(GS_STD::composedName("Hall", none), std::optional<std::string>("Hall"));
    EXPECT_EQ(GS_STD::composedName("ab\xFF", 10), std::nullopt);
}

// Names are limited in characters: every sequence counts once, whatever its length in bytes.
TEST(NormalForms, CodePointsAreCountedBySequence)
{
    const struct {
        std::string text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"Pad", 3},
        {"caf\xC3\xA9", 4},            // two-byte é
        {"cafe\xCC\x81", 5},           // e and a combining accent
        {"\xE2\x82\xAC\xF0\x9F\x8E\xB9", 2},  // three and four bytes
        {std::string("a\0b", 3), 3},
    };
    for (const auto& c : cases) EXPECT_EQ(GS_STD::characterCount(c.text), c.count) << c.text;
}

TEST(CodePage, ConvertsLegacyBytes)
{
    // Guards both tables at their ends and special entries, zero bytes and unknown kinds.
    struct Case {
        std::string bytes;
        int kind;
        std::string expected;
    };
    const Case cases[] = {
        {"\x80", 1, "\xC3\x84"},          // Ä
        {"\x80", 2, "\xE2\x82\xAC"},      // €
        {"\xDB", 1, "\xE2\x82\xAC"},      // €
        {"\xF0", 1, "\xEF\xA3\xBF"},      // U+F8FF
        {"\xFF", 1, "\xCB\x87"},          // caron
        {"\xFF", 2, "\xC3\xBF"},          // ÿ
        {"\xA0", 2, "\xC2\xA0"},
        {"\x8D", 2, ""},
        {"\x81\x8F\x90\x9D", 2, "    "},
        {"x\x8Dy", 2, "xy"},
        {std::string("a\0b", 3), 1, "ab"},
        {std::string("a\0\x80", 3), 0, std::string("a\0\x80", 3)},
        {"\x80", 3, "\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GS_STD::codePageToUTF8(c.bytes.data(), c.bytes.size(), c.kind), c.expected)
            << "kind " << c.kind;
}

TEST(CodePage, MacRomanTableIsOneToOne)
{
    std::set<std::string> seen;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char c = static_cast<char>(byte);
        const std::string text = GS_STD::codePageToUTF8(&c, 1, GS_STD::kCodePageMacRoman);
        EXPECT_GE(text.size(), 2u) << byte;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 128u);
}

// Keys arrive as Mac OS Roman bytes: the reverse of the table, within a byte budget.
TEST(CodePage, FromUTF8)
{
    struct Case {
        std::string text;
        std::int32_t kind;
        std::size_t maxBytes;
        std::string expected;
    };
    const Case cases[] = {
        {"a", 1, 6, "a"},
        {"\xC3\xA9", 1, 6, "\x8E"},               // é
        {"\xE2\x82\xAC", 1, 6, "\xDB"},          // €
        {"\xE2\x82\xAC", 2, 6, "\x80"},
        {"\xE2\x86\x92", 1, 6, ""},              // → has no byte
        {"x\xE2\x86\x92y", 1, 6, "xy"},
        {"abcdefgh", 1, 6, "abcdef"},
        {"\xC3", 1, 6, ""},                        // not UTF-8
        {std::string("a\0b", 3), 1, 6, "ab"},
        {"\xC3\xA9", 0, 6, ""},
        {"a", 1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GS_STD::utf8ToCodePage(c.text, c.kind, c.maxBytes), c.expected) << c.text << " kind " << c.kind;
}

TEST(CodePage, EveryMappedByteComesBack)
{
    for (const std::int32_t kind : {GS_STD::kCodePageMacRoman, GS_STD::kCodePageWindows1252}) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const char c = static_cast<char>(byte);
            const std::string text = GS_STD::codePageToUTF8(&c, 1, kind);
            if (text.size() < 2) continue;  // a byte the code page leaves undefined: dropped, or a blank
            EXPECT_EQ(GS_STD::utf8ToCodePage(text, kind, 6), std::string(1, c)) << "kind " << kind << " byte " << byte;
        }
    }
}

// --- file names and paths ---------------------------------------------------------------

TEST(FileNames, RemoveExtension)
{
    // Guards the exact, case-sensitive match after a point, and the entries that never match.
    struct Case {
        const char* path;
        const char* extensions;
        const char* expected;
    };
    const std::string entry30(30, 'e');
    const std::string entry31(31, 'e');
    const std::string path30 = "x." + entry30;
    const std::string path31 = "x." + entry31;
    const Case cases[] = {
        {"song.fxp", GS_STD::kPresetExtensions, "song"},
        {"song.FXP", GS_STD::kPresetExtensions, "song.FXP"},
        {"song.nksf", GS_STD::kPresetExtensions, "song"},
        {"song.nksfx", GS_STD::kPresetExtensions, "song"},
        {"a.b.qvp", GS_STD::kPresetExtensions, "a.b"},
        {"songfxp", GS_STD::kPresetExtensions, "songfxp"},
        {"fxp", GS_STD::kPresetExtensions, "fxp"},
        {".fxp", GS_STD::kPresetExtensions, ""},
        {"song.fxp.txt", GS_STD::kPresetExtensions, "song.fxp.txt"},
        {"song.", ",qvp", "song."},  // an empty entry matches nothing
        {path30.c_str(), entry30.c_str(), "x"},
        {path31.c_str(), entry31.c_str(), path31.c_str()},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.path);
        GS_STD::removeExtension(buffer, c.extensions);
        EXPECT_STREQ(buffer, c.expected) << c.path << " with " << c.extensions;
    }
}

TEST(FileNames, MakeFilePathAddsThePoint)
{
    const boost::filesystem::path folder("/presets");
    EXPECT_EQ(GS_STD::makeFilePath(folder, "Pad", ".qvp"), "/presets/Pad.qvp");
    EXPECT_EQ(GS_STD::makeFilePath(folder, "Pad", "qvp"), "/presets/Pad.qvp");
    EXPECT_EQ(GS_STD::makeFilePath(folder, "Pad", ""), "/presets/Pad.");
}

TEST(FileNames, ForbiddenCharacters)
{
    for (const char c : std::string("\"%*/:<=>?\\|")) {
        const std::string name = std::string("a") + c + "b";
        EXPECT_FALSE(GS_STD::isValidFileName(name)) << name;
        EXPECT_EQ(GS_STD::sanitizeFileName(name), "a b") << name;
    }
    EXPECT_TRUE(GS_STD::isValidFileName(""));
    EXPECT_TRUE(GS_STD::isValidFileName("Pad (soft) - 1.qvp"));
    EXPECT_EQ(GS_STD::sanitizeFileName("Pad (soft) - 1.qvp"), "Pad (soft) - 1.qvp");
}

// --- free names -------------------------------------------------------------------------

GS_STD::NameMaker numberedName(const std::string& stem, const std::string& extension)
{
    return [stem, extension](int number) { return fmt::format("{} {}{}", stem, number, extension); };
}

TEST(UniquePath, TakesThePlainNameOrTheFirstFreeNumber)
{
    const auto folder = makeFolder("unique");
    const auto maker = numberedName("Pad", ".qvp");
    EXPECT_EQ(GS_STD::uniquePath(folder, "Pad.qvp", maker, 2), folder / "Pad.qvp");

    // Any kind of entry counts as taken, a dangling link included.
    touch(folder / "Pad.qvp");
    boost::filesystem::create_directory(folder / "Pad 2.qvp");
    boost::filesystem::create_symlink(folder / "missing", folder / "Pad 3.qvp");
    EXPECT_EQ(GS_STD::uniquePath(folder, "Pad.qvp", maker, 2), folder / "Pad 4.qvp");
}

TEST(UniquePath, LogsFailuresAndGivesNoPath)
{
    const auto folder = makeFolder("unique-fail");
    touch(folder / "Pad");

    const std::string prefix = "ERROR[GS_STD::uniquePath(" + folder.string() + ",";
    std::optional<boost::filesystem::path> result;

    const auto throwingMaker = [](int) -> std::string { throw std::runtime_error("boom"); };
    EXPECT_EQ(captureLog([&] { result = GS_STD::uniquePath(folder, "Pad", throwingMaker, 2); }),
              prefix + "Pad)]: boom\n");
    EXPECT_FALSE(result);

    // A first number beyond the last usable one: only the plain name can be had.
    EXPECT_EQ(captureLog([&] { result = GS_STD::uniquePath(folder, "Pad", numberedName("Pad", ""), 10001); }),
              prefix + "Pad)]: too many files '" + (folder / "Pad").string() + "'\n");
    EXPECT_FALSE(result);
    EXPECT_EQ(GS_STD::uniquePath(folder, "Free", numberedName("Free", ""), 10001), folder / "Free");

    const std::string longName(300, 'n');
    EXPECT_THAT(captureLog([&] { result = GS_STD::uniquePath(folder, longName, numberedName("x", ""), 2); }),
                StartsWith(prefix + longName + ")]: "));
    EXPECT_FALSE(result);
}

// One folder holding "N" and "N 1" to "N 9998": every number uniquePath may hand out is taken.
class CrowdedFolder : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new boost::filesystem::path(makeFolder("crowded"));
        touch(*folder / "N");
        for (int n = 1; n <= 9998; ++n) touch(*folder / fmt::format("N {}", n));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static boost::filesystem::path* folder;
};
boost::filesystem::path* CrowdedFolder::folder = nullptr;

TEST_F(CrowdedFolder, UniquePathNeverHandsOut9999)
{
    std::optional<boost::filesystem::path> result;
    EXPECT_EQ(captureLog([&] { result = GS_STD::uniquePath(*folder, "N", numberedName("N", ""), 1); }),
              fmt::format("ERROR[GS_STD::uniquePath({},N)]: too many files '{}'\n", folder->string(),
                          (*folder / "N 9999").string()));
    EXPECT_FALSE(result);

    boost::filesystem::remove(*folder / "N 9998");
    EXPECT_EQ(GS_STD::uniquePath(*folder, "N", numberedName("N", ""), 1), *folder / "N 9998");
    touch(*folder / "N 9998");
}

TEST_F(CrowdedFolder, UniqueNumberedPathGivesUpAfter10000Candidates)
{
    // "N" counts from 2: "N 2" to "N 9998" are taken, so 9999 is the first free number.
    EXPECT_EQ(GS_STD::uniqueNumberedPath(*folder, "N", GS_STD::kNoNameLengthLimit, ""), *folder / "N 9999");

    for (const char* name : {"N 9999", "N 10000", "N 10001"}) touch(*folder / name);
    std::optional<boost::filesystem::path> result;
    EXPECT_EQ(captureLog([&] { result = GS_STD::uniqueNumberedPath(*folder, "N", GS_STD::kNoNameLengthLimit, ""); }),
              fmt::format("ERROR[GS_STD::uniqueNumberedPath({},N)]: too many files '{}'\n", folder->string(),
                          (*folder / "N 10001").string()));
    EXPECT_FALSE(result);
    for (const char* name : {"N 9999", "N 10000", "N 10001"}) boost::filesystem::remove(*folder / name);
}

TEST(UniqueNumberedPath, CountsFromTheNameOrFromTwo)
{
    // Guards where counting starts, zero fill, and the shortened base for the limit.
    constexpr std::size_t none = GS_STD::kNoNameLengthLimit;
    struct Case {
        std::vector<std::string> taken;
        std::string name;
        std::size_t maxLength;
        std::string extension;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "Preset", 8, "", "Preset2"},
        {{}, "Preset", none, "", "Preset 2"},
        {{"Preset 2.qvp"}, "Preset", none, ".qvp", "Preset 3.qvp"},
        {{}, "Take 007", none, "", "Take 007"},
        {{"Take 007"}, "Take 007", none, "", "Take 008"},
        {{"Take 099"}, "Take 099", none, "", "Take 100"},
        {{"Take 12"}, "Take 12", none, "", "Take 13"},
        {{}, "Preset ", none, "", "Preset 2"},  // a trailing blank: no number, counting from 2
        {{"Preset2"}, "Preset", 8, "", "Preset3"},  // the base stays shortened
        {{"Preset2", "Preset3", "Preset4", "Preset5", "Preset6", "Preset7", "Preset8", "Preset9"},
         "Preset", 8, "", "Prese10"},
        {{}, "Preset", 3, "", "P2"},
        // Characters count, not bytes: five of them take seven bytes.
        {{}, "Gr\xC3\xBC\xC3\x9F" "e", 6, "", "Gr\xC3\xBC\xC3\x9F" "2"},
        {{}, "\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9", 7, ".qv", "\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9" "2.qv"},
        {{}, "Take 99999999999", none, "", "Take 999999999992"},  // too large: counts on the whole name
    };
    for (const auto& c : cases) {
        const auto folder = makeFolder("numbered");
        for (const auto& name : c.taken) touch(folder / name);
        std::optional<boost::filesystem::path> result;
        captureLog([&] { result = GS_STD::uniqueNumberedPath(folder, c.name, c.maxLength, c.extension); });
        EXPECT_EQ(result, folder / c.expected) << c.name << " limit " << c.maxLength;
    }
}

TEST(UniqueNumberedPath, LogsACountThatDoesNotConvert)
{
    const auto folder = makeFolder("numbered-log");
    EXPECT_EQ(captureLog([&] { GS_STD::uniqueNumberedPath(folder, "Take 99999999999", GS_STD::kNoNameLengthLimit, ""); }),
              "Can't convert countStr for string 'Take ':Numerical result out of range\n");
}

TEST(UniqueNumberedPath, RefusesWhenNoRoomIsLeftForTheNumber)
{
    // Each of these would cut the whole base away.
    struct Case {
        std::string name;
        std::size_t maxLength;
        std::string extension;
    };
    const Case cases[] = {
        {"Preset", 2, ""},
        {"Preset", 0, ""},
        {"Preset", 5, ".qvp"},
        {"Take 7", 2, ""},
    };
    const auto folder = makeFolder("numbered-refuse");
    for (const auto& c : cases) {
        std::optional<boost::filesystem::path> result;
        EXPECT_EQ(captureLog([&] { result = GS_STD::uniqueNumberedPath(folder, c.name, c.maxLength, c.extension); }),
                  fmt::format("ERROR[GS_STD::uniqueNumberedPath({},{})]: no room for a number in {} characters\n",
                              folder.string(), c.name, c.maxLength));
        EXPECT_FALSE(result) << c.name << " limit " << c.maxLength;
    }
}

TEST(UniqueNumberedPath, LogsFileSystemErrors)
{
    const auto folder = makeFolder("numbered-error");
    const std::string longName(300, 'n');
    std::optional<boost::filesystem::path> result;
    EXPECT_THAT(captureLog([&] { result = GS_STD::uniqueNumberedPath(folder, longName, GS_STD::kNoNameLengthLimit, ""); }),
                StartsWith(fmt::format("ERROR[GS_STD::uniqueNumberedPath({},{})]: ", folder.string(), longName)));
    EXPECT_FALSE(result);
}

}  // namespace
