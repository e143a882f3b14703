// The control base's PROPERTY records: what outputProperties writes (prototype, listeners, the
// rows that differ from their defaults) and how setProperty applies a record read back.
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using gs::test::fileOutput;
using gs::test::writtenProperties;
using gs::test::kFloatKinds;
using gs::test::kOnePort;
// Builds ScriptProbe, a control whose property table has float, bool, enumeration, integer and
// text rows, and checks the script records controls write and how setProperty applies them. The
// fixture's probe and make add controls to the view manager. fileOutput, writtenProperties and
// controlNames turn what a call writes to a FILE into text the tests compare. Writing is checked
// through outputControl, outputProperties, both tree walks and the writer messages. Reading is
// checked through setProperty on rows, colour and graphic slots and the prototype, with
// propertyChanged recording which records the base passed on.
constexpr GS_ViewControl_PortDescriptor kListeners[] = {{0, "Watch", 2, kFloatKinds}};
const FixedString32 kColours[] = {"Back", "Text"};
const FixedString32 kWaveNames[] = {"Sine", "Saw", "Square", ""};

// A control with one port, one listener slot, two colour slots and a row of every kind.
class ScriptProbe : public GS_ViewControl {
public:
    explicit ScriptProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 10, 10})
    {
        // Going by the argument order SlotControl also uses, this gives one port, one listener,
        // two colour slots and no graphic slots, so a 'graphics' record for this probe has no slot
        // to land in.
        initialize(0, 1, kOnePort, 1, kListeners, 2, kColours, 0, nullptr, false);
    }
    // The type name is a member so OddControlsSayWhyInTheLog can empty it and see the control
    // refused.
    const char* getTypeName() override { return typeName.c_str(); }
    // Each row points at a member, so the base reads and writes these fields directly. Every
    // default equals the member's starting value, so a fresh probe writes only its Caption row.
    // The function returns the number of rows filled: six.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override
    {
        auto row = [&](std::int32_t i, GS_PropertyKind kind, const char* name, void* member, float lo, float hi,
                       float def, float step, const FixedString32* names = nullptr, std::int32_t capacity = 0) {
            // The row is zeroed first, so any descriptor field the lambda leaves unset starts at
            // zero.
            table[i] = GS_PropertyDescriptor{};
            table[i].kind = kind;
            // Copies at most size minus one bytes; the zeroed row supplies the terminator, so a
            // long name is cut but stays terminated.
            std::strncpy(table[i].name, name, sizeof table[i].name - 1);
            table[i].member = member;
            table[i].minimum = lo;
            table[i].maximum = hi;
            table[i].defaultValue = def;
            table[i].step = step;
            table[i].enumerationNames = names;
            table[i].capacity = capacity;
        };
        row(0, GS_PropertyKind::kFloat, "Fine", &fine, 0, 1, 0.5f, 0.001f);
        row(1, GS_PropertyKind::kBool, "Shadow", &shadow, 0, 1, 1, 1);
        // An enumeration row: setProperty takes a name from kWaveNames or a number inside 0..2,
        // and the row is written back by name.
        row(2, GS_PropertyKind::kInteger, "Wave", &wave, 0, 2, 0, 1, kWaveNames);
        row(3, GS_PropertyKind::kInteger, "Count", &count, 0, 100, 3, 1);
        // Capacity is sizeof caption, 8 bytes, so at most 7 characters are kept: "a long caption"
        // is stored as "a long ".
        row(4, GS_PropertyKind::kString, "Caption", caption, 0, 0, 0, 0, nullptr, sizeof caption);
        // Unlike Wave, the minimum is -1, so the -1 that a bad number reads as stays in range
        // instead of falling back to the default.
        row(5, GS_PropertyKind::kInteger, "Slot", &slot, -1, 2, 0, 1, kWaveNames);
        return 6;
    }
    // Keeps every name setProperty hands on, so the tests can tell which records the base did not
    // take for itself.
    void propertyChanged(const char* name) override { changed.emplace_back(name); }

    float fine = 0.5f;
    bool shadow = true;
    std::int32_t wave = 0;
    std::int32_t count = 3;
    char caption[8] = "hi";
    std::int32_t slot = 0;  // an enumeration whose range takes -1
    std::vector<std::string> changed;
    std::string typeName = "ScriptProbe";
};

std::string controlRecordsOf(GS_ViewControl* control)
{
    // Captures the control's CONTROL line together with its PROPERTY and PARAMETER records.
    return fileOutput([&](std::FILE* file) { control->outputControl(file); });
}

class ControlScriptTest : public gs::test::ViewFixture {
protected:
    ScriptProbe* probe(const char* name)
    {
        auto* p = new ScriptProbe(viewMan.get());
        p->setName(name);
        viewMan->addControl(p, nullptr);
        return p;
    }
    // A control of a registered type at `rect` (absolute), a child of `parent` or a root.
    GS_ViewControl* make(const char* type, const char* name, GS_Rect rect, GS_ViewControl* parent)
    {
        GS_ViewControl* c = nullptr;
        // Any log lines the creation prints are captured and dropped.
        gs::test::captureLog([&] { c = viewMan->createControl(type, &rect); });
        c->setName(name);
        if (parent != nullptr) parent->addChildControl(c, 0xFFFFFFFFu, false);
        else viewMan->addControl(c, nullptr);
        return c;
    }
};

// The names of the CONTROL records of a script text, in order.
std::vector<std::string> controlNames(const std::string& text)
{
    std::vector<std::string> names;
    // Each CONTROL record starts after a blank line. PROPERTY and PARAMETER lines start after a
    // single newline and never match. Group 1 is the name up to its closing quote.
    const std::regex record("\n\nCONTROL type='[^']*' name='([^']*)'");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

TEST_F(ControlScriptTest, OutputWritesPrototypeListenersAndOnlyChangedRows)
{
    ScriptProbe* source = probe("Source");
    ScriptProbe* p = probe("Probe");
    EXPECT_EQ(writtenProperties(p), "\nPROPERTY control='Probe' name='Caption' id='0' value='hi'");  // text rows always

    // The prototype and listener records come first in the output, ahead of every row.
    p->setPrototype(source);
    p->setListener(0, source->getPortInstance(0));
    // Each of these four differs from its default, so each row is written: the float as 0.12346,
    // the bool as NO, and the enumeration by its name, Square.
    p->fine = 0.1234567f;
    p->shadow = false;
    p->wave = 2;
    p->count = 7;
    EXPECT_EQ(writtenProperties(p), "\nPROPERTY control='Probe' name='prototype' id='0' value='Source'"
                           "\nLISTENER control='Probe' port='Watch' listento='Source' extport='Value'"
                           "\nPROPERTY control='Probe' name='Fine' id='0' value='0.12346'"
                           "\nPROPERTY control='Probe' name='Shadow' id='0' value='NO'"
                           "\nPROPERTY control='Probe' name='Wave' id='0' value='Square'"
                           "\nPROPERTY control='Probe' name='Count' id='0' value='7'"
                           "\nPROPERTY control='Probe' name='Caption' id='0' value='hi'");
    // Removes the listener, so the probe no longer refers to the source's port.
    p->setListener(0, nullptr);
}

TEST_F(ControlScriptTest, RecordsSetRowsAndSlotsAndTheRestReachesPropertyChanged)
{
    ScriptProbe* p = probe("Probe");
    // Outside edit mode the prototype record is not applied; the last case depends on this.
    p->setEditMode(false);
    struct Case {
        const char* why;
        const char* name;
        const char* value;
        std::int32_t wave;
        std::int32_t count;
        const char* changed;  // what reached propertyChanged, "" for nothing
    };
    // Trace of "2x": the number reads as -1, which lies outside Wave's 0..2, so the default 0 is
    // set. "7" falls back the same way. Rows the base sets are not passed on, except the float
    // row.
    const Case cases[] = {
        {"an enumeration by name", "Wave", "Saw", 1, 3, ""},
        {"an enumeration number out of range gives the default", "Wave", "7", 0, 3, ""},
        {"a number followed by a letter is -1, then the default", "Wave", "2x", 0, 3, ""},
        {"an enumeration number in range", "Wave", "2", 2, 3, ""},
        {"a plain integer", "Count", "42", 2, 42, ""},
        {"a float row goes on to propertyChanged", "Fine", "0.25", 2, 42, "Fine"},
        {"a name no row has", "Unknown", "1", 2, 42, "Unknown"},
        {"a prototype outside edit mode", "prototype", "Probe", 2, 42, "prototype"},
    };
    for (const Case& c : cases) {
        p->changed.clear();
        p->setProperty(c.name, 0, c.value);
        EXPECT_EQ(p->wave, c.wave) << c.why;
        EXPECT_EQ(p->count, c.count) << c.why;
        // Compares the last name that reached propertyChanged, or "" when none did.
        EXPECT_EQ(p->changed.empty() ? "" : p->changed.back(), std::string(c.changed)) << c.why;
    }
    // The float row is stored even though it was also passed on.
    EXPECT_EQ(p->fine, 0.25f);
    EXPECT_EQ(p->getPrototype(), nullptr);

    p->setProperty("Slot", 0, "3a");  // -1 lies within this row's range: kept
    EXPECT_EQ(p->slot, -1);
    // Written as the number, because -1 has no entry in the row's name table.
    EXPECT_NE(writtenProperties(p).find("name='Slot' id='0' value='-1'"), std::string::npos)
        << "a value without a name";
    // An enumeration name is looked up in the row's table: Square is index 2.
    p->setProperty("Slot", 0, "Square");
    EXPECT_EQ(p->slot, 2);
    p->setProperty("Slot", 0, "0");
    p->setProperty("Caption", 0, "a long caption");  // cut to the row's buffer
    EXPECT_STREQ(p->caption, "a long ");
    // The bool rows take only yes, in any case, as true; every other word sets false.
    p->setProperty("Shadow", 0, "no");
    EXPECT_FALSE(p->shadow);
    p->setProperty("Shadow", 0, "yes");  // in any case
    EXPECT_TRUE(p->shadow);
    p->setProperty("Shadow", 0, "on");  // only yes is true
    EXPECT_FALSE(p->shadow);

    // Colour slots are set by name through viewMan->findColour. An unknown name and "none" both
    // leave the slot null.
    p->setProperty("colours", 1, "red");
    EXPECT_EQ(p->getColour(1), viewMan->findColour("red"));
    p->setProperty("colours", 1, "no such colour");
    EXPECT_EQ(p->getColour(1), nullptr);
    p->setProperty("colours", 0, "blue");
    p->setProperty("colours", 0, "none");
    EXPECT_EQ(p->getColour(0), nullptr);
    p->setProperty("colours", 2, "red");  // beyond the slots: nothing
    p->changed.clear();
    p->setProperty("graphics", 0, "none");  // no graphic slots: nothing, not even propertyChanged
    EXPECT_TRUE(p->changed.empty());

    ScriptProbe* other = probe("Other");
    // In edit mode the prototype record looks the control up by its name and sets it.
    p->setEditMode(true);
    p->setProperty("prototype", 0, "Other");
    EXPECT_EQ(p->getPrototype(), other);
}

// A yes/no value is read in any case, by the base's bool rows and by every control's own
// keys alike: scripts, ours and hand-written ones, spell them both ways. Whether the control
// writes the key back shows what it took.
TEST_F(ControlScriptTest, YesAndNoAreReadInAnyCase)
{
    const struct {
        const char* type;
        const char* key;
        // The key appears in the written records after yes exactly when this is true, and after no
        // exactly when it is false.
        bool writtenAfterYes;  // after no it is the other way round
    } keys[] = {
        {"Label", "fitTextToRect", true},  {"Label", "user edit", false},  // a bool row of the base
        {"TextInput", "fitTextToRect", true}, {"Pane", "movable", true},   {"Rack", "allowSwapping", false},
        {"Knob", "touchSelect", false},    {"Button On-Off", "PushOnly", true}, {"LayerSelector", "skipselected", true},
        {"ControlLink", "isMidiLearnable", false}, {"Scale4", "scaleVal", true},
    };
    const struct {
        const char* value;
        bool yes;
    } spellings[] = {{"yes", true}, {"YES", true}, {"Yes", true}, {"yEs", true},
                     {"no", false}, {"NO", false}, {"No", false}, {"nO", false}};
    for (const auto& k : keys)
        for (const auto& spelling : spellings) {
            // Labels any failure with the type, the key and the spelling tried.
            SCOPED_TRACE(std::string(k.type) + " " + k.key + "='" + spelling.value + "'");
            GS_Rect rect{0, 0, 40, 20};
            std::unique_ptr<GS_ViewControl> control;
            gs::test::captureLog([&] {
                // The unique_ptr owns the control; it is never added to the view manager.
                control.reset(viewMan->createControl(k.type, &rect));
                if (control != nullptr) control->setProperty(k.key, 0, spelling.value);
            });
            ASSERT_NE(control, nullptr);
            const std::string records = gs::test::written(control.get());
            // A control writes a key only when its value differs from what the control writes
            // nothing for, so the key's presence shows whether yes or no was taken.
            EXPECT_EQ(records.find(std::string("name='") + k.key + "'") != std::string::npos,
                      spelling.yes == k.writtenAfterYes)
                << records;
        }
}

TEST_F(ControlScriptTest, ControlRecordCarriesRelativeBoundsSlotsAndTheBaseParameterOfEachPort)
{
    const std::int32_t module = view.addModule("FDN");
    // Sixteen parameters, p0 to p15, so both p10 and the offset target p14 exist.
    for (int p = 0; p < 16; ++p)
        view.addParameter(module, fmt::format("p{}", p).c_str(), fmt::format("Param {}", p).c_str(), 2, 0, 1, 0.5f);
    // The view manager connects the parameters the interface has when it is made.
    gs::test::captureLog([&] { viewMan.reset(); });
    viewMan = gs::test::makeViewMan(&view);

    // The pane is placed at the absolute point 100,200 and the knob at 110,220, so the knob's
    // record bounds are 10,20, relative to its parent.
    GS_ViewControl* pane = make("Pane", "P", {100, 200, 200, 100}, nullptr);
    GS_ViewControl* knob = make("Knob", "K", {110, 220, 40, 40}, pane);
    pane->setProperty("colours", 1, "red");
    GS_Graphic* dot = new GS_MultiFrameGraphic(viewMan.get(), 0);
    dot->setName("Dot");
    viewMan->addGraphic(dot);
    knob->setProperty("graphics", 1, "Dot");
    // Every colour slot but 1 is cleared, so the expected pane record is red in slot 1 and none in
    // the other three.
    for (std::int32_t s = 0; s < pane->getNumColours(); ++s)
        if (s != 1) pane->setColour(nullptr, s);

    EXPECT_EQ(controlRecordsOf(pane), "\n\nCONTROL type='Pane' name='P' bounds='100.00 200.00 200.00 100.00' "
                                      "layerMask='ffffffff'"
                                      "\nPROPERTY control='P' name='colours' id='0' value='none'"
                                      "\nPROPERTY control='P' name='colours' id='1' value='red'"
                                      "\nPROPERTY control='P' name='colours' id='2' value='none'"
                                      "\nPROPERTY control='P' name='colours' id='3' value='none'"
                                      "\nPROPERTY control='P' name='graphics' id='0' value='none'");

    const std::string head = "\n\nCONTROL type='Knob' name='K' bounds='10.00 20.00 40.00 40.00' parent='P' "
                             "layerMask='ffffffff'"
                             "\nPROPERTY control='K' name='graphics' id='0' value='none'"
                             "\nPROPERTY control='K' name='graphics' id='1' value='Dot'"
                             "\nPROPERTY control='K' name='graphics' id='2' value='none'";
    EXPECT_EQ(controlRecordsOf(knob), head) << "an unbound port writes no PARAMETER record";

    // Binds the knob's "Knob Value" port to FDN's p10 with the value string "percent", which the
    // PARAMETER record repeats.
    gs::test::captureLog([&] { knob->connectParameter("Knob Value", "FDN", "p10", "percent"); });
    ASSERT_NE(knob->getParamInfo(0), nullptr);
    knob->setLayerMask(0x5);
    const std::string parameter = "\nPARAMETER control='K' port='Knob Value' module='FDN' parameter='p10' "
                                  "valuestring='percent'";
    std::string expected = head;
    // A layer mask of 5 is written in hex without padding, so "ffffffff" becomes "5".
    expected.replace(expected.find("ffffffff"), 8, "5");
    EXPECT_EQ(controlRecordsOf(knob), expected + parameter);

    // A bank change moves the port to parameter 14; the script still names parameter 10.
    std::int32_t offset = 4;
    viewMan->sendToHost(0, GS_Message::kPortOffsetMoved, 10, &offset);
    // An offset of 4 moves the port from parameter 10 to 14, yet the record below still names p10.
    ASSERT_EQ(knob->getParamInfo(0)->ParamID, 14);
    EXPECT_EQ(controlRecordsOf(knob), expected + parameter);
}

TEST_F(ControlScriptTest, TreeWalkLeavesOutImportedControlsWithTheirChildrenButNotTheirLaterSiblings)
{
    GS_ViewControl* top = make("Pane", "Top", {0, 0, 400, 400}, nullptr);
    make("Knob", "A", {10, 10, 40, 40}, top);
    GS_ViewControl* included = make("Pane", "Included", {60, 10, 100, 100}, top);
    make("Knob", "Inner", {70, 20, 40, 40}, included);
    GS_ViewControl* later = make("Pane", "Later", {200, 10, 100, 100}, top);
    make("Knob", "LaterInner", {210, 20, 40, 40}, later);
    make("Pane", "Second root", {0, 400, 10, 10}, nullptr);
    // This call alone makes Included and its child Inner drop out of both walks below, while
    // Later, added after it, is still written.
    included->setScriptOwnership(false, true, false);

    // The walk starts at Top and also reaches Second root, a root added after Top.
    const std::string controls = fileOutput([&](std::FILE* f) { top->outputTree(f); });
    EXPECT_EQ(controlNames(controls),
              (std::vector<std::string>{"Top", "A", "Later", "LaterInner", "Second root"}));

    // The properties walk visits the same controls: only the written ones speak.
    const std::string properties = fileOutput([&](std::FILE* f) { top->outputPropertiesTree(f); });
    // A knob's background follows no value unless told: every written knob says so.
    const std::string knobA = "\nPROPERTY control='A' name='backgroundNeedsValue' id='0' value='NO'";
    const std::string knobLater = "\nPROPERTY control='LaterInner' name='backgroundNeedsValue' id='0' value='NO'";
    // Every pane differs from its table's defaults in three rows.
    const auto pane = [](const std::string& name) {
        return "\nPROPERTY control='" + name + "' name='BlendMode' id='0' value='normal'\nPROPERTY control='" + name +
               "' name='Radius' id='0' value='12.00'\nPROPERTY control='" + name +
               "' name='isAboveOverlays' id='0' value='NO'";
    };
    // Properties come in the same tree order as the CONTROL records; Included and Inner add
    // nothing.
    EXPECT_EQ(properties, pane("Top") + knobA + pane("Later") + knobLater + pane("Second root"));
    auto* probeInside = new ScriptProbe(viewMan.get());
    probeInside->setName("Hidden");
    included->addChildControl(probeInside, 0xFFFFFFFFu, false);
    auto* probeAfter = new ScriptProbe(viewMan.get());
    probeAfter->setName("Shown");
    later->addChildControl(probeAfter, 0xFFFFFFFFu, false);
    // Hidden sits under Included, which is already left out; Shown, under Later, adds its Caption
    // row between LaterInner and Second root.
    probeInside->setScriptOwnership(false, true, false);
    EXPECT_EQ(fileOutput([&](std::FILE* f) { top->outputPropertiesTree(f); }),
              pane("Top") + knobA + pane("Later") + knobLater +
                  "\nPROPERTY control='Shown' name='Caption' id='0' value='hi'" + pane("Second root"));
}

TEST_F(ControlScriptTest, OddControlsSayWhyInTheLog)
{
    ScriptProbe* p = probe("Odd");
    // With an empty type name, only the log line is produced and the file receives nothing.
    p->typeName.clear();
    std::string written;
    std::string said = gs::test::captureLog([&] { written = controlRecordsOf(p); });
    EXPECT_EQ(said, "\n# unspecified control Odd\n");
    EXPECT_EQ(written, "") << "nothing reaches the file";

    p->typeName = "ScriptProbe";
    // A control marked for disposal still writes its record, but logs a warning first.
    p->setDisposeFlag(true, false);
    said = gs::test::captureLog([&] { written = controlRecordsOf(p); });
    EXPECT_EQ(said, "Odd OUTPUTTING DESPITE DISPOSEFLAG!!!!\n");
    EXPECT_EQ(controlNames(written), std::vector<std::string>{"Odd"}) << "and it goes on";

    // A null file still produces the warning and nothing else.
    said = gs::test::captureLog([&] { p->outputControl(nullptr); });
    EXPECT_EQ(said, "Odd OUTPUTTING DESPITE DISPOSEFLAG!!!!\n") << "without a file only the warning";
    p->setDisposeFlag(false, false);
}

TEST_F(ControlScriptTest, WriterMessagesReachOnlyControlsInEditModeThatStay)
{
    ScriptProbe* p = probe("Probe");
    struct Case {
        const char* why;
        bool editMode;
        bool disposed;
        bool writes;
    };
    const Case cases[] = {
        {"edit mode", true, false, true},
        {"outside edit mode", false, false, false},
        {"disposed", true, true, false},
    };
    for (const Case& c : cases) {
        p->setEditMode(c.editMode);
        p->setDisposeFlag(c.disposed, false);
        // The FILE goes in the message's last argument; records are written only when the control
        // is in edit mode and not disposed.
        const std::string first = fileOutput([&](std::FILE* f) { p->receiveMessage(nullptr, GS_Message::kWriteScriptRecords, 0, f); });
        const std::string second = fileOutput([&](std::FILE* f) { p->receiveMessage(nullptr, GS_Message::kWriteScriptProperties, 0, f); });
        EXPECT_EQ(controlNames(first).size(), c.writes ? 1u : 0u) << c.why;
        EXPECT_EQ(second.empty(), !c.writes) << c.why;
    }
    p->setDisposeFlag(false, false);
}

TEST_F(ControlScriptTest, FloatSettingThatIsNotANumberIsWritten)
{
    ScriptProbe* p = probe("Probe");
    // A NaN float differs from its default and is written as nan.
    p->fine = std::nanf("");
    EXPECT_NE(writtenProperties(p).find("name='Fine' id='0' value='nan'"), std::string::npos);
    p->fine = 0.5f;
    p->shadow = true;
    EXPECT_EQ(writtenProperties(p).find("Shadow"), std::string::npos) << "a bool at its default of 1.0 writes nothing";
}

TEST_F(ControlScriptTest, StringSettingsAreCutToTheirCapacityWhereverTheyAreStored)
{
    char buffer[6] = "old";
    GS_PropertyDescriptor row{};
    row.kind = GS_PropertyKind::kString;
    row.member = buffer;
    // Capacity 6 includes the terminator, so at most 5 bytes are stored. "abcdef" keeps "abcde"
    // and returns false. "abc" followed by a two-byte UTF-8 sequence and "z" keeps its first 5
    // bytes, ending on a whole sequence. "abcd" followed by a two-byte sequence would be split at
    // byte 5, so only "abcd" is kept.
    row.capacity = sizeof buffer;
    struct Case {
        const char* text;
        bool whole;
        const char* stored;
    };
    const Case cases[] = {
        {"abcde", true, "abcde"},
        {"abcdef", false, "abcde"},
        {"abc\xC3\xA9z", false, "abc\xC3\xA9"},
        {"abcd\xC3\xA9", false, "abcd"},  // a character the cut would split is left out whole
        {nullptr, true, ""},
    };
    for (const Case& c : cases) {
        // The return value tells whether the whole text fit; null stores an empty text and counts
        // as whole.
        EXPECT_EQ(storeStringSetting(row, c.text), c.whole) << (c.text ? c.text : "null");
        EXPECT_STREQ(buffer, c.stored);
    }
    // With capacity 0 nothing is stored, the buffer keeps its old text, and the call returns
    // false.
    row.capacity = 0;
    std::strcpy(buffer, "keep");
    EXPECT_FALSE(storeStringSetting(row, "x")) << "a row without capacity takes nothing";
    EXPECT_STREQ(buffer, "keep");

    // Copying settings between two controls of one class copies every row, texts included.
    ScriptProbe* from = probe("From");
    ScriptProbe* to = probe("To");
    from->fine = 0.75f;
    from->shadow = false;
    from->wave = 2;
    from->count = 9;
    std::strcpy(from->caption, "1234567");
    // Both controls share one property table, so each row is copied, including the caption text up
    // to its capacity.
    copySettings(from, to);
    EXPECT_EQ(to->fine, 0.75f);
    EXPECT_FALSE(to->shadow);
    EXPECT_EQ(to->wave, 2);
    EXPECT_EQ(to->count, 9);
    EXPECT_STREQ(to->caption, "1234567");
}

}  // namespace
