// The bounded string map: its order, its text form and escaping, its bound, and the removal of
// chains of links.
#include "GS_View/Controls/wires/GS_BoundedStringMap.h"
#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextContains.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Calls set once per pair in order, so a repeated key keeps its last value and pairs past
// maxEntries meet the same refusal set gives a full map; 128 is the capacity the full-map test
// checks.
BoundedStringMap mapOf(const Pairs& pairs, std::int32_t maxEntries = 128)
{
    BoundedStringMap map(maxEntries);
    for (const auto& [key, value] : pairs) map.set(key, value);
    return map;
}

// Copies the entries into a vector so whole maps compare with ==, in the order getEntries yields
// them, which the first test shows is unsigned byte order of the keys.
Pairs pairsOf(const BoundedStringMap& map) { return Pairs(map.getEntries().begin(), map.getEntries().end()); }

}  // namespace

// The text written for a map: key order by unsigned bytes, escapes of ">" and ":" only.
TEST(BoundedStringMap, WritesEntriesInByteOrderWithEscapes)
{
    const struct {
        Pairs set;
        std::string text;
        const char* why;
    } cases[] = {
        {{}, "", "an empty map is the empty text"},
        {{{"b", "2"}, {"a", "1"}, {"c", "3"}}, "a>1:b>2:c>3", "keys set b, a, c come out a, b, c"},
        {{{"001", "2"}, {"0a4", "5"}}, "001>2:0a4>5", "the eleven characters of the wire colour text"},
        {{{"a", "1"}, {"B", "2"}, {"7", "3"}}, "7>3:B>2:a>1", "digits before capitals before small letters"},
        {{{"\xe9", "x"}, {"z", "y"}}, "z>y:\xe9>x", "bytes above 127 sort last (unsigned)"},
        {{{"k>1", "v:2"}}, "k\\>1>v\\:2", "separators inside are escaped"},
        {{{"k\\", "v"}}, "k\\>v", "a backslash stands for itself"},
    };
    // Each case sets its pairs into a fresh map and compares the written text; the why string
    // names the failing case.
    for (const auto& c : cases) EXPECT_EQ(mapOf(c.set).toText(), c.text) << c.why;
}

// What survives writing and reading back, and what the documented backslash rule loses.
TEST(BoundedStringMap, RoundTripOfTheTextForm)
{
    const struct {
        Pairs set;
        bool survives;
        const char* why;
    } cases[] = {
        {{{"a", "1"}, {"b", "2"}}, true, "plain entries"},
        {{{"a>b", "c:d"}, {":x", ">y"}}, true, "separators in keys and values"},
        {{{"x>", "::"}, {"y", ">>"}}, true, "separators at the ends"},
        {{{"a\\b", "c\\d"}}, true, "a backslash inside"},
        {{{"a", "1\\"}, {"b", "2"}}, false, "a value ending in a backslash escapes the next separator"},
        {{{"a", "1\\"}}, true, "as the last entry there is no separator after it to escape"},
    };
    for (const auto& c : cases) {
        const BoundedStringMap written = mapOf(c.set);
        BoundedStringMap read(128);
        // Reading happens inside captureLog, so any line the reader logs for a text that did not
        // survive stays out of the test output.
        captureLog([&] { parseMapText(read, written.toText()); });
        // Example of the false case: {"a","1\"},{"b","2"} writes a>1\:b>2, where the backslash
        // makes the colon no cut, so the read-back map cannot hold the two entries written and the
        // comparison comes out false.
        EXPECT_EQ(pairsOf(read) == pairsOf(written), c.survives) << c.why << ": " << written.toText();
    }
}

// Entries refused while reading, each with its line; the rest of the text is still read.
TEST(BoundedStringMap, MalformedEntriesAreLoggedAndSkipped)
{
    const struct {
        std::string text;
        Pairs read;
        // A null line means the text must be read without any log line at all.
        const char* line;
        const char* why;
    } cases[] = {
        {">a:b>2", {{"b", "2"}}, "parser error: can't find '>' in string >a", "a '>' at position 0 never counts"},
        {"ab:c>3", {{"c", "3"}}, "parser error: can't find '>' in string ab", "no separator"},
        {"a>:b>2", {{"b", "2"}}, "error: key or value is empty!", "an entry ending with its separator"},
        {"a\\>b:c>1", {{"c", "1"}}, "parser error: can't find '>' in string a\\>b", "an escaped '>' is no separator"},
        {"a>1:", {{"a", "1"}}, nullptr, "an empty last piece is not read"},
        {":a>1", {{":a", "1"}}, nullptr, "a colon at the start is no cut: it belongs to the key"},
    };
    for (const auto& c : cases) {
        BoundedStringMap map(128);
        const std::string log = captureLog([&] { parseMapText(map, c.text); });
        EXPECT_EQ(pairsOf(map), c.read) << c.why;
        // The expected line only has to appear somewhere in the captured log; with no expected
        // line the log must be empty.
        if (c.line != nullptr) EXPECT_TRUE(gs::test::contains(log, c.line)) << c.why << "\n" << log;
        else EXPECT_EQ(log, "") << c.why;
    }
}

TEST(BoundedStringMap, AFullMapRefusesNewKeysButChangesExistingOnes)
{
    BoundedStringMap map(128);
    // Keys k0 to k127 fill the map to exactly its capacity of 128.
    for (int i = 0; i < 128; ++i) map.set("k" + std::to_string(i), "v");
    const std::string log = captureLog([&] { map.set("new", "v"); });
    EXPECT_TRUE(gs::test::contains(log, "can't add new entry. max size of 128 entries reached.")) << log;
    EXPECT_EQ(map.size(), 128);
    EXPECT_FALSE(map.contains("new"));
    // At capacity, changing a key already present is no new entry, so it logs nothing.
    EXPECT_EQ(captureLog([&] { map.set("k5", "changed"); }), "");
    EXPECT_EQ(map.get("k5"), "changed");
    map.clear();
    EXPECT_EQ(map.size(), 0);
    // Clearing empties the entries but keeps the capacity given at construction.
    EXPECT_EQ(map.getMaxEntries(), 128);
}

// Chains of links key -> value: removeChainTo leaves nothing that leads to the value.
TEST(BoundedStringMap, RemoveChainToFollowsEveryLink)
{
    const struct {
        Pairs links;
        std::string to;
        Pairs left;
        const char* why;
    } cases[] = {
        {{{"B", "A"}, {"C", "B"}, {"E", "D"}}, "A", {{"E", "D"}}, "a chain of two, an unrelated link stays"},
        {{{"B", "A"}, {"C", "A"}, {"D", "C"}, {"F", "E"}}, "A", {{"F", "E"}}, "a fork into A"},
        {{{"A", "B"}, {"B", "A"}}, "A", {}, "a cycle ends: every step removes an entry"},
        {{{"A", "A"}}, "A", {}, "a link to itself"},
        {{{"B", "A"}}, "Z", {{"B", "A"}}, "nothing leads to Z"},
    };
    for (const auto& c : cases) {
        BoundedStringMap map = mapOf(c.links);
        map.removeChainTo(c.to);
        EXPECT_EQ(pairsOf(map), c.left) << c.why;
    }
}

TEST(BoundedStringMap, ReplaceAllGoesOnAfterTheReplacement)
{
    const struct {
        const char *text, *pattern, *replacement, *result;
    } cases[] = {
        {"a>b>c", ">", "\\>", "a\\>b\\>c"},
        {"aaa", "a", "aa", "aaaaaa"},  // never searches inside what it inserted
        {"abc", "", "x", "abc"},       // an empty pattern changes nothing
        {"\\>", "\\>", ">", ">"},
    };
    // Example "aaa": each "a" becomes "aa" and the search resumes after the inserted text, giving
    // six letters, not an endless growth.
    for (const auto& c : cases) EXPECT_EQ(replaceAll(c.text, c.pattern, c.replacement), c.result) << c.text;
}

TEST(BoundedStringMap, LongChainsEndWithoutDeepRecursion)
{
    BoundedStringMap map(500);
    // Builds the chain n499 > n498 > ... > n1 > n0 of 499 links; with "other" that is exactly 500
    // entries, the capacity given.
    for (int i = 1; i < 500; ++i) map.set("n" + std::to_string(i), "n" + std::to_string(i - 1));
    map.set("other", "x");
    // All 499 links must go in one call without one level of recursion per link; only the
    // unrelated "other" may stay.
    map.removeChainTo("n0");
    EXPECT_EQ(pairsOf(map), (Pairs{{"other", "x"}}));
}

// --- the checked-in corpus of map texts ----------------------------------------------------------

extern "C" int StringMapFuzzTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

// The corpus is found through GS_SOURCE_DIR, so the replay does not depend on the working
// directory.
std::filesystem::path stringMapCorpus() { return std::filesystem::path(GS_SOURCE_DIR) / "tests/GS_View/Controls/wires/string_map_corpus"; }

}  // namespace

GS_CHILD_SCENARIO(string_map_corpus_replay)
{
    // Every corpus file is fed to the fuzz target, which aborts on any broken rule, so a failure
    // shows as a nonzero exit of the child.
    return gs::test::replayCorpus(stringMapCorpus(), &StringMapFuzzTestOneInput);
}

// Colour and sequence texts as presets may bring them (cycles, escapes, overfull, binary): in
// a child process, since the overfull texts log hundreds of refusals.
TEST(BoundedStringMapFuzzCorpus, EveryCorpusFileEndsCleanly)
{
    const std::size_t count = gs::test::corpusFiles(stringMapCorpus()).size();
    // At least seven files, so an empty or misplaced corpus directory cannot pass with nothing
    // replayed.
    ASSERT_GE(count, 7u) << stringMapCorpus();
    const gs::test::ChildResult result = gs::test::runChild("string_map_corpus_replay");
    // Only the last 20000 bytes of stderr are shown, since refusals can fill it; a shorter stderr
    // is shown whole from position 0.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
    // The count of replayed files must match the directory, proving each file was reached and not
    // only that the child ended cleanly.
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}
