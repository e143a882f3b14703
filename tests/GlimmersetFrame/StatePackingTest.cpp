// The packed section of complex data: what the packer writes, that the unpacker gives back
// every row, and that a damaged or hostile section costs only itself.

#include "GlimmersetFrame/GS_ParaManState.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using Bytes = std::vector<std::uint8_t>;

// Blob text in front of a section: the unpacker looks only at texts of 51 characters or more.
const std::string kLead = "#GS=Test\n#Vers=1\n#Endian=little\n#cm=FDN\nData=0\n// padding padding\n";

std::string pack(const Bytes& row)
{
    std::string out(static_cast<std::size_t>(GS_PackedSection::packedSizeBound(static_cast<std::int32_t>(row.size()))),
                    '\0');
    const std::int32_t n = GS_PackedSection::pack(row.data(), static_cast<std::int32_t>(row.size()), out.data(),
                                                  static_cast<std::int32_t>(out.size()));
    EXPECT_GE(n, 0);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

// What the packed characters say without their line breaks.
std::string flat(const std::string& packed)
{
    std::string out;
    for (const char c : packed) {
        if (c != '\n') out += c;
    }
    return out;
}

// A buffer that frees itself.
struct Buffer {
    ~Buffer()
    {
        if (records.bytes != nullptr) GS_MemoryRecord::release(records.bytes, "tests/StatePacking", 1);
    }
    GS_StateRecordBuffer records;
};

struct Unpacking {
    Bytes row;          // the accepted row, empty when none
    bool accepted = false;
    std::string log;    // the framework's log
};

Unpacking unpack(const std::string& text, Buffer& buffer)
{
    Unpacking result;
    result.log = captureLog([&] {
        const GS_PackedSection::Unpacked unpacked =
            GS_PackedSection::unpack(text.c_str(), static_cast<std::int32_t>(text.size()), 0, buffer.records);
        result.accepted = unpacked.row != nullptr;
        if (result.accepted) result.row.assign(unpacked.row, unpacked.row + unpacked.rowLength);
    });
    return result;
}

Unpacking unpack(const std::string& text)
{
    Buffer buffer;
    return unpack(text, buffer);
}

std::string section(const Bytes& row)
{
    return kLead + "$$$$" + std::to_string(row.size()) + "\n" + pack(row) + "\n";
}

// A section whose tables and items are written by hand, with a correct checksum.
std::string sectionOf(std::int32_t n, const std::string& body)
{
    std::uint32_t sum = '?';
    for (const char c : body) {
        if (static_cast<unsigned char>(c) > 32) sum += static_cast<unsigned char>(c);
    }
    return "$$$$" + std::to_string(n) + "\n?" + body + "=" + std::to_string(static_cast<std::int32_t>(sum)) + "\n";
}

std::string handSection(std::int32_t n, const std::string& body)
{
    return kLead + sectionOf(n, body);
}

// Ten zero word entries and a byte table of 00 to 19 (hex), as text.
std::string zeroTables(std::int32_t byteEntries = 26, std::int32_t wordEntries = 10)
{
    std::string body;
    for (std::int32_t k = 0; k < wordEntries; ++k) body += "aaaaaaaa:";
    for (std::int32_t k = 0; k < byteEntries; ++k) {
        body += static_cast<char>('a' + (k >> 4));
        body += static_cast<char>('a' + (k & 15));
        body += k + 1 < byteEntries ? ':' : '!';
    }
    return body;
}

// The data items of a packed text: everything behind "!" up to "=".
std::string items(const std::string& packed)
{
    const std::string f = flat(packed);
    return f.substr(f.find('!') + 1, f.find('=') - f.find('!') - 1);
}

Bytes words(std::uint32_t word, std::int32_t count)
{
    Bytes row;
    for (std::int32_t i = 0; i < count; ++i) {
        for (int b = 0; b < 4; ++b) row.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
    }
    return row;
}

TEST(PackedSection, EveryRowComesBackAsItWas)
{
    std::mt19937 random(20260613);
    auto randomBytes = [&random](std::size_t n, int range) {
        Bytes row(n);
        for (auto& b : row) b = static_cast<std::uint8_t>(random() % static_cast<unsigned>(range));
        return row;
    };
    Bytes allValues(256);
    for (int v = 0; v < 256; ++v) allValues[v] = static_cast<std::uint8_t>(v);
    Bytes runs;
    for (int v = 0; v < 40; ++v) runs.insert(runs.end(), static_cast<std::size_t>(v * 7 + 1), static_cast<std::uint8_t>(v * 13));
    Bytes mixedWords;
    for (int i = 0; i < 300; ++i) {
        const Bytes w = words(0x01020304u * static_cast<std::uint32_t>(i % 17 + 1), 1 + i % 5);
        mixedWords.insert(mixedWords.end(), w.begin(), w.end());
        mixedWords.push_back(static_cast<std::uint8_t>(i));
    }
    mixedWords.resize(mixedWords.size() & ~std::size_t{3});

    struct Case {
        const char* what;
        Bytes row;
    };
    // Guards the round trip over what records hold: empty and tiny rows, lengths with and
    // without word items, runs, repeated words, every byte value and noise.
    const Case cases[] = {
        {"one byte", {7}},
        {"three bytes", {1, 2, 3}},
        {"one word of equal bytes", {9, 9, 9, 9}},
        {"48 zero bytes", Bytes(48, 0)},
        {"every byte value", allValues},
        {"every byte value, not a multiple of 4", Bytes(allValues.begin(), allValues.begin() + 255)},
        {"long runs of many values", runs},
        {"repeated and mixed words", mixedWords},
        {"a run longer than a line", Bytes(4096, 0xAB)},
        {"noise of 16 values, 4096 bytes", randomBytes(4096, 16)},
        {"noise of all values, 4095 bytes", randomBytes(4095, 256)},
        {"noise of 3 values, 1001 bytes", randomBytes(1001, 3)},
        {"eleven equal words", words(0x11223344u, 11)},
    };
    for (const Case& c : cases) {
        const Unpacking result = unpack(section(c.row));
        EXPECT_TRUE(result.accepted) << c.what << result.log;
        EXPECT_EQ(result.row, c.row) << c.what;
    }
    for (std::size_t n = 0; n <= 64; ++n) {
        const Bytes row = randomBytes(n, n % 2 == 0 ? 4 : 256);
        const Unpacking result = unpack(section(row));
        if (n == 0) {
            EXPECT_FALSE(result.accepted) << "an empty row has no section";
        } else {
            EXPECT_EQ(result.row, row) << n << " bytes";
        }
    }
}

TEST(PackedSection, FortyEightZeroBytesAreOneWordItemWithElevenRepeats)
{
    std::string expected = "?";
    for (int k = 0; k < 10; ++k) expected += "aaaaaaaa:";
    expected += "aa:ab:ac:ad:ae:af:ag:ah:ai:aj:ak:al:am:an:ao:ap:ba:bb:bc:bd:be:bf:bg:bh:bi:bj!q11=";
    std::uint32_t sum = '?';
    for (std::size_t i = 1; i + 1 < expected.size(); ++i) sum += static_cast<unsigned char>(expected[i]);
    expected += std::to_string(sum);
    EXPECT_EQ(flat(pack(Bytes(48, 0))), expected);
}

TEST(PackedSection, ItemsFollowTheTablesRules)
{
    // Eleven equal words whose bytes differ: word entry 0, repeated ten more times.
    const std::string eleven = flat(pack(words(0x44332211u, 11)));
    EXPECT_EQ(eleven.substr(0, 10), "?bbccddee:");
    EXPECT_EQ(items(pack(words(0x44332211u, 11))), "q10");

    // A row whose length is not a multiple of 4 never uses word items.
    Bytes odd = words(0x44332211u, 11);
    odd.push_back(5);
    for (const char c : items(pack(odd))) EXPECT_FALSE(c >= 'q' && c <= 'z') << items(pack(odd));

    // A table word at an unaligned position of a row of a multiple of 4 bytes is a word item
    // too: the aligned word 55 55 55 11 at byte 8 also stands at byte 1.
    const Bytes shifted = {0x55, 0x55, 0x55, 0x55, 0x11, 0x22, 0x22, 0x22, 0x55, 0x55, 0x55, 0x11};
    const std::string shiftedItems = items(pack(shifted));
    EXPECT_EQ(shiftedItems.substr(0, 2), "Ar") << shiftedItems;
    EXPECT_EQ(unpack(section(shifted)).row, shifted);

    // Entries that begin with the same byte are told apart, and a zero word, which never has
    // an entry of its own, takes the first unused one (a zero word too).
    Bytes sharing = words(0x44332211u, 2);
    for (const std::uint32_t w : {0x55332211u, 0u, 0x44332211u}) {
        const Bytes more = words(w, 1);
        sharing.insert(sharing.end(), more.begin(), more.end());
    }
    EXPECT_EQ(items(pack(sharing)), "q1rsq");
    EXPECT_EQ(unpack(section(sharing)).row, sharing);

    // More occurrences win, then the earlier first occurrence, whatever the words' values.
    Bytes ranked;
    for (const std::uint32_t w : {0x0C0B0A09u, 0x99887766u, 0x11223344u, 0x99887766u, 0x11223344u}) {
        const Bytes more = words(w, 1);
        ranked.insert(ranked.end(), more.begin(), more.end());
    }
    EXPECT_EQ(flat(pack(ranked)).substr(1, 27), "gghhiijj:eeddccbb:ajakalam:");
    EXPECT_EQ(items(pack(ranked)), "sqrqr");

    // Ties: with eleven words of one occurrence each, the first ten take the entries in order.
    Bytes distinct;
    for (std::uint32_t i = 1; i <= 11; ++i) {
        const Bytes w = words(0x01000000u * i + 0x00030201u, 1);
        distinct.insert(distinct.end(), w.begin(), w.end());
    }
    const std::string table = flat(pack(distinct)).substr(1, 90);
    EXPECT_EQ(table.substr(0, 9), "abacadab:");
    EXPECT_EQ(table.substr(81, 9), "abacadak:");
    EXPECT_EQ(table.find("abacadal"), std::string::npos) << "the eleventh word has no entry";

    // Byte letters go to the values with the most runs, ties in byte order; a repeat count
    // counts the bytes after the first.
    EXPECT_EQ(items(pack({2, 2, 2, 2, 1, 3, 3})), "B3AC1");
    // The runs a table word covers are taken off its bytes' counts (1 2 2 2 is a word here).
    EXPECT_EQ(items(pack({1, 2, 2, 2, 3})), "CD2A");
    // A count driven below zero sorts first: 5 has three runs, its word takes four.
    EXPECT_EQ(flat(pack({5, 6, 6, 5, 5, 6, 6, 5})).substr(91, 3), "af:");
    EXPECT_EQ(items(pack({5, 6, 6, 5, 5, 6, 6, 5})), "q1");
}

TEST(PackedSection, LinesEndAfterEvery64Characters)
{
    Bytes noise;
    std::mt19937 random(7);
    for (int i = 0; i < 999; ++i) noise.push_back(static_cast<std::uint8_t>(random()));
    // Every line but the last is 64 characters long.
    for (const Bytes& row : {noise, words(0x01020304u, 200)}) {
        const std::string text = pack(row);
        std::size_t start = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
            EXPECT_EQ(at - start, 64u);
            start = at + 1;
        }
        EXPECT_LE(text.size() - start, 64u);
        EXPECT_GT(start, 0u);
    }
}

TEST(PackedSection, BlanksAndNewlinesInsertedOutsideCountsChangeNothing)
{
    const Bytes row = {1, 2, 2, 2, 3, 200, 201, 202, 0, 0, 0, 0, 0, 0, 0, 9};
    const std::string packed = flat(pack(row));
    std::string spread;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        spread += packed[i];
        const bool digitFollows = i + 1 < packed.size() && packed[i + 1] >= '0' && packed[i + 1] <= '9';
        if (!digitFollows) spread += (i % 3 == 0) ? " \n" : "\t";
    }
    const Unpacking result = unpack(kLead + "$$$$16\n" + spread + "\n");
    EXPECT_TRUE(result.accepted) << result.log;
    EXPECT_EQ(result.row, row);
}

TEST(PackedSection, DamagedSectionsAreGivenUpWithTheirMessage)
{
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // in the log or on standard output
    };
    const std::string good = section({1, 2, 3, 4, 5, 6, 7, 8});
    std::string changed = good;
    changed[changed.find('!') + 1] = changed[changed.find('!') + 1] == 'A' ? 'B' : 'A';
    // Guards every refusal of the reader: each gives up its section, nothing is read past.
    const Case cases[] = {
        {"a changed data character", changed, "Checksum mismatch: "},
        {"N = 0", kLead + "$$$$0\n" + pack({1}) + "\n", "couldn't determine max size of compressed binary chunk.../n"},
        {"N above 1000000", kLead + "$$$$1000001\n" + pack({1}) + "\n", "Horribly big number for binary chunk: 1000001/n"},
        {"27 byte entries", handSection(1, zeroTables(27) + "A"), "more than 26 reference bytes!"},
        {"11 word entries", handSection(1, "aaaaaaaa:" + zeroTables() + "A"), "more than 10 reference longs!"},
        {"tables without their end", handSection(1, "aaaaaaaa:ab:ac"), "reached EOF too early!"},
        {"an item past N", handSection(2, zeroTables() + "A2"), "BUG! - bytesExpanded > maxBytes 0 : 2 at "},
        {"an item after N is reached", handSection(1, zeroTables() + "AB"), "BUG! - bytesExpanded > maxBytes 1 : 1 at "},
        {"a count without its item", handSection(1, zeroTables() + "3A"), "BUG! - Number identifier omitted"},
        {"a table entry of 16 letters", handSection(1, "aaaaaaaaaaaaaaaa:" + zeroTables() + "A"), "16 or more letters"},
        {"no '?'", kLead + "$$$$4\nqrst=1\n", "no '?'"},
        {"no '='", kLead + "$$$$4\n?" + zeroTables() + "A", "no '='"},
        {"the checksum cut off", kLead + "$$$$4\n?" + zeroTables() + "A=", "the checksum is cut off"},
        {"a byte without its low nibble", handSection(1, zeroTables() + "c"), "without its low nibble"},
    };
    for (const Case& c : cases) {
        const Unpacking result = unpack(c.text);
        EXPECT_FALSE(result.accepted) << c.what;
        EXPECT_NE(result.log.find(c.message), std::string::npos) << c.what << "\nlog: " << result.log;
    }
    EXPECT_TRUE(unpack(good).accepted);
}

TEST(PackedSection, FewerBytesThanDeclaredAreAcceptedAndTheSearchGoesOn)
{
    const Unpacking shorter = unpack(handSection(4, zeroTables() + "B"));
    ASSERT_TRUE(shorter.accepted) << shorter.log;
    EXPECT_EQ(shorter.row, (Bytes{1, 0, 0, 0}));

    // A damaged first section does not stop a good second one.
    const Unpacking second = unpack(handSection(2, zeroTables() + "A9") + sectionOf(2, zeroTables() + "CD"));
    ASSERT_TRUE(second.accepted) << second.log;
    EXPECT_EQ(second.row, (Bytes{2, 3}));
}

TEST(PackedSection, ShortTextsHugeCountsAndGarbageAllocateNothing)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Guards the checks that come before the buffer: none of these may claim a buffer.
    const Case cases[] = {
        {"shorter than 51 characters", "$$$$4\n?" + zeroTables() + "q=1"},
        {"a huge count over garbage", kLead + "$$$$999999\n" + std::string(300, 'x')},
        {"a negative count", kLead + "$$$$-5\n" + pack({1, 2})},
        {"a count without digits", kLead + "$$$$\n" + pack({1, 2})},
    };
    for (const Case& c : cases) {
        Buffer buffer;
        const Unpacking result = unpack(c.text, buffer);
        EXPECT_FALSE(result.accepted) << c.what;
        EXPECT_EQ(buffer.records.bytes, nullptr) << c.what;
    }
}

TEST(PackedSection, TheGuardBehindTheRowReportsAnOverrun)
{
    Buffer buffer;
    const Bytes row = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(unpack(section(row), buffer).accepted);
    ASSERT_GE(buffer.records.capacity, 6 + 18);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.records.bytes + 6 + 4), "DEADBEEF_HERE");
    EXPECT_EQ(captureLog([&] { EXPECT_TRUE(GS_PackedSection::checkGuard(buffer.records, 6)); }), "");

    buffer.records.bytes[6 + 4 + 3] = 'X';
    const std::string log = captureLog([&] { EXPECT_FALSE(GS_PackedSection::checkGuard(buffer.records, 6)); });
    EXPECT_NE(log.find("WARNING: Buffer Overrun detected!"), std::string::npos) << log;
    EXPECT_NE(log.find("should read 'DEADBEEF_HERE', but found 'DEAXBEEF_HERE' instead."), std::string::npos) << log;
    EXPECT_NE(log.find("Memory has been altered over the maximum boundary of 6 bytes."), std::string::npos) << log;
}

TEST(PackedSection, PackingRefusesTooSmallTargets)
{
    const Bytes row(100, 1);
    std::string out(50, '\0');
    captureLog([&] { EXPECT_EQ(GS_PackedSection::pack(row.data(), 100, out.data(), 50), -1); });
    EXPECT_EQ(out, std::string(50, '\0'));
}

}  // namespace
