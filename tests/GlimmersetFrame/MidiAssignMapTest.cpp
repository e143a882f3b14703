/*
 * Tests for MidiAssignMap: writing a map to a file, reading it back, parsing single lines, the
 * entry and page limits, removing entries, failed writes, reading during concurrent writes, and
 * the file path lookup. FakeProvider supplies the modules and parameters that names in the file
 * are resolved against, and it counts its lookups. Maps are built with makeEntry and append,
 * written with writeFile, then read into a second map with readFile. Each fixture instance gets a
 * new temporary folder. The static writeCounter persists between tests, so tests only compare it
 * with the value taken just before.
 */
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_IParameterProvider.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;

// MidiAssignMap's file methods take boost paths, so the std path is passed over through its string
// form.
boost::filesystem::path bp(const std::filesystem::path& path)
{
    return path.string();
}

// Counts matches that do not overlap, because each search resumes after the end of the previous
// match; for example "aa" occurs twice in "aaaa", not three times.
std::size_t countOf(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// Two modules and their parameters, as the engine's parameter view shows them:
// module 0 "PCore" (Core) with "PAGE", module 1 "FDN" (Feedback Net) with "Wet" (long name
// "Wet Level"), "FB", "Wet" again (a later parameter of the same short name) and an alias
// parameter "AlsA"/"AlsB".
class FakeProvider : public GS_IParameterProvider {
public:
    // The order of the calls fixes the ids: modules 0 and 1, and parameters 0 to 4 equal to their
    // vector index. That gives kWet 1, kFeedback 2 and kAlias 4, while the second "Wet" becomes 3.
    FakeProvider()
    {
        addModule("PCore", "Core");
        addModule("FDN", "Feedback Net");
        addParameter(0, "PAGE", "Page");
        addParameter(1, "Wet", "Wet Level");
        addParameter(1, "FB", "Feedback");
        addParameter(1, "Wet", "Second Wet");
        // The returned reference points at the stored record, so its name can be changed in place
        // before any further push_back.
        GS_parameter& alias = addParameter(1, "AlsA", "Alias");
        // The 11 bytes are the literal with its terminator, so the two names sit back to back and
        // the list ends with two NULs; the parser test resolves the second name, "AlsB", to
        // kAlias.
        std::memcpy(alias.shortName, "AlsA\0AlsB\0", 11);
        alias.hasAliases = true;
    }

    // Every call is counted, and an index outside the list is also counted in badLookups, so the
    // round-trip test can show that writing and reading never asked for a missing index. The bool
    // argument is ignored.
    GS_parameter* getParamInfo(std::int32_t index, bool) override
    {
        ++lookups;
        if (index < 0 || index >= static_cast<std::int32_t>(parameters.size())) {
            ++badLookups;
            return nullptr;
        }
        return &parameters[static_cast<std::size_t>(index)];
    }
    std::int32_t getNumParameters() override { return static_cast<std::int32_t>(parameters.size()); }
    // Every kind reports the full parameter list.
    std::int32_t getNumParametersOfKind(std::int32_t) override { return getNumParameters(); }
    std::int32_t getNumModules() override { return static_cast<std::int32_t>(modules.size()); }
    GS_parameterModuleInfo* getModuleInfo(std::int32_t index) override
    {
        if (index < 0 || index >= getNumModules()) return nullptr;
        return &modules[static_cast<std::size_t>(index)];
    }
    // Matches only the exact, case-sensitive short ID; the display name is never compared, so
    // "Feedback Net" would not find module 1.
    GS_parameterModuleInfo* findModuleInfo(const char* name) override
    {
        for (GS_parameterModuleInfo& info : modules) {
            if (std::strcmp(info.shortID, name) == 0) return &info;
        }
        return nullptr;
    }

    std::vector<GS_parameterModuleInfo> modules;
    std::vector<GS_parameter> parameters;
    int lookups = 0;
    int badLookups = 0;

private:
    // moduleID is the module's position in the list, which matches the moduleID that addParameter
    // gives each parameter.
    void addModule(const char* shortID, const char* name)
    {
        GS_parameterModuleInfo info{};
        std::strcpy(info.shortID, shortID);
        std::strcpy(info.displayName, name);
        info.moduleID = static_cast<std::int32_t>(modules.size());
        modules.push_back(info);
    }
    // ParamID is set to the index the record will occupy, so getParamInfo(ParamID) returns this
    // record.
    GS_parameter& addParameter(std::int32_t module, const char* shortName, const char* longName)
    {
        GS_parameter record{};
        initParamInfo(&record, shortName, longName, 1, "", 0.0f, 1.0f, 0.0f);
        record.ParamID = static_cast<std::int32_t>(parameters.size());
        record.moduleID = module;
        parameters.push_back(record);
        return parameters.back();
    }
};

// Indices into FakeProvider's parameter list; index 3, the second "Wet", is left without a
// constant.
constexpr std::int32_t kPage = 0;
constexpr std::int32_t kWet = 1;
constexpr std::int32_t kFeedback = 2;
constexpr std::int32_t kAlias = 4;

// The entry starts zeroed, so fields not set here (textFlag, addFlag, accumulator) stay 0; this
// lets the tests see which of them reading sets.
MidiAssignEntry makeEntry(std::uint8_t channel, std::uint8_t controller, std::int32_t parameter, std::uint8_t mode,
                          std::uint8_t page, std::uint8_t type, std::uint8_t pageOnly)
{
    MidiAssignEntry e{};
    e.channel = channel;
    e.controller = controller;
    e.parameter = parameter;
    e.mode = mode;
    e.page = page;
    e.controllerType = type;
    e.pageOnly = pageOnly;
    return e;
}

// The count grows through setNumberOfMIDIassigns, so the map's own limit and logging apply just as
// they do during reading.
void append(MidiAssignMap& map, const MidiAssignEntry& entry)
{
    map.entries[map.entryCount] = entry;
    map.setNumberOfMIDIassigns(map.entryCount + 1);
}

class MidiAssignMapTest : public testing::Test {
protected:
    // Each test builds a new temporary folder, and the file name follows the pattern that
    // getFilePath produces.
    std::filesystem::path folder = gs::test::makeTempDir("midiassign");
    std::filesystem::path file = folder / "com.nolt.Quorivane.midiassign.txt";
    FakeProvider provider;
};

TEST_F(MidiAssignMapTest, WritesTheExactFileAndReadsItBack)
{
    MidiAssignMap map;
    std::strcpy(map.pages[0].name, "Main Page");
    map.pages[0].number = 1;
    map.pages[0].right = 2;
    std::strcpy(map.pages[1].name, "Second");
    map.pages[1].number = 2;
    map.pages[1].left = 1;
    map.pageCount = 2;
    // Every mode that reads back, plus a page kind (9), plus an entry without parameter.
    for (std::uint8_t mode = 0; mode < 8; ++mode) {
        // Channel and controller come from the mode. The mode also picks the parameter, page (mode
        // % 3), controller type (mode % 4) and pageOnly (mode % 2). For mode 3 that is 3:13, FB,
        // fine, page 0, type 3, Yes, which is the line checked below.
        append(map, makeEntry(mode, static_cast<std::uint8_t>(10 + mode), mode % 2 == 0 ? kWet : kFeedback, mode,
                              static_cast<std::uint8_t>(mode % 3), static_cast<std::uint8_t>(mode % 4),
                              static_cast<std::uint8_t>(mode % 2)));
    }
    // Mode 9 is written by name as pageUpDown, and the alias parameter is written under its first
    // name, AlsA.
    append(map, makeEntry(16, 127, kAlias, 9, 0, 3, 0));
    // A parameter of -1 is written as "none", followed by the trailing comment "no parameter".
    append(map, makeEntry(2, 5, -1, 1, 0, 1, 1));

    const std::int32_t counter = MidiAssignMap::writeCounter();
    const std::string log = captureLog([&] { map.writeFile(bp(file), &provider); });
    EXPECT_EQ(MidiAssignMap::writeCounter(), counter + 1);
    EXPECT_NE(log.find("WRITING midiAssignFile"), std::string::npos);
    EXPECT_NE(log.find("// writing PAGE Layout"), std::string::npos);
    EXPECT_NE(log.find("// writing Controller List"), std::string::npos);

    const std::string text = gs::test::readFile(file);
    // After the header come two empty lines, then the page lines (name, left, right and two more
    // fields), then one line per entry. An entry line reads channel:controller=module:name, mode,
    // page, type, pageOnly, followed by a comment with the display names.
    const std::string start = "// Global MidiCC Map\n\n\n"
                              "Page1:Main Page, 0, 2, 0, 0\n"
                              "Page2:Second, 1, 0, 0, 0\n"
                              "0:10=FDN:Wet, none, 0, Encoder127, No //Feedback Net:Wet Level\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_NE(text.find("\n3:13=FDN:FB, fine, 0, Continuous14bit, Yes //Feedback Net:Feedback\n"), std::string::npos);
    EXPECT_NE(text.find("\n16:127=FDN:AlsA, pageUpDown, 0, Continuous14bit, No //Feedback Net:Alias\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n2:5=none, normal, 0, Encoder64, Yes //no parameter\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    MidiAssignMap back;
    captureLog([&] { back.readFile(bp(file), &provider); });
    ASSERT_EQ(back.entryCount, map.entryCount);
    ASSERT_EQ(back.pageCount, 2);
    EXPECT_STREQ(back.pages[0].name, "Main Page");
    EXPECT_EQ(back.pages[1].left, 1);
    for (std::int32_t i = 0; i < map.entryCount; ++i) {
        const MidiAssignEntry& a = map.entries[i];
        const MidiAssignEntry& b = back.entries[i];
        EXPECT_EQ(b.channel, a.channel) << i;
        EXPECT_EQ(b.controller, a.controller) << i;
        EXPECT_EQ(b.parameter, a.parameter) << i;
        EXPECT_EQ(b.mode, a.mode < 8 ? a.mode : 0) << i;  // page kinds read back as mode 0
        EXPECT_EQ(b.page, a.page) << i;
        EXPECT_EQ(b.controllerType, a.controllerType) << i;
        EXPECT_EQ(b.pageOnly, a.pageOnly) << i;
        // Reading sets textFlag to 1 on every entry, while the written map still has 0 there.
        EXPECT_EQ(b.textFlag, 1) << i;
    }
    EXPECT_EQ(provider.badLookups, 0);
}

TEST_F(MidiAssignMapTest, ParsesAssignmentLines)
{
    // Guards each field rule of the line parser: name resolution, cut names, kept and
    // refused lines, the mode and type names, "Yes", and which refusals are logged.
    struct Case {
        const char* line;
        bool accepted;
        std::int32_t parameter;
        std::uint8_t channel, controller, mode, page, type, pageOnly;
        const char* log;  // expected in the log; "" means nothing is logged
    } cases[] = {
        {"3:74=FDN:Wet Level, fine, 2, Encoder64, Yes //", true, kWet, 3, 74, 3, 2, 1, 1, ""},
        {"0:7=FDN:FB, normal, 0, Continuous7bit, No", true, kFeedback, 0, 7, 1, 0, 2, 0, ""},
        {"1:7=FDN:AlsB, integer, 0, Continuous14bit, No", true, kAlias, 1, 7, 2, 0, 3, 0, ""},
        {"1:7=PCore:PAGE, octaves, 0, Encoder127, No", true, kPage, 1, 7, 4, 0, 0, 0, ""},
        {"1:200=FDN:Wet, normal, 0, Continuous7bit, No", true, -1, 1, 200, 1, 0, 2, 0, ""},
        {"1:-3=FDN:Wet, normal, 0, Continuous7bit, No", true, -1, 1, 253, 1, 0, 2, 0, ""},
        {"1:7=FEEDBACKNET:Wet, normal, 0, Continuous7bit, No", true, -1, 1, 7, 1, 0, 2, 0, ""},
        {"1:7=none, normal, 0, Continuous7bit, No //no parameter", true, -1, 1, 7, 1, 0, 2, 0, ""},
        {"1:7=\x01""FDN:Wet, normal, 0, Continuous7bit, No", true, -1, 1, 7, 1, 0, 2, 0, "Param starts non-ascii"},
        {"1:7=FDN:Wet, pageLeft, 3, Bogus, yes", true, kWet, 1, 7, 0, 3, 0, 0, ""},
        {"1:7=FDN:Wet, normal, 300, Encoder64, Yes", true, kWet, 1, 7, 1, 44, 1, 1, ""},
        {"1:7=XYZ:Wet, normal, 0, Continuous7bit, No", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"1:7=FDN:Nope, normal, 0, Continuous7bit, No", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"  garbage  ", false, 0, 0, 0, 0, 0, 0, 0, "Error: was not able to parse line: 'garbage'"},
        {"1:7=FDN:Wet, normal", false, 0, 0, 0, 0, 0, 0, 0, "was not able to parse"},
        {"// Global MidiCC Map", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    // The cases show how bytes wrap: controller -3 is stored as 253 and page 300 as 44. A
    // controller outside 0..127, such as 200, leaves the parameter at -1. "Wet Level" resolves by
    // long name. An unknown module is refused, but "FEEDBACKNET" is accepted with no parameter.
    // Mode and type names that are not recognised give 0, and only "Yes" sets pageOnly.
    for (const Case& c : cases) {
        MidiAssignEntry entry{};
        bool accepted = false;
        const std::string log = captureLog([&] { accepted = MidiAssignMap::parseLine(c.line, &entry, &provider); });
        EXPECT_EQ(accepted, c.accepted) << c.line;
        // An empty expected log means nothing at all may be logged, so refusing an unknown module
        // or parameter must stay silent.
        if (*c.log == '\0') {
            EXPECT_EQ(log, "") << c.line;
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.line << "\n" << log;
        }
        if (!c.accepted) continue;
        EXPECT_EQ(entry.parameter, c.parameter) << c.line;
        EXPECT_EQ(entry.channel, c.channel) << c.line;
        EXPECT_EQ(entry.controller, c.controller) << c.line;
        EXPECT_EQ(entry.mode, c.mode) << c.line;
        EXPECT_EQ(entry.page, c.page) << c.line;
        EXPECT_EQ(entry.controllerType, c.type) << c.line;
        EXPECT_EQ(entry.pageOnly, c.pageOnly) << c.line;
        // Every accepted line sets both flags to 1, whatever its fields are.
        EXPECT_EQ(entry.textFlag, 1);
        EXPECT_EQ(entry.addFlag, 1);
    }
}

TEST_F(MidiAssignMapTest, OverlongFieldsAreCutWithoutOverrun)
{
    const std::string name(400, 'x');
    MidiAssignEntry entry{};
    captureLog([&] {
        // The 400-character field has no module separator; the line is still accepted, with no
        // parameter.
        EXPECT_TRUE(MidiAssignMap::parseLine(("1:7=" + name + ", normal, 0, Encoder64, No").c_str(), &entry,
                                             &provider));
    });
    EXPECT_EQ(entry.parameter, -1);

    // File lines beyond 127 characters lose their rest; page names keep 23 characters.
    gs::test::writeFile(file, "Page1:" + std::string(200, 'N') + ", 0, 0, 0, 0\n"
                              "Page2:A page name of thirty chars, 1, 0, 0, 0\n"
                              "1:7=FDN:Wet, normal, 0, Encoder64, No //" + std::string(300, 'c') + "\n");
    MidiAssignMap map;
    // The first page line is cut at 127 characters, which loses its numeric fields, so only the
    // "Page2" line becomes a page.
    const std::string log = captureLog([&] { map.readFile(bp(file), &provider); });
    EXPECT_NE(log.find("2 results"), std::string::npos) << log;  // the cut page line lost its fields
    ASSERT_EQ(map.pageCount, 1);
    // 23 characters are kept: the 27-character name ends after "thirty c".
    EXPECT_STREQ(map.pages[0].name, "A page name of thirty c");
    EXPECT_EQ(map.pages[0].number, 2);
    ASSERT_EQ(map.entryCount, 1);
    // Only the overlong trailing comment is cut, so the entry still parses.
    EXPECT_EQ(map.entries[0].parameter, kWet);
}

TEST_F(MidiAssignMapTest, ReadingReplacesEntriesAndOnlyTheNamedPages)
{
    MidiAssignMap map;
    gs::test::writeFile(file, "// Global MidiCC Map\n\n\nPage1:Main Page, 0, 2, 0, 0\nPage2:Two, 1, 0, 0, 0\n"
                              "Page3:Three, 2, 0, 0, 0\n1:7=FDN:Wet, normal, 0, Encoder64, No\n");
    std::string log = captureLog([&] { map.readFile(bp(file), &provider); });
    EXPECT_NE(log.find("READING midiAssignFile"), std::string::npos);
    EXPECT_NE(log.find("PAGE!"), std::string::npos);
    EXPECT_NE(log.find("result: Page id 1, Main Page, 0, 2, 0, 0 "), std::string::npos);
    // Neither the comment header nor the empty lines reach the error path of the parser.
    EXPECT_EQ(log.find("was not able"), std::string::npos) << log;  // header and empty lines are silent
    EXPECT_EQ(map.pageCount, 3);
    // findPage searches by page number, not by index: number 2 is the second slot, and a number
    // that is not present gives null.
    EXPECT_EQ(map.findPage(2), &map.pages[1]);
    EXPECT_EQ(map.findPage(7), nullptr);
    // A marker value, used to show that reading new entries leaves the accumulator unchanged.
    map.entries[0].accumulator = 5;

    // Without page lines the pages stay; the entries are replaced, the accumulator kept.
    gs::test::writeFile(file, "2:8=FDN:FB, fine, 0, Encoder127, Yes\n3:9=FDN:FB, fine, 0, Encoder127, Yes\n");
    captureLog([&] { map.readFile(bp(file), &provider); });
    EXPECT_EQ(map.pageCount, 3);
    ASSERT_EQ(map.entryCount, 2);
    EXPECT_EQ(map.entries[0].parameter, kFeedback);
    EXPECT_EQ(map.entries[0].accumulator, 5);

    // A single page line makes the page count 1.
    gs::test::writeFile(file, "Page9:Nine, 0, 0, 0, 0\n");
    // Both the pages and the entries are replaced: one page with number 9 and no entries remain.
    captureLog([&] { map.readFile(bp(file), &provider); });
    EXPECT_EQ(map.pageCount, 1);
    EXPECT_EQ(map.pages[0].number, 9);
    EXPECT_EQ(map.entryCount, 0);
}

TEST_F(MidiAssignMapTest, MissingOrEmptyFileLeavesTheMap)
{
    MidiAssignMap map;
    append(map, makeEntry(1, 2, kWet, 1, 0, 2, 0));
    for (const bool create : {false, true}) {
        if (create) gs::test::writeFile(file, "");
        // A file that is missing and an empty file both log the same message and leave the
        // existing entry.
        const std::string log = captureLog([&] { map.readFile(bp(file), &provider); });
        EXPECT_NE(log.find("No midiassign-file"), std::string::npos) << log;
        EXPECT_EQ(map.entryCount, 1);
    }
    // A folder where the file should be is no file either.
    std::filesystem::create_directory(folder / "dir.txt");
    // A directory at the path is treated like a missing file.
    const std::string log = captureLog([&] { map.readFile(bp(folder / "dir.txt"), &provider); });
    EXPECT_NE(log.find("No midiassign-file"), std::string::npos);
    EXPECT_EQ(map.entryCount, 1);
}

TEST_F(MidiAssignMapTest, KeepsAtMost1023EntriesAnd127Pages)
{
    std::string text;
    for (int i = 0; i < 1100; ++i) text += "1:" + std::to_string(i % 128) + "=FDN:Wet, normal, 0, Encoder64, No\n";
    for (int i = 1; i <= 130; ++i) text += "Page" + std::to_string(i) + ":P, 0, 0, 0, 0\n";
    gs::test::writeFile(file, text);
    MidiAssignMap map;
    const std::string log = captureLog([&] { map.readFile(bp(file), &provider); });
    EXPECT_EQ(map.entryCount, 1023);
    // 1100 entry lines minus the 1023 kept ones gives 77 refusals, each logged once.
    EXPECT_EQ(countOf(log, "error: MidiAssignMap::setNumberOfMIDIassigns, number of assigns is limited to 1024"), 77u);
    EXPECT_EQ(map.pageCount, 127);
    EXPECT_EQ(map.pages[126].number, 127);
    // Pages 128 to 130 all land in the spare slot, and the last of them stays there.
    EXPECT_EQ(map.pages[127].number, 130);  // the uncounted spare slot takes the rest
}

TEST_F(MidiAssignMapTest, RemovingAnEntryKeepsTheRestContiguous)
{
    MidiAssignMap map;
    for (std::uint8_t i = 0; i < 4; ++i) append(map, makeEntry(1, i, kWet, 1, 0, 2, 0));
    // The later entries move down one place and the slot that is freed at the end is zeroed, so
    // entries[3] has controller 0 and parameter 0.
    map.removeEntry(1);
    ASSERT_EQ(map.entryCount, 3);
    EXPECT_EQ(map.entries[0].controller, 0);
    EXPECT_EQ(map.entries[1].controller, 2);
    EXPECT_EQ(map.entries[2].controller, 3);
    EXPECT_EQ(map.entries[3].controller, 0);
    EXPECT_EQ(map.entries[3].parameter, 0);
    // Index 3 equals the count and -1 is negative; both are ignored and the count stays 3.
    map.removeEntry(3);  // outside the count
    map.removeEntry(-1);
    EXPECT_EQ(map.entryCount, 3);
}

TEST_F(MidiAssignMapTest, AFailedWriteKeepsTheOldFileAndTheCounter)
{
    MidiAssignMap map;
    append(map, makeEntry(1, 2, kWet, 1, 0, 2, 0));
    const std::filesystem::path blocked = folder / "blocked.txt";
    std::filesystem::create_directory(blocked);
    const std::int32_t counter = MidiAssignMap::writeCounter();
    // A directory at the target path makes opening fail: writeFile logs, the counter stays the
    // same, and the directory remains.
    const std::string log = captureLog([&] { map.writeFile(bp(blocked), &provider); });
    EXPECT_NE(log.find("Can't open midiAssignFile for writing"), std::string::npos) << log;
    EXPECT_EQ(MidiAssignMap::writeCounter(), counter);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));

    // No temporary file is left beside a replaced one.
    gs::test::writeFile(file, "old");
    captureLog([&] { map.writeFile(bp(file), &provider); });
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Only blocked.txt and the file remain, so no temporary file is left in the folder after
    // replacing.
    EXPECT_EQ(names.size(), 2u);
    // rfind with position 0 works as a starts-with check on the new content.
    EXPECT_EQ(gs::test::readFile(file).rfind("// Global MidiCC Map\n\n\n1:2=FDN:Wet", 0), 0u);
}

TEST_F(MidiAssignMapTest, AReaderNeverSeesAPartialFileWhileAnotherThreadWrites)
{
    // The writer alternates between a short and a long map; whatever the reader finds, as
    // bytes or through readFile, is one of the two complete files.
    MidiAssignMap small;
    append(small, makeEntry(1, 2, kWet, 1, 0, 2, 0));
    MidiAssignMap large;
    for (int i = 0; i < 600; ++i) {
        append(large, makeEntry(1, static_cast<std::uint8_t>(i % 128), kFeedback, 3, 0, 1, 1));
    }
    std::string smallText;
    std::string largeText;
    // The exact bytes of both files are recorded first, so that any other content seen later
    // counts as partial.
    captureLog([&] {
        small.writeFile(bp(file), &provider);
        smallText = gs::test::readFile(file);
        large.writeFile(bp(file), &provider);
        largeText = gs::test::readFile(file);
    });
    ASSERT_LT(smallText.size(), largeText.size());

    constexpr int kRounds = 200;
    const std::int32_t counter = MidiAssignMap::writeCounter();
    int partialTexts = 0;
    int partialMaps = 0;
    captureLog([&] {
        std::thread writer([&] {
            // Even rounds write the short map and odd rounds the long one; round 199 is odd, so
            // the file ends as largeText.
            for (int i = 0; i < kRounds; ++i) (i % 2 == 0 ? small : large).writeFile(bp(file), &provider);
        });
        MidiAssignMap back;
        for (int i = 0; i < kRounds; ++i) {
            const std::string text = gs::test::readFile(file);
            if (text != smallText && text != largeText) ++partialTexts;
            back.readFile(bp(file), &provider);
            // Any entry count other than 1 or 600 means readFile took in a file that was only
            // partly written.
            if (back.entryCount != 1 && back.entryCount != 600) ++partialMaps;
        }
        writer.join();
    });
    EXPECT_EQ(partialTexts, 0);
    EXPECT_EQ(partialMaps, 0);
    // Each of the 200 writes succeeded and advanced the counter once.
    EXPECT_EQ(MidiAssignMap::writeCounter(), counter + kRounds);
    EXPECT_EQ(gs::test::readFile(file), largeText);
    // Only the target file is left, with no temporary files from the 200 writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(MidiAssignMapTest, FilePathIsInTheMakersSupportFolder)
{
    std::optional<boost::filesystem::path> path;
    // The path is built from XDG_DATA_HOME, the maker folder, and a file named
    // com.maker.module.midiassign.txt.
    captureLog([&] { path = MidiAssignMap::getFilePath("nolt", "Quorivane", "Quorivane"); });
    ASSERT_TRUE(path.has_value());
    const std::filesystem::path expected =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "nolt" / "com.nolt.Quorivane.midiassign.txt";
    EXPECT_EQ(path->string(), expected.string());
    // The maker folder must not exist afterwards, because looking up the path must not create it.
    EXPECT_FALSE(std::filesystem::exists(expected.parent_path())) << "looked up, not created";

    // The module name, not the product name, names the file.
    captureLog([&] { path = MidiAssignMap::getFilePath("nolt", "Quorivane", "Other"); });
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->filename().string(), "com.nolt.Other.midiassign.txt");

    // A file where the maker's folder should be: no path.
    std::filesystem::create_directories(std::getenv("XDG_DATA_HOME"));
    // A regular file named after the maker sits where the maker's folder would go, so no usable
    // path exists and the result is empty.
    gs::test::writeFile(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "blocker", "x");
    captureLog([&] { path = MidiAssignMap::getFilePath("blocker", "Quorivane", "Quorivane"); });
    EXPECT_FALSE(path.has_value());
}

}  // namespace
