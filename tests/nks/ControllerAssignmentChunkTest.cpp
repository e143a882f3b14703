/*
 * Tests how ControllerAssignmentChunk builds controller pages from a layout of pages, sections and
 * parameters, writes them as a MessagePack map under "ni8", reads such maps back, and refuses bad
 * content. The helpers create parameter records whose published index is 100 plus their number.
 * They render every slot as one short text, so that whole pages compare as vectors of strings. A
 * chunk is built by its constructor from an iterator range of pages. Writing validates the pages
 * first, and reading goes through readBytes. Building is wrapped in captureLog because the builder
 * logs each slot it fills.
 */
#include "nks/ControllerAssignmentChunk.h"

#include "tests/support/LogCapture.h"
#include "tests/nks/NksTestBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using gs::test::bytes;
using gs::test::captureLog;
using gs::test::hex;
using gs::test::readBytes;
using gs::test::writeToString;

using Param = GS_ControllerLayoutParameter;
using Section = GS_ControllerLayoutPageSection;
using Page = GS_ControllerLayoutPage;

// Parameter records whose published index is 100 + their number; the layout points at them.
const GS_parameter* layoutParameter(int number)
{
    // The deque is allocated once and never destroyed, and push_back at the end of a deque keeps
    // existing elements in place, so every pointer handed out earlier stays valid for the whole
    // process.
    static std::deque<GS_parameter>& records = *new std::deque<GS_parameter>;
    // Records are created lazily up to the requested number; a first call with 3 creates records 0
    // to 3, each with ParamID equal to its position and publishedIndex 100 plus that position.
    while (records.size() <= static_cast<std::size_t>(number)) {
        GS_parameter record;
        // Zeroing first leaves every field not set below at zero.
        std::memset(&record, 0, sizeof record);
        record.ParamID = static_cast<std::int32_t>(records.size());
        record.number = 7;  // a neighbouring field, so that reading the wrong one shows
        record.publishedIndex = 100 + static_cast<std::int32_t>(records.size());
        records.push_back(record);
    }
    // The expected slot texts show the published index as the slot id, so knob("Size", 0) appears
    // as id 100 and knob("b", 200) as id 300.
    return &records[static_cast<std::size_t>(number)];
}

// A knob points at a shared record; an empty slot passes nullptr, which the builder turns into a
// slot named "unset" with no id and no section.
Param knob(const std::string& name, int number) { return Param(name, layoutParameter(number)); }
Param emptySlot(const std::string& name = "gap") { return Param(name, nullptr); }

// One slot as "id/name/section/autoname,vflag" with "-" for an unset key.
std::string slotText(const ParameterAssignmetChunk& slot)
{
    // Keys that the slot lacks render as "-".
    auto text = [&](ParameterAssignmetChunkProperty* key) {
        const MsgPackKeyValuePair* pair = slot.findProperty(key);
        return pair != nullptr ? pair->getStringValue() : std::string("-");
    };
    const MsgPackKeyValuePair* id = slot.findProperty(ParameterAssignmetChunkProperty::id());
    const MsgPackKeyValuePair* autoname = slot.findProperty(ParameterAssignmetChunkProperty::autoname());
    const MsgPackKeyValuePair* vflag = slot.findProperty(ParameterAssignmetChunkProperty::vflag());
    // autoname and vflag are joined without a separator, so "FF" means both are false and "--"
    // means both are unset, as in "100/Size/Tone/FF".
    return (id != nullptr ? std::to_string(id->getIntValue()) : "-") + "/" + text(ParameterAssignmetChunkProperty::name())
           + "/" + text(ParameterAssignmetChunkProperty::section()) + "/"
           + (autoname != nullptr ? (autoname->getBoolValue() ? "T" : "F") : "-")
           + (vflag != nullptr ? (vflag->getBoolValue() ? "T" : "F") : "-");
}

// Pages and slots keep the chunk's order, one inner vector per page.
std::vector<std::vector<std::string>> pageTexts(const ControllerAssignmentChunk& chunk)
{
    std::vector<std::vector<std::string>> pages;
    for (const auto& page : chunk.getPages()) {
        std::vector<std::string> slots;
        for (const ParameterAssignmetChunk& slot : page) slots.push_back(slotText(slot));
        pages.push_back(slots);
    }
    return pages;
}

// Padding slots carry only the name "unassigned": no id, section, autoname or vflag.
const std::string kUnassigned = "-/unassigned/-/--";

// The page builder: 8 slots per page, shared in order by the page's sections; a section's name
// goes on its first filled slot.
TEST(ControllerPageBuilder, FillsEightSlotsPerPageWithSectionsOnFirstFilledSlots)
{
    const std::string u = kUnassigned;
    struct Case {
        const char* what;
        std::vector<Page> layout;
        std::vector<std::vector<std::string>> expected;
    };
    // In "two sections of four", section B's name lands on the fifth slot because A used the first
    // four. In "an empty first slot passes the section on", S's name skips the two empty slots and
    // lands on the first knob.
    const std::vector<Case> cases = {
        {"one section of three",
         {Page("P", {Section("Tone", {knob("Size", 0), knob("Decay", 1), knob("Mix", 2)})})},
         {{"100/Size/Tone/FF", "101/Decay/-/FF", "102/Mix/-/FF", u, u, u, u, u}}},
        {"two sections of four",
         {Page("P", {Section("A", {knob("a1", 1), knob("a2", 2), knob("a3", 3), knob("a4", 4)}),
                     Section("B", {knob("b1", 5), knob("b2", 6), knob("b3", 7), knob("b4", 8)})})},
         {{"101/a1/A/FF", "102/a2/-/FF", "103/a3/-/FF", "104/a4/-/FF", "105/b1/B/FF", "106/b2/-/FF", "107/b3/-/FF",
           "108/b4/-/FF"}}},
        {"an empty first slot passes the section on",
         {Page("P", {Section("S", {emptySlot(), emptySlot(), knob("k", 3)})})},
         {{"-/unset/-/FF", "-/unset/-/FF", "103/k/S/FF", u, u, u, u, u}}},
        {"a section of only empty slots shows no heading",
         {Page("P", {Section("S", {emptySlot()}), Section("T", {knob("k", 0)})})},
         {{"-/unset/-/FF", "100/k/T/FF", u, u, u, u, u, u}}},
        {"a section without parameters uses no slot", {Page("P", {Section("S", {}), Section("T", {knob("k", 0)})})},
         {{"100/k/T/FF", u, u, u, u, u, u, u}}},
        {"a page without sections", {Page("P", {})}, {{u, u, u, u, u, u, u, u}}},
        {"pages count slots separately",
         {Page("P1", {Section("A", {knob("x", 1)})}), Page("P2", {Section("A", {knob("y", 2)})})},
         {{"101/x/A/FF", u, u, u, u, u, u, u}, {"102/y/A/FF", u, u, u, u, u, u, u}}},
        {"no pages", {}, {}},
    };
    // captureLog keeps the builder's slot messages out of the test output.
    for (const Case& c : cases) {
        captureLog([&] {
            ControllerAssignmentChunk chunk(c.layout.begin(), c.layout.end());
            EXPECT_EQ(pageTexts(chunk), c.expected) << c.what;
        });
    }
}

TEST(ControllerPageBuilder, LogsEachSlotItFills)
{
    const std::vector<Page> layout = {Page("Main", {Section("Tone", {knob("Size", 0), emptySlot()})})};
    const std::string log = captureLog([&] { ControllerAssignmentChunk chunk(layout.begin(), layout.end()); });
    // A filled slot's log line names the parameter, its section and its page.
    EXPECT_NE(log.find("added Size to section Tone on page Main"), std::string::npos) << log;
    // An empty slot is logged as well, so it counts as a filled slot and not as padding.
    EXPECT_NE(log.find("added empty controller slot section Tone on page Main"), std::string::npos) << log;
}

// More than 8 layout parameters on a page, empty slots included: a log line and the exception.
TEST(ControllerPageBuilder, NinthParameterOnAPageIsRefused)
{
    struct Case {
        const char* what;
        std::vector<Page> layout;
        const char* logLine;
    };
    std::vector<Param> eight;
    // Seven knobs and one empty slot fill a whole page, which shows that an empty slot counts
    // toward the limit of eight.
    for (int i = 0; i < 7; ++i) eight.push_back(knob("k", i));
    eight.push_back(emptySlot());
    const std::vector<Case> cases = {
        {"nine in one section", {Page("P", {Section("S", eight)})}, nullptr},
        {"eight and one in two sections", {Page("P", {Section("S", eight), Section("T", {emptySlot()})})},
         "Too many param on page 0, param 8"},
        {"on the second page", {Page("P", {Section("S", eight)}), Page("Q", {Section("S", eight), Section("T", {knob("x", 1)})})},
         "Too many param on page 1, param 8"},
    };
    for (const Case& c : cases) {
        std::vector<Page> layout = c.layout;
        // The first case has no log line of its own; a ninth knob is appended to its only section,
        // and the search below falls back to the page 0 message.
        if (c.logLine == nullptr) layout[0].sections[0].parameters.push_back(knob("ninth", 9));
        const std::string log = captureLog([&] {
            try {
                ControllerAssignmentChunk chunk(layout.begin(), layout.end());
                ADD_FAILURE() << c.what << ": no exception";
            } catch (const IndexOutOfBoundsException& error) {
                // The exception text says index 8 whichever page overflowed; only the log line
                // names the page.
                EXPECT_STREQ(error.what(), "Error: index 8 out of bounds, only 8 params exist") << c.what;
            }
        });
        EXPECT_NE(log.find(c.logLine != nullptr ? c.logLine : "Too many param on page 0, param 8"), std::string::npos)
            << c.what << "\n" << log;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(ControllerAssignmentChunk, BuiltPageWritesTheExactBytes)
{
    const std::vector<Page> layout = {Page("P", {Section("Tone", {knob("Size", 0), emptySlot()})})};
    std::string written;
    captureLog([&] {
        ControllerAssignmentChunk chunk(layout.begin(), layout.end());
        written = writeToString(chunk);
    });
    // The layout is 81 (a map with one key "ni8"), then 91 (one page), then 98 (eight slots). The
    // filled slot is a five-entry map whose id 0x64 is publishedIndex 100, and whose false flags
    // are c2. The empty slot is a three-entry map with no id or section.
    std::string expected = bytes("81 a3 \"ni8\" 91 98"
                                 " 85 a2 \"id\" 64 a4 \"name\" a4 \"Size\" a7 \"section\" a4 \"Tone\" a8 \"autoname\" c2"
                                 " a5 \"vflag\" c2"
                                 " 83 a4 \"name\" a5 \"unset\" a8 \"autoname\" c2 a5 \"vflag\" c2");
    // The remaining six slots are padding, so 2 filled slots plus 6 make the page's eight.
    for (int i = 0; i < 6; ++i) expected += bytes("81 a4 \"name\" aa \"unassigned\"");
    EXPECT_EQ(hex(written), hex(expected));
}

// Validation on writing: the exact texts, and nothing written.
TEST(ControllerAssignmentChunk, InvalidChunksThrowTheirTextAndWriteNothing)
{
    const std::string snuSnu =
        "Two controllers with same section name \"A\" next to each other, on the same page. NI really doesn't like "
        "that.. Death by snu snu!!";
    // The exception type caught below decides which Kind occurred, and the case's Kind must match
    // it.
    enum Kind { NoPages, SameSection, Fine };
    struct Case {
        const char* what;
        std::vector<Page> layout;
        Kind expect;
    };
    // The section name is compared only with the previous heading on the same page. In "same
    // section with unheaded slots between" the second A heading sits on slot 4 after an empty
    // slot, and no other heading comes between, so it still clashes. An empty section name never
    // clashes and clears the previous name.
    const std::vector<Case> cases = {
        {"no pages", {}, NoPages},
        {"same section next to each other",
         {Page("P", {Section("A", {knob("a", 1)}), Section("A", {knob("b", 2)})})}, SameSection},
        {"same section with unheaded slots between",
         {Page("P", {Section("A", {knob("a", 1), knob("b", 2)}), Section("A", {emptySlot(), knob("c", 3)})})},
         SameSection},
        {"same section on different pages",
         {Page("P", {Section("A", {knob("a", 1)})}), Page("Q", {Section("A", {knob("b", 2)})})}, Fine},
        {"another section between",
         {Page("P", {Section("A", {knob("a", 1)}), Section("B", {knob("b", 2)}), Section("A", {knob("c", 3)})})}, Fine},
        {"an empty section name resets the comparison",
         {Page("P", {Section("A", {knob("a", 1)}), Section("", {knob("b", 2)}), Section("A", {knob("c", 3)})})}, Fine},
        {"empty section names never clash", {Page("P", {Section("", {knob("a", 1)}), Section("", {knob("b", 2)})})},
         Fine},
    };
    for (const Case& c : cases) {
        captureLog([&] {
            ControllerAssignmentChunk chunk(c.layout.begin(), c.layout.end());
            std::stringstream stream;
            try {
                // Validation runs before any byte goes out, so each failing case must leave the
                // stream empty.
                chunk.write(stream);
                EXPECT_EQ(c.expect, Fine) << c.what;
                EXPECT_FALSE(stream.str().empty()) << c.what;
            } catch (const ValueNotSetException& error) {
                EXPECT_EQ(c.expect, NoPages) << c.what;
                EXPECT_STREQ(error.what(), "no pages!") << c.what;
                EXPECT_TRUE(stream.str().empty()) << c.what;
            } catch (const NotStandardConformException& error) {
                EXPECT_EQ(c.expect, SameSection) << c.what;
                EXPECT_EQ(error.what(), snuSnu) << c.what;
                EXPECT_TRUE(stream.str().empty()) << c.what;
            }
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

std::string slotMap(int id) { return bytes("82 a2 \"id\"") + std::string(1, static_cast<char>(id)) + bytes("a4 \"name\" a1 \"n\""); }

// The header 0x90 plus the count is a MessagePack fixarray, which holds up to 15 elements. Each
// slot is a two-entry map with id i and name "n", so ids run 0 to slots - 1.
std::string pageOf(int slots)
{
    std::string page(1, static_cast<char>(0x90 + slots));
    for (int i = 0; i < slots; ++i) page += slotMap(i);
    return page;
}

// File pages keep at most 8 slots; pages of fewer stay short and write back with their count.
TEST(ControllerAssignmentChunk, FilePagesKeepAtMostEightSlots)
{
    struct Case {
        const char* what;
        int slots;
        std::size_t kept;
    };
    // Ten file maps keep eight, while fewer stay as they are and are not padded to eight.
    const Case cases[] = {{"ten maps", 10, 8}, {"eight maps", 8, 8}, {"three maps", 3, 3}, {"no maps", 0, 0}};
    for (const Case& c : cases) {
        ControllerAssignmentChunk chunk;
        readBytes(chunk, bytes("81 a3 \"ni8\" 91") + pageOf(c.slots));
        ASSERT_EQ(chunk.getPages().size(), 1u) << c.what;
        ASSERT_EQ(chunk.getPages()[0].size(), c.kept) << c.what;
        if (c.kept > 0) {
            // The last kept slot has id kept - 1; with ten maps, ids 0 to 7 stay and the last
            // reads "7/n/-/--", with no flags because the file set none.
            EXPECT_EQ(slotText(chunk.getPages()[0].back()), std::to_string(c.kept - 1) + "/n/-/--") << c.what;
        }
        // Writing back uses the kept count, so the two extra maps of the ten case are gone from
        // the output.
        EXPECT_EQ(hex(writeToString(chunk)), hex(bytes("81 a3 \"ni8\" 91") + pageOf(static_cast<int>(c.kept))))
            << c.what;
    }
}

TEST(ControllerAssignmentChunk, FileSlotsWithoutNameStayUnassigned)
{
    ControllerAssignmentChunk chunk;
    const std::string log = captureLog([&] {
        // Page two has two slots: one with id 5 and no name, and one whose only key, "color", is
        // unknown and gets logged.
        readBytes(chunk, bytes("81 a3 \"ni8\" 91 92 81 a2 \"id\" 05 81 a5 \"color\" 01"));
    });
    // Both slots get the name "unassigned" while the first keeps its id, and the page stays at two
    // slots.
    EXPECT_EQ(pageTexts(chunk), (std::vector<std::vector<std::string>>{{"5/unassigned/-/--", kUnassigned}}));
    EXPECT_NE(log.find("couldn't find definition for key \"color\""), std::string::npos) << log;
}

// Broken controller content: the exception, and what was added before it stays.
TEST(ControllerAssignmentChunk, BrokenFileContentIsRefused)
{
    enum Kind { TypeError, NoPages, SameSection };
    struct Case {
        const char* what;
        std::string map;
        Kind expect;
        std::size_t pages;
    };
    // pages gives how many pages the chunk holds once the exception has come out. In "slot that is
    // a text" that count is 2, because the second page is already in place when its text slot
    // fails.
    const std::vector<Case> cases = {
        {"no ni8", bytes("80"), NoPages, 0},
        {"empty ni8", bytes("81 a3 \"ni8\" 90"), NoPages, 0},
        {"page that is a map", bytes("81 a3 \"ni8\" 92 90 80"), TypeError, 0},
        {"slot that is a text", bytes("81 a3 \"ni8\" 92 91 80 91 a1 \"x\""), TypeError, 2},
        {"same section twice on a page",
         bytes("81 a3 \"ni8\" 91 92 81 a7 \"section\" a1 \"A\" 81 a7 \"section\" a1 \"A\""), SameSection, 1},
    };
    for (const Case& c : cases) {
        ControllerAssignmentChunk chunk;
        try {
            readBytes(chunk, c.map);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::bad_cast&) {
            EXPECT_EQ(c.expect, TypeError) << c.what;
        } catch (const ValueNotSetException& error) {
            EXPECT_EQ(c.expect, NoPages) << c.what;
            EXPECT_STREQ(error.what(), "no pages!");
        } catch (const NotStandardConformException&) {
            EXPECT_EQ(c.expect, SameSection) << c.what;
        }
        EXPECT_EQ(chunk.getPages().size(), c.pages) << c.what;
    }
}

// A built chunk reads back into the same pages.
TEST(ControllerAssignmentChunk, BuiltChunkReadsBackEqual)
{
    // knob("b", 200) gives id 300, which no longer fits a one-byte positive integer, so the round
    // trip also covers a 16-bit id form. On page Q, section C's name skips the empty slot and
    // lands on knob c.
    const std::vector<Page> layout = {
        Page("P", {Section("A", {knob("a", 1), emptySlot()}), Section("B", {knob("b", 200)})}),
        Page("Q", {Section("C", {emptySlot(), knob("c", 3)})}),
    };
    captureLog([&] {
        ControllerAssignmentChunk built(layout.begin(), layout.end());
        const std::string written = writeToString(built);
        ControllerAssignmentChunk read;
        readBytes(read, written);
        // The built pages were padded to eight slots, and the read pages keep all of them, so the
        // texts match slot for slot.
        EXPECT_EQ(pageTexts(read), pageTexts(built));
        // Rewriting the read chunk must give the same bytes, padding included.
        EXPECT_EQ(hex(writeToString(read)), hex(written));
    });
}

}  // namespace
