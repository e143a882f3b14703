// What an engine reads at start-up and writes when its MIDI settings change: the published
// order from the published-parameter list, the MIDI assignment file, "default.qvp", the
// preferences applied to the engine, and the MIDI bank cache. The test engine's product has
// a plug-in id and module name of its own; every test makes and drops its own instances, so
// each first engine of the id builds the published order again.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/GlimmersetFrame/LearnedAssignment.h"

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;

// Plug-in id that every StartupEngine sets in its constructor; the plain TestEngine in
// TheDefaultProductLoadsAndStoresNothing runs without it.
constexpr std::uint32_t kStartupID = 0x74535450u;  // 'tSTP'

// Resolves the support folder of the given type under the "nolt"/"Startup" names. The tests pass
// domain 1 for the machine's folders and 0 for the user's. The result is an empty path when the
// lookup fails, so a file name appended to it becomes a relative path.
std::filesystem::path folderOf(SDirectoryType type, int domain)
{
    const SFolderNames names{"nolt", "Startup", "Startup"};
    // CreateMissing makes the folder exist before a test writes into it.
    // AnEmptyListOrNoFolderKeepsTheOwnOrder defeats this by putting a plain file where the folder
    // belongs.
    const auto folder = SFindPluginDirectory(type, domain, &names, SDirectoryMode::CreateMissing);
    return folder ? std::filesystem::path(folder->string()) : std::filesystem::path();
}

// The published-parameter list in the machine's maker folder. SetUp deletes it to take the own
// order and TearDown deletes it again, so a list written by one test never reaches the next.
std::filesystem::path publishedList()
{
    return folderOf(SDirectoryType::MakerSupport, 1) / "com.nolt.Startup.publicparams.txt";
}

// The test engine under the product name "Startup", recording the presets it is asked to load.
class StartupEngine : public gs::test::TestEngine {
public:
    // The id and names must be set before engage(), which is when the published list, the MIDI
    // assignments and the preferences are read.
    StartupEngine()
    {
        setPluginID(kStartupID);
        GS_STD::sprintf(description.main, "%s", "Startup");
        GS_STD::sprintf(description.sub, "%s", "Startup");
    }
    // Records the request instead of reading the file. The name gets " with directives" when the
    // parameter manager allows directives at the moment of the call. The first meta buffer is
    // overwritten with "Author" so a test can check that the engine clears it afterwards.
    bool loadPreset(const boost::filesystem::path& file) override
    {
        presets.push_back(file.filename().string() + (getParaMan()->directivesAllowed ? " with directives" : ""));
        if (getParaMan()->metaBuffers[0] != nullptr) std::strcpy(getParaMan()->metaBuffers[0], "Author");
        return true;
    }
    // Counted so a test can check that engaging reloads the state exactly once per instance.
    void reloadState() override { ++reloads; }

    std::vector<std::string> presets;
    std::int32_t reloads = 0;
};

// An engine together with everything logged while it was built and engaged.
struct Engaged {
    std::unique_ptr<StartupEngine> engine;
    std::string log;
};

// Builds and engages inside captureLog so the start-up log lines can be searched. The engine comes
// back still engaged; its teardown output lands in the test's log unless the caller resets it
// inside captureLog.
Engaged engageStartup()
{
    Engaged engaged;
    engaged.log = captureLog([&] {
        engaged.engine = std::make_unique<StartupEngine>();
        engaged.engine->engage();
    });
    return engaged;
}

// The table is reached through the instance record, which ASecondInstanceSharesWhatTheFirstLoaded
// shows is shared by engines of the same id. The record's untyped field is cast to
// CustomParamTable.
const CustomParamTable& tableOf(GS_AudioMan& engine)
{
    return *static_cast<const CustomParamTable*>(engine.getInstanceRec()->customParamTable);
}

// "<module short ID>:<short name>" of the parameter at automation index `index` before any list
// reorders them.
std::vector<std::string> ownOrder()
{
    // With no list, no slot is moved, so entry j names the parameter at automation index j.
    std::filesystem::remove(publishedList());
    Engaged engaged = engageStartup();
    std::vector<std::string> names;
    const CustomParamTable& table = tableOf(*engaged.engine);
    for (std::int32_t j = 0; j < table.count; ++j) names.emplace_back(table.entries[j].moduleParameter);
    // The reset happens inside captureLog to keep teardown output quiet, and it frees the id so
    // the test's own engine is again the first one.
    captureLog([&] { engaged.engine.reset(); });
    return names;
}

// The automation index shown at each slot.
std::vector<std::int32_t> slots(const CustomParamTable& table)
{
    // Copies the count entries of slotToParameter so whole orders can be compared with one
    // EXPECT_EQ.
    return std::vector<std::int32_t>(table.slotToParameter, table.slotToParameter + table.count);
}

// The order of a table no list has moved; identity(3) is {0, 1, 2}.
std::vector<std::int32_t> identity(std::int32_t n)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j) order[static_cast<std::size_t>(j)] = j;
    return order;
}

class StartupFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Taken fresh for each test, so the names written into list lines are ones the engine
        // really publishes.
        order = ownOrder();
        // The tests use order[0] to order[2], so at least three entries are needed.
        ASSERT_GE(order.size(), 3u) << "the test engine publishes at least three parameters";
    }
    void TearDown() override { std::filesystem::remove(publishedList()); }

    std::vector<std::string> order;
};

TEST_F(StartupFilesTest, WithoutAListEverySlotShowsItsOwnParameter)
{
    Engaged engaged = engageStartup();
    const CustomParamTable& table = tableOf(*engaged.engine);
    // Slot j shows automation index j for every slot.
    EXPECT_EQ(slots(table), identity(table.count));
    // The table covers exactly the parameters that getNumParametersOfKind(1) counts.
    EXPECT_EQ(table.count, engaged.engine->getNumParametersOfKind(1));
    // The cross reference is still built without a list; it just sorts nothing.
    EXPECT_NE(engaged.log.find("CustomParamTable::createCrossReference sorted 0 automatable parameters"),
              std::string::npos);
    EXPECT_NE(engaged.log.find("publicparams path: "), std::string::npos);
    // This line only appears when a list file is actually read.
    EXPECT_EQ(engaged.log.find("LOADING CUSTOM PARAMS"), std::string::npos);
    for (std::int32_t j = 0; j < table.count; ++j) {
        // The host-facing index of a slot is the parameter id held at that slot.
        EXPECT_EQ(engaged.engine->mapParameterIndex(j), table.slotToId[j]);
        EXPECT_EQ(table.entries[j].displayName[0], '\0');  // no long name is cut to a display name
    }
}

TEST_F(StartupFilesTest, ALineMovesItsParameterAndTheOthersFillTheRest)
{
    // A list line is "<slot>:<module short ID>:<short name> \"<display name>\"". Moving order[2]
    // to slot 0 pushes indices 0 and 1 to slots 1 and 2 in their own order, and every later slot
    // is untouched: {2, 0, 1, 3, ...}.
    gs::test::writeFile(publishedList(), "0:" + order[2] + " \"Level\"\n");
    Engaged engaged = engageStartup();
    const CustomParamTable& table = tableOf(*engaged.engine);
    std::vector<std::int32_t> expected = identity(table.count);
    expected[0] = 2;
    expected[1] = 0;
    expected[2] = 1;
    EXPECT_EQ(slots(table), expected);
    EXPECT_NE(engaged.log.find("LOADING CUSTOM PARAMS"), std::string::npos);
    // The log reports three parameters sorted, although the list names only one of them.
    EXPECT_NE(engaged.log.find("CustomParamTable::createCrossReference sorted 3 automatable parameters"),
              std::string::npos);
    // Hosts see the moved parameter at slot 0 under its display name.
    const GS_parameter* first = engaged.engine->getParamInfo(0, true);
    // With its second argument true, getParamInfo answers the parameter shown at the slot, which
    // carries the list's display name.
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->longName, "Level");
    EXPECT_EQ(first->ParamID, table.slotToId[0]);
    // Entries stay in automation order; only the slot mapping is permuted.
    EXPECT_EQ(table.entries[2].moduleParameter, order[2]);
}

// Guards the list lines that are warned about or skipped: the table stays a permutation
// (every slot shows one parameter, no parameter shows twice).
TEST_F(StartupFilesTest, FaultyLinesAreLoggedAndTheSlotsStayFilled)
{
    // The cases, in order. Two lines for slot 0: the second is warned about and ignored, so
    // order[2] keeps slot 0. A non-automatable parameter: warned, nothing moves. Slot 99, past the
    // table: warned, nothing moves. A first line for slot 1: warned, yet applied, with index 1
    // filling slot 0. One parameter named twice: the second line is ignored. Finally an unknown
    // name, a non-numeric slot, a line without a display name and a long module name: no log line
    // is checked and nothing moves.
    const struct {
        std::string list;
        std::vector<std::string> logs;
        std::vector<std::pair<std::int32_t, std::int32_t>> placed;  // slot -> automation index
    } cases[] = {
        {"0:" + order[2] + " \"a\"\n0:" + order[1] + " \"b\"\n",
         {"WARNING(CustomParamTable::createCrossReference): Out Of order: Param 0 after 0",
          "WARNING(CustomParamTable::createCrossReference): double assignemnt to Param 0 - ignored"},
         {{0, 2}, {1, 0}, {2, 1}}},
        {"0:Test:Meter \"m\"\n",
         {"WARNING(CustomParamTable::createCrossReference): non-automatable parameter Test Meter can not be "
          "assigned automation slot"},
         {{0, 0}, {1, 1}}},
        {"99:" + order[1] + " \"x\"\n",
         {"WARNING(CustomParamTable::createCrossReference): Out Of order: Param 99 after -1"},
         {{0, 0}, {1, 1}}},
        {"1:" + order[0] + " \"late\"\n",
         {"WARNING(CustomParamTable::createCrossReference): Out Of order: Param 1 after -1"},
         {{1, 0}, {0, 1}, {2, 2}}},
        {"0:" + order[1] + " \"a\"\n1:" + order[1] + " \"b\"\n",
         {"already has slot 0 - ignored"},
         {{0, 1}, {1, 0}, {2, 2}}},
        {"0:Test:Nope \"x\"\nzero:" + order[1] +
             " \"x\"\n0:" + order[1] + "\n0:LongModuleName:X \"x\"\n",
         {},
         {{0, 0}, {1, 1}, {2, 2}}},
    };
    for (const auto& c : cases) {
        gs::test::writeFile(publishedList(), c.list);
        Engaged engaged = engageStartup();
        const CustomParamTable& table = tableOf(*engaged.engine);
        // Each expected log line is searched for separately, so the lines may come in any order
        // and other lines may be logged too.
        for (const std::string& line : c.logs) EXPECT_NE(engaged.log.find(line), std::string::npos) << c.list;
        for (const auto& [slot, index] : c.placed) EXPECT_EQ(table.slotToParameter[slot], index) << c.list;
        // Sorted, the slots must equal 0..count-1, which proves that no slot is left empty and no
        // index appears twice.
        std::vector<std::int32_t> shown = slots(table);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, identity(table.count)) << c.list;
        // Dropped inside the loop so the next case's engine is again the first of its id and reads
        // the newly written list.
        captureLog([&] { engaged.engine.reset(); });
    }
}

TEST_F(StartupFilesTest, DisplayNamesAreCut)
{
    // A 30-character display name, longer than either field keeps.
    gs::test::writeFile(publishedList(), "0:" + order[0] + " \"" + std::string(30, 'd') + "\"\n");
    Engaged engaged = engageStartup();
    const CustomParamTable& table = tableOf(*engaged.engine);
    // The table keeps 23 characters of the display name, while the longName handed to hosts keeps
    // 22.
    EXPECT_EQ(std::string(table.entries[0].displayName), std::string(23, 'd'));
    EXPECT_EQ(std::string(engaged.engine->getParamInfo(0, true)->longName), std::string(22, 'd'));
}

TEST_F(StartupFilesTest, AnEmptyListOrNoFolderKeepsTheOwnOrder)
{
    // An empty file is treated as a list that cannot be loaded and is logged as an error, not as
    // an empty list.
    gs::test::writeFile(publishedList(), "");
    Engaged empty = engageStartup();
    EXPECT_NE(empty.log.find("Error(CustomParamTable::createCrossReference): Can't load Published"), std::string::npos);
    EXPECT_EQ(slots(tableOf(*empty.engine)), identity(tableOf(*empty.engine).count));
    captureLog([&] { empty.engine.reset(); });

    // A file where the machine's maker folder belongs.
    const std::filesystem::path maker = folderOf(SDirectoryType::MakerSupport, 1);
    // A plain file in place of the folder makes the lookup fail even with CreateMissing.
    std::filesystem::remove_all(maker);
    gs::test::writeFile(maker, "not a folder");
    Engaged noFolder = engageStartup();
    // Removed right after engaging, so later tests can create the real folder again.
    std::filesystem::remove(maker);
    EXPECT_NE(noFolder.log.find("Error(CustomParamTable::createCrossReference): Could not get App Support Dir."),
              std::string::npos);
    EXPECT_EQ(slots(tableOf(*noFolder.engine)), identity(tableOf(*noFolder.engine).count));
}

TEST_F(StartupFilesTest, ASecondInstanceSharesWhatTheFirstLoaded)
{
    // default.qvp is looked up in the machine's product presets folder.
    const std::filesystem::path presets = folderOf(SDirectoryType::ProductPresets, 1);
    gs::test::writeFile(presets / "default.qvp", "#GS=Startup\n");
    Engaged first = engageStartup();
    Engaged second = engageStartup();
    // Removed after both engages; the third engine below then finds no file.
    std::filesystem::remove(presets / "default.qvp");

    // Both instances point at one table, which the first instance built.
    EXPECT_EQ(first.engine->getInstanceRec()->customParamTable, second.engine->getInstanceRec()->customParamTable);
    EXPECT_NE(first.log.find("getMidiAssignPath(): '"), std::string::npos);
    EXPECT_NE(first.log.find("READING midiAssignFile"), std::string::npos);
    // The second instance reads the preferences but neither the MIDI assignment file nor the
    // published list.
    EXPECT_NE(second.log.find("loadPreferences() - Startup"), std::string::npos);
    EXPECT_EQ(second.log.find("getMidiAssignPath()"), std::string::npos);
    EXPECT_EQ(second.log.find("READING midiAssignFile"), std::string::npos);
    EXPECT_EQ(second.log.find("createCrossReference"), std::string::npos);
    for (StartupEngine* engine : {first.engine.get(), second.engine.get()}) {
        // Each instance loads default.qvp with directives allowed. Afterwards directives are
        // switched off, the meta buffer that loadPreset filled is empty again, and the state has
        // been reloaded exactly once.
        EXPECT_EQ(engine->presets, std::vector<std::string>{"default.qvp with directives"});
        EXPECT_FALSE(engine->getParaMan()->directivesAllowed);
        EXPECT_STREQ(engine->getParaMan()->metaBuffers[0], "");
        EXPECT_EQ(engine->reloads, 1);
        EXPECT_EQ(engine->getEngineOption(1), 1);
        EXPECT_EQ(engine->getEngineOption(4), 1);
    }
    EXPECT_NE(first.engine->getInstanceRec()->preferences->getMidiAssignMap(), nullptr);

    // Without "default.qvp" nothing is loaded.
    Engaged third = engageStartup();
    EXPECT_TRUE(third.engine->presets.empty());
}

TEST(StartupFiles, TheDefaultProductLoadsAndStoresNothing)
{
    // The default product: no plug-in id is set, so the engine gets no instance record and none of
    // the product's files are touched.
    gs::test::TestEngine engine;
    const std::string log = captureLog([&] {
        engine.engage();
        engine.loadPreferences();
        engine.storeMidiSettings();
    });
    EXPECT_EQ(log.find("loadPreferences()"), std::string::npos);
    EXPECT_EQ(log.find("midiBankCache"), std::string::npos);
    EXPECT_EQ(engine.getInstanceRec(), nullptr);
    EXPECT_EQ(engine.getPreference("SmoothMidiCtrls"), nullptr);
}

// --- storing the MIDI settings ---------------------------------------------------------------

std::vector<std::string> takeAll(GS_InterComObject& queue)
{
    // Drains the transmit queue while holding the InterCom mutex and reads each slot as a
    // zero-terminated text. It stops at the first null slot.
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
    // The texts are copied into strings before the lock is released.
    while (const void* slot = queue.getParameterData(GS_InterComObject::kParamTransmit)) {
        taken.emplace_back(static_cast<const char*>(slot));
    }
    return taken;
}

// The bank cache lives in the user's presets folder: the machine's folders are read-only.
std::filesystem::path bankCache()
{
    // Resolved in domain 0, the user's, through folderOf.
    return folderOf(SDirectoryType::ProductPresets, 0) / kMidiProgramsFolderName / "Midi.Bank.Cache.txt";
}

TEST(StartupFiles, StoringMidiSettingsWritesTheBankCacheAndOnlyChangedFiles)
{
    Engaged engaged = engageStartup();
    StartupEngine& engine = *engaged.engine;
    gs::test::HostNotifications notifications;
    engine.setHostCallback(&gs::test::HostNotifications::record, &notifications);
    auto& queue = *static_cast<GS_InterComObject*>(GS_EngineParts::record(engine).interCom);
    // Throws away the messages queued while engaging, so only those from storeMidiSettings are
    // compared below.
    takeAll(queue);

    const std::filesystem::path banks = gs::test::makeTempDir("banks");
    const std::filesystem::path full = banks / "Strings";
    std::filesystem::create_directories(full / "sub");
    // Six files and a sub folder; the cache line below expects a count of 5 for this bank.
    for (const char* name : {"a.qvp", "b.qvp", "c.fxp", "d.qvp", "e.txt", ".hidden"}) gs::test::writeFile(full / name, "x");
    // A missing folder comes first and the real one has a trailing slash. Only the real folder
    // appears in the cache, as Bank 0, named "Strings" despite the slash.
    engine.getInstanceRec()->bankFolders = {(banks / "Missing").string(), full.string() + "/"};

    const std::filesystem::path machineFolder = folderOf(SDirectoryType::MidiPrograms, 1);
    // Deleted first so the check below shows that storing does not create it.
    std::filesystem::remove_all(machineFolder);
    // The message texts below carry this counter, and it grows only when the assignment file is
    // written.
    const std::int32_t counter = MidiAssignMap::writeCounter();
    std::string log = captureLog([&] { engine.storeMidiSettings(); });
    EXPECT_NE(log.find("WRITING midiBankCache"), std::string::npos);
    EXPECT_EQ(gs::test::readFile(bankCache()),
              "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\nBank 0: Strings (5)\n");
    EXPECT_FALSE(std::filesystem::exists(machineFolder)) << "the machine's folders are never created";

    // The assignments did not change since they were read: their file is not written.
    EXPECT_EQ(MidiAssignMap::writeCounter(), counter);
    EXPECT_FALSE(std::filesystem::exists(folderOf(SDirectoryType::MakerSupport, 0) / "com.nolt.Startup.midiassign.txt"));
    const std::string n = std::to_string(counter);
    // One change message is sent to each of three receivers, each carrying the unchanged counter.
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{
                                  "\\@Preferences\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n,
                                  "\\@MidiLearnPane\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n,
                                  "\\@MidiAssignMenu\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n,
                              }));
    // Exactly one host callback is recorded.
    EXPECT_EQ(notifications.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{8, 0}}));

    // Nothing changed since: nothing is written again.
    const auto written = std::filesystem::last_write_time(bankCache());
    log = captureLog([&] { engine.storeMidiSettings(); });
    EXPECT_EQ(log.find("WRITING midiBankCache"), std::string::npos) << log;
    EXPECT_EQ(std::filesystem::last_write_time(bankCache()), written);

    // A learned assignment is a change: the assignment file is written.
    gs::test::learnAssignment(engine, 7);
    captureLog([&] { engine.storeMidiSettings(); });
    // The counter rises by one for one written assignment file.
    EXPECT_EQ(MidiAssignMap::writeCounter(), counter + 1);
    EXPECT_TRUE(std::filesystem::exists(folderOf(SDirectoryType::MakerSupport, 0) / "com.nolt.Startup.midiassign.txt"));
}

TEST(StartupFiles, ABankCacheThatCannotBeWrittenIsLogged)
{
    Engaged engaged = engageStartup();
    const std::filesystem::path cache = bankCache();
    // A folder in the cache's place makes the cache impossible to open for writing.
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const std::string log = captureLog([&] { engaged.engine->storeMidiSettings(); });
    EXPECT_NE(log.find("Can't open midiBankCacheFile for writing"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(cache));
    // The presets' MIDI folder holds only that folder, so a failed write leaves no file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache.parent_path()), {}), 1) << "no temporary file left";
    std::filesystem::remove_all(cache);
}

}  // namespace
