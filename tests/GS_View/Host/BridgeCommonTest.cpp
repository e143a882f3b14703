// What every editor bridge shares: the automation table with ids outside it, records by
// parameter and automation index, value texts and the value cell, the preset file name handed
// to the "Presets" list, the program-file image, the modulation-selector choice and the small
// inherited operations.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Host/GS_Bridge_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// A bridge with no host of its own: state goes out as the program-file image.
class TestBridge : public GS_Bridge_View_Interface {
public:
    using GS_Bridge_View_Interface::GS_Bridge_View_Interface;
    using GS_Bridge_View_Interface::presetExtension;

    void* getNativeHandle() override { return nullptr; }
    void nativePresetChanged(const char*) override {}
    void setStateInfo(const void*, std::size_t, const char*) override {}
    // Answers the program-file image of the bridge's state, so hosts of this test bridge get what
    // the image tests check; a bridge made over no engine answers an empty image.
    std::vector<std::uint8_t> getStateInfo() override { return makeProgramFileImage(); }

    // The list is owned by the bridge from now on.
    ModulePresetList* addList(const char* name)
    {
        // The list is made with no view manager; once pushed into presetLists the test keeps only
        // the raw pointer and never deletes it.
        auto* list = new ModulePresetList(nullptr, name, 2);
        presetLists.push_back(list);
        return list;
    }
};

// One parameter to build a record from: its kind, its flags, its published (automation) id, -1 for
// none, and its range, 0 to 1 unless given.
struct Param {
    std::int32_t type;
    std::uint32_t flags;
    std::int32_t publishedId;
    float minimum = 0;
    float maximum = 1;
};

// Shorthands for the two flags the cases combine: automatable records enter the automation table,
// source selectors are candidates for the modulation selector.
constexpr std::uint32_t kAuto = GS_ParamFlags::automatable;
constexpr std::uint32_t kSelector = GS_ParamFlags::sourceSelector;

std::vector<GS_parameter> makeRecords(const std::vector<Param>& params)
{
    // One record per parameter, in the same order, so a record's position is also its ParamID.
    std::vector<GS_parameter> records(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        GS_parameter& r = records[i];
        // Zeroes the whole record first, so every field initParamInfo does not set starts at zero
        // rather than at whatever the vector left.
        std::memset(&r, 0, sizeof r);
        std::string name = "P";
        // Names are "P" plus the position, e.g. "P2" for the third record, and serve as both
        // names.
        name += std::to_string(i);
        initParamInfo(&r, name.c_str(), name.c_str(), params[i].type, "", params[i].minimum, params[i].maximum,
                      params[i].minimum);
        // ParamID equals the position, which lets every test compare record->ParamID with an
        // expected parameter index.
        r.ParamID = static_cast<std::int32_t>(i);
        r.moduleID = 0;
        r.flags = params[i].flags;
        // The published id decides the record's automation-table entry; it is not checked here, so
        // out-of-range ids reach the bridge as given.
        r.publishedIndex = params[i].publishedId;
    }
    return records;
}

GS_parameterModuleInfo makeModule(const char* shortID)
{
    GS_parameterModuleInfo module{};
    // The module is zero-initialised and at most size-1 bytes are copied, so shortID always keeps
    // its terminating zero.
    std::strncpy(module.shortID, shortID, sizeof module.shortID - 1);
    return module;
}

// Adopts the records (module "FDN") and binds without a view manager; answers the log.
std::string adoptAndBind(TestBridge& bridge, const std::vector<GS_parameter>& records, bool countComplex)
{
    const GS_parameterModuleInfo module = makeModule("FDN");
    return captureLog([&] {
            // All records go into the single module "FDN"; countComplex picks whether automatable
            // complex records count toward the automation table's size.
            bridge.adoptRecords(&module, 1, records.data(), static_cast<std::int32_t>(records.size()), countComplex);
            // Binding with no view manager builds the tables without any view; the log of both
            // steps is what the caller inspects for skip messages.
            bridge.bindTables(nullptr);
        });
}

// Published ids map to parameter indices; entries no parameter names answer none, and ids the
// table cannot hold are skipped with a log line instead of being written past its end.
TEST(BridgeCommon, TheAutomationTableMapsPublishedIdsAndSkipsIdsOutsideIt)
{
    // One scenario: the parameters, which count to use, the expected automation table (a ParamID
    // per entry, -1 for an empty one) and whether a skip is logged.
    struct Case {
        const char* what;
        std::vector<Param> params;
        bool countComplex;  // the VST count; the Audio Unit count leaves complex records out
        std::vector<std::int32_t> table;
        bool logsSkip;
    };
    // The table is as long as the automatable records counted: in the third case only two are
    // counted, so ids 0 and 1 fit and id 2 is skipped with a log; in the fifth, ids 2, 0, 0 give
    // entry 2 to P0 and entry 0 to P2, the later record, leaving entry 1 empty.
    const std::vector<Case> cases = {
        {"in order", {{k_float, kAuto, 0}, {k_int, 0, -1}, {k_float, kAuto, 1}}, true, {0, 2}, false},
        {"complex automatable counted: its entry names nothing",
         {{k_float, kAuto, 0}, {k_complexText, kAuto, 1}, {k_float, kAuto, 2}}, true, {0, -1, 2}, false},
        {"complex automatable not counted: the last id falls outside",
         {{k_float, kAuto, 0}, {k_complexText, kAuto, 1}, {k_float, kAuto, 2}}, false, {0, -1}, true},
        {"ids far beyond and below the table", {{k_float, kAuto, 7}, {k_float, kAuto, -3}}, true, {-1, -1}, true},
        {"an unnamed entry between named ones", {{k_float, kAuto, 2}, {k_float, kAuto, 0}, {k_float, kAuto, 0}},
         true, {2, -1, 0}, false},
        {"nothing automatable: no table", {{k_float, 0, -1}, {k_int, 0, -1}}, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBridge bridge(nullptr);
        const std::vector<GS_parameter> records = makeRecords(c.params);
        const std::string log = adoptAndBind(bridge, records, c.countComplex);
        // A skipped id is detected by the word "outside" in the captured log; the log is printed
        // on failure.
        EXPECT_EQ(log.find("outside") != std::string::npos, c.logsSkip) << log;
        // Kind 1 is the automation count, which must equal the table length even where entries are
        // empty.
        EXPECT_EQ(bridge.getNumParametersOfKind(1), static_cast<std::int32_t>(c.table.size()));
        // The plain count is every record, automatable or not, complex or not.
        EXPECT_EQ(bridge.getNumParameters(), static_cast<std::int32_t>(records.size()));
        for (std::size_t h = 0; h < c.table.size(); ++h) {
            // With true the index is read as an automation index, through the table, not as a
            // parameter index.
            const GS_parameter* record = bridge.getParamInfo(static_cast<std::int32_t>(h), true);
            if (c.table[h] < 0) {
                EXPECT_EQ(record, nullptr) << "entry " << h;
            } else {
                ASSERT_NE(record, nullptr) << "entry " << h;
                EXPECT_EQ(record->ParamID, c.table[h]) << "entry " << h;
            }
        }
    }
}

// Indices outside the tables, from a host or an engine notification, name no record.
TEST(BridgeCommon, IndicesOutsideTheTablesNameNoRecord)
{
    TestBridge bridge(nullptr);
    // Before any table exists nothing is found and nothing is said.
    EXPECT_EQ(captureLog([&] { EXPECT_EQ(bridge.getNumParameters(), 0); }), "");
    EXPECT_EQ(bridge.getParamInfo(0, false), nullptr);
    EXPECT_EQ(bridge.getParamInfo(0, true), nullptr);
    EXPECT_EQ(bridge.getNumModules(), 0);

    // Three records, the middle one not automatable, give the automation table {0, 2}.
    const std::vector<GS_parameter> records = makeRecords({{k_float, kAuto, 0}, {k_int, 0, -1}, {k_float, kAuto, 1}});
    adoptAndBind(bridge, records, true);
    struct Case {
        std::int32_t index;
        bool automation;
        std::int32_t expected;  // parameter index, -1 none
    };
    // Automation index 1 reaches P2 through the table; automation index 2 and parameter index 3
    // are one past each table's end, and 1 << 30 checks that large indices are refused rather than
    // overflowing.
    const Case cases[] = {{0, false, 0}, {2, false, 2}, {3, false, -1},      {-1, false, -1}, {1 << 30, false, -1},
                          {1, true, 2},  {2, true, -1}, {-1, true, -1},      {1 << 30, true, -1}};
    for (const Case& c : cases) {
        const GS_parameter* record = bridge.getParamInfo(c.index, c.automation);
        SCOPED_TRACE(testing::Message() << c.index << (c.automation ? " by automation index" : ""));
        if (c.expected < 0) {
            EXPECT_EQ(record, nullptr);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->ParamID, c.expected);
        }
    }
    EXPECT_EQ(bridge.getNumModules(), 1);
    // Index 3 is one past the last record: no value pointer and a value of 0.
    EXPECT_EQ(bridge.getParameterValuePointer(3), nullptr);
    EXPECT_EQ(bridge.getParameterValue(3, false), 0.0f);
}

TEST(BridgeCommon, ValueTextsFollowTheKind)
{
    TestBridge bridge(nullptr);
    const std::vector<GS_parameter> records =
        makeRecords({{k_meter, 0, -1}, {k_xy, 0, -1}, {k_float, 0, -1}, {k_float, 0, -1}, {k_float, 0, -1}});
    adoptAndBind(bridge, records, true);
    struct Case {
        std::int32_t index;
        bool given;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0, true, 0.5f, "0.50"},     // meter: two decimals
        {1, true, 0.5f, "0.50"},     // kind 2: two decimals
        {2, true, 2.9f, "2"},        // kind 1: truncated toward zero
        {3, true, -2.9f, "-2"},
        {4, false, 0, "0"},          // read through the value cell, which holds 0 without engine
        {9, true, 1.239f, "1.24"},   // no record: two decimals
        {9, false, 0, "void"},       // no record and no value
    };
    for (const Case& c : cases) {
        // The buffer starts as "x", so a call that wrote nothing would fail every case.
        char text[32] = "x";
        // A null value pointer makes the bridge read the value itself instead of formatting the
        // one given.
        bridge.getParameterValueText(c.index, c.given ? &c.value : nullptr, text, sizeof text);
        EXPECT_STREQ(text, c.text) << "parameter " << c.index;
    }
}

// In process the bridge reads the engine's records where they live: its counts are the
// engine's, its automation table follows the engine's published order, and every plain value
// is read into the one value cell.
TEST(BridgeCommon, OverTheEngineTheValueCellHoldsTheLastRead)
{
    std::unique_ptr<Quorivane_AudioMan> engine;
    // The engine's construction log is captured only to keep test output quiet.
    captureLog([&] { engine = gs::test::makeProductEngine(); });
    TestBridge bridge(engine.get());
    // Builds the bridge's tables from the engine's own records instead of adopted copies.
    captureLog([&] { bridge.buildParameterConnections(nullptr); });
    EXPECT_EQ(bridge.getNumParameters(), engine->getNumParameters());
    EXPECT_EQ(bridge.getNumModules(), engine->getNumModules());
    ASSERT_EQ(bridge.getNumParametersOfKind(1), engine->getNumParametersOfKind(1));
    for (std::int32_t h = 0; h < bridge.getNumParametersOfKind(1); ++h) {
        const GS_parameter* record = bridge.getParamInfo(h, true);
        ASSERT_NE(record, nullptr) << h;
        // Entry h of the bridge's automation table must name the same parameter as the engine's
        // own mapping of h.
        EXPECT_EQ(record->ParamID, engine->mapParameterIndex(h)) << h;
    }

    const std::int32_t feedback = engine->getParameterIndex("FDN", "FB");
    const std::int32_t wet = engine->getParameterIndex("FDN", "Wet");
    ASSERT_GE(feedback, 0);
    ASSERT_GE(wet, 0);
    captureLog([&] {
        // Distinct values, 30 and 70, so the two reads through the shared cell can be told apart.
        engine->setParameterValue(feedback, false, 30.0f);
        engine->setParameterValue(wet, false, 70.0f);
    });
    const void* first = bridge.getParameterValuePointer(feedback);
    ASSERT_NE(first, nullptr);
    float copy;
    // The value is copied out before the next read because the next read overwrites the same cell.
    std::memcpy(&copy, first, sizeof copy);
    const void* second = bridge.getParameterValuePointer(wet);
    EXPECT_EQ(first, second);  // one cell for every plain value
    float now;
    std::memcpy(&now, first, sizeof now);
    EXPECT_FLOAT_EQ(copy, engine->getParameterValue(feedback, false));
    EXPECT_FLOAT_EQ(now, engine->getParameterValue(wet, false));
    // Guards the test itself: equal values would let a stale cell pass.
    EXPECT_NE(copy, now);
    EXPECT_FLOAT_EQ(bridge.getParameterValue(feedback, false), copy);

    // Text parameters hand out the engine's bytes, not the cell.
    const GS_parameter* text = bridge.findParameter("PCore", "PFile");
    ASSERT_NE(text, nullptr);
    // For a text parameter the pointer is the engine's complex value itself.
    EXPECT_EQ(bridge.getParameterValuePointer(text->ParamID), engine->getParameterValueComplex(text->ParamID));

    // The state leaves as a program-file image of the engine's state.
    std::int32_t size = 0;
    // The engine's own state size, against which the image length is checked.
    captureLog([&] { engine->getStateInfo(&size, 0, nullptr); });
    std::vector<std::uint8_t> image;
    captureLog([&] { image = bridge.getStateInfo(); });
    // The image is the state plus a 60-byte header: "CcnK", a byte count, "FPCh", a version, the
    // plugin id, a version, the parameter count and a 28-byte name, then the state length.
    ASSERT_EQ(image.size(), static_cast<std::size_t>(size) + 60);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(image.begin() + 28, image.begin() + 32), "init");
    const std::uint32_t id = engine->getPluginID();
    const std::vector<std::uint8_t> idBytes = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                                               static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    // The plugin id is stored big-endian at bytes 16 to 19, most significant byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 16, image.begin() + 20), idBytes);
    // The count is big-endian at bytes 24 to 27, so byte 27 holds its low byte.
    EXPECT_EQ(image[27], static_cast<std::uint8_t>(engine->getNumParametersOfKind(1)));

    // With a current preset the program carries its name.
    ModulePresetList* list = bridge.addList("Presets");
    captureLog([&] { image = bridge.getStateInfo(); });
    EXPECT_EQ(std::string(image.begin() + 28, image.begin() + 32), "init");  // "..." is no preset yet
    captureLog([&] { list->setCurrentPreset("Big Hall", "qvp", 0, false); });
    captureLog([&] { image = bridge.getStateInfo(); });
    // The name field is read as a C string up to its zero, so a longer stored name would fail
    // here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 28)), "Big Hall");
}

TEST(BridgeCommon, PresetFileNamesSplitAtTheirLastDotButALeadingOne)
{
    struct Case {
        const char* fileName;
        bool split;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"abcd", false, "", ""},         {"a.b.qvp", true, "a.b", "qvp"}, {".abcd", true, ".abcd", ""},
        {"Hall.qvp", true, "Hall", "qvp"}, {"abcde", true, "abcde", ""},  {"abcd.", true, "abcd", ""},
        {"", false, "", ""},             {nullptr, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName != nullptr ? c.fileName : "(none)");
        // Both outputs start as "-", so a failed split must leave them untouched.
        std::string name = "-";
        std::string extension = "-";
        // "a.b.qvp" splits at its last dot into "a.b" and "qvp"; a leading dot, as in ".abcd",
        // stays in the name, and a trailing dot gives an empty extension.
        EXPECT_EQ(splitPresetFileName(c.fileName, name, extension), c.split);
        EXPECT_EQ(name, c.split ? c.name : "-");
        EXPECT_EQ(extension, c.split ? c.extension : "-");

        // The same names through the bridge reach the list's pending preset, or nothing.
        TestBridge bridge(nullptr);
        ModulePresetList* list = bridge.addList("Presets");
        EXPECT_EQ(bridge.handOverPresetFileName(c.fileName), c.split);
        // Handing over succeeds exactly when the split does, and only then leaves a preset
        // pending.
        EXPECT_EQ(list->isPresetPending(), c.split);
    }
    // Without a "Presets" list nothing is handed over.
    TestBridge bridge(nullptr);
    bridge.addList("Tuning");
    // The list "Tuning" is not taken: only a list named "Presets" receives the hand-over.
    EXPECT_FALSE(bridge.handOverPresetFileName("Hall.qvp"));
}

TEST(BridgeCommon, TheHandedOverPresetBecomesCurrentOnTheListsNextStep)
{
    TestBridge bridge(nullptr);
    ModulePresetList* list = bridge.addList("Presets");
    ASSERT_TRUE(bridge.handOverPresetFileName("a.b.qvp"));
    // Applying the pending preset is the list's own step; the hand-over alone does not make it
    // current.
    captureLog([&] { list->applyPendingPreset(); });
    EXPECT_EQ(list->getCurrentPresetName(), "a.b");
    // The split gave "qvp", yet the list reports the extension with its dot, ".qvp".
    EXPECT_EQ(list->getCurrentPresetExtension(), ".qvp");
    EXPECT_FALSE(list->isPresetPending());
}

std::uint32_t bigEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Reads four bytes at at, most significant first; at + 3 must lie inside bytes.
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           std::uint32_t{bytes[at + 3]};
}

TEST(BridgeCommon, TheProgramFileImageIsTheFormatsOpaqueProgram)
{
    std::vector<std::uint8_t> state(100);
    // Byte i is i * 7 cut to eight bits, a pattern that shows any shifted or truncated copy.
    for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> image = programFileImage(0x516F7276, 3, "", state.data(), state.size());
    // 160 bytes: the 60-byte header plus the 100 bytes of state.
    ASSERT_EQ(image.size(), 160u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
    // The second field counts the bytes after the first eight: 160 - 8 = 152.
    EXPECT_EQ(bigEndianAt(image, 4), 152u);
    EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 12), "FPCh");
    EXPECT_EQ(bigEndianAt(image, 12), 1u);
    EXPECT_EQ(bigEndianAt(image, 16), 0x516F7276u);
    EXPECT_EQ(bigEndianAt(image, 20), 1u);
    EXPECT_EQ(bigEndianAt(image, 24), 3u);
    const std::vector<std::uint8_t> name(image.begin() + 28, image.begin() + 56);
    // An empty name is stored as "init", followed by zeros to the end of the 28-byte field.
    std::vector<std::uint8_t> init(28, 0);
    std::memcpy(init.data(), "init", 4);
    EXPECT_EQ(name, init);
    // The state length, 100, sits just before the state at byte 60.
    EXPECT_EQ(bigEndianAt(image, 56), 100u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 60, image.end()), state);

    // Names: at most 27 bytes, never a character cut in half, always a zero at the end.
    struct Case {
        std::string name;
        std::string stored;
    };
    const std::string longName(40, 'x');
    const std::string accented = std::string(26, 'a') + "\xC3\xA9";  // the 27th byte starts "é"
    // A 2-byte character that would take bytes 27 and 28 is dropped whole, leaving 26 bytes; 25
    // bytes plus the same character is 27 bytes and fits.
    const Case cases[] = {
        {"Big Hall", "Big Hall"},
        {longName, std::string(27, 'x')},
        {accented, std::string(26, 'a')},
        {std::string(25, 'a') + "\xC3\xA9", std::string(25, 'a') + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> named = programFileImage(1, 0, c.name, state.data(), state.size());
        ASSERT_EQ(named.size(), 160u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(named.data() + 28)), c.stored);
        // Byte 55, the last of the name field, is zero whatever the name's length.
        EXPECT_EQ(named[55], 0);
    }

    // No state, no image.
    EXPECT_TRUE(programFileImage(1, 0, "x", nullptr, 100).empty());
    EXPECT_TRUE(programFileImage(1, 0, "x", state.data(), 0).empty());
    TestBridge bridge(nullptr);
    // With no engine behind it, the bridge's state image is empty.
    EXPECT_TRUE(bridge.getStateInfo().empty());
}

TEST(BridgeCommon, TheModulationSelectorIsTheWidestIntegerSourceSelector)
{
    struct Case {
        const char* what;
        std::vector<Param> params;
        std::int32_t chosen;  // -1 none
    };
    const std::vector<Case> cases = {
        {"none flagged", {{k_int, 0, -1, 0, 9}}, -1},
        {"float selectors are not candidates", {{k_float, kSelector, -1, 0, 9}}, -1},
        {"a span of 0 is none", {{k_int, kSelector, -1, 3, 3}}, -1},
        {"a reversed range is none", {{k_int, kSelector, -1, 5, 1}}, -1},
        {"the widest wins", {{k_int, kSelector, -1, 0, 3}, {k_int, kSelector, -1, 0, 8}, {k_int, kSelector, -1, 2, 6}}, 1},
        {"the first of equal spans", {{k_int, kSelector, -1, 0, 4}, {k_int, kSelector, -1, 10, 14}}, 0},
        {"a complex text kind is not integer", {{k_complexText, kSelector, -1, 0, 32}, {k_int, kSelector, -1, 0, 2}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBridge bridge(nullptr);
        const std::vector<GS_parameter> records = makeRecords(c.params);
        adoptAndBind(bridge, records, true);
        // Asking again after binding must give the same choice binding handed to the modulator
        // list.
        const GS_parameter* chosen = bridge.chooseModulationSelector();
        EXPECT_EQ(chosen != nullptr ? chosen->ParamID : -1, c.chosen);
        // Binding handed the choice to the modulator list: one row per value.
        if (c.chosen >= 0) {
            ASSERT_NE(bridge.getModulatorList(), nullptr);
            const GS_parameter& r = records[static_cast<std::size_t>(c.chosen)];
            // One row per value from 0 up to the maximum: a selector of 0 to 8 gives 9 rows.
            EXPECT_EQ(bridge.getNumModulators(), static_cast<std::int32_t>(r.maxValue) + 1);
        } else {
            EXPECT_EQ(bridge.getModulatorList(), nullptr);
        }
    }
}

// A bridge with its own rule (the Audio Unit's) replaces the choice that binding hands on.
TEST(BridgeCommon, ABridgeMayReplaceTheSelectorRule)
{
    class LastSelector : public TestBridge {
    public:
        using TestBridge::TestBridge;
        // Takes the last flagged record of any kind and ignores its span.
        const GS_parameter* chooseModulationSelector() override
        {
            const GS_parameter* last = nullptr;
            for (std::int32_t p = 0; p < getNumParameters(); ++p)
                if (const GS_parameter* r = getParamInfo(p, false); r != nullptr && (r->flags & kSelector) != 0) last = r;
            return last;
        }
    };
    LastSelector bridge(nullptr);
    const std::vector<GS_parameter> records = makeRecords({{k_int, kSelector, -1, 0, 8}, {k_int, kSelector, -1, 0, 2}});
    adoptAndBind(bridge, records, true);
    // The last selector, 0 to 2, gives 3 rows; the common rule would have chosen 0 to 8 and given
    // 9.
    EXPECT_EQ(bridge.getNumModulators(), 3);
}

TEST(BridgeCommon, TheInheritedSmallOperations)
{
    auto bridge = std::make_unique<TestBridge>(nullptr);
    // A freshly made bridge counts as live until its instance tag is cleared.
    EXPECT_TRUE(bridge->isLive());
    EXPECT_EQ(bridge->getParameterExtra(), nullptr);
    EXPECT_EQ(bridge->getNativeOption(), 0);
    EXPECT_TRUE(bridge->isConnected());
    EXPECT_EQ(captureLog([&] {
                  bridge->buildNativeConnections();
                  bridge->removeNativeConnections();
              }),
              "WTF 1?!?\nWTF 2?!?\n");
    bridge->setPresetFlag(3);
    EXPECT_EQ(bridge->getPresetFlag(), 3);
    EXPECT_STREQ(bridge->getPresetFileExtension(), "qvp");
    // The using-declaration makes presetExtension writable; the answer changes with it, so
    // getPresetFileExtension reads that buffer.
    std::strcpy(bridge->presetExtension, "fxp");
    EXPECT_STREQ(bridge->getPresetFileExtension(), "fxp");
    bridge->clearInstanceTag();
    // Clearing the instance tag is what ends liveness.
    EXPECT_FALSE(bridge->isLive());
}

}  // namespace
