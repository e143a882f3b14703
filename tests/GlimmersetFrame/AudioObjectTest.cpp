// The module base: names, the tree, numbering messages, memory hand-out, parameters,
// activity, chains, shared memory and randomizing, on hand-built test modules; and the
// parameter record's constructor initParamInfo.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// A module with a given state and parameter block size and a number of described
// parameters (float values 0.0, 1.0, ... in its own storage).
class TestModule : public GS_AudioObject {
public:
    // stateBytes and parameterBytes are what the two size overrides report, so each test chooses
    // the memory every module asks for.
    explicit TestModule(const char* moduleName, GS_AudioMan* engine = nullptr, std::int32_t stateBytes = 0,
                        std::int32_t parameterBytes = 0)
        : GS_AudioObject(engine, moduleName), stateBytes(stateBytes), parameterBytes(parameterBytes)
    {
    }

    // Declares n parameters and describes the first `described` of them.
    void declareParameters(std::int32_t n, std::int32_t described)
    {
        // parameterCount may exceed the number described, which lets a test make getParameterInfo
        // return null for a declared parameter.
        parameterCount = n;
        records.resize(static_cast<std::size_t>(described));
        values.resize(static_cast<std::size_t>(described));
        for (std::int32_t i = 0; i < described; ++i) {
            // Short names are the short ID plus the index, such as "A0", and long names are the
            // full name plus " p" and the index, such as "A: a p0".
            const std::string shortName = std::string(shortID) + std::to_string(i);
            initParamInfo(&records[i], shortName.c_str(), (std::string(name) + " p" + std::to_string(i)).c_str(), 1, "",
                          0.0f, 1.0f, 0.0f);
            // Each value equals its index, so a value or pointer that a walk returns can be traced
            // back to its parameter.
            values[i] = static_cast<float>(i);
        }
    }

    std::int32_t getVoiceStateSize() override { return stateBytes; }
    std::int32_t getParameterBlockSize() override { return parameterBytes; }
    GS_parameter* getParameterInfo(std::int32_t n) override
    {
        return n >= 0 && n < static_cast<std::int32_t>(records.size()) ? &records[n] : nullptr;
    }
    void* getParameterValuePointer(std::int32_t n) override
    {
        return n >= 0 && n < static_cast<std::int32_t>(values.size()) ? &values[n] : nullptr;
    }
    std::int32_t setUpProcessing(GS_HostSyncInfo*) override
    {
        // Records the module's name when set-up reaches it; the list is only kept when a test
        // provides one.
        if (setUpOrder != nullptr) setUpOrder->push_back(name);
        return 0;
    }
    void voicesChanged() override { ++voicesChangedCalls; }
    void handleTextCommand(const char* subject, const char* text) override
    {
        // A null subject or text is stored as "(null)", so the test can tell it apart from an
        // empty string.
        lastCommand = std::string(subject ? subject : "(null)") + "|" + (text ? text : "(null)");
    }
    void receiveMidiEvent(std::int32_t, std::int32_t, float field1, float, std::int32_t) noexcept override
    {
        // MIDI events are recorded as name@field1 and gate events as name#value1, so one list
        // shows the order of both chains.
        if (received != nullptr) received->push_back(std::string(name) + "@" + std::to_string(int(field1)));
    }
    void receiveGateEvent(std::int32_t, std::int32_t, std::int32_t value1, std::int32_t, std::int32_t) noexcept override
    {
        if (received != nullptr) received->push_back(std::string(name) + "#" + std::to_string(value1));
    }

    std::int32_t stateBytes;
    std::int32_t parameterBytes;
    std::vector<GS_parameter> records;
    std::vector<float> values;
    std::vector<std::string>* setUpOrder = nullptr;
    std::vector<std::string>* received = nullptr;
    std::int32_t voicesChangedCalls = 0;
    std::string lastCommand;
};

// Adds a new module as the last child of `parent` and returns it (the tree owns it).
TestModule* addChild(GS_AudioObject& parent, const char* moduleName, std::int32_t stateBytes = 0,
                     std::int32_t parameterBytes = 0)
{
    // The child shares its parent's engine, so modules deeper in the tree reach the same
    // TableEngine.
    auto* module = new TestModule(moduleName, parent.audioManager, stateBytes, parameterBytes);
    parent.add(module);
    return module;
}

// An engine whose parameter access runs on a plain table of test records and values, and
// whose process record is a test's own.
class TableEngine : public GS_AudioMan {
public:
    TableEngine() : GS_AudioMan(nullptr, 10) {}

    // Finds a parameter by module ID and by its number within that module using a linear search,
    // and returns -1 when it is missing.
    std::int32_t findParameterIndex(std::int32_t module, std::uint32_t number) override
    {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].moduleID == module && records[i].number == number) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    GS_parameter* getParamInfo(std::int32_t index, bool) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(records.size()) ? &records[index] : nullptr;
    }
    float getParameterValue(std::int32_t index, bool) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(values.size()) ? values[index] : 0.0f;
    }
    // Every set is logged, even for an index outside the table, and the value is stored only when
    // the index is in range.
    void setParameterValue(std::int32_t index, bool, float value) override
    {
        sets.push_back({index, value});
        if (index >= 0 && index < static_cast<std::int32_t>(values.size())) values[index] = value;
    }
    // Host notifications are only recorded, so tests can check what a notifying set sends.
    void notifyHost(std::int32_t code, std::int32_t value) override { notifications.push_back({code, value}); }
    // The sync record is whatever the test assigns, null unless set.
    GS_HostSyncInfo* getHostSyncInfo() override { return record; }

    // Appends a parameter of `module` (number = its position among the module's records).
    void addParameter(std::int32_t module, std::int32_t kind, float minimum, float maximum, float defaultValue,
                      float value, std::uint32_t flags = 0)
    {
        GS_parameter parameter;
        initParamInfo(&parameter, "p", "parameter", kind, "", minimum, maximum, defaultValue);
        parameter.moduleID = module;
        // number counts the earlier records of the same module, so each module's parameters are
        // numbered 0, 1, 2 in the order they were added.
        std::uint32_t number = 0;
        for (const GS_parameter& other : records) number += other.moduleID == module ? 1 : 0;
        parameter.number = number;
        // flags replaces the value initParamInfo set instead of adding to it.
        parameter.flags = flags;
        records.push_back(parameter);
        values.push_back(value);
    }

    struct Set {
        std::int32_t index;
        float value;
    };
    struct Notification {
        std::int32_t code;
        std::int32_t value;
    };
    std::vector<GS_parameter> records;
    std::vector<float> values;
    std::vector<Set> sets;
    std::vector<Notification> notifications;
    GS_HostSyncInfo* record = nullptr;
};

std::unique_ptr<GS_HostSyncInfo> zeroedRecord()
{
    auto record = std::make_unique<GS_HostSyncInfo>();
    // The whole record is zeroed after construction, so every usage word starts at 0 whatever the
    // constructor set.
    std::memset(static_cast<void*>(record.get()), 0, sizeof(GS_HostSyncInfo));
    return record;
}

// --- initParamInfo --------------------------------------------------------------------------

TEST(InitParamInfo, SetsTheCreationValuesAndLeavesAuxTextAlone)
{
    GS_parameter record;
    // Filling with 0x5A shows which fields initParamInfo writes: each field checked below must
    // have been overwritten.
    std::memset(&record, 0x5A, sizeof record);
    // auxText is set beforehand and must come through untouched.
    std::strcpy(record.auxText, "aux");
    initParamInfo(&record, "Mode", "Delay Mode", 0, "ms", -1.0f, 7.0f, 2.0f);

    EXPECT_EQ(record.ParamID, 0);
    EXPECT_STREQ(record.shortName, "Mode");
    // The tail of the short name is zero-filled instead of keeping the 0x5A pattern.
    for (std::size_t i = 4; i < sizeof record.shortName; ++i) EXPECT_EQ(record.shortName[i], 0) << i;
    EXPECT_STREQ(record.longName, "Delay Mode");
    EXPECT_STREQ(record.pairedName, "");
    EXPECT_STREQ(record.unitText, "ms");
    EXPECT_STREQ(record.auxText, "aux");
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.minValue, -1.0f);
    EXPECT_EQ(record.maxValue, 7.0f);
    EXPECT_EQ(record.defaultValue, 2.0f);
    // The curve starts at 0.5 and moduleID at -1, whatever the arguments are.
    EXPECT_EQ(record.curve, 0.5f);
    EXPECT_EQ(record.flags, 0u);
    EXPECT_EQ(record.moduleID, -1);
    EXPECT_EQ(record.number, 0u);
    EXPECT_EQ(record.publishedIndex, 0);
    EXPECT_EQ(record.revision, 0u);
    EXPECT_EQ(record.moreFlags, 0u);
    // Every source mask word starts with all bits set, while sourceMaskSet stays false.
    for (std::uint32_t word : record.sourceMask) EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_FALSE(record.sourceMaskSet);
    EXPECT_FALSE(record.hasAliases);
    EXPECT_EQ(record.reserved1, 0);
    EXPECT_EQ(record.reserved2, 0u);
    EXPECT_EQ(record.reserved3, nullptr);
}

TEST(InitParamInfo, ReportsAndCutsOverlongTexts)
{
    // Guards the three length limits: which texts are logged and what is kept of each.
    const std::string long59(59, 'L');
    const std::string long60(60, 'L');
    struct Case {
        std::string shortName, longName, unit;
        const char* keptShort;
        std::string keptLong;
        const char* keptUnit;
        const char* log;
    };
    // Seven characters fit the short name; eight are reported but kept whole, nine are reported
    // and cut to eight; a 15-character unit fits, while a 16-character one is reported and cut to
    // 15.
    const Case cases[] = {
        {"Seven77", long59, "fifteen15chars_", "Seven77", long59, "fifteen15chars_", ""},
        {"Eight888", "x", "", "Eight888", "x", "", "Error! short name is too long!\n"},
        {"Nine99999", "x", "", "Nine9999", "x", "", "Error! short name is too long!\n"},
        {"a", long60, "", "a", long59, "", "Error! long name is too long!\n"},
        {"a", "x", "sixteen16chars__", "a", "x", "sixteen16chars_", "Error! inUnitText is too long!\n"},
    };
    for (const Case& c : cases) {
        GS_parameter record;
        const std::string log = captureLog([&] {
            initParamInfo(&record, c.shortName.c_str(), c.longName.c_str(), 1, c.unit.c_str(), 0, 1, 0);
        });
        EXPECT_EQ(log, c.log) << c.shortName;
        // The read is bounded by 32 bytes so it cannot run past the field.
        EXPECT_EQ(std::string(record.shortName, strnlen(record.shortName, 32)), c.keptShort);
        EXPECT_EQ(std::string(record.longName), c.keptLong);
        EXPECT_STREQ(record.unitText, c.keptUnit);
    }
}

// --- names ----------------------------------------------------------------------------------

TEST(AudioObjectNames, ShortIDDisplayNameAndSourceName)
{
    // Guards the three name rules: the short ID (before ':', at most 7 bytes, no trailing
    // blank), the module info's display name (after ':' and one blank) and the source name
    // (after ':' and whatever character follows it).
    struct Case {
        const char* name;
        const char* fullName;
        const char* shortID;
        const char* displayName;
        const char* sourceName;
    };
    // A null name becomes "untitled", whose 7-byte short ID is "untitle"; in ":x" and "AB:"
    // nothing follows the character after ':', so the display name falls back to the full name and
    // the source name is empty; a name without ':' such as "iCom" is used whole for all three.
    const Case cases[] = {
        {"AB:CD", "AB:CD", "AB", "CD", "D"},
        {"AB : CD", "AB : CD", "AB", "CD", "CD"},
        {"ABCDEFGH: x", "ABCDEFGH: x", "ABCDEFG", "x", "x"},
        {":x", ":x", "", ":x", ""},
        {":xy", ":xy", "", "xy", "y"},
        {nullptr, "untitled", "untitle", "untitled", "untitled"},
        {"FDN: FDN", "FDN: FDN", "FDN", "FDN", "FDN"},
        {"StdAlne: StandAloneParams", "StdAlne: StandAloneParams", "StdAlne", "StandAloneParams",
         "StandAloneParams"},
        {"LFO: Lfo", "LFO: Lfo", "LFO", "Lfo", "Lfo"},
        {"AB:", "AB:", "AB", "AB:", ""},
        {"iCom", "iCom", "iCom", "iCom", "iCom"},
    };
    for (const Case& c : cases) {
        TestModule module(c.name);
        // With one source the source name is not numbered; the next test shows numbering with two.
        module.modulationSourceCount = 1;
        EXPECT_STREQ(module.getName(), c.fullName);
        EXPECT_STREQ(module.shortID, c.shortID) << c.fullName;

        GS_parameterModuleInfo info[1];
        // kWriteModuleInfo writes the module's entry into the given array; one entry is enough for
        // a lone module.
        module.receiveMessage(nullptr, GS_Message::kWriteModuleInfo, 0, info);
        EXPECT_STREQ(info[0].displayName, c.displayName) << c.fullName;

        GS_ModSourceName source{};
        module.getModulationSourceName(0, &source);
        EXPECT_STREQ(source.name, c.sourceName) << c.fullName;
    }
}

TEST(AudioObjectNames, OverlongNamesAreCutAtACharacterBoundary)
{
    // Guards the field limits: 31 bytes of name, 23 of display name, 7 of short ID, never
    // splitting a UTF-8 character.
    struct Case {
        std::string name;
        std::string fullName;
        std::string shortID;
        std::string displayName;
    };
    const std::string a30(30, 'a');
    const std::string b22(22, 'b');
    // "X: " plus 40 n's is cut to 31 bytes (3 + 28) and its display name to 23; the two-byte é
    // after 30 a's would end at byte 32, so it is dropped; "M: " + 22 b's + é fits in 27 bytes,
    // but its display name would need 24, so it ends after the b's; "ABCDEF" + é needs 8 bytes of
    // short ID, so the ID stops before the é.
    const Case cases[] = {
        {"X: " + std::string(40, 'n'), "X: " + std::string(28, 'n'), "X", std::string(23, 'n')},
        {a30 + "\xC3\xA9z", a30, "aaaaaaa", a30.substr(0, 23)},
        {"M: " + b22 + "\xC3\xA9", "M: " + b22 + "\xC3\xA9", "M", b22},
        {"ABCDEF\xC3\xA9: x", "ABCDEF\xC3\xA9: x", "ABCDEF", "x"},
    };
    for (const Case& c : cases) {
        TestModule module(c.name.c_str());
        EXPECT_EQ(std::string(module.name), c.fullName);
        EXPECT_EQ(std::string(module.shortID), c.shortID);
        GS_parameterModuleInfo info[1];
        module.receiveMessage(nullptr, GS_Message::kWriteModuleInfo, 0, info);
        EXPECT_EQ(std::string(info[0].displayName), c.displayName) << c.name;
    }
}

TEST(AudioObjectNames, ModulationSourcesAreNumberedWhenThereAreSeveral)
{
    TestModule lfo("LFO: Lfo");
    lfo.modulationSourceCount = 2;
    lfo.firstModulationSource = 3;
    GS_ModSourceName table[6] = {};
    // With two sources starting at number 3, kNameSources fills entries 3 and 4 with the display
    // name plus the index and leaves the neighbouring entries empty.
    lfo.receiveMessage(nullptr, GS_Message::kNameSources, 0, table);
    EXPECT_STREQ(table[3].name, "Lfo 0");
    EXPECT_STREQ(table[4].name, "Lfo 1");
    for (int i : {3, 4}) {
        EXPECT_EQ(table[i].flags, 0xA0000u);
        EXPECT_EQ(table[i].width, 1);
    }
    EXPECT_STREQ(table[2].name, "");
    EXPECT_STREQ(table[5].name, "");
}

TEST(AudioObjectNames, MatchesShortIDComparesAllButTheLastCharacterOfAnEquallyLongText)
{
    // Guards the comparison rule as the module answers it.
    TestModule module("FDN: FDN");
    struct Case {
        const char* text;
        bool matches;
    };
    // Shorter texts must be a prefix ("G" is not), a text as long as the short ID is compared
    // without its last character ("FDX" matches, "FXN" does not), and a longer text never matches.
    const Case cases[] = {{"", true}, {"F", true}, {"FD", true}, {"FDN", true}, {"FDX", true},
                          {"FXN", false}, {"FDNX", false}, {"G", false}};
    for (const Case& c : cases) EXPECT_EQ(module.matchesShortID(c.text), c.matches) << c.text;
}

// --- the tree -------------------------------------------------------------------------------

TEST(AudioObjectTree, ASecondModuleWithTheSameShortIDIsLoggedAndKept)
{
    TestModule root("main: Main");
    // The group is set before any child is added, so each new child takes it from its parent.
    root.group = 7;
    TestModule* first = addChild(root, "FDN: First");
    TestModule* inner = addChild(*first, "X: Inner");
    TestModule* second = nullptr;
    // The clash is found although the earlier FDN module is two levels up and not a sibling of the
    // new one.
    const std::string log = captureLog([&] { second = addChild(*inner, "FDN: Second"); });

    EXPECT_EQ(log, "GS_AudioObject::add: new item \"FDN: Second\" is conflicting with module \"FDN: First\"\n");
    EXPECT_EQ(inner->firstChild, second);
    EXPECT_EQ(second->parent, inner);
    // The earlier FDN module is still the one a short-ID search returns.
    EXPECT_EQ(root.findByShortID("FDN"), first);
    // countChildren counts only direct children, here just first.
    EXPECT_EQ(root.countChildren(), 1);
    // The new module takes its parent's group, which came down from the root.
    EXPECT_EQ(second->getGroup(), 7);

    const std::string quiet = captureLog([&] { addChild(root, "Other: Other"); });
    EXPECT_EQ(quiet, "");
}

TEST(AudioObjectTree, SearchesAndGroupsFollowTheTree)
{
    TestModule root("R: root");
    TestModule* a = addChild(root, "A: a");
    TestModule* a1 = addChild(*a, "A1: a1");
    TestModule* b = addChild(root, "B: b");
    a->moduleID = 1;
    a1->moduleID = 2;
    b->moduleID = 3;
    root.moduleID = 9;
    EXPECT_EQ(root.findByModuleID(2), a1);
    EXPECT_EQ(root.findByModuleID(3), b);
    EXPECT_EQ(a->findByModuleID(9), nullptr);  // a subtree search does not go up
    EXPECT_EQ(root.findByName("A1: a1"), a1);

    // The second argument carries the group down to children and the third carries it across to
    // later siblings: the first call reaches a1 but not b, the second reaches b but leaves a1 at
    // 4.
    a->setGroup(4, true, false);
    EXPECT_EQ(a1->getGroup(), 4);
    EXPECT_EQ(b->getGroup(), -1);
    a->setGroup(5, false, true);
    EXPECT_EQ(a->getGroup(), 5);
    EXPECT_EQ(a1->getGroup(), 4);
    EXPECT_EQ(b->getGroup(), 5);

    // The revision passes down the line of first children, from root to a to a1.
    root.setRevision(3);
    EXPECT_EQ(a->getRevision(), 3);
    EXPECT_EQ(a1->getRevision(), 3);
    EXPECT_EQ(b->getRevision(), 0);  // only first children take the revision
}

// --- parameter numbering --------------------------------------------------------------------

// root (2) { a (1) { a1 (2) }, b (3) }, then root's sibling s (1): 9 parameters.
struct ParameterTree {
    ParameterTree()
    {
        root.declareParameters(2, 2);
        a = addChild(root, "A: a");
        a->declareParameters(1, 1);
        a1 = addChild(*a, "A1: a1");
        a1->declareParameters(2, 2);
        b = addChild(root, "B: b");
        b->declareParameters(3, 3);
        s = new TestModule("S: s");
        s->declareParameters(1, 1);
        // s becomes the root's sibling rather than its child, so a walk from the root reaches it
        // after the root's whole subtree.
        root.addSibling(s);
        // IDs 10 to 14 let each position of a walk be traced to its owner.
        root.moduleID = 10;
        a->moduleID = 11;
        a1->moduleID = 12;
        b->moduleID = 13;
        s->moduleID = 14;
    }
    TestModule root{"R: root"};
    TestModule* a;
    TestModule* a1;
    TestModule* b;
    TestModule* s;
};

TEST(AudioObjectParameters, NumberingRunsOwnThenChildSubtreeThenSiblings)
{
    ParameterTree tree;
    EXPECT_EQ(tree.root.countParameters(false), 2);
    // Counting with children also walks later siblings: 2 + 1 + 2 + 3 + 1 = 9 from the root.
    EXPECT_EQ(tree.root.countParameters(true), 9);
    EXPECT_EQ(tree.a->countParameters(true), 6);  // a, a1 and a's sibling b

    // Guards the walk order: parameter n of the root's walk -> (module ID, number within it).
    struct Case {
        std::int32_t n;
        std::int32_t module;
        std::uint32_t number;
    };
    const Case cases[] = {{0, 10, 0}, {1, 10, 1}, {2, 11, 0}, {3, 12, 0}, {4, 12, 1},
                          {5, 13, 0}, {6, 13, 1}, {7, 13, 2}, {8, 14, 0}};
    for (const Case& c : cases) {
        GS_parameter out{};
        // copyParameterInfo returns the owning module's ID and fills the copy with its moduleID
        // and number.
        EXPECT_EQ(tree.root.copyParameterInfo(c.n, &out), c.module) << c.n;
        EXPECT_EQ(out.moduleID, c.module);
        EXPECT_EQ(out.number, c.number);
        TestModule* owner = static_cast<TestModule*>(tree.root.findByModuleID(c.module));
        EXPECT_STREQ(out.longName, owner->records[c.number].longName);
        EXPECT_EQ(tree.root.findParameterInfo(c.n), &owner->records[c.number]);
        EXPECT_EQ(tree.root.findParameterValuePointer(c.n), &owner->values[c.number]);
    }

    GS_parameter out{};
    // Positions past the end and negative positions give -1 and null.
    EXPECT_EQ(tree.root.copyParameterInfo(9, &out), -1);
    EXPECT_EQ(tree.root.copyParameterInfo(-1, &out), -1);
    EXPECT_EQ(tree.root.findParameterInfo(9), nullptr);
    EXPECT_EQ(tree.root.findParameterValuePointer(-1), nullptr);
    EXPECT_EQ(tree.root.findParameterValuePointer(9), nullptr);
}

TEST(AudioObjectParameters, AModuleThatDeclaresMoreThanItDescribesStopsTheProcess)
{
    ParameterTree tree;
    // b declares 3 parameters but describes only 2, so position 7, which is b's parameter 2, has
    // no record.
    tree.b->declareParameters(3, 2);
    // Death test: the assert ends the process after logging which module and index lacked a
    // record.
    EXPECT_DEATH(tree.root.findParameterInfo(7),
                 "getParameterInfo \\( 2 \\) is NULL in B: b\n(.|\n)*Assert failed at GlimmersetFrame/GS_AudioObject "
                 "line 1132: \"Object does not return ParameterInfo for declared numer of parameters\"");
}

TEST(AudioObjectParameters, ReadParameterValueConvertsIntegerKinds)
{
    TestModule module("M: m");
    module.declareParameters(3, 3);
    std::int32_t stored = 5;
    // Kind 0 stores an int32 in the value slot, which is read back as its float value 5.
    std::memcpy(&module.values[1], &stored, sizeof stored);
    module.records[1].type = 0;
    std::memcpy(&module.values[2], &stored, sizeof stored);
    module.records[2].type = 0x105;  // kind 5 with manager bits above the low byte
    module.values[0] = 0.25f;
    EXPECT_EQ(module.readParameterValue(0), 0.25f);
    EXPECT_EQ(module.readParameterValue(1), 5.0f);
    EXPECT_EQ(module.readParameterValue(2), 5.0f);
    // Index 3 is past the three declared parameters, so 0 is returned.
    EXPECT_EQ(module.readParameterValue(3), 0.0f);
}

TEST(AudioObjectParameters, SetAndGetGoThroughTheEngineAtTheParameterBase)
{
    TableEngine engine;
    for (int i = 0; i < 6; ++i) engine.addParameter(0, 1, 0, 10, 0, static_cast<float>(i));
    TestModule module("M: m", &engine);
    // With base 3, module parameter n maps to engine index 3 + n, so parameter 1 reads engine
    // value 4.
    module.setParameterBase(3);
    EXPECT_EQ(module.getParameter(1), 4.0f);
    module.setParameter(2, false, 7.5f);
    // Only the set with the flag true notifies the host, with code 1 and the engine index, 3.
    module.setParameter(0, true, 1.5f);
    ASSERT_EQ(engine.sets.size(), 2u);
    EXPECT_EQ(engine.sets[0].index, 5);
    EXPECT_EQ(engine.sets[0].value, 7.5f);
    EXPECT_EQ(engine.sets[1].index, 3);
    ASSERT_EQ(engine.notifications.size(), 1u);
    EXPECT_EQ(engine.notifications[0].code, 1);
    EXPECT_EQ(engine.notifications[0].value, 3);
}

// --- messages -------------------------------------------------------------------------------

TEST(AudioObjectMessages, EngageNumbersModulesSourcesSectionsAndContainers)
{
    GS_ObjectHost host(16);
    TestModule root("main: Main");
    root.typeMask |= GS_AudioObject::kTypeContainer;
    root.setHost(&host);
    TestModule* lfo = addChild(root, "LFO: Lfo");
    lfo->modulationSourceCount = lfo->modulationSectionCount = 2;
    TestModule* plain = addChild(root, "P: plain");
    TestModule* env = addChild(root, "ENV: Env");
    env->modulationSourceCount = env->modulationSectionCount = 3;
    env->typeMask |= GS_AudioObject::kTypeContainer;
    // Modules added after setHost are registered too, which gives four entries.
    ASSERT_EQ(host.count, 4);

    std::int32_t sections = 1, sources = 1, containers = 0;
    // Sections and sources count from 1 and containers from 0; each module adds its own counts
    // when the broadcast reaches it.
    root.sendToHost(0, GS_Message::kNumberSections, 0, &sections);
    root.sendToHost(0, GS_Message::kNumberSources, 0, &sources);
    root.sendToHost(0, GS_Message::kNumberContainers, 0, &containers);
    // The sender does not receive its own broadcast: the engine sends these, not a module.
    root.receiveMessage(nullptr, GS_Message::kNumberContainers, 0, &containers);
    // Sources run 1 + 2 (lfo) + 3 (env) up to 6, so lfo owns sources 1 and 2 and env owns 3 to 5;
    // the usage bits follow as bits 0 and 1 (0x3) and bits 2 to 4 (0x1C).
    EXPECT_EQ(sources, 6);
    EXPECT_EQ(sections, 6);
    EXPECT_EQ(containers, 2);
    EXPECT_EQ(lfo->firstModulationSource, 1);
    EXPECT_EQ(env->firstModulationSource, 3);
    EXPECT_EQ(env->firstModulationSection, 3);
    EXPECT_EQ(lfo->usageBits[0], 0x3u);
    EXPECT_EQ(env->usageBits[0], 0x1Cu);
    EXPECT_EQ(plain->usageBits[0], 0u);
    // Containers are numbered in the order they receive the message: env through the broadcast
    // first, then root by the direct call, so env is 0 and root 1, while plain stays -1.
    EXPECT_EQ(env->containerIndex, 0);
    EXPECT_EQ(root.containerIndex, 1);
    EXPECT_EQ(plain->containerIndex, -1);

    std::int32_t ids = 0;
    // root numbers itself directly and the others through the host, which gives IDs 0 to 3 and a
    // final count of 4.
    root.receiveMessage(nullptr, GS_Message::kAssignModuleID, 0, &ids);
    root.sendToHost(0, GS_Message::kAssignModuleID, 0, &ids);
    EXPECT_EQ(ids, 4);
    GS_AudioObject* byID[4] = {};
    root.receiveMessage(nullptr, GS_Message::kRegister, 0, byID);
    root.sendToHost(0, GS_Message::kRegister, 0, byID);
    for (GS_AudioObject* module : {static_cast<GS_AudioObject*>(&root), static_cast<GS_AudioObject*>(lfo),
                                   static_cast<GS_AudioObject*>(plain), static_cast<GS_AudioObject*>(env)}) {
        // kRegister stores each module at the index of its own ID.
        EXPECT_EQ(byID[module->getModuleID()], module);
    }

    std::int32_t containerTable[2] = {-1, -1};
    root.receiveMessage(nullptr, GS_Message::kListContainers, 0, containerTable);
    root.sendToHost(0, GS_Message::kListContainers, 0, containerTable);
    EXPECT_EQ(containerTable[0], env->moduleID);
    EXPECT_EQ(containerTable[1], root.moduleID);

    GS_parameterModuleInfo info[4];
    // The 0x7F fill shows that the module writes the padding as zero.
    std::memset(info, 0x7F, sizeof info);
    env->group = 2;
    env->hasAliases = true;
    // The broadcast goes to modules only, and each one writes its entry at the index of its own
    // module ID.
    root.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kWriteModuleInfo, 0, info);
    const GS_parameterModuleInfo& envInfo = info[env->moduleID];
    EXPECT_STREQ(envInfo.shortID, "ENV");
    EXPECT_STREQ(envInfo.displayName, "Env");
    EXPECT_EQ(envInfo.moduleID, env->moduleID);
    EXPECT_EQ(envInfo.group, 2);
    EXPECT_EQ(envInfo.hasAliases, 1);
    EXPECT_EQ(envInfo.padding[0] | envInfo.padding[1] | envInfo.padding[2], 0);

    std::int32_t table[32];
    for (int i = 0; i < 32; ++i) table[i] = 100 + i;
    // kIntegerTable copies all 32 integers into the module's own table.
    lfo->receiveMessage(nullptr, GS_Message::kIntegerTable, 0, table);
    EXPECT_EQ(lfo->integerTable[0], 100);
    EXPECT_EQ(lfo->integerTable[31], 131);

    // Message kAnswerRequest with 25: every module answers the sender with message kModuleCounted.
    struct Counter : GS_Object {
        void receiveMessage(GS_Object*, GS_Message message, std::int32_t argument, void*) override
        {
            // Only kModuleCounted answers carrying 33 are counted.
            answers += message == GS_Message::kModuleCounted && argument == 33 ? 1 : 0;
        }
        int answers = 0;
    } counter;
    counter.setHost(&host);
    counter.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kAnswerRequest, 25, nullptr);
    // All four modules answer; the counter is the sender and no module, so it does not answer
    // itself.
    EXPECT_EQ(counter.answers, 4);
    counter.setHost(nullptr);
    root.setHost(nullptr);
}

TEST(AudioObjectMessages, SourceNumbersStopAt46)
{
    TestModule many("M: many");
    many.modulationSourceCount = 46;
    std::int32_t counter = 1;
    // Starting at 1, 46 sources take numbers 1 to 46 and leave the counter at 47; word 0 holds
    // sources 1 to 23 and word 1 sources 24 to 46, 23 bits (0x7FFFFF) each.
    many.receiveMessage(nullptr, GS_Message::kNumberSources, 0, &counter);
    EXPECT_EQ(counter, 47);
    EXPECT_EQ(many.usageBits[0], 0x7FFFFFu);
    EXPECT_EQ(many.usageBits[1], 0x7FFFFFu);  // source 46 is bit 22 of the second word

    TestModule one("O: one");
    one.modulationSourceCount = 1;
    // A 47th source lies past the last usage bit, so numbering it asserts and ends the process.
    EXPECT_DEATH(one.receiveMessage(nullptr, GS_Message::kNumberSources, 0, &counter),
                 "Assert failed at GlimmersetFrame/GS_AudioObject line 670: \"Modulators exceed 46, need to "
                 "increse ModUsageBits\"");
}

TEST(AudioObjectMessages, TextCommandsComeFromTheMessageQueue)
{
    struct Queue : GS_Object, GS_InterComSource {
        const char* getInterComSubject() override { return "SUBJECT"; }
        const char* getInterComText() override { return "text"; }
    } queue;
    GS_Object stranger;
    TestModule module("M: m");
    // A sender that is not an inter-com source is ignored; the subject and text are pulled from
    // the sender, not from the data pointer.
    module.receiveMessage(&stranger, GS_Message::kTextCommand, 0, nullptr);
    EXPECT_EQ(module.lastCommand, "");
    module.receiveMessage(&queue, GS_Message::kTextCommand, 0, nullptr);
    EXPECT_EQ(module.lastCommand, "SUBJECT|text");
}

// --- memory ---------------------------------------------------------------------------------

TEST(AudioObjectMemory, BlocksAreHandedOutIn16ByteMultiplesParametersFirst)
{
    // root (state 20, params 8) { a (state 16 x 2 instances, params 0) { a1 (4, 17) }, b (0, 33) }
    // and the root's sibling s (1, 1).
    std::vector<std::string> order;
    TestModule root("R: root", nullptr, 20, 8);
    TestModule* a = addChild(root, "A: a", 16, 0);
    a->channelInstances = 2;
    TestModule* a1 = addChild(*a, "A1: a1", 4, 17);
    TestModule* b = addChild(root, "B: b", 0, 33);
    auto* s = new TestModule("S: s", nullptr, 1, 1);
    root.addSibling(s);
    for (TestModule* m : {&root, a, a1, b, s}) m->setUpOrder = &order;

    const std::int32_t parameterBytes = root.sumParameterBlockSizes();
    const std::int32_t stateBytes = root.sumStateSizes();
    // Each size is rounded up to 16 bytes with channel instances multiplied in: parameters 8 to
    // 16, 17 to 32, 33 to 48 and 1 to 16; state 20 to 32, 16 × 2 = 32, 4 to 16 and 1 to 16.
    EXPECT_EQ(parameterBytes, 16 + 0 + 32 + 48 + 16);
    EXPECT_EQ(stateBytes, 32 + 32 + 16 + 0 + 16);
    EXPECT_EQ(a->stateSize, 8);  // floats, both channel instances
    // b's 33 bytes round to 48, kept as 12 four-byte units.
    EXPECT_EQ(b->parameterBlockSize, 12);

    alignas(16) std::uint8_t block[512] = {};
    std::uint8_t* parameterCursor = block;
    std::uint8_t* stateCursor = block + parameterBytes;
    // setBuffers advances both cursors past what it hands out, so the caller can place the two
    // areas back to back.
    root.setBuffers(stateCursor, parameterCursor, nullptr);
    EXPECT_EQ(parameterCursor, block + parameterBytes);
    EXPECT_EQ(stateCursor, block + parameterBytes + stateBytes);

    // Guards the hand-out order: (module, parameter block offset, state block offset).
    struct Case {
        TestModule* module;
        std::ptrdiff_t parameters;
        std::ptrdiff_t state;
    };
    const std::ptrdiff_t p = parameterBytes;
    // Parameter offsets follow the walk order root, a, a1, b, s, with a (0 bytes) sharing a1's
    // start at 16; in the state area b (0 bytes) shares its start with s at p + 80.
    const Case cases[] = {{&root, 0, p + 0}, {a, 16, p + 32}, {a1, 16, p + 64}, {b, 48, p + 80}, {s, 96, p + 80}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::uint8_t*>(c.module->getParameterBlock()) - block, c.parameters) << c.module->name;
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>(c.module->stateBlock) - block, c.state) << c.module->name;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.module->stateBlock) % 16, 0u);
    }
    // Channel 1 starts after channel 0's 16 bytes, that is 4 floats in.
    EXPECT_EQ(a->getChannelBuffer(1), a->stateBlock + 4);

    // Set-up runs after everything below and after a module's later siblings.
    EXPECT_EQ(order, (std::vector<std::string>{"A1: a1", "B: b", "A: a", "S: s", "R: root"}));
}

TEST(AudioObjectMemory, VoicesCopyTheFirstVoiceOfTheChildren)
{
    // A container with 3 voices over two children of 16 bytes each: a voice is 32 bytes.
    TestModule container("V: voices", nullptr, 0, 0);
    container.voices = 3;
    TestModule* first = addChild(container, "C1: c1", 16, 0);
    TestModule* second = addChild(container, "C2: c2", 16, 0);

    const std::int32_t stateBytes = container.sumStateSizes();
    // Two children of 16 bytes each make 32 bytes per voice, times 3 voices.
    EXPECT_EQ(stateBytes, 3 * 32);
    alignas(16) float block[32] = {};
    std::uint8_t* stateCursor = reinterpret_cast<std::uint8_t*>(block);
    std::uint8_t* parameterCursor = stateCursor;
    // Both cursors start at the same place; with no parameter bytes the parameter cursor hands out
    // nothing.
    container.setBuffers(stateCursor, parameterCursor, nullptr);
    EXPECT_EQ(stateCursor, reinterpret_cast<std::uint8_t*>(block) + stateBytes);
    for (int i = 0; i < 4; ++i) first->stateBlock[i] = 1.0f + i;
    for (int i = 0; i < 4; ++i) second->stateBlock[i] = 10.0f + i;
    // Voice 0 of both children (the first child's chain) goes to voices 1 and 2.
    first->setVoiceCount(3, 32);

    for (int voice = 1; voice < 3; ++voice) {
        for (int i = 0; i < 4; ++i) {
            // Voice v starts at float v × 8 (32 bytes): its first 4 floats are the first child's
            // state, the next 4 the second's.
            EXPECT_EQ(block[voice * 8 + i], 1.0f + i) << voice;
            EXPECT_EQ(block[voice * 8 + 4 + i], 10.0f + i) << voice;
        }
    }
    EXPECT_EQ(first->voiceCount, 3);
    EXPECT_EQ(second->voiceStride, 32);
    EXPECT_EQ(second->voicesChangedCalls, 2);  // once from setBuffers, once from the call above
}

TEST(AudioObjectMemory, SharedMemoryRecordsCountTheirHolders)
{
    auto owner = std::make_unique<TestModule>("O: owner");
    auto user = std::make_unique<TestModule>("U: user");
    auto other = std::make_unique<TestModule>("X: other");

    // The first request creates a zeroed record owned by this module, with one holder.
    auto* block = static_cast<std::uint8_t*>(owner->allocateSharedMemory(64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    block[0] = 9;
    EXPECT_EQ(owner->allocateSharedMemory(32), block);  // smaller: the same block
    GS_SharedMemoryRec* record = owner->sharedMemory;
    EXPECT_EQ(record->owner, owner.get());
    EXPECT_EQ(record->referenceCount, 1);

    // Taking an existing record adds a holder.
    user->setSharedMemoryRec(record);
    EXPECT_EQ(user->sharedMemory, record);
    EXPECT_EQ(record->referenceCount, 2);

    // A module that holds a record refuses another; no count changes.
    other->allocateSharedMemory(16);
    GS_SharedMemoryRec* otherRecord = other->sharedMemory;
    const std::string refused = captureLog([&] { user->setSharedMemoryRec(otherRecord); });
    EXPECT_EQ(refused, "Duplicate Shared Memory Pointer ERROR in U: user\n");
    EXPECT_EQ(user->sharedMemory, record);
    EXPECT_EQ(record->referenceCount, 2);
    EXPECT_EQ(otherRecord->referenceCount, 1);

    // A larger request replaces the block with a zeroed one.
    auto* larger = static_cast<std::uint8_t*>(user->allocateSharedMemory(128));
    EXPECT_EQ(record->size, 128);
    EXPECT_EQ(larger[0], 0);

    // The owner goes first: the record stays for the user.
    const std::string ownerGone = captureLog([&] { owner.reset(); });
    EXPECT_EQ(ownerGone, "");
    EXPECT_EQ(record->referenceCount, 1);
    // Offering null lets go: the last holder frees it.
    const std::string released = captureLog([&] { user->setSharedMemoryRec(nullptr); });
    EXPECT_EQ(released, "U: user deletes sharedMemoryRec of size 128\n");
    EXPECT_EQ(user->sharedMemory, nullptr);
    // Destroying the sole holder frees its record and logs the size.
    const std::string destroyed = captureLog([&] { other.reset(); });
    EXPECT_EQ(destroyed, "X: other deletes sharedMemoryRec of size 16\n");
}

// --- activity and latency -------------------------------------------------------------------

TEST(AudioObjectActivity, UsageDependentModulesRunOnlyWhileTheirSourcesAreUsed)
{
    TableEngine engine;
    auto record = zeroedRecord();
    record->usageBits[0] = 0x3F800000u;  // no source in use: both words read as 1.0
    record->usageBits[1] = 0x3F800000u;
    engine.record = record.get();

    TestModule root("main: Main", &engine);
    TestModule* circuit = addChild(root, "C: circuit");
    TestModule* child = addChild(*circuit, "K: child");
    TestModule* always = addChild(*circuit, "AA: always");
    circuit->typeMask |= GS_AudioObject::kTypeUsageDependent;
    // Source 46 is bit 22 of the second word, as in SourceNumbersStopAt46.
    circuit->usageBits[1] = 1u << 22;  // source 46
    always->typeMask |= GS_AudioObject::kTypeUsageDependent;
    always->setAlwaysActive(true);

    // A module without the usage-dependent bit is active, while circuit is not, because the
    // record's second word lacks bit 22.
    EXPECT_TRUE(root.isSelfActive());
    EXPECT_FALSE(circuit->isSelfActive());
    // child has no usage bits of its own, yet follows circuit's activity.
    EXPECT_FALSE(child->isSelfActive());
    EXPECT_TRUE(always->isSelfActive());

    // Marking source 46 as used wakes circuit and its child.
    record->usageBits[1] |= 1u << 22;
    EXPECT_TRUE(circuit->isSelfActive());
    EXPECT_TRUE(child->isSelfActive());

    always->setAlwaysActive(false);
    EXPECT_FALSE(always->isSelfActive());

    // isUsed on its own: the usage words of any record.
    auto other = zeroedRecord();
    other->usageBits[0] = 0x3F800000u | 0x4u;
    circuit->usageBits[0] = 0x4u;
    // The given record's word 0 has bit 2 set, which circuit also uses, so circuit counts as used.
    EXPECT_TRUE(circuit->isUsed(other.get()));
    EXPECT_TRUE(child->isUsed(nullptr));
    // child, without the usage-dependent bit, counts as used, while always, which has the bit but
    // no usage bits, does not.
    EXPECT_FALSE(always->isUsed(nullptr));
}

TEST(AudioObjectActivity, LatencySumsTheSelfActiveModules)
{
    TableEngine engine;
    auto record = zeroedRecord();
    engine.record = record.get();
    TestModule root("main: Main", &engine);
    root.typeMask |= GS_AudioObject::kTypeContainer;
    root.setLatency(1);
    TestModule* a = addChild(root, "A: a");
    a->setLatency(10);
    TestModule* sleeping = addChild(root, "S: sleeping");
    sleeping->setLatency(100);
    sleeping->typeMask |= GS_AudioObject::kTypeUsageDependent;
    sleeping->usageBits[0] = 1;
    TestModule* plain = addChild(*a, "P: plain");  // a is not a container: its child does not count
    plain->setLatency(1000);
    // 1 (root) + 10 (a): sleeping is usage dependent with its source unused, and plain sits below
    // a module that is no container.
    EXPECT_EQ(root.getLatency(), 11);
    a->typeMask |= GS_AudioObject::kTypeContainer;
    // Once a is a container, plain's 1000 counts too.
    EXPECT_EQ(root.getLatency(), 1011);
    record->usageBits[0] = 1;
    // Setting bit 0 in the record wakes sleeping, which adds 100.
    EXPECT_EQ(root.getLatency(), 1111);
}

// --- chains ---------------------------------------------------------------------------------

TEST(AudioObjectChains, ModulesJoinTheChainsInDepthFirstOrder)
{
    std::vector<std::string> received;
    TestModule root("R: root");
    TestModule* a = addChild(root, "A: a");
    TestModule* a1 = addChild(*a, "A1: a1");
    TestModule* b = addChild(root, "B: b");
    auto* s = new TestModule("S: s");
    root.addSibling(s);
    for (TestModule* m : {&root, a, a1, b, s}) m->received = &received;
    for (TestModule* m : {&root, a1, b, s}) m->typeMask |= GS_AudioObject::kTypeMidi;
    for (TestModule* m : {a, a1, s}) m->typeMask |= GS_AudioObject::kTypeGate;

    // One object serves as head of both chains.
    struct Head : GS_MidiEventChain, GS_GateEventChain {
    } head;
    // Both collectors link the flagged modules after head in depth-first order and return the last
    // link, s.
    EXPECT_EQ(root.collectMidiChain(&head), static_cast<GS_MidiEventChain*>(s));
    EXPECT_EQ(root.collectGateChain(&head), static_cast<GS_GateEventChain*>(s));

    head.GS_MidiEventChain::receiveAndForward(0, 0, 60.0f, 1.0f, 0);
    // a lacks the MIDI bit and b the gate bit, so each chain skips one module.
    EXPECT_EQ(received, (std::vector<std::string>{"R: root@60", "A1: a1@60", "B: b@60", "S: s@60"}));
    received.clear();
    head.GS_GateEventChain::receiveAndForward(0, 0, 5, 0, 0);
    EXPECT_EQ(received, (std::vector<std::string>{"A: a#5", "A1: a1#5", "S: s#5"}));

    // A module without the bit is no link; a tree without any returns the last link given.
    TestModule lone("L: lone");
    EXPECT_EQ(lone.collectMidiChain(&head), static_cast<GS_MidiEventChain*>(&head));
}

// --- chunks ---------------------------------------------------------------------------------

TEST(AudioObjectChunks, ExchangeKeepsTheChunksOfOneStamp)
{
    // Chunks that apply nothing; only their identity matters for the exchange.
    struct Chunk : GS_ChunkObject {
        bool applyChunk(std::uint8_t, std::int32_t, GS_HostSyncInfo*, void*) noexcept override { return false; }
        void takeModule(GS_AudioObject*) noexcept override {}
    } one, two, three;

    TestModule root("R: root");
    TestModule* proxy = addChild(root, "P: proxy");
    proxy->typeMask |= GS_AudioObject::kTypeAudioProxy;

    // The proxy passes the exchange to its parent, and the first chunk of stamp 5 replaces
    // nothing, so null is returned.
    EXPECT_EQ(proxy->exchangeChunk(&one, 5), nullptr);
    EXPECT_EQ(root.getFirstChunk(), &one);  // the proxy's exchange went to its parent
    EXPECT_EQ(proxy->getFirstChunk(), nullptr);
    // With the same stamp 5, two becomes current and one is handed back.
    EXPECT_EQ(root.exchangeChunk(&two, 5), &one);
    EXPECT_EQ(root.getCurrentChunk(), &two);
    // A new stamp 6 starts over: nothing is handed back and three becomes first.
    EXPECT_EQ(root.exchangeChunk(&three, 6), nullptr);
    EXPECT_EQ(root.getFirstChunk(), &three);

    EXPECT_FALSE(root.usesChunks());
    proxy->addChunkUser(true);
    EXPECT_TRUE(root.usesChunks());  // a module that is not a container asks its children
    root.typeMask |= GS_AudioObject::kTypeContainer;
    // As a container, root no longer asks its children whether they use chunks.
    EXPECT_FALSE(root.usesChunks());
    proxy->addChunkUser(false);
    EXPECT_FALSE(proxy->usesChunks());
}

// --- randomizing ----------------------------------------------------------------------------

TEST(AudioObjectRandomize, DrawsFromTheEngineStateForIntegerAndContinuousParameters)
{
    TableEngine engine;
    TestModule module("M: m", &engine);
    module.moduleID = 4;
    // The five declared parameters are the engine records of module 4, numbered 0 to 4 within that
    // module.
    module.parameterCount = 5;
    engine.addParameter(3, 1, 0, 1, 0, 0.5f);                // another module's parameter
    engine.addParameter(4, 1, 0, 10, 0, 2.0f);               // 0: continuous
    engine.addParameter(4, 0, 1, 8, 3, 5.0f);                // 1: integer
    engine.addParameter(4, 1, 0, 1, 0, 0.5f, 0x100);         // 2: hidden, skipped
    engine.addParameter(4, 3, 0, 1, 0, 0.5f);                // 3: meter, left alone
    engine.addParameter(4, 1, 0, 1, 0, 0.5f, 0x400);         // 4: skipped

    // The expected values from a copy of the engine's random state, drawn in the same order.
    GS_RandomState expected = GS_EngineParts::record(engine).randomState;
    // A continuous parameter draws a target in its range 0 to 10.
    const float target = 10.0f * expected.drawUnit();
    // An integer takes a second draw on 0 to 150: above 100 it resets to its default 3, below the
    // amount 40 it takes a new rounded value in 1 to 8, otherwise it keeps 5.
    const float h = 150.0f * expected.drawUnit();
    float integer = 5.0f;
    if (h > 100.0f) {
        integer = 3.0f;
    } else if (40.0f > h) {
        integer = std::roundf(1.0f + 7.0f * expected.drawUnit());
    }

    module.randomize(40.0f);
    ASSERT_EQ(engine.sets.size(), 2u);
    // Engine index 1 is the module's parameter 0, because index 0 belongs to module 3.
    EXPECT_EQ(engine.sets[0].index, 1);
    // Amount 40 moves the value 40 percent of the way from 2 to the target: 2 + (target − 2) ×
    // 0.4.
    EXPECT_FLOAT_EQ(engine.values[1], 2.0f + (target - 2.0f) * 0.4f);
    // The integer is set even when it keeps its value 5.
    EXPECT_EQ(engine.sets[1].index, 2);
    EXPECT_EQ(engine.values[2], integer);
    // The engine's state has advanced by exactly the draws mirrored above, no more.
    EXPECT_EQ(GS_EngineParts::record(engine).randomState.low, expected.low);
    EXPECT_EQ(GS_EngineParts::record(engine).randomState.high, expected.high);
}

TEST(AudioObjectRandomize, AmountZeroKeepsContinuousValuesAndResetsAThirdOfIntegers)
{
    TableEngine engine;
    TestModule module("M: m", &engine);
    module.moduleID = 0;
    constexpr int kParameters = 600;
    module.parameterCount = kParameters;
    for (int i = 0; i < kParameters; ++i) {
        if (i % 2 == 0) {
            engine.addParameter(0, 1, 0, 1, 0, 0.25f);
        } else {
            engine.addParameter(0, 0, 0, 9, 7, 2.0f);
        }
    }
    // With amount 0, continuous values move 0 percent toward their targets; an integer changes
    // only when its draw on 0 to 150 lands above 100, one time in three, and then it resets to its
    // default 7.
    module.randomize(0.0f);
    int defaults = 0;
    for (int i = 0; i < kParameters; ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ(engine.values[i], 0.25f);
        } else {
            EXPECT_TRUE(engine.values[i] == 2.0f || engine.values[i] == 7.0f);
            defaults += engine.values[i] == 7.0f ? 1 : 0;
        }
    }
    // 300 integers give about 100 resets, with 30 of tolerance for the random draws.
    EXPECT_NEAR(defaults, kParameters / 2 / 3, 30);
}

// --- diagnostics ----------------------------------------------------------------------------

TEST(AudioObjectDiagnostics, LogsDiagnosticsAndSideChainOffers)
{
    TestModule module("M: m");
    float value = 0.0f;
    const std::string out = captureLog([&] {
        module.receiveMessage(nullptr, GS_Message::kDiagnostics, 0, nullptr);
        // Without a test value pointer the print shows NULL.
        module.printTestValue("before");
        module.setTestValuePointer(&value);
        // A value of 0 prints nothing: the expected log has no line for "zero".
        module.printTestValue("zero");
        value = 1.5f;
        module.printTestValue("after");
    });
    const std::string rule(68, '-');
    EXPECT_EQ(out, rule + "\nDataDiagnostics Object M: m:\n" + rule +
                       "\n#TEST# NULL @ before - (M: m)\n#TEST# 1.50 @ after - (M: m)\n");

    const std::string log = captureLog([&] { module.setSideChainBuffer(3); });
    // A module that does not handle side chains only logs the call, together with the given buffer
    // number.
    EXPECT_EQ(log, "ALERT! GS_AudioObject::setSideChainBuffer called on side chain agnostic module M: m SideChain: 3\n");
}

}  // namespace
