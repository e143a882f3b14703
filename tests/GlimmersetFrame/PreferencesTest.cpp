// The audio preferences: the editor's records, the value classes, the shared preferences
// object of a product, the extractor that the preferences file fills, the engine's
// setPreference/getPreference and the MIDI assignment messages to "Preferences". What depends
// on being the first instance in a process runs in child processes; their report on standard
// output is compared as a whole.

#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/GlimmersetFrame/PreferencesProduct.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/TestViewInterface.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::describe;
using gs::test::makerFolder;

// Returns the current value name of one preference in a value list. Gives "null" when get yields
// no value; find returns -1 for a key the list lacks.
std::string valueOf(const AudioPrefValues& values, const char* key)
{
    const AudioPrefEnum* value = values.get(values.find(key));
    return value != nullptr ? value->getName() : "null";
}

// Same lookup through the engine's getPreference. It gives "null" for a key the product's
// preferences don't hold, or when the engine has no preferences at all.
std::string valueOf(GS_AudioMan& engine, const char* key)
{
    const AudioPrefEnum* value = engine.getPreference(key);
    return value != nullptr ? value->getName() : "null";
}

// Returns the keys in list order, so tests check both which values a product gets and their order.
std::vector<std::string> keysOf(const AudioPrefValues& values)
{
    std::vector<std::string> keys;
    for (std::int32_t i = 0; i < values.count; ++i) keys.emplace_back(values.get(i)->getKey());
    return keys;
}

// --- records and value classes ---------------------------------------------------------------

TEST(AudioPreferenceRecords, TheEditorsTableOfAudioPreferences)
{
    // Points into the editor's table; the last check shows that repeated calls return the same
    // address.
    const PreferenceRecord* records = audioPreferenceRecords();
    // The controller names used as options. Entry n names controller n, as entries 2 and 11 show.
    const std::vector<FixedString32> controllers = makeMidiControllerNameList();
    // Sized by kAudioPreferenceRecordCount, so rows and records are compared index by index.
    const struct {
        const char* key;
        std::string defaultValue;
        std::int32_t optionCount;
        std::uint8_t flag;
        const char* firstOption;
    } rows[kAudioPreferenceRecordCount] = {
        {"BaseLatencyBuffer16", "YES", 2, 1, "NO"},
        {"SmoothMidiCtrls", "LIGHT", 3, 1, "OFF"},
        {"Control A Default", controllers[2].c_str(), static_cast<std::int32_t>(controllers.size()), 1, "None"},
        {"Control B Default", controllers[11].c_str(), static_cast<std::int32_t>(controllers.size()), 1, "None"},
        {"NKS Colour Fit", "NO", 2, 1, "NO"},
        {"XY Auto Setup", "if empty", 3, 1, "never"},
        {"NKS Auto Map", "NO", 2, 1, "NO"},
        {"Auto Tag Features", "never", 3, 1, "never"},
        {"Number Of Threads", "4", 7, 0, "2"},
        {"SequencerAutoRoot", "YES", 2, 1, "NO"},
        {"HQ Default", "NO", 2, 1, "NO"},
        {"Sleepy Default", "NO", 2, 1, "NO"},
    };
    EXPECT_EQ(controllers[2].c_str(), std::string("CC 2 Breath"));
    EXPECT_EQ(controllers[11].c_str(), std::string("CC 11 Expression"));
    // Every record shares group AudioPrefs, id 0 and scope 3. Only Number Of Threads has flag 0.
    for (std::int32_t i = 0; i < kAudioPreferenceRecordCount; ++i) {
        const PreferenceRecord& record = records[i];
        EXPECT_STREQ(record.group, "AudioPrefs");
        EXPECT_STREQ(record.key, rows[i].key);
        EXPECT_EQ(record.defaultValue, rows[i].defaultValue) << rows[i].key;
        EXPECT_EQ(record.id, 0);
        EXPECT_EQ(record.scope, 3);
        EXPECT_EQ(record.flag, rows[i].flag) << rows[i].key;
        // ASSERT, so a count mismatch stops the test before options[0] is read.
        ASSERT_EQ(record.optionCount, rows[i].optionCount) << rows[i].key;
        EXPECT_STREQ(record.options[0].c_str(), rows[i].firstOption) << rows[i].key;
    }
    EXPECT_EQ(audioPreferenceRecords(), records);
}

TEST(AudioPreferences, ValuesOfAnEffectAndOfAnInstrument)
{
    GS_PreferencesAudio* effect = nullptr;
    // join creates the shared object for a new module name and logs its creation; a later join
    // with the same name returns the same pointer.
    const std::string log = captureLog([&] { effect = GS_PreferencesAudio::join(describe("ValueEffect")); });
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(log.find("new instance of  GS_PreferencesAudio created for ValueEffect # "), std::string::npos);
    EXPECT_STREQ(effect->getName(), "Preferences");
    // An effect gets three values, including RT Latency Compensation, which is not in the editor's
    // table. It lacks the controller defaults.
    EXPECT_EQ(keysOf(effect->values),
              (std::vector<std::string>{"SmoothMidiCtrls", "BaseLatencyBuffer16", "RT Latency Compensation"}));
    EXPECT_EQ(valueOf(effect->values, "SmoothMidiCtrls"), "LIGHT");
    EXPECT_EQ(valueOf(effect->values, "BaseLatencyBuffer16"), "YES");
    EXPECT_EQ(valueOf(effect->values, "RT Latency Compensation"), "NO");
    EXPECT_EQ(effect->values.find("Control A Default"), -1);
    EXPECT_EQ(GS_PreferencesAudio::join(describe("ValueEffect")), effect);  // found by module name

    GS_PreferencesAudio* instrument = nullptr;
    // With mod sources and synth set, the list swaps RT Latency Compensation for the two
    // controller defaults.
    captureLog([&] { instrument = GS_PreferencesAudio::join(describe("ValueSynth", true, true)); });
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(keysOf(instrument->values), (std::vector<std::string>{"SmoothMidiCtrls", "BaseLatencyBuffer16",
                                                                     "Control A Default", "Control B Default"}));
    const AudioPrefEnum* controlA = instrument->values.get(2);
    const AudioPrefEnum* controlB = instrument->values.get(3);
    EXPECT_EQ(controlA->getName(), "CC 2 Breath");
    // A controller value's index is its controller number, so the defaults CC 2 Breath and CC 11
    // Expression sit at 2 and 11.
    EXPECT_EQ(controlA->index, 2);
    EXPECT_EQ(controlB->getName(), "CC 11 Expression");
    EXPECT_EQ(controlB->index, 11);
}

// Guards member lookup: exact names only, within the value's own class.
TEST(AudioPreferences, MembersAreFoundByTheirExactName)
{
    GS_PreferencesAudio* preferences = nullptr;
    // Mod sources alone, with synth off, already give the controller values, so index 2 is Control
    // A Default.
    captureLog([&] { preferences = GS_PreferencesAudio::join(describe("MemberLookup", true)); });
    ASSERT_NE(preferences, nullptr);
    AudioPrefEnum* smoothing = preferences->values.get(0);
    AudioPrefEnum* controlA = preferences->values.get(2);
    const std::vector<FixedString32> controllers = makeMidiControllerNameList();
    const struct {
        AudioPrefEnum* value;
        const char* text;
        std::int32_t index;  // -1: not found
    } cases[] = {
        {smoothing, "OFF", 0}, {smoothing, "SMOOTH", 2}, {smoothing, "smooth", -1}, {smoothing, "SMOOT", -1},
        {smoothing, "SMOOTHER", -1}, {smoothing, "YES", -1}, {smoothing, nullptr, -1},
        {controlA, "none", 0}, {controlA, "None", -1}, {controlA, "CC 2 Breath", 2},
        {controlA, controllers[64].c_str(), 64},
    };
    // Lookup is case-sensitive and whole-word: "SMOOT", "SMOOTHER", "smooth" and null all fail.
    // The controller list's first member is "none", unlike the table's "None".
    for (const auto& c : cases) {
        const AudioPrefEnum* member = c.value->findMember(c.text);
        EXPECT_EQ(member != nullptr ? member->index : -1, c.index) << (c.text != nullptr ? c.text : "null");
        if (member != nullptr) {
            // A found member carries the same key as the value it was asked from.
            EXPECT_STREQ(member->getKey(), c.value->getKey());
        }
    }
    // The members of a controller list know the whole list, whichever of them is asked.
    AudioPrefEnum* volume = controlA->findMember(controllers[7].c_str());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->findMember("CC 2 Breath"), controlA);
    // The SmartEnum lookup reaches the same members.
    EXPECT_EQ(smoothing->find("OFF"), smoothing->findMember("OFF"));
    // Smoothing drives engine option 4 and latency drives option 1, while a controller value
    // drives none (-1). The product scenario reads these options back through getEngineOption.
    EXPECT_EQ(smoothing->getEngineOption(), 4);
    EXPECT_EQ(preferences->values.get(1)->getEngineOption(), 1);
    EXPECT_EQ(controlA->getEngineOption(), -1);
}

// Guards what the extractor takes from the preferences file.
TEST(AudioPreferences, TheExtractorTakesScopeThreeValues)
{
    GS_PreferencesAudio* preferences = nullptr;
    captureLog([&] { preferences = GS_PreferencesAudio::join(describe("ExtractorTest")); });
    ASSERT_NE(preferences, nullptr);
    const struct {
        const char* group;
        const char* key;
        const char* value;
        std::int32_t scope;
        const char* expectedSmoothing;
        const char* expectedLatency;
        std::vector<std::string> logs;
    } cases[] = {
        {"AudioPrefs", "SmoothMidiCtrls", "OFF", 3, "OFF", "YES", {}},
        {"All", "SmoothMidiCtrls", "SMOOTH", 0, "OFF", "YES", {}},
        {"AudioPrefs", "SmoothMidiCtrls", "smooth", 3, "OFF", "YES",
         {"Warning! AudioPreferenceExtractor::setPreference didn't find matching preference value for \"smooth\"",
          "Warning! AudioPreferenceExtractor::setPreference didn't find matching preference for \"SmoothMidiCtrls\""}},
        {"AudioPrefs", "HQ Default", "YES", 3, "OFF", "YES",
         {"Warning! AudioPreferenceExtractor::setPreference didn't find matching preference for \"HQ Default\""}},
        {"Other", "BaseLatencyBuffer16", "NO", 3, "OFF", "NO", {}},  // the group is not compared
    };
    // The extractor writes straight into the shared list, so the cases build on each other. After
    // the first row, smoothing stays OFF in every later expectation.
    AudioPreferenceExtractor extractor(&preferences->values);
    for (const auto& c : cases) {
        // Only scope 3 is applied, so the All row with scope 0 changes nothing. The group is never
        // compared, so the Other row still sets latency to NO.
        const std::string log = captureLog([&] { extractor.setPreference(c.group, c.key, c.value, 0, c.scope, false); });
        EXPECT_EQ(valueOf(preferences->values, "SmoothMidiCtrls"), c.expectedSmoothing) << c.key << "=" << c.value;
        EXPECT_EQ(valueOf(preferences->values, "BaseLatencyBuffer16"), c.expectedLatency) << c.key << "=" << c.value;
        // An unknown value logs both the value and the key warning. A key the effect doesn't hold
        // logs only the key warning.
        for (const std::string& line : c.logs) EXPECT_NE(log.find(line), std::string::npos) << log;
        if (c.logs.empty()) {
            // Rows that are accepted or ignored must log nothing at all.
            EXPECT_EQ(log, "") << c.key;
        }
    }
    // Reading back through the extractor gives null; values are only taken in.
    EXPECT_EQ(extractor.getPreference("AudioPrefs", "SmoothMidiCtrls", 0), nullptr);
}

// An instrument's "Control A Default" from the preferences file becomes the controller of the
// parameter manager's Control A.
TEST(AudioPreferences, ControlDefaultsReachTheParameterManager)
{
    GS_AudioMan engine(nullptr, 10);
    const std::string controller = makeMidiControllerNameList()[7].c_str();
    // Written before engage, which loads this product's file. Controller 7's name becomes Control
    // A Default.
    gs::test::writeFile(makerFolder() / "com.nolt.SynthPrefs.Preferences.txt",
                        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:Control A Default:" + controller + "'\n");
    captureLog([&] {
        engine.setPluginID(0x74500001u);
        // The sub product name picks the preferences file, and synth plus mod sources give the
        // instrument's value list.
        GS_STD::sprintf(GS_EngineParts::record(engine).description.sub, "%s", "SynthPrefs");
        GS_EngineParts::record(engine).description.isSynth = true;
        GS_EngineParts::record(engine).description.hasModSources = true;
        engine.engage();
    });
    EXPECT_EQ(valueOf(engine, "Control A Default"), controller);
    EXPECT_EQ(valueOf(engine, "Control B Default"), "CC 11 Expression");
    EXPECT_EQ(valueOf(engine, "RT Latency Compensation"), "null");
    ASSERT_NE(engine.getParaMan(), nullptr);
    // Control A follows the file's controller 7; Control B keeps its default 11.
    EXPECT_EQ(engine.getParaMan()->controlA, 7);
    EXPECT_EQ(engine.getParaMan()->controlB, 11);
}

// --- the product in a fresh process ----------------------------------------------------------

// An editor interface that writes what reaches the editor into the report.
class ReportingView : public gs::test::TestViewInterface {
public:
    using gs::test::TestViewInterface::TestViewInterface;
    // Gets one line per delivered message; callers clear it between steps.
    std::string events;

protected:
    // Messages to the view manager, reported with the ViewMan prefix.
    void viewManagerReceiveCom(const char* subject, const char* text) override
    {
        events += std::string("ViewMan:") + subject + "|" + text + "\n";
    }
    // Messages to a named control, reported with that control's name as prefix.
    void controlReceiveCom(const char* name, const char* subject, const char* text) override
    {
        events += std::string(name) + ":" + subject + "|" + text + "\n";
    }
};

// Sets host name, API and the optional host callback before engage. The callback records host
// notifications into the given collector.
std::unique_ptr<Quorivane_AudioMan> engageProduct(gs::test::HostNotifications* notifications = nullptr)
{
    auto engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
    engine->setHostName("TestHost");
    engine->setPluginAPI("VST3");
    if (notifications != nullptr) engine->setHostCallback(&gs::test::HostNotifications::record, notifications);
    engine->engage();
    return engine;
}

// Runs in a child, so this is the process's first product instance and creates the shared
// preferences object. Only the report goes to standard output, for the parent to compare whole.
GS_CHILD_SCENARIO(productFirstEngage)
{
    auto first = engageProduct();
    std::string report;
    for (const char* key : {"BaseLatencyBuffer16", "SmoothMidiCtrls", "RT Latency Compensation", "Control A Default",
                            "HQ Default"}) {
        report += std::string(key) + "=" + valueOf(*first, key) + "\n";
    }
    // Trace: latency YES gives option 1 = 1 and 16 latency samples, and LIGHT gives option 4 = 1
    // and controller smoothing 1.
    report += "options " + std::to_string(first->getEngineOption(1)) + " " +
              std::to_string(first->getEngineOption(4)) + " smoothing " +
              std::to_string(first->getHostSyncInfo()->controllerSmoothing) + " latency " +
              std::to_string(GS_EngineParts::record(*first).description.latencySamples) + "\n";
    report += "controls " + std::to_string(first->getParaMan()->controlA) + " " +
              std::to_string(first->getParaMan()->controlB) + "\n";

    // A second instance of the same product joins the existing object, so liveCount stays 1.
    auto second = engageProduct();
    report += std::string("shared ") + (second->getInstanceRec()->preferences == first->getInstanceRec()->preferences
                                            ? "yes"
                                            : "no") +
              " live " + std::to_string(GS_PreferencesAudio::liveCount()) + "\n";
    // A change through one instance is seen by the other and moves option 4 and smoothing to 2.
    first->setPreference("SmoothMidiCtrls", "SMOOTH");
    report += "SMOOTH: option " + std::to_string(first->getEngineOption(4)) + " smoothing " +
              std::to_string(first->getHostSyncInfo()->controllerSmoothing) + " other " +
              valueOf(*second, "SmoothMidiCtrls") + "\n";
    // An unknown value and a key the product lacks are both logged and leave every value
    // unchanged.
    first->setPreference("SmoothMidiCtrls", "smooth");
    first->setPreference("HQ Default", "YES");
    report += "after unknown: " + valueOf(*second, "SmoothMidiCtrls") + " " + valueOf(*first, "HQ Default") + " " +
              std::to_string(first->getEngineOption(4)) + "\n";
    // Latency NO gives option 0 and zero latency samples, and the first instance sees NO through
    // the shared list.
    second->setPreference("BaseLatencyBuffer16", "NO");
    report += "latency NO: option " + std::to_string(second->getEngineOption(1)) + " latency " +
              std::to_string(GS_EngineParts::record(*second).description.latencySamples) + " first sees " +
              valueOf(*first, "BaseLatencyBuffer16") + "\n";

    ReportingView view(second.get());
    view.sendInterComMessage("AudioMan", "COM_REQUEST_AUDIO_PREF", "SmoothMidiCtrls");
    // A request for a preference the product lacks sends no report to the view.
    view.sendInterComMessage("AudioMan", "COM_REQUEST_AUDIO_PREF", "HQ Default");
    view.processInterComMessages();
    report += view.events;
    std::printf("%s", report.c_str());
    return 0;
}

TEST(ProductPreferences, FirstEngageOfTheProduct)
{
    const auto child = gs::test::runChild("productFirstEngage");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out,
              "BaseLatencyBuffer16=YES\n"
              "SmoothMidiCtrls=LIGHT\n"
              "RT Latency Compensation=NO\n"
              "Control A Default=null\n"
              "HQ Default=null\n"
              "options 1 1 smoothing 1 latency 16\n"
              "controls 2 11\n"
              "shared yes live 1\n"
              "SMOOTH: option 2 smoothing 2 other SMOOTH\n"
              "after unknown: SMOOTH null 2\n"
              "latency NO: option 0 latency 0 first sees NO\n"
              "ViewMan:COM_AUDIO_PREF_STATE_REPORT|SmoothMidiCtrls:SMOOTH\n");
    // Log lines the child must have written; each may appear anywhere in its standard error.
    for (const char* line : {
             "new instance of  GS_PreferencesAudio created for Quorivane # 1",
             "loadPreferences() - Quorivane",
             "CustomParamTable::createCrossReference sorted 0 automatable parameters",
             "GS_AudioMan::setPreference called but didn't find matching preference value for \"smooth\"",
             "GS_AudioMan setPreference called but didn't find matching preference for \"SmoothMidiCtrls\"",
             "GS_AudioMan::setPreference called but didn't find matching preference value for \"YES\"",
             "GS_AudioMan setPreference called but didn't find matching preference for \"HQ Default\"",
         }) {
        EXPECT_NE(child.err.find(line), std::string::npos) << line;
    }
    // A preference the product does not hold is said once, however often it is asked for.
    EXPECT_EQ(child.err.find("INTERCOM_MESSAGE_REQUEST_AUDIO_PREF but didn't find matching preference for message: HQ "
                             "Default"),
              std::string::npos);
    // The path lies in the child's own sandbox, in the maker's support folder of the user.
    const std::string assignPath = "getMidiAssignPath(): '/";
    // Only the end of the logged path is fixed, so the line is cut out and searched for its tail.
    const auto at = child.err.find(assignPath);
    ASSERT_NE(at, std::string::npos);
    const std::string line = child.err.substr(at, child.err.find('\n', at) - at);
    EXPECT_NE(line.find("/.local/share/nolt/com.nolt.Quorivane.midiassign.txt'"), std::string::npos) << line;
    // The preferences object is created once; the second instance finds it.
    EXPECT_EQ(child.err.find("created for Quorivane # 2"), std::string::npos);
    // Process exit deletes the preferences; the values stay alive.
    EXPECT_NE(child.err.find("GS_PreferencesAudio::destroy instance destroyed"), std::string::npos);
    EXPECT_NE(child.err.find("GS_PreferencesAudio::~GS_PreferencesAudio(), instanceCount after destruction: 0"),
              std::string::npos);
}

GS_CHILD_SCENARIO(preferencesFileBeforeEngage)
{
    // Written before the first engage, so engage reads it. The All line does not touch any audio
    // value.
    gs::test::writeFile(makerFolder() / "com.nolt.Quorivane.Preferences.txt",
                        "V_PROPERTY name='Author' id='0' value='X'\n"
                        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:BaseLatencyBuffer16:NO'\n"
                        "V_PROPERTY name='Preference' id='0' value='All:MouseWheel Raster:YES'\n");
    auto engine = engageProduct();
    std::printf("%s option %d latency %u\n", valueOf(*engine, "BaseLatencyBuffer16").c_str(),
                engine->getEngineOption(1), GS_EngineParts::record(*engine).description.latencySamples);
    return 0;
}

TEST(ProductPreferences, ThePreferencesFileIsReadAtEngage)
{
    const auto child = gs::test::runChild("preferencesFileBeforeEngage");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "NO option 0 latency 0\n");
}

GS_CHILD_SCENARIO(thirtyThirdProduct)
{
    // Fills the product table up to kMaxProducts, which the expected log gives as 32. Each failing
    // step returns its own exit code, so the parent's exit-code check shows which step failed.
    for (int i = 0; i < GS_PreferencesAudio::kMaxProducts; ++i) {
        const std::string name = "Product" + std::to_string(i);
        if (GS_PreferencesAudio::join(describe(name.c_str())) == nullptr) return 10;
    }
    if (GS_PreferencesAudio::join(describe("Product0")) == nullptr) return 11;  // still found
    // A new name past the limit is refused, and the refusal is logged.
    if (GS_PreferencesAudio::join(describe("Extra")) != nullptr) return 12;

    // An engine for the refused product still engages, without preferences, so getPreference gives
    // null.
    GS_AudioMan engine(nullptr, 10);
    engine.setPluginID(0x74500002u);
    GS_STD::sprintf(GS_EngineParts::record(engine).description.sub, "%s", "Extra");
    engine.engage();
    if (engine.getInstanceRec()->preferences != nullptr || engine.getPreference("SmoothMidiCtrls") != nullptr) return 13;
    engine.setPreference("SmoothMidiCtrls", "OFF");  // nothing to set, nothing logged
    return 0;
}

TEST(ProductPreferences, AThirtyThirdProductRunsWithoutPreferences)
{
    const auto child = gs::test::runChild("thirtyThirdProduct");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_NE(child.err.find("ERROR more than 32 Extra GS_PreferencesAudio instances!"), std::string::npos);
    EXPECT_NE(child.err.find("AudioMan::engage: No preferences yet?!?"), std::string::npos);
    EXPECT_EQ(child.err.find("GS_AudioMan::setPreference called"), std::string::npos);
}

// --- MIDI assignment messages ----------------------------------------------------------------

std::string entryText(const MidiAssignMap& map, std::int32_t i)
{
    // Formats one entry in the same field order that the parent's entry lambda builds.
    const MidiAssignEntry& e = map.entries[i];
    char text[128] = {};
    std::snprintf(text, sizeof text, "ch %d cc %d param %d mode %d page %d type %d text %d only %d acc %d",
                  e.channel, e.controller, e.parameter, e.mode, e.page, e.controllerType, e.textFlag, e.pageOnly,
                  e.accumulator);
    return text;
}

GS_CHILD_SCENARIO(assignMessages)
{
    gs::test::HostNotifications notifications;
    // The host callback is attached so the host notifications of each step are collected.
    auto engine = engageProduct(&notifications);
    ReportingView view(engine.get());
    // The map belongs to the shared preferences object; without one the child ends with code 10.
    MidiAssignMap* map = engine->getInstanceRec()->preferences->getMidiAssignMap();
    if (map == nullptr) return 10;
    // The indices are printed first, so the parent can build expected entries without knowing them
    // in advance.
    const std::int32_t feedback = engine->getParameterIndex("FDN", "FB");
    const std::int32_t wet = engine->getParameterIndex("FDN", "Wet");
    std::string report = "FB " + std::to_string(feedback) + " Wet " + std::to_string(wet) + "\n";
    // Sends one message to "Preferences" through the view's queue and processes it. It then
    // reports the entry count, file writes during the step (the writeCounter difference), host
    // calls, view events and entry 0.
    const auto step = [&](const char* what, const char* subject, const char* text) {
        const std::int32_t before = MidiAssignMap::writeCounter();
        notifications.calls.clear();
        view.events.clear();
        view.sendInterComMessage("Preferences", subject, text);
        view.processInterComMessages();
        report += std::string("-- ") + what + ": count " + std::to_string(map->entryCount) + " written " +
                  std::to_string(MidiAssignMap::writeCounter() - before) + " host";
        for (const auto& [code, value] : notifications.calls) report += fmt::format(" {},{}", code, value);
        report += "\n" + view.events;
        if (map->entryCount > 0) report += entryText(*map, 0) + "\n";
    };

    // The expected entry is channel 1, controller 7, FB's index, mode 1, page 0, type 2, text 1,
    // only 0 and accumulator 0.
    step("add", "ADD_MIDI_ASSIGN", "1:7=FDN:FB, normal, 0, Continuous7bit, No");
    // Set by hand to show that a change rewrites the other fields but keeps the accumulator at 5.
    map->entries[0].accumulator = 5;
    // The index before "->" picks the entry to replace.
    step("change", "SINGLE_MIDI_ASSIGN_CHANGED", "0->2:9=FDN:Wet, fine, 3, Encoder64, Yes");
    // Each step up to delete text is refused: a missing "->", an index past the count, an
    // unparsable line, a delete index equal to the count, and a non-numeric delete. None of them
    // writes or notifies the host.
    step("no delimiter", "SINGLE_MIDI_ASSIGN_CHANGED", "0-2:9=FDN:Wet, fine, 3, Encoder64, Yes");
    step("bad index", "SINGLE_MIDI_ASSIGN_CHANGED", "1->2:9=FDN:Wet, fine, 3, Encoder64, Yes");
    step("bad line", "SINGLE_MIDI_ASSIGN_CHANGED", "0->rubbish");
    step("delete count", "SINGLE_MIDI_ASSIGN_DELETED", "1");
    step("delete text", "SINGLE_MIDI_ASSIGN_DELETED", "x");
    {
        // Fills entries 1 to 1021 with copies under the map's mutex, giving 1022 entries, so the
        // next add makes 1023.
        std::lock_guard<std::mutex> lock(map->mutex);
        for (std::int32_t i = 1; i < 1022; ++i) map->entries[i] = map->entries[0];
        map->entryCount = 1022;
    }
    step("1023rd", "ADD_MIDI_ASSIGN", "1:7=FDN:FB, normal, 0, Continuous7bit, No");
    // The 1024th add is refused, yet it still notifies the host and repeats update 3, with no
    // write.
    step("1024th", "ADD_MIDI_ASSIGN", "1:8=FDN:FB, normal, 0, Continuous7bit, No");
    report += "last " + entryText(*map, 1022) + "\n";
    // Deleting entry 0 drops the count to 1022, and entry 0 is then one of the copies of the
    // changed entry.
    step("delete first", "SINGLE_MIDI_ASSIGN_DELETED", "0");
    // A subject the preferences object doesn't handle changes nothing and sends nothing.
    step("other subject", "SOMETHING_ELSE", "0");

    // Checks that the writes left the assignment file under the product's names.
    const auto path = MidiAssignMap::getFilePath("nolt", "Quorivane", "Quorivane");
    report += std::string("file ") + (path && std::filesystem::exists(path->string()) ? "yes" : "no") + "\n";
    std::printf("%s", report.c_str());
    return 0;
}

TEST(ProductPreferences, MidiAssignmentMessagesToPreferences)
{
    const auto child = gs::test::runChild("assignMessages");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    const std::string& out = child.out;
    // Resolve the two parameter indices the child found.
    int feedback = -1;
    int wet = -1;
    // Reads back the indices the child printed, so the expected text can include them.
    ASSERT_EQ(std::sscanf(out.c_str(), "FB %d Wet %d", &feedback, &wet), 2) << out;
    const auto entry = [](int ch, int cc, int param, int mode, int page, int type, int text, int only, int acc) {
        char line[128] = {};
        std::snprintf(line, sizeof line, "ch %d cc %d param %d mode %d page %d type %d text %d only %d acc %d\n", ch,
                      cc, param, mode, page, type, text, only, acc);
        return std::string(line);
    };
    // The three recipients of a map change, each given the change number. It is 1 after the add, 2
    // after the change, 3 after the 1023rd add and again for the refused 1024th, and 4 after the
    // delete.
    const auto update = [](int counter) {
        const std::string n = std::to_string(counter);
        return "Preferences:MIDI_ASSIGN_MAP_CHANGED|" + n + "\nMidiLearnPane:MIDI_ASSIGN_MAP_CHANGED|" + n +
               "\nMidiAssignMenu:MIDI_ASSIGN_MAP_CHANGED|" + n + "\n";
    };
    // Entry 0 after the change: channel 2, controller 9, Wet, mode 3, page 3, type 1, text 1, only
    // 1, and the kept accumulator 5.
    const std::string changed = entry(2, 9, wet, 3, 3, 1, 1, 1, 5);
    const std::string expected =
        "FB " + std::to_string(feedback) + " Wet " + std::to_string(wet) + "\n" +
        "-- add: count 1 written 1 host 8,0\n" + update(1) + entry(1, 7, feedback, 1, 0, 2, 1, 0, 0) +
        "-- change: count 1 written 1 host 8,0\n" + update(2) + changed +
        "-- no delimiter: count 1 written 0 host\n" + changed +
        "-- bad index: count 1 written 0 host\n" + changed +
        "-- bad line: count 1 written 0 host\n" + changed +
        "-- delete count: count 1 written 0 host\n" + changed +
        "-- delete text: count 1 written 0 host\n" + changed +
        "-- 1023rd: count 1023 written 1 host 8,0\n" + update(3) + changed +
        // The refused 1024th changes nothing: the file is not written again.
        "-- 1024th: count 1023 written 0 host 8,0\n" + update(3) + changed +
        "last " + entry(1, 7, feedback, 1, 0, 2, 1, 0, 0) +
        "-- delete first: count 1022 written 1 host 8,0\n" + update(4) + changed +
        "-- other subject: count 1022 written 0 host\n" + changed +
        "file yes\n";
    EXPECT_EQ(out, expected);
    for (const char* line : {
             "ERROR: GS_PreferencesAudio::receiveCom no delimiter '->' found",
             "ERROR: GS_PreferencesAudio::receiveCom -> wtf are you sending me?",
             "error: too many midi assigns. cannot set any more!",
             "GS_PreferencesAudio::receiveCom 0, ADD_MIDI_ASSIGN 1:7=FDN:FB, normal, 0, Continuous7bit, No",
         }) {
        EXPECT_NE(child.err.find(line), std::string::npos) << line;
    }
}

// The editor's assignment messages may be longer than a file line; what is scanned is the
// first 127 characters, so a long field can neither overrun the parser nor survive whole.
GS_CHILD_SCENARIO(longAssignLines)
{
    auto engine = engageProduct();
    // receiveCom is called directly with the engine as parameter provider, bypassing the message
    // queue.
    GS_PreferencesAudio* preferences = engine->getInstanceRec()->preferences;
    MidiAssignMap* map = preferences->getMidiAssignMap();
    if (map == nullptr) return 10;
    // Pads with 'c' to the given length. The padding follows //, so it only lengthens a comment.
    const auto padded = [](std::string text, std::size_t length) {
        text.resize(length, 'c');
        return text;
    };
    // 44 characters of fields and comment marker; padded to exactly 127 it is kept with no cut
    // logged.
    const std::string line = "1:7=FDN:FB, normal, 0, Continuous7bit, No //";
    // Each case guards one side of the cut: kept lines (the rest was a comment), refused lines
    // (the cut took fields), and a line of exactly 127 characters that is not touched.
    const struct {
        const char* what;
        const char* subject;
        std::string text;
    } cases[] = {
        {"add 127", "ADD_MIDI_ASSIGN", padded(line, 127)},
        {"add long comment", "ADD_MIDI_ASSIGN", padded("1:8=FDN:FB, fine, 0, Encoder64, Yes //", 511)},
        {"add long mode", "ADD_MIDI_ASSIGN", "1:9=FDN:FB, " + std::string(480, 'm') + ", 0, Encoder64, Yes"},
        {"change long comment", "SINGLE_MIDI_ASSIGN_CHANGED",
         padded("0->2:10=FDN:Wet, integer, 3, Continuous14bit, Yes //", 511)},
        {"change long type", "SINGLE_MIDI_ASSIGN_CHANGED",
         "0->2:11=FDN:Wet, fine, 3, " + std::string(480, 't') + ", No"},
    };
    std::string report;
    for (const auto& c : cases) {
        // The cases share one map: a kept add appends, a kept change replaces entry 0, and a
        // refused line leaves the count unchanged.
        preferences->receiveCom(c.subject, c.text.c_str(), engine.get());
        report += std::string(c.what) + ": count " + std::to_string(map->entryCount);
        for (std::int32_t i = 0; i < map->entryCount; ++i) {
            report += fmt::format(" {}:{}", map->entries[i].channel, map->entries[i].controller);
        }
        report += "\n";
    }
    std::printf("%s", report.c_str());
    return 0;
}

TEST(ProductPreferences, LongAssignmentMessagesAreCutToAFileLine)
{
    const auto child = gs::test::runChild("longAssignLines");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "add 127: count 1 1:7\n"
                         "add long comment: count 2 1:7 1:8\n"
                         "add long mode: count 2 1:7 1:8\n"
                         "change long comment: count 2 2:10 1:8\n"
                         "change long type: count 2 2:10 1:8\n");
    const std::string& log = child.err;
    std::size_t cuts = 0;
    // Counts the cut messages. Four cases exceed 127 characters, while the case of exactly 127 is
    // not cut.
    for (std::size_t at = log.find("cut to 127"); at != std::string::npos; at = log.find("cut to 127", at + 1)) ++cuts;
    EXPECT_EQ(cuts, 4u) << log;
    EXPECT_NE(log.find("GS_PreferencesAudio::receiveCom: MIDI assign line of 511 characters cut to 127"),
              std::string::npos);
    // The cut leaves the long mode without the fields after it, so the line fails to parse; the
    // log quotes the line's start.
    EXPECT_NE(log.find("Error: was not able to parse line: '1:9=FDN:FB, mmm"), std::string::npos);
    EXPECT_NE(log.find("Error: was not able to parse line: '2:11=FDN:Wet, fine, 3, ttt"), std::string::npos);
}

TEST(ProductPreferences, WithoutAnEngineNoAssignmentChanges)
{
    GS_PreferencesAudio* preferences = nullptr;
    captureLog([&] { preferences = GS_PreferencesAudio::join(describe("NoProvider")); });
    ASSERT_NE(preferences, nullptr);
    // Gives the add a map, so an unchanged count of 0 shows that the add was refused.
    preferences->createMidiAssignMap();
    const std::string log = captureLog([&] {
        // A null provider refuses the add and a null engine stops the update message. The received
        // message logs a NULL host.
        preferences->receiveCom("ADD_MIDI_ASSIGN", "1:7=FDN:FB, normal, 0, Continuous7bit, No", nullptr);
        preferences->sendUpdateMessage(nullptr);
        preferences->receiveMessage(nullptr, GS_Message::kPreferencesChanged, 0, nullptr);
    });
    EXPECT_EQ(preferences->getMidiAssignMap()->entryCount, 0);
    EXPECT_NE(log.find("ERROR: GS_PreferencesAudio::receiveCom -> no parameter provider set, can't update midi assign"),
              std::string::npos);
    EXPECT_NE(log.find("GS_PreferencesAudio::sendUpdateMessage: can't send message because intercom pointer is NULL!"),
              std::string::npos);
    EXPECT_NE(log.find("got the message! Host= NULL"), std::string::npos);
}

}  // namespace
