// The parameter manager's tables: its own parameters, the set-up of all records (value
// pointers, selectors, published order), the custom published order and the lookups by name.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::ParaManRig;
using gs::test::RigModule;
using gs::test::RigOptions;

std::string shortNameOf(const ParaManRig& rig, std::int32_t local)
{
    // ownIndex turns the manager's local position into an internal index, which is then used to
    // fetch the record.
    return rig.record(rig.paraMan->ownIndex(local)).shortName;
}

std::string longNameOf(const ParaManRig& rig, std::int32_t local)
{
    // The same lookup as shortNameOf, returning the long name instead.
    return rig.record(rig.paraMan->ownIndex(local)).longName;
}

// --- own parameters ----------------------------------------------------------------------------

TEST(ParaManOwnParameters, WithoutAxesAndSlotsTheManagerHasTheUsageMetersAndTheGlobalsInOrder)
{
    ParaManRig rig;
    rig.engage();
    // 51 own parameters when the rig has no rows, columns or matrix slots.
    ASSERT_EQ(rig.paraMan->countParameters(false), 51);
    EXPECT_EQ(rig.paraMan->getParameterBase(), 1);  // behind the root circuit's routing parameter

    // Guards the local order that presets, scripts and the editor address the globals by.
    const std::vector<std::string> expected = {
        "ModU1",  "ModU2",   "SBase",  "Swing",   "SLite",  "STrig",   "SelMod",  "PForm",  "PComp",
        "PName",  "PFold",   "PFile",  "GFile",   "GScale", "MetaA",   "MetaD",   "MetaH",  "ChLay",
        "SurrO",  "Levels",  "MidiLed", "ChanMet", "Rev",   "LED",     "PAGE",    "MidiL",  "MidiT",
        "MidiC",  "PagesOn", "CoreN",  "Slice",   "UI_op",  "inVU",    "inPeak",  "outVU",  "outPeak",
        "MidiA",  "MidiP",   "updCplx", "CPU",    "MetaCat", "MetaF",  "MetaCha", "0Instnc", "outDtd",
        "DFold",  "API",     "Arch",   "CtrlA",   "CtrlB",  "MetaB"};
    // Local positions 0..50 must match the list entry for entry.
    for (std::int32_t local = 0; local < 51; ++local) EXPECT_EQ(shortNameOf(rig, local), expected[local]) << local;
}

TEST(ParaManOwnParameters, RecordsCarryTheirKindRangeDefaultAndFlags)
{
    ParaManRig rig;
    rig.engage();
    struct Case {
        const char* shortName;
        const char* longName;
        std::int32_t type;
        float minimum, maximum, defaultValue;
        std::uint32_t flags;
    };
    // A sample of every kind the manager declares, guarding the definitions' values.
    const Case cases[] = {
        {"ModU1", "Mod usage1", k_meter, 1, 2, 1, 0},
        {"Swing", "Swing", k_float, 0, 100, 0, 0x3},
        {"PFile", "PatchFileName", k_complexText, 0, 64, 0, 0x8000080},
        {"Levels", "Levels", k_complexDisplay, 0, 16, 1, 0x400},
        {"Rev", "Revision", k_int, 12001, 12001, 12001, 0},
        {"MidiC", "MIDI Learn Cmd", k_complex, 0, 8, 1, 0x1001180},
        {"GScale", "GUI Scale", k_int, -3, 10, 0, 0x21008000},
        {"CtrlB", "Control B", k_int, 0, 0, 11, 0x1008080},  // one controller name: range 0..0
        {"MetaB", "MetaBank", k_complexText, 0, 128, 0, 0x100},
    };
    for (const Case& c : cases) {
        // core looks up a manager parameter by its short name; the result is used as an internal
        // index for the record.
        const GS_parameter& r = rig.record(rig.core(c.shortName));
        EXPECT_STREQ(r.longName, c.longName) << c.shortName;
        EXPECT_EQ(r.type, c.type) << c.shortName;
        EXPECT_EQ(r.minValue, c.minimum) << c.shortName;
        EXPECT_EQ(r.maxValue, c.maximum) << c.shortName;
        EXPECT_EQ(r.defaultValue, c.defaultValue) << c.shortName;
        EXPECT_EQ(r.flags, c.flags) << c.shortName;
        // Each own record belongs to the manager's module and starts unpublished, with
        // publishedIndex −1.
        EXPECT_EQ(r.moduleID, rig.paraMan->getModuleID()) << c.shortName;
        EXPECT_EQ(r.publishedIndex, -1) << c.shortName;
    }
}

TEST(ParaManOwnParameters, ChannelLayoutAndSurroundDependOnChannelCountAndHost)
{
    struct Case {
        std::uint32_t channelsPerBus;
        const char* host;
        float layoutMax, layoutDefault, layoutValue, surroundMax, surroundDefault;
    };
    // Guards: a stereo product has no layout choice, whatever the host; "Live" starts
    // multichannel products in "stereo 1+2"; "Bitwig Studio" switches the layout on at set-up.
    const Case cases[] = {
        {2, nullptr, 0, 0, 0, 0, 0},
        {2, "Live", 0, 0, 0, 0, 0},
        {2, "Bitwig Studio", 0, 0, 0, 0, 0},
        {4, nullptr, 8, 0, 0, 2, 1},
        {4, "Live", 8, 2, 2, 2, 1},
        {4, "Bitwig Studio", 8, 0, 2, 2, 1},
    };
    for (const Case& c : cases) {
        RigOptions options;
        options.channelsPerBus = c.channelsPerBus;
        options.hostName = c.host;
        // Each case builds a fresh rig from the given channels per bus and host name.
        ParaManRig rig(options);
        rig.engage();
        const std::string label = std::to_string(c.channelsPerBus) + " " + (c.host ? c.host : "-");
        const GS_parameter& layout = rig.record(rig.core("ChLay"));
        EXPECT_EQ(layout.maxValue, c.layoutMax) << label;
        EXPECT_EQ(layout.defaultValue, c.layoutDefault) << label;
        // The current value can differ from the default: with "Bitwig Studio" and 4 channels it is
        // 2 while the default is 0. With 2 channels every range and value stays 0.
        EXPECT_EQ(rig.value(rig.core("ChLay")), c.layoutValue) << label;
        EXPECT_EQ(rig.record(rig.core("SurrO")).maxValue, c.surroundMax) << label;
        EXPECT_EQ(rig.record(rig.core("SurrO")).defaultValue, c.surroundDefault) << label;
    }
}

TEST(ParaManOwnParameters, AxesCellsAndMatrixSlotsAreNamedPerAxisColumnAndSlot)
{
    RigOptions options;
    options.rows = 2;
    options.columns = 2;
    options.matrixSlots = 1;
    ParaManRig rig(options);
    rig.engage();
    // 70 = 51 globals + 5 for the one matrix slot + 2 axes + 12 cells (2 axes × 2 columns × 3
    // names).
    ASSERT_EQ(rig.paraMan->countParameters(false), 51 + 5 + 2 + 12);

    struct Case {
        std::int32_t local;
        const char* shortName;
        const char* longName;
        const char* pairedName;
    };
    // Guards the printing of axis and column numbers: axes 0 and 1 form pad 1.
    const Case cases[] = {
        {0, "X_1", "X1", ""},
        {1, "Y_1", "Y1", ""},
        {2, "MT11", "XY1 TargetX1", ""},
        {3, "ML11", "XY1 Right1", ""},
        {4, "MR11", "XY1 Left1", ""},
        {5, "MT12", "XY1 TargetX2", ""},
        {8, "MT21", "XY1 TargetY1", ""},
        {9, "ML21", "XY1 Up1", ""},
        {13, "MR22", "XY1 Down2", ""},
        {14, "ModU1", "Mod usage1", ""},
        {16, "MMT1", "Matrix1 Target", ""},
        {17, "MMS1", "Matrix1 Source", "MMD1"},
        {18, "MMD1", "Matrix1 Depth", ""},
        {19, "MMVS1", "Matrix1 ViaSrc", "MMVD1"},
        {20, "MMVD1", "Matrix1 Via", ""},
        {21, "SBase", "SwingBase", ""},
    };
    // Cells run axis by axis, then column by column. For axis 1 (X), MT, ML and MR are TargetX,
    // Right and Left; for axis 2 (Y), the side names become Up and Down. Source and ViaSrc name
    // their depth partner as pairedName.
    for (const Case& c : cases) {
        EXPECT_EQ(shortNameOf(rig, c.local), c.shortName) << c.local;
        EXPECT_EQ(longNameOf(rig, c.local), c.longName) << c.local;
        EXPECT_STREQ(rig.record(rig.paraMan->ownIndex(c.local)).pairedName, c.pairedName) << c.local;
    }
    // A target cell can point at any internal index from 0 to count − 1, and it starts at −1,
    // below that range.
    const std::int32_t target = rig.paraMan->ownIndex(2);
    EXPECT_EQ(rig.record(target).type, k_target);
    EXPECT_EQ(rig.record(target).maxValue, static_cast<float>(rig.paraMan->getParameterCount() - 1));
    EXPECT_EQ(rig.value(target), -1.0f);
    // The axes are automatable and published before the module parameters of later revisions.
    EXPECT_GE(rig.record(rig.paraMan->ownIndex(0)).publishedIndex, 0);
}

TEST(ParaManOwnParameters, ValueNamesOfTheGlobals)
{
    RigOptions options;
    options.pluginAPI = "AU MusicDevice";
    ParaManRig rig(options);
    const FixedString32 controllers[] = {"None", "CC 1 Mod Wheel", "CC 2 Breath"};
    // The controller names are set before engage; CtrlA's list then holds these three names and
    // its maximum is 3 − 1 = 2.
    rig.paraMan->setControllerNames(controllers, 3);
    rig.engage();

    // Reads a parameter's value-name list through getParameterArray. The returned count bounds the
    // walk, and a count of 0 gives an empty vector.
    auto names = [&rig](const char* shortName) {
        const void* list = nullptr;
        const std::int32_t count = rig.paraMan->getParameterArray(rig.core(shortName), &list);
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < count; ++i) out.emplace_back(static_cast<const FixedString32*>(list)[i].c_str());
        return out;
    };
    EXPECT_EQ(names("SBase").size(), 24u);
    EXPECT_EQ(names("SBase")[23], "8/1");
    EXPECT_EQ(names("PForm"), (std::vector<std::string>{"native", "qvp", "qvp extended"}));
    EXPECT_EQ(names("ChLay").size(), 8u);  // value 8 has no name: readers must check the position
    EXPECT_EQ(names("MidiL").size(), 8u);
    EXPECT_EQ(names("MidiL")[7], "fineSelected");
    // API holds one name taken from the plugin API in the options: "AU MusicDevice" yields "AU".
    EXPECT_EQ(names("API"), std::vector<std::string>{"AU"});
    EXPECT_EQ(names("Arch"), std::vector<std::string>{"Mac x64"});
    EXPECT_EQ(names("CtrlA"), (std::vector<std::string>{"None", "CC 1 Mod Wheel", "CC 2 Breath"}));
    EXPECT_EQ(rig.record(rig.core("CtrlA")).maxValue, 2.0f);
    EXPECT_TRUE(names("Swing").empty());  // not an integer
    EXPECT_TRUE(names("PAGE").empty());
}

// --- set-up ------------------------------------------------------------------------------------

TEST(ParaManSetup, ValuePointersAreCheckedAndSmoothingNeedsOne)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Set: Setup");
    // Loose is added as smoothed but, through the last argument, without a value pointer.
    module->add("Loose", "Loose", k_float, 0, 1, 0, GS_ParamFlags::smoothed, false);
    module->add("First", "First", k_float, 0, 1, 0);
    const std::int32_t twin = module->add("Twin", "Twin", k_float, 0, 1, 0);
    // Twin is made to share storage with position 1, First, which set-up logs as the same pointer.
    module->parameters[twin].sharedWith = 1;

    const std::string log = captureLog([&rig] { rig.engage(); });
    const std::int32_t loose = rig.index(module, 0);
    EXPECT_NE(log.find("ALERT! Can't smooth " + std::to_string(loose) + "/Loose with NULL pointer"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Parm " + std::to_string(rig.index(module, 2)) + " Twin same ptr as param " +
                       std::to_string(rig.index(module, 1)) + " First"),
              std::string::npos)
        << log;
    // Set-up removes the smoothing flag from the record that has no pointer.
    EXPECT_EQ(rig.record(loose).flags & GS_ParamFlags::smoothed, 0u);

    // Without smoothing the change reaches the module at once, through its change hook.
    module->calls.clear();
    rig.set(loose, 0.25f);
    EXPECT_EQ(rig.value(loose), 0.25f);
    // The hook receives the module-local position 0 and the new value.
    EXPECT_EQ(module->calls, std::vector<std::string>{"changed 0 0.250000"});
}

TEST(ParaManSetup, SelectorsTakeTheirRangeDefaultAndSourceListsFromTheNamedSources)
{
    ParaManRig rig;
    RigModule* lfo = rig.addModule("LFO: Lfo");
    // Three sources across three sections; their flags decide which selector lists include them.
    lfo->modulationSourceCount = 3;
    lfo->modulationSectionCount = 3;
    // Lfo 1 and Lfo 2 both carry 0x400000, and they form the two-entry second list checked below.
    lfo->sources = {{"Lfo 0", 0x30002}, {"Lfo 1", 0x400000}, {"Lfo 2", 0x400000 | 0x100000 | 0x800000 | 0x2 | 0x1}};
    RigModule* sel = rig.addModule("Sel: Selector");
    const std::uint32_t selector = GS_ParamFlags::sourceSelector;
    sel->add("All", "All", k_int, 0, 0, 0, selector);
    sel->add("Kind", "Kind", k_int, 0, 0, 0, selector | 0x30000);
    sel->add("Second", "Second", k_int, 0, 0, 0, selector | GS_ParamFlags::secondList);
    sel->add("Listed", "Listed", k_int, 0, 0, 0,
             selector | GS_ParamFlags::secondList | GS_ParamFlags::firstListedDefault);
    sel->add("Marked", "Marked", k_int, 0, 0, 0, selector | GS_ParamFlags::markedSourceDefault);
    sel->add("Mask", "Mask", k_int, 0, 0, 0, selector | 0xE0000);
    rig.engage();

    ASSERT_EQ(rig.paraMan->getModulationSourceCount(), 4);  // "none" and three sources
    EXPECT_STREQ(rig.paraMan->getModulationSourceNames()[0].name, "none");
    EXPECT_STREQ(rig.paraMan->getModulationSourceNames()[3].name, "Lfo 2");

    struct Case {
        std::int32_t n;
        float maximum;
        float defaultValue;
    };
    // Guards each way a selector's range and default come from the source flags.
    const Case cases[] = {{0, 3, 0}, {1, 3, 1}, {2, 1, 0}, {3, 1, 1}, {4, 3, 3}, {5, 3, 0}};
    // How the cases play out: All lists "none" plus three sources, giving 0..3. Second has two
    // entries, giving 0..1. Mask keeps the range 0..3 but limits its choices through sourceMask.
    for (const Case& c : cases) {
        const GS_parameter& r = rig.record(rig.index(sel, c.n));
        EXPECT_EQ(r.minValue, 0.0f) << c.n;
        EXPECT_EQ(r.maxValue, c.maximum) << c.n;
        EXPECT_EQ(r.defaultValue, c.defaultValue) << c.n;
    }
    const GS_parameter& mask = rig.record(rig.index(sel, 5));
    EXPECT_TRUE(mask.sourceMaskSet);
    EXPECT_EQ(mask.sourceMask[0], 0xBu);  // the listed sources 0 ("none"), 1 and 3
    EXPECT_FALSE(rig.record(rig.index(sel, 0)).sourceMaskSet);

    const void* list = nullptr;
    ASSERT_EQ(rig.paraMan->getParameterArray(rig.index(sel, 0), &list), 4);
    EXPECT_STREQ(static_cast<const GS_ModSourceName*>(list)[1].name, "Lfo 0");
    ASSERT_EQ(rig.paraMan->getParameterArray(rig.index(sel, 2), &list), 2);
    EXPECT_STREQ(static_cast<const GS_ModSourceName*>(list)[0].name, "Lfo 1");
    // Only bit 3 of alwaysUsed is set, which is the position of Lfo 2 in the source list.
    EXPECT_EQ(rig.paraMan->alwaysUsed[0], 1u << 3);
}

TEST(ParaManSetup, SelectorsInAProductWithoutSourcesAreReported)
{
    RigOptions options;
    options.hasModSources = false;
    ParaManRig rig(options);
    RigModule* sel = rig.addModule("Sel: Selector");
    sel->add("Src", "Source Pick", k_int, 0, 0, 0, GS_ParamFlags::sourceSelector);
    // Engaging a selector while hasModSources is false logs a hint that names the parameter's long
    // name.
    const std::string log = captureLog([&rig] { rig.engage(); });
    EXPECT_NE(log.find("Source Pick has Modsoucres, please add\nProcessDescription.hasModSources = true;\n"
                       "to constructor to enable CTRL A/B preferences"),
              std::string::npos)
        << log;
}

// --- published order ---------------------------------------------------------------------------

TEST(ParaManPublishedOrder, RevisionsOrderThePublishedIndicesStably)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Pub: Published");
    const std::uint32_t automatable = GS_ParamFlags::automatable;
    module->add("A", "A", k_float, 0, 1, 0, automatable);
    module->add("B", "B", k_float, 0, 1, 0, automatable);
    module->add("C", "C", k_float, 0, 1, 0);
    module->add("D", "D", k_float, 0, 1, 0, automatable);
    // Revisions are set on the records before engage; the published order sorts by them.
    module->parameters[0].record.revision = 2;
    module->parameters[1].record.revision = 1;
    module->parameters[3].record.revision = 1;
    RigModule* later = rig.addModule("Late: Later");
    later->add("E", "E", k_float, 0, 1, 0, automatable);
    later->setRevision(5);  // lifts its parameters of older revisions
    rig.engage();

    // The root's routing parameter (revision 0) first, then B and D (revision 1, internal
    // order), A (revision 2), E (its module's revision 5); C is not published.
    const std::vector<std::int32_t> expected = {0, rig.index(module, 1), rig.index(module, 3), rig.index(module, 0),
                                                rig.index(later, 0)};
    // Five are published: the routing parameter, B, D, A and E. C lacks the automatable flag.
    ASSERT_EQ(rig.paraMan->getPublishedCount(), 5);
    for (std::int32_t p = 0; p < 5; ++p) {
        EXPECT_EQ(rig.paraMan->getPublishedIdTable()[p], expected[p]) << p;
        EXPECT_EQ(rig.record(expected[p]).publishedIndex, p) << p;
    }
    EXPECT_EQ(rig.record(rig.index(module, 2)).publishedIndex, -1);
    // E's record revision is raised to its module's revision, 5.
    EXPECT_EQ(rig.record(rig.index(later, 0)).revision, 5u);
}

TEST(ParaManPublishedOrder, ACustomTableRemapsSlotsAndRenamesThem)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Pub: Published");
    for (const char* name : {"A", "B", "C"}) module->add(name, name, k_float, 0, 1, 0, GS_ParamFlags::automatable);
    rig.engage();
    ASSERT_EQ(rig.paraMan->getPublishedCount(), 4);

    // A 4-slot table maps each host slot to an internal index; here slotToParameter is just the
    // slot number.
    CustomParamTable table(4);
    const std::int32_t order[4] = {rig.index(module, 2), 0, rig.index(module, 0), rig.index(module, 1)};
    for (std::int32_t p = 0; p < 4; ++p) {
        table.slotToId[p] = order[p];
        table.slotToParameter[p] = p;
    }
    std::strcpy(table.entries[0].displayName, "A very long name here!");  // 22 characters kept of 22
    std::strcpy(table.entries[2].displayName, "Twenty-three characters");  // cut to 22
    // Applying the table reorders the published ids and copies non-empty display names into long
    // names, keeping at most 22 characters.
    rig.paraMan->applyCustomParamTable(&table);

    for (std::int32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(rig.paraMan->getPublishedIdTable()[p], order[p]) << p;
        EXPECT_EQ(rig.record(order[p]).publishedIndex, p) << p;
    }
    EXPECT_STREQ(rig.record(order[0]).longName, "A very long name here!");
    EXPECT_STREQ(rig.record(order[2]).longName, "Twenty-three character");
    EXPECT_STREQ(rig.record(order[1]).longName, "Route");  // empty display name keeps the name
    EXPECT_STREQ(table.getName(), "CustomParamTable");
}

TEST(ParaManPublishedOrder, SlotsBeyondAShortTableKeepTheirParameter)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Pub: Published");
    for (const char* name : {"A", "B", "C"}) module->add(name, name, k_float, 0, 1, 0, GS_ParamFlags::automatable);
    rig.engage();
    // Saves the published order so that slots the table does not cover can be compared afterwards.
    const std::vector<std::int32_t> before(rig.paraMan->getPublishedIdTable(), rig.paraMan->getPublishedIdTable() + 4);

    CustomParamTable table(2);
    table.slotToId[0] = rig.index(module, 0);
    table.slotToParameter[0] = 0;
    table.slotToId[1] = -1;  // a slot the list left empty
    // The 2-entry table covers slot 0 only. The −1 in slot 1 and the slots 2 and 3 beyond the
    // table's size each log one out-of-bounds line, three in all.
    const std::string log = captureLog([&] { rig.paraMan->applyCustomParamTable(&table); });

    // Host automation of slots 1 to 3 must not land on parameter 0 (the output level).
    EXPECT_EQ(rig.paraMan->getPublishedIdTable()[0], rig.index(module, 0));
    for (std::int32_t p = 1; p < 4; ++p) EXPECT_EQ(rig.paraMan->getPublishedIdTable()[p], before[p]) << p;
    const std::string message = "CustomParamTable::getInternalIDFromPublished out of bounds!";
    std::size_t lines = 0;
    // Counts every occurrence of the message in the log.
    for (std::size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1)) ++lines;
    EXPECT_EQ(lines, 3u) << log;
}

// --- lookups -----------------------------------------------------------------------------------

TEST(ParaManLookups, ModulesAreFoundByTheirDisplayNameExactlyThenTolerantly)
{
    ParaManRig rig;
    RigModule* layout = rig.addModule("Lay: Layout");
    rig.engage();
    // The manager's own module is found under the name "Core".
    const std::int32_t core = rig.paraMan->getModuleID();

    struct Case {
        const char* name;
        std::int32_t expected;
    };
    // Guards the tolerant comparison: blanks and underscores are skipped one at a time, a
    // wanted name may go on past the stored one, but never stop short of it.
    const Case cases[] = {
        {"Core", core},
        {"Layout", layout->getModuleID()},
        {"Lay_out", layout->getModuleID()},
        {"Main Output", 0},
        {"Main_Output", 0},
        {"Main Output 2", 0},
        {"Main", -1},
        {"Nothing", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.paraMan->findModule(c.name), c.expected) << c.name;

    // "Current" resolves to currentModule, and "Selected" resolves to the value of SelMod once it
    // is non-zero.
    rig.paraMan->currentModule = 2;
    EXPECT_EQ(rig.paraMan->findModule("Current"), 2);
    EXPECT_EQ(rig.paraMan->findModule("Selected"), 2);  // "SelMod" 0: the current module
    rig.set(rig.core("SelMod"), 3.0f);
    EXPECT_EQ(rig.paraMan->findModule("Selected"), 3);
}

TEST(ParaManLookups, ARepeatedModuleLookupStartsAtTheLastMatch)
{
    ParaManRig rig;
    RigModule* first = rig.addModule("F1: Filter");
    RigModule* mixer = rig.addModule("Mix: Mixer");
    RigModule* second = rig.addModule("F2: Filter");
    rig.engage();
    // A search resumes at the module of the last match. After Mixer matched, the next "Filter"
    // search finds F2 rather than F1. Repeating it finds F2 again, because the search starts on F2
    // itself.
    EXPECT_EQ(rig.paraMan->findModule("Filter"), first->getModuleID());
    EXPECT_EQ(rig.paraMan->findModule("Mixer"), mixer->getModuleID());
    EXPECT_EQ(rig.paraMan->findModule("Filter"), second->getModuleID());
    EXPECT_EQ(rig.paraMan->findModule("Filter"), second->getModuleID());
}

TEST(ParaManLookups, ParametersAreFoundAmongTheirModulesOwnOnly)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Mix: Mixer");
    module->add("Gain", "Gain", k_float, 0, 1, 0);
    module->add("GainB", "Gain B", k_float, 0, 1, 0);
    rig.engage();
    const std::int32_t core = rig.paraMan->getModuleID();
    const std::int32_t mixer = module->getModuleID();

    struct Case {
        std::int32_t module;
        const char* name;
        std::int32_t expected;
    };
    // A search looks only inside the given module, so the core module finds no Gain and the mixer
    // finds no SwingBase. "Gain" does not match "Gain B", since a wanted name may not stop short
    // of the stored one. The unknown ids 99 and −1 give −1.
    const Case cases[] = {
        {core, "Channel Layout", rig.core("ChLay")},
        {core, "Channel_Layout", rig.core("ChLay")},
        {core, "Channel Layout 2", rig.core("ChLay")},
        {core, "Chan", -1},
        {core, "Gain", -1},  // another module's parameter
        {mixer, "Gain B", rig.index(module, 1)},
        {mixer, "Gain_B", rig.index(module, 1)},
        {mixer, "Gain", rig.index(module, 0)},
        {mixer, "SwingBase", -1},
        {99, "Gain", -1},
        {-1, "Gain", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.paraMan->findParameterInModule(c.module, c.name), c.expected) << c.module << " " << c.name;
    }
}

TEST(ParaManLookups, NamesInternalIndicesAndPublishedIndicesAgree)
{
    RigOptions options;
    options.rows = 2;
    options.columns = 1;
    options.matrixSlots = 1;
    ParaManRig rig(options);
    RigModule* module = rig.addModule("Mix: Mixer");
    module->add("Gain", "Gain", k_float, 0, 1, 0.5f, GS_ParamFlags::automatable);
    module->add("Pan", "Pan", k_float, -1, 1, 0, GS_ParamFlags::automatable);
    module->add("Mode", "Mode", k_int, 0, 3, 2);
    rig.engage();

    GS_ParaMan& pm = *rig.paraMan;
    std::int32_t published = 0;
    // For every internal index, ParamID equals the index, and both the module's display name and
    // the record's long name lead back to it.
    for (std::int32_t i = 0; i < pm.getParameterCount(); ++i) {
        const GS_parameter& r = rig.record(i);
        ASSERT_EQ(r.ParamID, i);
        const GS_parameterModuleInfo* info = rig.engine->getModuleInfo(r.moduleID);
        ASSERT_NE(info, nullptr) << i;
        EXPECT_EQ(pm.findModule(info->displayName), r.moduleID) << i;
        EXPECT_EQ(pm.findParameterInModule(r.moduleID, r.longName), i) << r.longName;
        if (r.publishedIndex >= 0) {
            ++published;
            EXPECT_EQ(pm.getPublishedIdTable()[r.publishedIndex], i);
            // Reading a published index with the second argument true gives the same value as
            // reading the internal index with false.
            EXPECT_EQ(pm.getParameterValue(r.publishedIndex, true), pm.getParameterValue(i, false)) << i;
        }
    }
    // The number of records with publishedIndex ≥ 0 must equal getPublishedCount.
    EXPECT_EQ(published, pm.getPublishedCount());
    EXPECT_EQ(pm.getParameterValue(pm.getPublishedCount(), true), 0.0f);  // beyond the published ones
}

}  // namespace
