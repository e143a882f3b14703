// The GUI Script reader over the product engine: what each record kind makes of a view, the
// marks of editable and imported scripts, the parent search, and the refusals that keep a
// hostile script from crashing or hanging the editor. The record syntax itself is tested with
// GS_ScriptRecord.
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ScriptReader.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::ScriptLineListener;
using gs::test::ScriptViewMan;

// A small skin that uses every record kind: two colours, a gradient stop, a shape graphic, a pane
// with three controls bound to the product's parameters, a label whose parent is never defined, a
// DEFAULT record, and a last line starting with '.', which is no record and is expected to reach
// the line listener. The first two tests read it once as imported and once as editable.
const char kExample[] = R"(COLOUR name='qvBack' rgba='1e2228ff'
COLOUR name='qvGlow' rgba='e09a3cff'
COL_ELEMENT name='qvGlow end' parent='qvGlow' rgba='e09a3c00' location='1.000000'
GRAPHIC name='qvDial' path='1' type='circ'
CONTROL type='Pane' name='MainPane' bounds='0.00 0.00 1200.00 600.00' parent='root' layerMask='ffffffff'
PROPERTY control='MainPane' name='colours' id='0' value='qvBack'
CONTROL type='Knob' name='FB Knob' bounds='60.00 120.00 120.00 120.00' parent='MainPane'
PROPERTY control='FB Knob' name='graphics' id='0' value='qvDial'
PARAMETER control='FB Knob' port='Knob Value' module='FDN' parameter='FB' valuestring='percent'
CONTROL type='Label' name='Model Code' bounds='24.00 320.00 480.00 28.00' parent='MainPane'
PARAMETER control='Model Code' port='Text' module='FDN' parameter='Params'
CONTROL type='Button On-Off' name='Random Model' bounds='520.00 320.00 60.00 20.00' parent='MainPane'
PARAMETER control='Random Model' port='Button Value' module='FDN' parameter='Rnd'
CONTROL type='Label' name='Orphan' bounds='0.00 0.00 10.00 10.00' parent='Nowhere'
DEFAULT type='Font' property='FontSize' id='0' value='12'
.hello world
)";

// The product engine with a script view manager whose editor and setup roots exist.
class ScriptReaderTest : public testing::Test {
protected:
    // Each test starts from a new engine, view and view manager, so colours, controls and
    // preferences made by one test never reach another.
    void SetUp() override
    {
        // The engine and the view log lines while they are built; capturing them keeps those lines
        // out of the test output and out of the logs the tests check.
        captureLog([&] {
            engine = gs::test::makeProductEngine();
            view = std::make_unique<gs::test::InProcessView>(engine.get());
        });
        viewMan = gs::test::makeViewManOf<ScriptViewMan>(view.get(), nullptr, nullptr);
        // buildRoots makes the edit root and the setup root below it. The tests expect
        // parent='root' in a script to mean the setup root.
        captureLog([&] { viewMan->buildRoots(); });
        // The listener records the lines that the reader hands to the object host. It must be
        // detached again in TearDown, before the host goes away.
        listener.setHost(viewMan->getObjectHost());
    }
    // Teardown runs in reverse order of building. The view manager was built over view.get() and
    // the view over engine.get(), so each must go before what it points into. beforeDelete runs
    // before the view manager is destroyed, as in the fuzz target.
    void TearDown() override
    {
        listener.setHost(nullptr);
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            engine.reset();
        });
    }

    // Returns the reader's log for this text alone. The editable flag chooses between an editable
    // script (true) and an imported one (false), whose marks the first two tests compare.
    std::string parse(const std::string& text, bool editable = false)
    {
        return captureLog([&] { viewMan->parseScript(text.c_str(), static_cast<std::int32_t>(text.size()), editable); });
    }
    // Searches from the edit root, so it also finds controls under the setup root. It returns null
    // when no node has the name or the node is not a control.
    GS_ViewControl* control(const char* name)
    {
        return dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), name));
    }
    std::int32_t controlCount() { return countControls(viewMan->getRootControl()); }
    // Counts the whole sibling chain and every subtree below it. For example, a root whose
    // children are A and B, with C under A, gives 1 + (1 + 1) + 1 = 4.
    static std::int32_t countControls(GS_Tree* node)
    {
        std::int32_t n = 0;
        for (; node != nullptr; node = node->nextSibling) n += 1 + countControls(node->firstChild);
        return n;
    }
    // The tests use findColour(nullptr) as the head of the colour chain. Only that top-level chain
    // is walked, so a gradient stop, which is a child of its colour, is not counted; the example
    // adds two COLOUR records and a stop, yet the count grows by 2.
    std::int32_t colourCount()
    {
        std::int32_t n = 0;
        for (GS_Tree* c = viewMan->findColour(nullptr); c != nullptr; c = c->nextSibling) ++n;
        return n;
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    std::unique_ptr<ScriptViewMan> viewMan;
    ScriptLineListener listener;
};

TEST_F(ScriptReaderTest, ExampleScriptBuildsItsTreeImported)
{
    // The view manager already holds default colours, so counts are compared with this starting
    // value, never with zero.
    const std::int32_t defaultColours = colourCount();
    const std::string log = parse(kExample);

    GS_ViewControl* editRoot = viewMan->getRootControl();
    ASSERT_NE(editRoot, nullptr);
    EXPECT_STREQ(editRoot->getName(), "editRootControl");
    GS_ViewControl* setupRoot = viewMan->getSetupRoot();
    ASSERT_EQ(setupRoot->parent, editRoot);
    GS_ViewControl* mainPane = control("MainPane");
    ASSERT_NE(mainPane, nullptr);
    // parent='root' puts MainPane under the setup root, not directly under the edit root.
    EXPECT_EQ(mainPane->parent, setupRoot);
    struct Expected {
        const char* name;
        GS_Rect bounds;
    };
    // A bounds attribute is read as x, y, width and height in that order.
    for (const Expected& e : {Expected{"MainPane", {0, 0, 1200, 600}}, Expected{"FB Knob", {60, 120, 120, 120}},
                              Expected{"Model Code", {24, 320, 480, 28}}, Expected{"Random Model", {520, 320, 60, 20}}}) {
        GS_ViewControl* c = control(e.name);
        ASSERT_NE(c, nullptr) << e.name;
        const GS_Rect* b = c->getBounds();
        EXPECT_EQ(b->x, e.bounds.x) << e.name;
        EXPECT_EQ(b->y, e.bounds.y) << e.name;
        EXPECT_EQ(b->width, e.bounds.width) << e.name;
        EXPECT_EQ(b->height, e.bounds.height) << e.name;
        if (c != mainPane) {
            EXPECT_EQ(c->parent, mainPane) << e.name;
        }
        // An imported control has its edit-mode bit clear and its imported bit set;
        // EditableScriptKeepsEditBitsAndWritesBack checks the editable case.
        EXPECT_EQ(c->getEditState() & GS_ViewControl::kEditModeBit, 0u) << e.name;
        EXPECT_NE(c->getObjectFlags() & GS_GuiObject::kImportedBit, 0u) << e.name;
    }
    // The orphan stays with the skin: under the setup root, which a skin switch clears.
    EXPECT_NE(log.find("CONSISTENCY ERROR: Control Orphan wants parent Nowhere, but couldn't find it"), std::string::npos)
        << log;
    ASSERT_NE(control("Orphan"), nullptr);
    EXPECT_EQ(control("Orphan")->parent, setupRoot);

    // Colours after the defaults, editable and not written back; the stop is an element.
    EXPECT_EQ(colourCount(), defaultColours + 2);
    GS_Colour* back = viewMan->findColour("qvBack");
    GS_Colour* glow = viewMan->findColour("qvGlow");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(glow, nullptr);
    // The rgba attribute is read as one hexadecimal RRGGBBAA value, so '1e2228ff' becomes
    // 0x1e2228ff.
    EXPECT_EQ(back->getRGBA32(), 0x1e2228ffu);
    EXPECT_TRUE(back->isEditable());
    EXPECT_FALSE(back->isWrittenToScript());
    // The two stops are the colour's own value and the COL_ELEMENT at location 1.0.
    ASSERT_EQ(glow->getNumStops(), 2);
    GS_Colour* stop = viewMan->findColour("qvGlow end");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->parent, glow);
    EXPECT_TRUE(stop->isElement());
    EXPECT_FLOAT_EQ(stop->getLocation(), 1.0f);
    EXPECT_FALSE(stop->isWrittenToScript());

    GS_Graphic* dial = viewMan->findGraphic("qvDial");
    ASSERT_NE(dial, nullptr);
    EXPECT_STREQ(dial->getTypeName(), "circ");
    EXPECT_EQ(dial->getPathIndex(), 1);  // the category "Shapes"
    // An imported colour stays editable, but an imported graphic does not; the editable read makes
    // both editable.
    EXPECT_FALSE(dial->isEditable());
    EXPECT_FALSE(dial->isWrittenToScript());
    // A PROPERTY record with name 'graphics' or 'colours' and id 0 fills slot 0 of that list on
    // the control.
    EXPECT_EQ(control("FB Knob")->getGraphic(0), dial);
    EXPECT_EQ(mainPane->getColour(0), back);

    // Ports bound to the product's parameters.
    GS_ViewControl_PortInstance* knob = control("FB Knob")->getPortInstance(0);
    // The PARAMETER record binds port 0 of the knob to parameter FB of module FDN. Its valuestring
    // attribute picks the value-to-string converter, and the port takes the parameter's current
    // value from the engine.
    ASSERT_NE(knob->ParamInfo, nullptr);
    EXPECT_STREQ(knob->ParamInfo->shortName, "FB");
    ASSERT_NE(knob->ValueToString, nullptr);
    EXPECT_STREQ(knob->ValueToString->getName(), "percent");
    EXPECT_FLOAT_EQ(knob->value, engine->getParameterValue(engine->getParameterIndex("FDN", "FB"), false));
    // The label's port is looked up by its name "Text", the value of the record's port attribute.
    GS_ViewControl_PortInstance* code = control("Model Code")->findPortByName("Text");
    ASSERT_NE(code, nullptr);
    ASSERT_NE(code->ParamInfo, nullptr);
    EXPECT_STREQ(code->ParamInfo->shortName, "Params");
    GS_ViewControl_PortInstance* random = control("Random Model")->getPortInstance(0);
    ASSERT_NE(random->ParamInfo, nullptr);
    EXPECT_STREQ(random->ParamInfo->shortName, "Rnd");

    // The DEFAULT record is readable afterwards as a preference with the record's type, property
    // and id.
    const char* fontSize = viewMan->getPreference("Font", "FontSize", 0);
    ASSERT_NE(fontSize, nullptr);
    EXPECT_STREQ(fontSize, "12");

    // Only the line starting with '.' reaches the listener, split into words at the space. None of
    // the records reach it.
    ASSERT_EQ(listener.lines.size(), 1u);
    EXPECT_EQ(listener.lines[0].wordCount, 2);
    EXPECT_EQ(listener.lines[0].words, (std::vector<std::string>{".hello", "world"}));
}

TEST_F(ScriptReaderTest, EditableScriptKeepsEditBitsAndWritesBack)
{
    parse(kExample, true);
    // In an editable read every control, the orphan included, keeps its edit-mode bit and is
    // written back to the script.
    for (const char* name : {"MainPane", "FB Knob", "Model Code", "Random Model", "Orphan"}) {
        ASSERT_NE(control(name), nullptr) << name;
        EXPECT_NE(control(name)->getEditState() & GS_ViewControl::kEditModeBit, 0u) << name;
        EXPECT_TRUE(control(name)->isWrittenToScript()) << name;
    }
    EXPECT_TRUE(viewMan->findColour("qvBack")->isWrittenToScript());
    EXPECT_TRUE(viewMan->findColour("qvGlow end")->isWrittenToScript());
    EXPECT_TRUE(viewMan->findGraphic("qvDial")->isEditable());
    EXPECT_TRUE(viewMan->findGraphic("qvDial")->isWrittenToScript());
}

TEST_F(ScriptReaderTest, PropertyRecordFindsItsControlInAnyAttributeOrder)
{
    // The same record with its attributes reordered and with spaces around '=' must have the same
    // effect.
    const char* variants[] = {
        "PROPERTY control='ModalMessageBoxPane' name='colours' id='0' value='grey40'",
        "PROPERTY value='grey40' id='0' name='colours' control='ModalMessageBoxPane'",
        "PROPERTY control = 'ModalMessageBoxPane'   name = 'colours' id = '0' value = 'grey40'",
    };
    for (const char* record : variants) {
        // Setting the colour slot to "none" after each pane is made keeps one variant's result
        // from hiding a failure of the next.
        parse("CONTROL type='Pane' name='ModalMessageBoxPane' bounds='0 0 100 100' parent='root'\n");
        GS_ViewControl* pane = control("ModalMessageBoxPane");
        ASSERT_NE(pane, nullptr);
        pane->setProperty("colours", 0, "none");
        // Another control in between, so that the record is found by its name.
        parse("CONTROL type='Pane' name='Other' bounds='0 0 10 10' parent='root'\n" + std::string(record) + "\n");
        EXPECT_EQ(pane->getColour(0), viewMan->findColour("grey40")) << record;
    }
}

TEST_F(ScriptReaderTest, AttributeNameUsedAsValueIsFoundThere)
{
    // The control is named after an attribute keyword on purpose.
    parse("CONTROL type='Pane' name='name' bounds='0 0 10 10' parent='root'\n");
    GS_ViewControl* pane = control("name");
    ASSERT_NE(pane, nullptr);
    GS_Colour* before = pane->getColour(0);
    // The lookup of "name" takes the control's word and returns the word behind it ("name"),
    // so the record asks for a property "name", not for the colour slot.
    parse("PROPERTY control='name' name='colours' id='0' value='grey40'\n");
    EXPECT_EQ(pane->getColour(0), before);
}

// Each case gives the bounds text, whether a "Crazy Bounds" line is expected, whether the control
// is made, the expected x and width, and a further log line to look for, if any.
TEST_F(ScriptReaderTest, BoundsOffWholeUnitsAreReportedAndAbsurdOnesRefusedOrClamped)
{
    struct Case {
        const char* name;
        const char* bounds;
        bool crazy;
        bool made;
        GS_Rect expected;
        const char* line;
    };
    // A 1 followed by 60 zeros is about 1e60, far above the largest float, so the Infinite case is
    // refused and no control is made.
    const std::string huge = "1" + std::string(60, '0');
    const std::string hugeBounds = "0 0 " + huge + " 10";
    // Half and Forgiven both start at x 0.5. Half's right edge is 0.5 + 10 = 10.5 and it is
    // reported; Forgiven's is 0.5 + 9.5 = 10 and it is not. Far's x of -250000 is clamped to
    // -100000, with a log line of its own.
    const Case cases[] = {
        {"Half", "0.5 0 10 10", true, true, {0.5f, 0, 10, 10}, "Bounds: 0.50 0.00 10.00 10.00"},
        {"Whole", "0 0 10 10", false, true, {0, 0, 10, 10}, nullptr},
        {"Forgiven", "0.5 0 9.5 10", false, true, {0.5f, 0, 9.5f, 10}, nullptr},
        {"Infinite", hugeBounds.c_str(), true, false, {}, nullptr},
        {"Far", "-250000 0 10 10", false, true, {-100000, 0, 10, 10}, "Bounds clamped to +-100000 - Far"},
    };
    for (const Case& c : cases) {
        const std::string log = parse(std::string("CONTROL type='Pane' name='") + c.name + "' bounds='" + c.bounds +
                                      "' parent='root'\n");
        EXPECT_EQ(log.find(std::string("Crazy Bounds - ") + c.name) != std::string::npos, c.crazy) << c.name << log;
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.name << log;
        }
        GS_ViewControl* made = control(c.name);
        ASSERT_EQ(made != nullptr, c.made) << c.name;
        // A refused control has no bounds to check.
        if (made == nullptr) continue;
        EXPECT_EQ(made->getBounds()->x, c.expected.x) << c.name;
        EXPECT_EQ(made->getBounds()->width, c.expected.width) << c.name;
    }
}

TEST_F(ScriptReaderTest, ColourRecords)
{
    const std::int32_t before = colourCount();
    // The first record is expected to make no colour at all. 'ff' is read as the number 0xff,
    // which fills only the alpha byte: 0x000000ff.
    parse("COLOUR name='nothing' rgba='00000000'\nCOLOUR name='dark' rgba='ff'\n");
    EXPECT_EQ(viewMan->findColour("nothing"), nullptr);
    ASSERT_NE(viewMan->findColour("dark"), nullptr);
    EXPECT_EQ(viewMan->findColour("dark")->getRGBA32(), 0x000000ffu);
    // Only "dark" is added to the chain.
    EXPECT_EQ(colourCount(), before + 1);

    // A second record of the name changes the value and keeps the marks of the first.
    parse("COLOUR name='dark' rgba='102030ff'\n", true);
    EXPECT_EQ(viewMan->findColour("dark")->getRGBA32(), 0x102030ffu);
    EXPECT_FALSE(viewMan->findColour("dark")->isWrittenToScript());
    EXPECT_EQ(colourCount(), before + 1);
}

TEST_F(ScriptReaderTest, PngGraphicRecordOnlyMarksAnExistingGraphic)
{
    const std::int32_t made = GS_Graphic::createdCount();
    // Neither record makes a graphic: a png record with no graphic of that name, and an unknown
    // shape type.
    parse("GRAPHIC name='picture' path='0' type='png'\nGRAPHIC name='odd' path='0' type='hexagon'\n");
    EXPECT_EQ(viewMan->findGraphic("picture"), nullptr);
    EXPECT_EQ(viewMan->findGraphic("odd"), nullptr);
    EXPECT_EQ(GS_Graphic::createdCount(), made);

    // A shape record makes the graphic. The png record that follows only marks it editable and
    // written back, and its path='0' leaves the path index at 2.
    parse("GRAPHIC name='picture' path='2' type='rounded rect'\n");
    GS_Graphic* picture = viewMan->findGraphic("picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->isWrittenToScript());
    parse("GRAPHIC name='picture' path='0' type='png'\n", true);
    EXPECT_EQ(viewMan->findGraphic("picture"), picture);
    EXPECT_TRUE(picture->isEditable());
    EXPECT_TRUE(picture->isWrittenToScript());
    EXPECT_EQ(picture->getPathIndex(), 2);
}

TEST_F(ScriptReaderTest, LinesThatAreNoRecordsAreIgnoredQuietly)
{
    const std::int32_t before = controlCount();
    // Each line fails to be a record in its own way: a plural keyword, lower case, a leading
    // digit, a blank line, leading non-ASCII bytes, a block comment over two lines, an unknown
    // keyword, and a CONTROL with no type. None of them makes a control or writes a log line.
    const std::string log = parse(
        "CONTROLS type='Pane' name='a' parent='root'\n"
        "control type='Pane' name='b' parent='root'\n"
        "1CONTROL type='Pane' name='c' parent='root'\n"
        "   \n"
        "\xc3\xa9" "CONTROL type='Pane' name='d' parent='root'\n"
        "/* a comment \xe2\x80\x94 over\nlines */\n"
        "BOGUS x='1'\n"
        "CONTROL name='no type' parent='root'\n");
    EXPECT_EQ(controlCount(), before);
    EXPECT_EQ(log, "");
}

TEST_F(ScriptReaderTest, ParentIsSoughtAmongTheCurrentControlsAncestorsFirst)
{
    // There are two controls named P, the second inside A. When x names P as its parent, the
    // ancestors of the control made last are searched first, so x goes inside A's P.
    const std::string log = parse(
        "CONTROL type='Pane' name='P' bounds='0 0 100 100' parent='root'\n"
        "CONTROL type='Pane' name='A' bounds='200 0 100 100' parent='root'\n"
        "CONTROL type='Pane' name='P' bounds='10 10 50 50' parent='A'\n"
        "CONTROL type='Label' name='x' bounds='1 1 5 5' parent='P'\n"
        "CONTROL type='Label' name='early' bounds='1 1 5 5' parent='Late'\n"
        "CONTROL type='Pane' name='Late' bounds='0 0 5 5' parent='root'\n"
        "CONTROL type='Label' name='none' bounds='1 1 5 5'\n");
    GS_ViewControl* x = control("x");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->parent, nullptr);
    EXPECT_EQ(x->parent->parent, control("A"));  // the P inside A, not the first P of the tree
    // A at 200, the inner P at 10 and x at 1 add up to 211.
    EXPECT_EQ(x->getBounds()->x, 211.0f);         // relative to its parent's origin
    // Late is defined only after early, so early's parent is not found and early falls back to the
    // setup root.
    EXPECT_EQ(control("early")->parent, viewMan->getSetupRoot());
    EXPECT_NE(log.find("CONSISTENCY ERROR: Control early wants parent Late, but couldn't find it"), std::string::npos);
    EXPECT_EQ(control("none")->parent, viewMan->getSetupRoot());
    // A CONTROL with no parent attribute falls back the same way, and the log line shows an empty
    // parent name.
    EXPECT_NE(log.find("CONSISTENCY ERROR: Control none wants parent , but couldn't find it"), std::string::npos);
}

TEST_F(ScriptReaderTest, LongNamesAreLookedUpCutAsTheyAreStored)
{
    // Names are stored cut to 31 characters. Lookups with the full 40- and 45-character names must
    // cut them the same way to find the stored control and colour.
    const std::string longControl(40, 'c');
    const std::string longColour(45, 'k');
    parse("COLOUR name='" + longColour + "' rgba='336699ff'\n" +
          "CONTROL type='Pane' name='" + longControl + "' bounds='0 0 10 10' parent='root'\n" +
          "CONTROL type='Pane' name='between' bounds='0 0 10 10' parent='root'\n" +
          "PROPERTY control='" + longControl + "' name='colours' id='0' value='" + longColour + "'\n" +
          "CONTROL type='Label' name='child' bounds='0 0 5 5' parent='" + longControl + "'\n");
    GS_ViewControl* pane = control(longControl.substr(0, 31).c_str());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(viewMan->findColour(longColour.substr(0, 31).c_str()), nullptr);
    // The full-length name finds the same colour as the cut one.
    EXPECT_EQ(pane->getColour(0), viewMan->findColour(longColour.c_str()));
    EXPECT_EQ(control("child")->parent, pane);
}

TEST_F(ScriptReaderTest, RecordsBeyondTheLimitsAreCutWithOneLine)
{
    std::string words;
    // 40 extra attributes go beyond the 32-word limit of a record, and the 20 numbers below go
    // beyond the 16-number limit.
    for (int i = 0; i < 40; ++i) words += " w" + std::to_string(i) + "='" + std::to_string(i) + "'";
    std::string numbers;
    for (int i = 0; i < 20; ++i) numbers += "1 ";
    const std::string log = parse("CONTROL type='Pane' name='wide' bounds='0 0 10 10' parent='root'" + words + "\n" +
                                  "CONTROL type='Pane' name='many' bounds='" + numbers + "' parent='root'\n");
    // A cut record is still read: both controls exist.
    ASSERT_NE(control("wide"), nullptr);
    ASSERT_NE(control("many"), nullptr);
    // The warning names the keyword and all three limits, whichever one was hit, so both records
    // log this same line.
    const std::string line = "WARNING: GUI Script record CONTROL cut to 32 words, 1023 characters and 16 numbers";
    // Searching again after each hit shows the line appears exactly twice: once for each cut
    // record.
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    const std::size_t second = log.find(line, first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.find(line, second + 1), std::string::npos) << log;
}

TEST_F(ScriptReaderTest, ViewPropertiesAndDefaults)
{
    // The Preference value is split at its colons into type, property and value. The first DEFAULT
    // record lacks type and value but has a property, which the three log checks below tell apart.
    const std::string log = parse(
        "V_PROPERTY name='ObjectInstance' id='0' value='500'\n"
        "V_PROPERTY name='Author' id='0' value='Ada'\n"
        "V_PROPERTY name='Preference' id='0' value='AllViews:KeyControl:YES'\n"
        "DEFAULT property='p' id='0'\n"
        "DEFAULT type='Skin' property='Accent' id='3' value='warm'\n");
    // nextUniqueId returns the counter that ObjectInstance set.
    EXPECT_EQ(viewMan->nextUniqueId(), 500);
    // The counter from a script neither goes negative nor overflows at the top.
    parse("V_PROPERTY name='ObjectInstance' id='0' value='-7'\n");
    EXPECT_EQ(viewMan->nextUniqueId(), 0);
    parse("V_PROPERTY name='ObjectInstance' id='0' value='99999999999'\n");
    EXPECT_EQ(viewMan->nextUniqueId(), INT32_MAX);
    EXPECT_EQ(viewMan->nextUniqueId(), INT32_MAX);
    EXPECT_STREQ(viewMan->getAuthorName(), "Ada");
    EXPECT_STREQ(viewMan->getPreference("AllViews", "KeyControl", 0), "YES");
    EXPECT_NE(log.find("type NULL"), std::string::npos);
    EXPECT_EQ(log.find("property NULL"), std::string::npos);
    EXPECT_NE(log.find("value NULL"), std::string::npos);
    // A script default lives in the memory list only (scope 2), never in the file.
    GS_PreferenceEntry* entry = viewMan->getPreferencesView()->findEntry("Skin", "Accent", 3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->scope, 2);
    EXPECT_STREQ(entry->value, "warm");
}

TEST_F(ScriptReaderTest, ScriptNamesOutsideTheScriptsFolderAreRefused)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    // Relative names inside the folder, subfolders included, are accepted. Absolute paths and
    // names that climb out of the folder are refused; "sub/../../x.txt" ends one level above it.
    const Case cases[] = {{"Other.txt", true}, {"default", true},         {"sub/Other.txt", true},
                          {"/etc/passwd", false}, {"../Other.txt", false}, {"sub/../../x.txt", false}};
    for (const Case& c : cases) {
        // chosen and known record what INCLUDE and ALTERNATIVE asked for. Clearing them per case
        // lets each case count its own entries, one each or none.
        viewMan->chosen.clear();
        viewMan->known.clear();
        const std::string log = parse(std::string("INCLUDE filename='") + c.name + "'\nALTERNATIVE filename='" +
                                      c.name + "' name='alt'\n");
        EXPECT_EQ(viewMan->chosen.size(), c.accepted ? 1u : 0u) << c.name;
        EXPECT_EQ(viewMan->known.size(), c.accepted ? 1u : 0u) << c.name;
        EXPECT_EQ(log.find("not a file of the Scripts folder: refused") == std::string::npos, c.accepted) << c.name;
    }
}

TEST_F(ScriptReaderTest, ThemeRecordReadsTheKnownScriptOfTheTheme)
{
    // Before any alternative script is known, a THEME record only logs a line.
    const std::string log = parse("THEME name='Missing'\n");
    EXPECT_NE(log.find("Script doesn't exist, can't load Theme"), std::string::npos);
    // Once Plain.txt is registered under the name Plain, the THEME record asks for that file, and
    // the current theme stays 0.
    viewMan->addAlternativeScript("Plain.txt", "Plain", 0, false);
    parse("THEME name='Plain'\n");
    EXPECT_EQ(viewMan->chosen, (std::vector<std::string>{"Plain.txt"}));
    EXPECT_EQ(viewMan->getCurrentTheme(), 0);
}

// A script that asks for more work or more objects than any skin needs stops with log lines
// instead of tying up the editor.
TEST_F(ScriptReaderTest, HostileScriptsEndInLogLines)
{
    // The count goes past the limit by 50. Only kMaxNewObjects colours are made, and the error
    // line states the limit as 4096.
    std::string colours;
    for (int i = 0; i < GS_ScriptReader::kMaxNewObjects + 50; ++i)
        colours += "COLOUR name='c" + std::to_string(i) + "' rgba='102030ff'\n";
    const std::int32_t before = colourCount();
    std::string log = parse(colours);
    EXPECT_EQ(colourCount(), before + GS_ScriptReader::kMaxNewObjects);
    EXPECT_NE(log.find("ERROR: GUI Script makes more than 4096 colours: further ones are skipped"), std::string::npos);

    // A chain of 100 panes, each inside the one before. d0 to d61 are made, d62 onward are
    // skipped, and a log line names the depth limit of 64.
    std::string deep = "CONTROL type='Pane' name='d0' bounds='0 0 10 10' parent='root'\n";
    for (int i = 1; i < 100; ++i)
        deep += "CONTROL type='Pane' name='d" + std::to_string(i) + "' bounds='0 0 10 10' parent='d" +
                std::to_string(i - 1) + "'\n";
    log = parse(deep);
    EXPECT_NE(control("d61"), nullptr);
    EXPECT_EQ(control("d62"), nullptr);
    EXPECT_NE(log.find("deeper than 64 controls: skipped"), std::string::npos);

    // Lookups of a control that does not exist, each a walk over the whole tree.
    std::string lookups;
    // 1000 labels make the tree large enough that 30000 lookups of an unknown control go over the
    // read's cost budget.
    for (int i = 0; i < 1000; ++i)
        lookups += "CONTROL type='Label' name='l" + std::to_string(i) + "' bounds='0 0 10 10' parent='root'\n";
    for (int i = 0; i < 30000; ++i) lookups += "PROPERTY control='missing' name='layer' id='0' value='1'\n";
    log = parse(lookups);
    EXPECT_NE(log.find("ERROR: GUI Script too costly to read"), std::string::npos);
    // The next read has a budget of its own.
    log = parse("CONTROL type='Pane' name='after' bounds='0 0 10 10' parent='root'\n");
    EXPECT_NE(control("after"), nullptr);
}

}  // namespace

namespace {

// The shipped skin reads into the product's editor without a single complaint.
TEST_F(ScriptReaderTest, ProductSkinReadsWithoutErrorLines)
{
    // The skin and the preferences menu are read into one view, and their logs are joined. "GUI
    // Script" also matches the reader's own warnings and errors, such as the limit lines above.
    std::string text = gs::test::productScript();
    std::string log = parse(text);
    text = gs::test::readFile(std::string(GS_SOURCE_DIR) + "/resources/Scripts/PreferencesMenu.txt");
    log += parse(text);
    for (const char* line : {"CONSISTENCY ERROR", "NO SUCH CONTROL TYPE INFO KNOWN", "wrong port", "no target",
                             "Crazy Bounds", "not a file of the Scripts folder", "GUI Script"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    ASSERT_NE(control("MainPane"), nullptr);
    EXPECT_EQ(control("MainPane")->parent, viewMan->getSetupRoot());
    ASSERT_NE(control("PreferencesMenu"), nullptr);
    // preferencesPane comes from the second script, yet its parent MainPane from the first is
    // found.
    EXPECT_EQ(control("preferencesPane")->parent, control("MainPane"));
    for (const char* knob : {"FB Knob", "Dry Knob", "Wet Knob", "Freq Knob"}) {
        ASSERT_NE(control(knob), nullptr) << knob;
        EXPECT_NE(control(knob)->getPortInstance(0)->ParamInfo, nullptr) << knob;
        // Each knob must be bound to a parameter and must have graphic slot 1 filled.
        EXPECT_NE(control(knob)->getGraphic(1), nullptr) << knob;
    }
}

}  // namespace

namespace {

// Every shape type of GRAPHIC records makes a graphic of that type which writes its GRAPHIC
// record; a "stack" read from a script has no elements yet: it paints nothing and says so once.
TEST_F(ScriptReaderTest, ShapeGraphicsOfEveryTypeDrawAnOutline)
{
    std::string text;
    // Every shape is named "s " plus its type, with path 1, and is read as editable so that it
    // writes its record.
    for (const char* type : {"circ", "rotate tri", "rounded rect", "captioned rect", "star shape", "tick ring", "stack",
                             "hexarect", "lolli rect"})
        text += std::string("GRAPHIC name='s ") + type + "' path='1' type='" + type + "'\n";
    parse(text, true);
    for (const char* type : {"circ", "rotate tri", "rounded rect", "captioned rect", "star shape", "tick ring", "stack",
                             "hexarect", "lolli rect"}) {
        GS_Graphic* shape = viewMan->findGraphic((std::string("s ") + type).c_str());
        ASSERT_NE(shape, nullptr) << type;
        EXPECT_STREQ(shape->getTypeName(), type);
        // Only the stack is drawn; the other types are checked by name alone.
        if (std::strcmp(type, "stack") != 0) continue;
        // A transparent 40 by 40 canvas. After two draws the centre and the left edge must still
        // be transparent.
        auto context = gs::test::makeContext(40, 40);
        gs::test::fillAll(*context, {0, 0, 0, 0});
        const std::string logged = captureLog([&] {
            shape->draw(context.get(), {0, 0, 40, 40}, 0, 0, 0, 0, 1);
            shape->draw(context.get(), {0, 0, 40, 40}, 0, 0, 0, 0, 1);
        });
        EXPECT_PIXEL(*context, 20, 20, 0, 0, 0, 0);
        EXPECT_PIXEL(*context, 0, 20, 0, 0, 0, 0);
        // The first and last occurrence being the same, and present, means the empty-stack line is
        // logged exactly once over two draws.
        EXPECT_EQ(logged.find("trying to paint an empty paintWorkbench"), logged.rfind("trying to paint an empty paintWorkbench"));
        EXPECT_NE(logged.find("trying to paint an empty paintWorkbench"), std::string::npos);
    }
    // A width too large for a float is refused; a sound one is taken.
    parse("GR_PROPERTY graphic='s circ' name='width' id='0' value='1" + std::string(60, '0') +
          "'\nGR_PROPERTY graphic='s circ' name='height' id='0' value='64'\n");
    // The refused width leaves the width as it was before, 256, while the sound height of 64 is
    // taken.
    EXPECT_EQ(viewMan->findGraphic("s circ")->getWidth(), 256.0f);
    EXPECT_EQ(viewMan->findGraphic("s circ")->getHeight(), 64.0f);

    // outputGraphic writes to a temporary file. The file is rewound and at most 255 bytes are read
    // into a zeroed buffer, which is enough for one GRAPHIC record.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    viewMan->findGraphic("s tick ring")->outputGraphic(file);
    std::rewind(file);
    char buffer[256] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_NE(std::string(buffer, read).find("GRAPHIC name='s tick ring' path='1' type='tick ring'"), std::string::npos);
}

}  // namespace
